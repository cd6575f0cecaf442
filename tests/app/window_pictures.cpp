// Draws the Settings window, the task wizard (its first page, and its second
// page with two sources, one with filters, a target and a versions folder) and the source
// folder options window, the remote folder dialog and the dialog in which ssh
// asks for a password into PNG files for the documentation. Run it under a
// virtual X server: window_pictures OUTPUT_FOLDER. Nothing outside a temporary
// data folder is read or written.

#include "app/askpass_dialog.h"
#include "app/program.h"
#include "dialogs/remote_folder_dialog.h"
#include "dialogs/versions_panel.h"
#include "scripted_file_chooser.h"
#include "scripted_prompter.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <cstdio>

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: window_pictures OUTPUT_FOLDER\n");
        return 2;
    }
    QApplication app(argc, argv);
    const QString out = QString::fromLocal8Bit(argv[1]);
    QTemporaryDir data;
    tf::test::ScriptedPrompter prompter;
    tf::test::ScriptedFileChooser chooser;
    chooser.answers = {"/home/ann/Pictures", "/home/ann/Documents", "/media/ann/Backup"};
    tf::Program windows(data.path().toStdString(), prompter, chooser);
    tf::TForm3 &wizard = windows.Form3;
    tf::TForm4 &options = windows.Form4;
    bool saved = true;

    QTimer::singleShot(0, &wizard, [&] {
        wizard.CheckBox5->setChecked(true);
        QApplication::processEvents();
        saved = wizard.grab().save(out + "/wizard-type.png") && saved;
        wizard.Button1->click();
        wizard.Button6->click();
        wizard.Button6->click();
        wizard.Button8->click();
        wizard.ListView2->topLevelItem(1)->setSelected(true);
        QTimer::singleShot(0, &options, [&] {
            options.Edit1->setText("jpg;png;raw");
            options.Edit6->setText("cache;thumbnails");
            options.CheckBox7->setChecked(true);
            options.CheckBox3->setChecked(true);
            QApplication::processEvents();
            saved = options.grab().save(out + "/folder-options.png") && saved;
            options.Button1->click();
        });
        wizard.Button9->click();
        wizard.Versions->VersionsWhere->setCurrentIndex(1);
        QApplication::processEvents();
        saved = wizard.grab().save(out + "/wizard.png") && saved;
        // The folders as Browse lists them once logged in.
        tf::RemoteFolderDialog &remote = *wizard.RemoteFolder;
        remote.setWindowTitle("Remote target folder");
        remote.setAddress("sftp://ann@nas.local/~/backup");
        remote.BrowseStatus->setText("Folders in /home/ann");
        for (const char *name : {"..", "backup", "music", "photos"})
            remote.FolderList->addItem(name);
        remote.FolderList->setCurrentRow(1);
        remote.show();
        QApplication::processEvents();
        saved = remote.grab().save(out + "/remote-folder.png") && saved;
        remote.hide();
        wizard.reject();
    });
    windows.Form1.SpeedButton3->click();
    // After the wizard: letting events run before it would start its script early.
    windows.Form5.show();
    QApplication::processEvents();
    saved = windows.Form5.grab().save(out + "/settings.png") && saved;
    windows.Form5.hide();
    tf::AskpassDialog asking("ann@nas.local's password: ", tf::AskpassKind::Secret);
    asking.show();
    asking.Answer->setText("secret");
    QApplication::processEvents();
    saved = asking.grab().save(out + "/askpass.png") && saved;
    return saved ? 0 : 1;
}
