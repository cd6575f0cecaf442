/*
 * Checks that a warning's text reaches the message box literally, markup characters included, by
 * reading the open box from inside its own event loop.
 */
#include "app/message_box_prompter.h"

#include "gui_test.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

namespace tf {
namespace {

// A path that looks like markup is shown as written.
TEST(MessageBoxPrompter, ShowsTextAsPlainText) {
    MessageBoxPrompter prompter;
    QString shown;
    Qt::TextFormat format = Qt::AutoText;
    // Queued before warning(), which blocks until the box closes; the click on Ok ends it.
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_TRUE(box);
        shown = box->text();
        format = box->textFormat();
        box->button(QMessageBox::Ok)->click();
    });
    prompter.warning("There is no task in: /x/<b>list.tsk", "Warning");
    EXPECT_EQ(shown, "There is no task in: /x/<b>list.tsk");
    EXPECT_EQ(format, Qt::PlainText);
}

} // namespace
} // namespace tf
