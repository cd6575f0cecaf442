// The remote folder dialog and the wizard's remote rows, driven as a user
// would: fields typed, an address typed or pasted, Browse against a server of
// the test's own.
#include "dialogs/remote_folder_dialog.h"
#include "dialogs/task_wizard.h"
#include "dialogs/wizard_rows.h"
#include "remote/ssh_login.h"

#include "gui_test.h"
#include "scripted_file_chooser.h"
#include "scripted_prompter.h"
#include "support/ssh_server.h"
#include "support/temp_dir.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>

namespace tf {
namespace {

using test::ScriptedPrompter;
using test::Shown;

void Type(QLineEdit *edit, const std::string &text) {
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, QString::fromStdString(text));
}

RemoteFolderFields Shown(const RemoteFolderDialog &dialog) {
    return {dialog.ServerEdit->text().toStdString(), dialog.UserEdit->text().toStdString(),
            dialog.PortEdit->text().toStdString(), dialog.FolderEdit->text().toStdString()};
}

struct Written {
    RemoteFolderFields typed;
    std::string address;
    RemoteFolderFields readBack;
};

TEST(RemoteFolderDialog, TheFieldsWriteTheAddressAndReadItBack) {
    const std::vector<Written> cases = {
        {{"nas.local", "ann", "", "~/backup"},
         "sftp://ann@nas.local/~/backup",
         {"nas.local", "ann", "", "~/backup"}},
        {{"nas", "", "2222", "/srv/my backup"},
         "sftp://nas:2222/srv/my backup",
         {"nas", "", "2222", "/srv/my backup"}},
        {{" nas ", " ann ", "", "backup"},
         "sftp://ann@nas/~/backup",
         {"nas", "ann", "", "~/backup"}},
        {{"[fe80::1]", "", "22", ""}, "sftp://[fe80::1]:22/~", {"fe80::1", "", "22", "~"}},
        {{"nas", "", "", "/~/x"}, "sftp://nas//~/x", {"nas", "", "", "/~/x"}},
    };
    ScriptedPrompter prompter;
    RemoteFolderDialog dialog(prompter);
    for (const Written &c : cases) {
        SCOPED_TRACE(c.address);
        dialog.show();
        Type(dialog.ServerEdit, c.typed.server);
        Type(dialog.UserEdit, c.typed.user);
        Type(dialog.PortEdit, c.typed.port);
        Type(dialog.FolderEdit, c.typed.folder);
        EXPECT_EQ(dialog.AddressEdit->text().toStdString(), c.address);
        EXPECT_TRUE(dialog.AddressProblem->text().isEmpty());
        dialog.OkButton->click();
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.address(), c.address);

        // An address typed whole fills the fields; one given to open the
        // dialog with does the same.
        dialog.show();
        Type(dialog.AddressEdit, "sftp://x/");
        Type(dialog.AddressEdit, c.address);
        EXPECT_EQ(Shown(dialog), c.readBack);
        dialog.setAddress("sftp://other/");
        dialog.setAddress(c.address);
        EXPECT_EQ(Shown(dialog), c.readBack);
        dialog.OkButton->click();
        EXPECT_EQ(dialog.address(), c.address);
    }
    EXPECT_TRUE(prompter.shown.empty());
}

struct Refused {
    RemoteFolderFields typed; // or, with an empty server, the address typed whole
    std::string address;
    std::string why;
};

