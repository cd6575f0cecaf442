// What the user is told when the desktop cannot open a file, a folder or an
// address: why, and the path or address itself to copy.

#include "app/message_box_prompter.h"
#include "platform/desktop_services.h"

#include "gui_test.h"
#include "scripted_prompter.h"
#include "support/desktop_launcher.h"
#include "support/temp_dir.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

namespace tf {
namespace {

using test::DesktopLauncher;
using test::TempDir;

TEST(DesktopServices, CanNotOpenSaysWhy) {
    TempDir dir;
    test::WriteFile(dir / "logs.log", "block\r\n");
    test::WriteFile(dir / "notes.txt", "a note\n");
    test::MakeFolders(dir / "folder");
    const struct {
        std::string what;
        bool launcher;
        std::string reason;
    } cases[] = {
        {dir / "gone.log", true, "The file does not exist."},
        {dir / "gone.log", false, "The file does not exist."},
        {dir / "logs.log", false,
         "No program that opens files for the desktop is installed (xdg-open was not found)."},
        {dir / "notes.txt", true, "No program is set to open files of this kind (text/plain)."},
        {dir / "folder", true, "No file manager is set to open folders."},
        {"https://example.org/help.html", true, "No web browser is set to open https addresses."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what + (c.launcher ? " with" : " without") + " a launcher");
        DesktopLauncher launcher(c.launcher);
        EXPECT_EQ(CanNotOpenText(c.what), "Can not open " + c.what + "\n" + c.reason);
    }
}

// The box lets the user select its text and copy the path, to open the file
// some other way.
TEST(DesktopServices, TheErrorBoxCopiesThePath) {
    MessageBoxPrompter prompter;
    bool selectable = false;
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_TRUE(box);
        selectable = box->textInteractionFlags() & Qt::TextSelectableByMouse;
        auto *copy = box->findChild<QAbstractButton *>("CopyPath");
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy->text().toStdString(), "Copy Path");
        copy->click();
    });
    QGuiApplication::clipboard()->clear();
    TellCanNotOpen(prompter, "/data/logs.log");
    EXPECT_TRUE(selectable);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "/data/logs.log");
}

} // namespace
} // namespace tf
