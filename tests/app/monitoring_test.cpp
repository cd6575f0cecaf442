// Tasks that run by themselves in the main window: watched while checked, run
// alone when their source changes, counted in the status bar and told in the
// task's tooltip.

#include "app/main_window.h"
#include "app/program.h"
#include "app/task_list_model.h"
#include "app/window_monitoring.h"

#include "gui_test.h"
#include "scripted_file_chooser.h"
#include "scripted_prompter.h"
#include "support/temp_dir.h"
#include "tasks/task_list_file.h"

#include <QLabel>
#include <QProgressBar>
#include <QTreeView>

#include <gtest/gtest.h>

#include <memory>

namespace tf {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

struct MonitoringTest : ::testing::Test {
    TempDir program;
    TempDir work;
    test::ScriptedPrompter prompter;
    test::ScriptedFileChooser chooser;
    std::unique_ptr<Program> windows;

    TForm1 &start(const TaskList &rows, bool log = false) {
        WriteFile(program / "Settings.sts", std::string("[showresult]\r\n0\r\n[log]\r\n") +
                                                (log ? "1" : "0") + "\r\n[quietseconds]\r\n1\r\n");
        EXPECT_TRUE(WriteTaskListFile(program / "Tasks.tsk", rows));
        windows = std::make_unique<Program>(program.path(), prompter, chooser);
        bool finished = false;
        QObject::connect(&windows->Form1, &TForm1::startupFinished, [&] { finished = true; });
        windows->Form1.show();
        EXPECT_TRUE(test::RunEventsUntil([&] { return finished; }));
        test::RunEventsUntil([] { return false; }, 100);
        return windows->Form1;
    }
    TaskRow task(const std::string &name, const std::string &options) {
        test::MakeFolders(work / (name + "-src"));
        test::WriteFile(work / (name + "-src/seed.txt"), "seed");
        return {name, work / (name + "-src"), work / (name + "-dst"), "", options, true, kTaskNew};
    }
};

TEST_F(MonitoringTest, ACheckedTaskRunsAloneWhenItsSourceChanges) {
    TForm1 &w = start({task("plain", "[Syn][FD]"), task("docs", "[Syn][FD][Rt]")});
    WindowMonitoring &monitoring = w.monitoring();
    EXPECT_EQ(monitoring.monitoredCount(), 1);
    EXPECT_FALSE(monitoring.MonitorPanel->isHidden());
    EXPECT_EQ(monitoring.MonitorPanel->text(), "1 task runs by itself");
    const QString tip = w.taskModel().data(w.taskModel().index(1, 0), Qt::ToolTipRole).toString();
    EXPECT_TRUE(tip.startsWith("Runs by itself: when the source changes\nNext run: "))
        << tip.toStdString();
    EXPECT_TRUE(w.taskModel().data(w.taskModel().index(0, 0), Qt::ToolTipRole).isNull());

    WriteFile(work / "docs-src/new.txt", "new");
    ASSERT_TRUE(test::RunEventsUntil([&] { return monitoring.runs().runsMade() == 1; }, 20000));
    EXPECT_EQ(ReadFile(work / "docs-dst/new.txt"), "new");
    EXPECT_EQ(ReadFile(work / "plain-dst/seed.txt"), "") << "the other task is left alone";
    EXPECT_EQ(w.taskAt(1).state, kTaskRanOver);
    EXPECT_FALSE(w.taskAt(1).lastRan.empty());
    EXPECT_EQ(w.taskAt(0).state, kTaskNew);

    // Unchecked: no longer watched.
    TaskRow unchecked = w.taskAt(1);
    unchecked.checked = false;
    w.setTask(1, unchecked);
    ASSERT_TRUE(test::RunEventsUntil([&] { return monitoring.monitoredCount() == 0; }, 2000));
    EXPECT_TRUE(monitoring.MonitorPanel->isHidden());
    WriteFile(work / "docs-src/later.txt", "later");
    test::RunEventsUntil([] { return false; }, 2500);
    EXPECT_EQ(monitoring.runs().runsMade(), 1);
    EXPECT_EQ(ReadFile(work / "docs-dst/later.txt"), "");
    EXPECT_TRUE(prompter.shown.empty());
}

// The bar of a task that runs by itself measures that task alone, not every
// checked task's top folder.
TEST_F(MonitoringTest, TheProgressBarOfAMonitoredRunCountsItsTaskOnly) {
    TaskRow plain = task("plain", "[Syn][FD]");
    for (int i = 0; i < 20; ++i)
        WriteFile(work / ("plain-src/" + std::to_string(i)), "x");
    TForm1 &w = start({plain, task("docs", "[Syn][FD][Rt]")});
    WriteFile(work / "docs-src/new.txt", "new");
    ASSERT_TRUE(test::RunEventsUntil([&] { return w.monitoring().runs().runsMade() == 1; }, 20000));
    // Two entries in the top folder of the task that ran.
    EXPECT_EQ(w.findChild<QProgressBar *>("ProgressBar1")->maximum(), 6);
}

// The window's own data folder backed up: the settings, the log and the list
// that each run writes are no reason to run again.
TEST_F(MonitoringTest, ItsOwnFilesInTheSourceAreNoChange) {
    WriteFile(program / "mine.txt", "mine");
    TForm1 &w =
        start({{"data", program.path(), work / "copy", "", "[Syn][FD][Rt]", true, kTaskNew}}, true);
    WindowMonitoring &monitoring = w.monitoring();
    ASSERT_EQ(monitoring.monitoredCount(), 1);
    WriteFile(program / "mine.txt", "changed");
    ASSERT_TRUE(test::RunEventsUntil([&] { return monitoring.runs().runsMade() == 1; }, 20000));
    // Long enough for the list to be saved and a second run to begin.
    test::RunEventsUntil([] { return false; }, 4000);
    EXPECT_EQ(monitoring.runs().runsMade(), 1);
    EXPECT_EQ(ReadFile(work / "copy/mine.txt"), "changed");
    EXPECT_NE(ReadFile(program / "logs.log").find("Ran over!"), std::string::npos);
    EXPECT_TRUE(prompter.shown.empty());
}

} // namespace
} // namespace tf