TEST(RemoteFolderDialog, RefusesWhatMayNotReachSshWithTheReaderSWords) {
    const std::vector<Refused> cases = {
        {{"-oProxyCommand=touch x", "", "", ""}, "", "may not begin with \"-\""},
        {{"nas", "-lroot", "", ""}, "", "may not begin with \"-\""},
        {{"nas", "", "0", ""}, "", "the port is not a number from 1 to 65535"},
        {{"nas", "", "22/x", ""}, "", "the port is not a number from 1 to 65535"},
        {{"na s", "", "", ""}, "", "no host name has"},
        {{"nas", "ann:secret", "", ""}, "", "holds a password"},
        {{}, "sftp://ann:secret@nas/x", "holds a password"},
        {{}, "sftp://-oProxyCommand=x/p", "may not begin with \"-\""},
        {{}, "ftp://nas/x", "does not begin with sftp://"},
    };
    for (const Refused &c : cases) {
        SCOPED_TRACE(c.address.empty() ? c.typed.server + " " + c.typed.user : c.address);
        ScriptedPrompter prompter;
        RemoteFolderDialog dialog(prompter);
        dialog.show();
        dialog.setAddress("sftp://before/srv");
        if (c.address.empty()) {
            Type(dialog.ServerEdit, c.typed.server);
            Type(dialog.UserEdit, c.typed.user);
            Type(dialog.PortEdit, c.typed.port);
        } else {
            Type(dialog.AddressEdit, c.address);
            // The fields follow the address only while it is one: no
            // password ever reaches them.
            EXPECT_EQ(Shown(dialog).user.find("secret"), std::string::npos);
            EXPECT_EQ(Shown(dialog).server.find("secret"), std::string::npos);
        }
        EXPECT_NE(dialog.AddressProblem->text().toStdString().find(c.why), std::string::npos)
            << dialog.AddressProblem->text().toStdString();
        for (QPushButton *button : {dialog.OkButton, dialog.BrowseButton}) {
            prompter.shown.clear();
            button->click();
            EXPECT_TRUE(dialog.isVisible());
            ASSERT_EQ(prompter.shown.size(), 1u);
            EXPECT_EQ(prompter.shown[0].kind, "warning");
            EXPECT_TRUE(prompter.shown[0].text.starts_with("The remote folder's address is not "
                                                           "valid: "));
            EXPECT_NE(prompter.shown[0].text.find(c.why), std::string::npos)
                << prompter.shown[0].text;
        }
        EXPECT_FALSE(dialog.browsing());
        EXPECT_TRUE(dialog.address().empty());
        dialog.reject();
    }
}

struct WizardWithRemoteRows : ::testing::Test {
    ScriptedPrompter prompter;
    test::ScriptedFileChooser chooser;
    test::TempDir work;
    TForm3 wizard{prompter, chooser};

    void SetUp() override {
        wizard.prepareNewTask();
        wizard.show();
        wizard.Button1->click(); // to the task page
    }
    std::vector<std::string> rows(QTreeWidget *list) {
        std::vector<std::string> paths;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            paths.push_back(list->topLevelItem(i)->text(0).toStdString());
        return paths;
    }
    // Clicks a button that opens the remote folder dialog, which then gets
    // the address typed whole.
    void addThrough(QPushButton *button, const std::string &address) {
        test::WhenShown(*wizard.RemoteFolder, [&] {
            Type(wizard.RemoteFolder->AddressEdit, address);
            wizard.RemoteFolder->OkButton->click();
        });
        button->click();
    }
    void paste(QTreeWidget *list, const std::string &text) {
        QGuiApplication::clipboard()->setText(QString::fromStdString(text));
        wizard.activateWindow();
        list->setFocus();
        EXPECT_TRUE(test::RunEventsUntil([&] { return list->hasFocus(); }));
        QTest::keySequence(list, QKeySequence::Paste);
    }
};

TEST_F(WizardWithRemoteRows, RemoteFoldersAreAddedEditedAndNeverGetAVolumeName) {
    addThrough(wizard.RemoteTargetButton, "SFTP://ann@nas/~/backup");
    EXPECT_EQ(wizard.RemoteFolder->windowTitle(), "Remote target folder");
    EXPECT_EQ(rows(wizard.ListView1), (std::vector<std::string>{"sftp://ann@nas/~/backup"}));
    EXPECT_FALSE(wizard.CheckBox6->isEnabled());

    // Pasted: added as the dialog adds it, the task named after its folder.
    paste(wizard.ListView2, "  sftp://nas/srv/photos \n");
    EXPECT_EQ(rows(wizard.ListView2), (std::vector<std::string>{"sftp://nas/srv/photos"}));
    EXPECT_EQ(wizard.Edit1->text(), "photos");
    EXPECT_FALSE(wizard.CheckBox6->isEnabled());
    paste(wizard.ListView2, "sftp://ann:secret@nas/srv");
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_NE(prompter.shown[0].text.find("holds a password"), std::string::npos);
    EXPECT_EQ(prompter.shown[0].text.find("secret"), std::string::npos);
    EXPECT_EQ(rows(wizard.ListView2).size(), 1u);

    // A local folder among the rows offers the volume name, for itself only.
    const std::string local = work / "Documents";
    test::MakeFolders(local);
    chooser.answers = {local};
    wizard.Button6->click();
    EXPECT_TRUE(wizard.CheckBox6->isEnabled());
    wizard.CheckBox6->setChecked(true);
    WizardChoice chosen = wizard.choice();
    chosen.nameFromSource = true;
    const TaskList made = WizardRows(chosen);
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made[0].source[0], '[');
    EXPECT_EQ(made[0].target, "sftp://ann@nas/~/backup");
    EXPECT_EQ(made[1].source, "sftp://nas/srv/photos");
    EXPECT_EQ(made[1].name, "photos");

    // A remote row opens in the dialog with its address; OK puts the
    // changed one in its place with the row's attribute.
    QTreeWidgetItem *remoteSource = wizard.ListView2->topLevelItem(1);
    ASSERT_EQ(remoteSource->text(0).toStdString(), "sftp://nas/srv/photos");
    remoteSource->setText(1, "[FD][Eh]");
    remoteSource->setData(1, Qt::UserRole, QByteArray("[FD][Eh]"));
    test::WhenShown(*wizard.RemoteFolder, [&] {
        EXPECT_EQ(wizard.RemoteFolder->windowTitle(), "Remote source folder");
        EXPECT_EQ(Shown(*wizard.RemoteFolder), (RemoteFolderFields{"nas", "", "", "/srv/photos"}));
        Type(wizard.RemoteFolder->PortEdit, "2222");
        wizard.RemoteFolder->OkButton->click();
    });
    emit wizard.ListView2->itemDoubleClicked(remoteSource, 0);
    EXPECT_EQ(rows(wizard.ListView2),
              (std::vector<std::string>{local, "sftp://nas:2222/srv/photos"}));
    EXPECT_EQ(wizard.choice().sources[1].attribute, "[FD][Eh]");

    wizard.ListView2->topLevelItem(0)->setSelected(true);
    wizard.Button7->click();
    EXPECT_FALSE(wizard.CheckBox6->isEnabled());
    wizard.reject();
}

