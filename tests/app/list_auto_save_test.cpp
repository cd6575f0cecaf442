// The task list saved shortly after it changes, with the automatic save on:
// the file on disk follows the rows without waiting for the close.

#include "app/list_auto_save.h"
#include "app/program.h"
#include "app/status_list_model.h"
#include "app/task_list_view.h"

#include "gui_test.h"
#include "platform/directory.h"
#include "read_only_folder.h"
#include "scripted_file_chooser.h"
#include "scripted_prompter.h"
#include "started_window.h"
#include "support/temp_dir.h"
#include "tasks/task_list_file.h"

#include <QAction>
#include <QCheckBox>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

namespace tf {
namespace {

using test::Control;
using test::ReadFile;
using test::RunEventsUntil;
using test::ScriptedFileChooser;
using test::ScriptedPrompter;
using test::SelectRows;
using test::TempDir;
using test::WriteFile;

// Long enough for several saves to have happened had any been due.
constexpr int kQuietMs = 4 * ListAutoSave::kDelayMs;

TaskRow Task(const std::string &name, bool checked = false) {
    return {name, "/src/" + name, "/dst/" + name, "", "[Syn][FD]", checked, kTaskRanOver};
}

struct ListAutoSaveTest : ::testing::Test {
    TempDir program; // the data folder
    TempDir work;
    ScriptedPrompter prompter;
    ScriptedFileChooser chooser;
    std::unique_ptr<Program> windows;

    std::string list() const { return program / "Tasks.tsk"; }

    TForm1 &start(const TaskList &rows, bool automaticSave = true) {
        if (!automaticSave)
            WriteFile(program / "Settings.sts", "[savelist]\r\n0\r\n");
        EXPECT_TRUE(WriteTaskListFile(list(), rows));
        windows = std::make_unique<Program>(program.path(), prompter, chooser);
        test::ShowAndWaitForStartup(windows->Form1);
        windows->Form5.CheckBox5->setChecked(false);
        windows->Form5.CheckBox1->setChecked(false);
        return windows->Form1;
    }
    TaskList onDisk() const {
        TaskList rows;
        return ReadTaskListFile(list(), rows) == TaskListRead::Loaded ? rows : TaskList{};
    }
    // Waits, within a bound, for the file to hold the window's rows.
    bool savedAsShown() {
        return RunEventsUntil([&] { return onDisk() == windows->Form1.tasks(); });
    }
    void letTimePass(int ms) {
        RunEventsUntil([] { return false; }, ms);
    }
};

// Each kind of change reaches the file by itself, without a close.
TEST_F(ListAutoSaveTest, EveryChangeOfTheListIsSavedSoonAfter) {
    TForm1 &w = start({Task("A"), Task("B"), Task("C")});
    const struct {
        const char *change;
        std::function<void()> make;
    } changes[] = {
        {"new task", [&] { w.appendTask(Task("D")); }},
        {"edited task",
         [&] {
             TaskRow edited = w.taskAt(0);
             edited.target = "/elsewhere/A";
             w.setTask(0, edited);
         }},
        {"moved task",
         [&] {
             SelectRows(w.ListView1, {2});
             Control<QAction>(&w, "MoveUp1")->trigger();
         }},
        {"check marks", [&] { Control<QAction>(&w, "SelectAll1")->trigger(); }},
        {"one check box",
         [&] {
             const QModelIndex box = w.taskModel().index(1, 0);
             w.taskModel().setData(box, Qt::Unchecked, Qt::CheckStateRole);
         }},
        {"deleted task",
         [&] {
             SelectRows(w.ListView1, {0});
             prompter.answers = {true};
             Control<QToolButton>(&w, "SpeedButton4")->click();
         }},
    };
    for (const auto &c : changes) {
        SCOPED_TRACE(c.change);
        const TaskList before = w.tasks();
        c.make();
        ASSERT_NE(w.tasks(), before) << "the step changed nothing";
        EXPECT_TRUE(savedAsShown());
    }
    EXPECT_EQ(onDisk().size(), 3u);
}

// The run's own states and times are saved when it has ended, and no state
// "running" is left in the file.
TEST_F(ListAutoSaveTest, TheEndOfARunIsSaved) {
    test::MakeFolders(work / "src");
    WriteFile(work / "src/f", "content");
    TForm1 &w = start({{"T", work / "src", work / "dst", "", "[Syn]", true, kTaskNew}});
    Control<QToolButton>(&w, "SpeedButton1")->click();
    ASSERT_FALSE(w.runInProgress());
    ASSERT_EQ(w.taskAt(0).state, kTaskRanOver);
    ASSERT_FALSE(w.taskAt(0).lastRan.empty());
    EXPECT_TRUE(savedAsShown());
    EXPECT_EQ(onDisk().at(0).state, kTaskRanOver);
}

// Without the automatic save the file changes only when the user saves it;
// loading a list is no change either, and a file that another program wrote
// meanwhile waits for the close, which asks.
TEST_F(ListAutoSaveTest, NothingIsWrittenUnlessTheListChangedAndMayBeSaved) {
    {
        SCOPED_TRACE("automatic save off");
        TForm1 &w = start({Task("A")}, false);
        const std::string before = ReadFile(list());
        w.appendTask(Task("B"));
        Control<QAction>(&w, "SelectAll1")->trigger();
        letTimePass(kQuietMs);
        EXPECT_EQ(ReadFile(list()), before);
        windows.reset();
        RemoveFile(program / "Settings.sts");
    }
    {
        SCOPED_TRACE("a list loaded and added to the rows");
        TForm1 &w = start({Task("A")});
        const std::string other = work / "other.tsk";
        WriteFile(other, "\r\n5 0\r\nX\r\n/src/X\r\n/dst/X\r\n\r\n[Syn][FD]\r\n");
        const std::string otherBefore = ReadFile(other);
        const std::string listBefore = ReadFile(list());
        w.LoadTaskList(other, true);
        ASSERT_EQ(w.taskCount(), 2);
        letTimePass(kQuietMs);
        EXPECT_EQ(ReadFile(other), otherBefore);
        EXPECT_EQ(ReadFile(list()), listBefore);
        windows.reset();
    }
    {
        SCOPED_TRACE("written by another program since the load");
        TForm1 &w = start({Task("A")});
        ASSERT_TRUE(WriteTaskListFile(list(), {Task("theirs")}));
        const std::string theirs = ReadFile(list());
        w.appendTask(Task("B"));
        letTimePass(kQuietMs);
        EXPECT_EQ(ReadFile(list()), theirs);
    }
}

// A change that cannot be saved is told once in the status list, not at
// every change.
TEST_F(ListAutoSaveTest, ASaveThatFailsIsToldOnce) {
    test::ReadOnlyFolder folder(std::map<std::string, std::string>{
        {"list.tsk", "\r\n5 0\r\nA\r\n/src/A\r\n/dst/A\r\n\r\n[Syn][FD]\r\n"}});
    TF_SKIP_UNLESS_READ_ONLY(folder);
    TForm1 &w = start({});
    const std::string stuck = folder.path() + "/list.tsk";
    w.LoadTaskList(stuck, false);
    ASSERT_EQ(w.taskCount(), 1);
    w.appendTask(Task("B"));
    ASSERT_TRUE(RunEventsUntil([&] { return w.statusModel().rowCount() > 0; }));
    w.appendTask(Task("C"));
    letTimePass(kQuietMs);
    ASSERT_EQ(w.statusModel().rowCount(), 1);
    EXPECT_EQ(w.statusModel().index(0).data().toString().toStdString(),
              "Can not save task list to:" + stuck);
}

} // namespace
} // namespace tf
