#include "app/dialog_file_chooser.h"

#include "gui_test.h"
#include "support/temp_dir.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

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

} // namespace
} // namespace tf