// Browse lists the folders of a server of the test's own, logged in with its
// key as the program's ssh options say.
TEST(RemoteFolderBrowse, ListsTheServersFoldersAndOpensThemOnDoubleClick) {
    test::SshServer server;
    if (!server.ok())
        GTEST_SKIP() << "needs an sshd of the test's own: " << server.whyNot();
    namespace fs = std::filesystem;
    for (const char *folder : {"a/inner", "b c", "z"})
        fs::create_directories(server.folder() + "/" + folder);
    test::WriteFile(server.folder() + "/file", "x");
    fs::create_directory_symlink("a", server.folder() + "/link");
    fs::create_symlink("file", server.folder() + "/file link");

    SshOptions options;
    options.batchMode = true;
    options.extraOptions = server.sshOptions();
    SetSshOptionsForThisProgram(options);
    ScriptedPrompter prompter;
    RemoteFolderDialog dialog(prompter);
    dialog.show();
    auto listed = [&] {
        EXPECT_TRUE(test::RunEventsUntil([&] { return !dialog.browsing(); }, 60000));
        std::vector<std::string> names;
        for (int i = 0; i < dialog.FolderList->count(); ++i)
            names.push_back(dialog.FolderList->item(i)->text().toStdString());
        return names;
    };

    // Nobody listens on the server's port + 1... or it is another program:
    // either way the reason shows where the folders would.
    dialog.setAddress("sftp://root@127.0.0.1:1" + server.folder());
    dialog.BrowseButton->click();
    EXPECT_TRUE(listed().empty());
    EXPECT_NE(dialog.BrowseStatus->text().toStdString().find("Connection refused"),
              std::string::npos)
        << dialog.BrowseStatus->text().toStdString();

    dialog.setAddress("sftp://root@127.0.0.1:" + std::to_string(server.port()) + server.folder());
    dialog.BrowseButton->click();
    EXPECT_EQ(listed(), (std::vector<std::string>{"..", "a", "b c", "link", "z"}))
        << dialog.BrowseStatus->text().toStdString();
    QListWidgetItem *a = dialog.FolderList->item(1);
    dialog.FolderList->setCurrentItem(a);
    emit dialog.FolderList->itemClicked(a);
    EXPECT_EQ(dialog.FolderEdit->text().toStdString(), server.folder() + "/a");
    emit dialog.FolderList->itemActivated(a);
    EXPECT_EQ(listed(), (std::vector<std::string>{"..", "inner"}));
    EXPECT_EQ(dialog.FolderEdit->text().toStdString(), server.folder() + "/a");
    emit dialog.FolderList->itemActivated(dialog.FolderList->item(0));
    EXPECT_EQ(listed(), (std::vector<std::string>{"..", "a", "b c", "link", "z"}));
    EXPECT_EQ(dialog.FolderEdit->text().toStdString(), server.folder());
    dialog.OkButton->click();
    EXPECT_EQ(dialog.address(),
              "sftp://root@127.0.0.1:" + std::to_string(server.port()) + server.folder());
    EXPECT_TRUE(prompter.shown.empty());
    SetSshOptionsForThisProgram({});
}

} // namespace
} // namespace tf
