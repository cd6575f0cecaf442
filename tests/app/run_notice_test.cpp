// The desktop notice at the end of a run from the main window: sent when the
// user is away from the window, not while it is the active window, and a run
// ends as usual whether or not anything on the desktop answers.

#include "desktop_run.h"

#include "platform/directory.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <csignal>
#include <functional>

namespace tf {
namespace {

using test::DesktopRunTest;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

TEST_F(DesktopRunTest, NoticeWhenTheRunEndsWhileTheUserIsAway) {
    QWidget otherWindow;
    const struct {
        const char *away;
        std::function<void(TForm1 &)> leave;
        bool withErrors; // a clean task, one with a failed copy, one whose source is gone
        const char *body;
    } cases[] = {
        {"hidden", [](TForm1 &window) { window.hide(); }, true,
         "2 tasks ran over, 1 stopped, 2 errors"},
        {"minimized", [](TForm1 &window) { window.showMinimized(); }, false,
         "1 task ran over, no errors"},
        {"another window active",
         [&](TForm1 &) {
             otherWindow.show();
             otherWindow.activateWindow();
             EXPECT_TRUE(test::RunEventsUntil([&] { return otherWindow.isActiveWindow(); }));
         },
         false, "1 task ran over, no errors"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.away);
        desktop.reset();
        windows.reset();
        TaskList rows{syncTask("A", 2)};
        if (c.withErrors) {
            rows.push_back(syncTask("B", 1, true));
            rows.push_back({"C", work / "gone", work / "C.out", "", "[Syn]", true, kTaskNew});
        }
        TForm1 &window = start(rows);
        c.leave(window);

        run();

        ASSERT_EQ(desktop->notices.size(), 1u);
        const test::FakeDesktop::Notice &notice = desktop->notices[0];
        EXPECT_EQ(notice.app, "Tandemfold");
        EXPECT_EQ(notice.summary, "Tandemfold");
        EXPECT_EQ(notice.body, c.body);
        EXPECT_EQ(notice.icon, "com.brackwater.Tandemfold");
        EXPECT_EQ(notice.hints.value("desktop-entry").toString(), "com.brackwater.Tandemfold");
        otherWindow.hide();
    }
}

TEST_F(DesktopRunTest, NoNoticeWhileTheWindowIsActive) {
    TForm1 &window = start({syncTask("A", 2), syncTask("B", 1, true)});
    window.activateWindow();
    ASSERT_TRUE(test::RunEventsUntil([&] { return window.isActiveWindow(); }));

    run();

    EXPECT_TRUE(desktop->notices.empty());
    EXPECT_FALSE(desktop->entryUpdates.empty()) << "the desktop hears the program";
}

// A preview changes nothing and ran no task: there is nothing to tell.
TEST_F(DesktopRunTest, NoNoticeAfterAPreview) {
    TForm1 &window = start({syncTask("A", 2)});
    window.hide();

    window.Preview1->trigger();
    EXPECT_TRUE(desktop->caughtUp());

    EXPECT_FALSE(FileExists(work / "A.out/f2"));
    EXPECT_TRUE(desktop->notices.empty());
}

TEST_F(DesktopRunTest, RunWithoutANotificationServiceEndsAsUsual) {
    TForm1 &window = start({syncTask("A", 2)}, false);
    window.hide();

    run();

    EXPECT_EQ(ReadFile(work / "A.out/f2"), "content");
    EXPECT_EQ(window.taskAt(0).state, kTaskRanOver);
    EXPECT_TRUE(desktop->notices.empty());
}

// The program itself, hidden, on a desktop without any session bus: the run
// ends, and the program with it when asked to.
TEST(RunNoticeWithoutSessionBus, TheRunEndsAndNothingWaits) {
    TempDir program;
    TempDir work;
    TempDir runtime; // holds no "bus"
    WriteFile(work / "A/f", "a");
    ASSERT_TRUE(WriteTaskListFile(
        program / "Tasks.tsk", {{"A", work / "A", work / "A.out", "", "[Cop]", true, kTaskNew}}));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(name);
    environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime.path()));
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("LC_ALL", "C.UTF-8");
    QProcess driver;
    driver.setProcessEnvironment(environment);
    driver.start(WINDOW_PROGRAM_DRIVER, {QString::fromStdString(program.path()), "hidden"});
    ASSERT_TRUE(driver.waitForStarted());
    while (!driver.canReadLine() && driver.waitForReadyRead(30000)) {
    }
    const std::string said = driver.readLine().toStdString();
    ASSERT_EQ(kill(pid_t(driver.processId()), SIGTERM), 0);
    const bool ended = driver.waitForFinished(30000);
    if (!ended)
        driver.kill();
    ASSERT_EQ(said, "ready\n") << driver.readAllStandardError().toStdString();
    EXPECT_TRUE(ended);
    EXPECT_EQ(driver.exitCode(), 0) << driver.readAllStandardError().toStdString();
    EXPECT_EQ(ReadFile(work / "A.out/f"), "a");
}

} // namespace
} // namespace tf
