#include "app/dialog_file_chooser.h"

#include "dialogs/task_wizard.h"
#include "gui_test.h"
#include "scripted_prompter.h"
#include "support/temp_dir.h"

#include <QAbstractButton>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <deque>

namespace tf {
namespace {

// A name in a folder that does not exist is refused with a message, and the
// dialog asks again; a name in a folder that exists is taken.
TEST(DialogFileChooser, SaveDialogRefusesAFolderThatDoesNotExist) {
    test::TempDir dir;
    const QString missing = QString::fromStdString(dir / "gone/list.tsk");
    const QString good = QString::fromStdString(dir / "list.tsk");
    QStringList steps; // what the user met, in order
    QTimer user;
    user.setInterval(20);
    QObject::connect(&user, &QTimer::timeout, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            steps << box->text();
            box->button(QMessageBox::Ok)->click();
        } else if (auto *dialog = qobject_cast<QFileDialog *>(modal)) {
            const bool first = steps.isEmpty();
            steps << "dialog";
            // Typed into the name box, as a user does; the dialog's own
            // proposal may still be settling in while it fills its view.
            auto *name = dialog->findChild<QLineEdit *>("fileNameEdit");
            ASSERT_TRUE(name);
            name->setText(first ? missing : good);
            static_cast<QDialog *>(dialog)->accept(); // as the Save button does
        }
    });
    user.start();
    DialogFileChooser chooser;
    const std::string chosen =
        chooser.saveFile("Save As", dir.path(), "tasklist", "Task List (*.tsk)", "tsk");
    user.stop();
    EXPECT_EQ(chosen, good.toStdString());
    EXPECT_EQ(
        steps,
        (QStringList{"dialog", "The folder does not exist: " + QString::fromStdString(dir / "gone"),
                     "dialog"}));
}

// Plays the user of the file dialogs that the chooser opens: notes where each
// one starts and answers it with the next path typed into its name box.
class DialogUser {
  public:
    std::vector<std::string> startedIn;
    std::deque<QString> answers;

    DialogUser() {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            // A dialog can stand where the last one stood: it carries the mark.
            if (!dialog || dialog->property("answered").toBool())
                return;
            dialog->setProperty("answered", true);
            startedIn.push_back(
                QFile::encodeName(dialog->directory().absolutePath()).toStdString());
            if (answers.empty()) {
                ADD_FAILURE() << "unscripted dialog";
                dialog->reject();
                return;
            }
            dialog->findChild<QLineEdit *>("fileNameEdit")->setText(answers.front());
            answers.pop_front();
            static_cast<QDialog *>(dialog)->accept();
        });
        timer_.start();
    }

  private:
    QTimer timer_;
};

// The home folder for the length of a test.
class HomeFolder {
  public:
    explicit HomeFolder(const std::string &home) : saved_(qgetenv("HOME")) {
        qputenv("HOME", QByteArray::fromStdString(home));
    }
    ~HomeFolder() { qputenv("HOME", saved_); }

  private:
    QByteArray saved_;
};

// The dialogs start in the home folder, then in the folder of the last choice
// in any of them; a folder the caller names wins.
TEST(DialogFileChooser, DialogsStartWhereTheUserLastChoseElseAtHome) {
    test::TempDir home, work;
    test::MakeFolders(work / "chosen");
    test::WriteFile(work / "files/a.txt", "a");
    test::MakeFolders(work / "named");
    HomeFolder atHome(home.path());
    DialogUser user;
    user.answers = {QString::fromStdString(work / "chosen"),
                    QString::fromStdString(work / "files/a.txt"),
                    QString::fromStdString(work / "files/list.tsk"),
                    QString::fromStdString(work / "files/a.txt")};
    DialogFileChooser chooser;
    EXPECT_EQ(chooser.chooseFolder("Select a SOURCE folder:"), work / "chosen");
    EXPECT_EQ(chooser.openFiles("Open", "All Files (*)"),
              (std::vector<std::string>{work / "files/a.txt"}));
    EXPECT_EQ(chooser.saveFile("Save As", "", "tasklist", "Task List (*.tsk)", "tsk"),
              work / "files/list.tsk");
    EXPECT_EQ(chooser.openFile("Open", work / "named", "All Files (*)"), work / "files/a.txt");
    EXPECT_EQ(user.startedIn, (std::vector<std::string>{home.path(), work / "chosen",
                                                        work / "files", work / "named"}));
}

// The path comes from the dialog's address, which keeps every byte of a name:
// a name that is not UTF-8 arrives as it is (the wizard then refuses it with
// its own message), and characters that addresses escape come back whole.
TEST(DialogFileChooser, ChosenPathsKeepTheirBytes) {
    EXPECT_EQ(LocalPathOf(QUrl("file:///home/ann/latin%E9/x")), "/home/ann/latin\xe9/x");
    EXPECT_EQ(LocalPathOf(QUrl::fromLocalFile("/a/50% #1?")), "/a/50% #1?");

    test::TempDir work;
    const std::string folder = work / "50% #1 Caf\xc3\xa9";
    test::MakeFolders(folder);
    DialogUser user;
    user.answers = {QString::fromUtf8(folder)};
    DialogFileChooser chooser;
    EXPECT_EQ(chooser.chooseFolder("Select a TARGET folder:"), folder);
}

// The wizard's "Add folder" through the real dialog stores the folder's bytes.
TEST(DialogFileChooser, WizardStoresTheFolderChosenInTheDialog) {
    test::TempDir work;
    const std::string folder = work / "Caf\xc3\xa9 50% #2";
    test::MakeFolders(folder);
    test::ScriptedPrompter prompter;
    DialogFileChooser chooser;
    TForm3 wizard(prompter, chooser);
    DialogUser user;
    user.answers = {QString::fromUtf8(folder)};
    wizard.Button6->click();
    ASSERT_EQ(wizard.choice().sources.size(), 1u);
    EXPECT_EQ(wizard.choice().sources[0].path, folder);
    EXPECT_TRUE(prompter.shown.empty());
}

} // namespace
} // namespace tf
