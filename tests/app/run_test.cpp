// Runs from the main window: Run, Run All, Pause and Stop All on real
// folders, with the status list, task states, progress bar, clock, results
// box and log as the window shows them.

#include "app/program.h"
#include "app/status_list_model.h"
#include "app/task_list_view.h"

#include "gui_test.h"
#include "platform/directory.h"
#include "scripted_file_chooser.h"
#include "scripted_prompter.h"
#include "started_window.h"
#include "support/temp_dir.h"
#include "support/tree_checker.h"
#include "tasks/task_list_file.h"

#include <QAction>
#include <QCheckBox>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <regex>

namespace tf {
namespace {

using test::Control;
using test::ReadFile;
using test::ScriptedFileChooser;
using test::ScriptedPrompter;
using test::Shown;
using test::TempDir;
using test::WriteFile;

// The text of a status line without its time stamp; the summary lines have none.
std::string WithoutTimeStamp(const std::string &caption) {
    // Tests run in the C.UTF-8 locale: "MM/DD/YY HH:MM:SS ".
    static const std::regex stamp(R"(^\d\d/\d\d/\d\d \d\d:\d\d:\d\d )");
    return std::regex_replace(caption, stamp, "", std::regex_constants::format_first_only);
}

struct RunTest : ::testing::Test {
    TempDir program; // the data folder
    TempDir work;    // sources and targets
    ScriptedPrompter prompter;
    ScriptedFileChooser chooser;
    std::unique_ptr<Program> windows;

    std::string path(const std::string &name) const { return work / name; }
    std::string data(const std::string &name) const { return program / name; }

    // A folder task from work/<name> to work/<name>.out; the source gets
    // `files` files.
    TaskRow folderTask(const std::string &name, int files, const std::string &options = "[Cop]") {
        MakeFolder(path(name));
        for (int i = 1; i <= files; ++i)
            WriteFile(path(name) + "/f" + std::to_string(i), "content " + std::to_string(i));
        return {name, path(name), path(name + ".out"), "", options, true, kTaskRanOver};
    }

    static void MakeFolder(const std::string &folder) { test::MakeFolders(folder); }

    // Writes the rows as the default list, starts the program and waits until
    // it has loaded them. No results box and no log unless a test asks.
    TForm1 &start(const TaskList &rows) {
        EXPECT_TRUE(WriteTaskListFile(data("Tasks.tsk"), rows));
        windows = std::make_unique<Program>(program.path(), prompter, chooser);
        test::ShowAndWaitForStartup(windows->Form1);
        form5().CheckBox5->setChecked(false);
        form5().CheckBox1->setChecked(false);
        return windows->Form1;
    }
    TForm1 &form1() { return windows->Form1; }
    TForm5 &form5() { return windows->Form5; }
    template <typename T> T *control(const char *name) { return Control<T>(&form1(), name); }
    QToolButton *button(const char *name) { return control<QToolButton>(name); }

    // The status list as "text|image", time stamps left out.
    std::vector<std::string> lines() {
        std::vector<std::string> result;
        for (const test::ListRow &row : test::ListRows(control<QTreeView>("ListView2"))) {
            int image = -1;
            for (int index = 0; index < form1().ImageList1.count(); ++index)
                if (form1().ImageList1.icon(index).cacheKey() == row.icon.cacheKey())
                    image = index;
            result.push_back(WithoutTimeStamp(row.text) + "|" + std::to_string(image));
        }
        return result;
    }
    std::vector<int> states() {
        std::vector<int> result;
        for (const TaskRow &row : form1().tasks())
            result.push_back(row.state);
        return result;
    }
    std::string panel(const char *name) { return control<QLabel>(name)->text().toStdString(); }

    // What every run leaves behind, however it ended; a preview says it was one.
    void expectClosed(const std::string &over = "Run over.") {
        EXPECT_FALSE(control<QTimer>("Timer1")->isActive());
        EXPECT_FALSE(control<QProgressBar>("ProgressBar1")->isVisible());
        EXPECT_TRUE(button("SpeedButton8")->isEnabled());
        EXPECT_EQ(panel("StatusPanel0"), over);
    }
};

std::vector<std::string> Summary(int errors, int copied, int failed,
                                 const std::string &elapsed = "") {
    return {"Errors: " + std::to_string(errors) + "|2",
            "Use time: " + elapsed + "|2",
            "Copied file: " + std::to_string(copied) + "|2",
            "Failed copy: " + std::to_string(failed) + "|2",
            "Updated attributes: 0|2",
            "Removed: 0|2"};
}

// The figures a preview ends with: what a run would do.
// The files a stopped task copied before its walk saw the stop: the copy
// under way as the stop came, or, with copies in flight together, none of
// those not yet begun.
int FilesCopiedInto(const std::string &folder) {
    return DirectoryExists(folder) ? int(test::FilesBelow(folder).size()) : 0;
}

std::vector<std::string> PreviewSummary(int copies, int removals) {
    return {"Errors: 0|2",
            "Use time: |2",
            "Would copy: " + std::to_string(copies) + "|2",
            "Would fail to copy: 0|2",
            "Would update attributes: 0|2",
            "Would remove: " + std::to_string(removals) + "|2"};
}

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(RunTest, NothingCheckedKeepsTheStatusListAndShowsNoResults) {
    TaskRow a = folderTask("A", 1);
    a.checked = false;
    a.state = kTaskNew; // a new row enables Run when the list loads
    start({a});
    form5().CheckBox5->setChecked(true);
    form5().CheckBox1->setChecked(true);
    std::vector<StatusListModel::Line> lastRun{{"line of the last run", -1}};
    form1().statusModel().append(lastRun);

    button("SpeedButton1")->click();

    EXPECT_EQ(lines(), (std::vector<std::string>{"line of the last run|-1"}));
    EXPECT_EQ(states(), (std::vector<int>{kTaskNew}));
    EXPECT_TRUE(button("SpeedButton1")->isEnabled());
    expectClosed();
    EXPECT_TRUE(prompter.shown.empty());
    EXPECT_FALSE(FileExists(data("logs.log")));
    EXPECT_FALSE(DirectoryExists(path("A.out")));
}

TEST_F(RunTest, RunAllAsksThenChecksAndRunsEveryTask) {
    TaskRow a = folderTask("A", 1);
    a.checked = false;
    start({a, folderTask("B", 1, "[Syn]")});
    const Shown ask{"question", "Do you want to run All tasks(also include unchecked)?",
                    "Confirmation"};

    prompter.answers = {false};
    button("SpeedButton8")->click();
    EXPECT_FALSE(form1().taskAt(0).checked);
    EXPECT_TRUE(lines().empty());

    prompter.answers = {true};
    button("SpeedButton8")->click();
    EXPECT_EQ(prompter.shown, (std::vector<Shown>{ask, ask}));
    EXPECT_TRUE(form1().taskAt(0).checked);
    EXPECT_EQ(states(), (std::vector<int>{kTaskRanOver, kTaskRanOver}));
    EXPECT_EQ(ReadFile(path("A.out/f1")), "content 1");
    EXPECT_EQ(ReadFile(path("B.out/f1")), "content 1");
    EXPECT_EQ(lines(), (std::vector<std::string>{
                            "Begin Copy " + path("A") + " To " + path("A.out") + "|2",
                            "Copied successfully.|2",
                            "Begin Synchronize " + path("B") + " To " + path("B.out") + "|2",
                            "Copied successfully.|2", "Ran over!|2"} +
                        Summary(0, 2, 0)));
    expectClosed();
}

TEST_F(RunTest, TasksThatFailTheirChecksStopAndTheRunGoesOn) {
    MakeFolder(path("exists"));
    TaskRow wrongSourceDisk = folderTask("wrong source disk", 1);
    wrongSourceDisk.source = "[NoSuchDisk]" + wrongSourceDisk.source;
    TaskRow missingSource{"missing source", path("nowhere"), path("t"), "", "[Cop]", true, 5};
    TaskRow wrongTargetDisk = folderTask("wrong target disk", 1);
    wrongTargetDisk.target = "[NoSuchDisk]" + path("exists");
    TaskRow noParent = folderTask("no parent", 1);
    noParent.target = path("missing/new");
    TaskRow created = folderTask("created", 1); // its target is missing, its parent is not
    TaskRow noType = folderTask("no type", 1, "[FD]");
    start({wrongSourceDisk, missingSource, wrongTargetDisk, noParent, created, noType});
    form5().CheckBox5->setChecked(true);

    button("SpeedButton1")->click();

    EXPECT_EQ(lines(),
              (std::vector<std::string>{
                   "Stopped for error disk volume name of source: " + wrongSourceDisk.source + "|3",
                   "Stopped for NOT found source file or folder: " + path("nowhere") + "|3",
                   "Stopped for error disk volume name of Target folder: " +
                       wrongTargetDisk.target + "|3",
                   "Stopped for can NOT create target folder: " + path("missing/new") + "|3",
                   "Begin Copy " + path("created") + " To " + path("created.out") + "|2",
                   "Copied successfully.|2",
                   "Stopped for unknown copy type of task: no type|3",
                   "Ran over!|2",
               } +
               Summary(5, 1, 0)));
    EXPECT_EQ(states(), (std::vector<int>{1, 1, 1, 1, 5, 1}));
    for (int i : {0, 1, 2, 3, 5})
        EXPECT_EQ(form1().taskAt(i).lastRan, "") << "a task that did not start keeps its time";
    EXPECT_NE(form1().taskAt(4).lastRan, "");
    EXPECT_EQ(ReadFile(path("created.out/f1")), "content 1");
    EXPECT_FALSE(DirectoryExists(path("missing")));
    EXPECT_FALSE(DirectoryExists(path("no type.out"))) << "nothing copied without a type";
    // The run took less than a second: the clock never ticked.
    EXPECT_EQ(panel("StatusPanel1"), "");
    // Errors: the warning icon; the first line counts the tasks that did not run.
    EXPECT_EQ(prompter.shown,
              (std::vector<Shown>{{"warning",
                                   "5 of 6 tasks stopped\n\nErrors: 5\nUse time: \nCopied file: "
                                   "1\nFailed copy: 0\n",
                                   "Results"}}));
    expectClosed();
}

TEST_F(RunTest, SingleFileTasksWriteNoOpeningOrSuccessLine) {
    WriteFile(path("moved.txt"), "single");
    WriteFile(path("copied.txt"), "other");
    MakeFolder(path("out"));
    MakeFolder(path("blocked/copied.txt")); // a folder where the copy must go
    start({{"moved", path("moved.txt"), path("out"), "", "[Mov]", true, kTaskRanOver},
           {"fails", path("copied.txt"), path("blocked"), "", "[Cop]", true, kTaskRanOver}});
    form5().CheckBox1->setChecked(true);
    form5().RadioButton1->setChecked(true); // the whole status list

    button("SpeedButton1")->click();

    EXPECT_EQ(ReadFile(path("out/moved.txt")), "single");
    EXPECT_FALSE(FileExists(path("moved.txt")));
    EXPECT_EQ(lines(),
              (std::vector<std::string>{"Failed copy " + path("copied.txt") + " (Is a directory)|3",
                                        "Error occurd when copy.|2", "Ran over!|2"} +
               Summary(1, 1, 1)));
    EXPECT_EQ(states(), (std::vector<int>{kTaskRanOver, kTaskRanOver}));
    EXPECT_NE(form1().taskAt(1).lastRan, "") << "a failed single file still ran";

    // The log in the data folder holds the run's status list as it stands.
    std::string expected = "\r\n";
    for (const test::ListRow &row : test::ListRows(control<QTreeView>("ListView2")))
        expected += row.text + "\r\n";
    const std::string log = ReadFile(data("logs.log"));
    const std::size_t stampEnd = log.find("\r\n", 2);
    ASSERT_NE(stampEnd, std::string::npos);
    EXPECT_EQ(log.substr(0, 2) + log.substr(stampEnd + 2), expected);
    expectClosed();
}

TEST_F(RunTest, RowThatRanOverWithErrorsShowsTheErrorImageUntilItsNextRun) {
    WriteFile(path("one.txt"), "single");
    MakeFolder(path("single out/one.txt")); // a folder where the single file must go
    TaskRow syncFails = folderTask("B", 1, "[Syn]");
    MakeFolder(path("B.out/f1"));
    start({folderTask("A", 1, "[Syn]"),
           syncFails,
           {"single", path("one.txt"), path("single out"), "", "[Cop]", true, kTaskRanOver}});
    const auto rowImages = [this] {
        std::vector<int> images;
        for (int row = 0; row < form1().taskCount(); ++row) {
            const QModelIndex name = form1().taskModel().index(row, 0);
            const auto key = name.data(Qt::DecorationRole).value<QIcon>().cacheKey();
            images.push_back(-1);
            for (int index = 0; index < form1().ImageList1.count(); ++index)
                if (form1().ImageList1.icon(index).cacheKey() == key)
                    images.back() = index;
        }
        return images;
    };

    button("SpeedButton1")->click();
    EXPECT_EQ(rowImages(), (std::vector<int>{kImageRanOver, kImageError, kImageError}));
    // The mark is not a state: the list file keeps "ran over".
    EXPECT_EQ(states(), (std::vector<int>{kTaskRanOver, kTaskRanOver, kTaskRanOver}));
    ASSERT_TRUE(form1().SaveTaskList(data("saved.tsk")));
    EXPECT_NE(ReadFile(data("saved.tsk")).find("\r\n5 1\r\nB\r\n"), std::string::npos);

    // Unchecking a row changes no state and keeps its mark.
    TaskRow single = form1().taskAt(2);
    single.checked = false;
    form1().setTask(2, single);
    std::filesystem::remove(path("B.out/f1"));
    button("SpeedButton1")->click();
    EXPECT_EQ(rowImages(), (std::vector<int>{kImageRanOver, kImageRanOver, kImageError}));
    expectClosed();
}

TEST_F(RunTest, PauseStopsTheRunningTaskAndTheOthersRun) {
    start({folderTask("A", 3), folderTask("B", 1), folderTask("C", 1)});
    form5().CheckBox5->setChecked(true); // results box
    // Reaches the run at the first entry of A's walk, as a click would.
    QTimer::singleShot(0, [this] {
        test::SelectRows(form1().ListView1, {0});
        button("SpeedButton6")->setEnabled(true); // what selecting a running row does
        button("SpeedButton6")->click();
    });

    button("SpeedButton1")->click();

    std::vector<std::string> shown = lines();
    ASSERT_GE(shown.size(), 2u);
    const std::string stopAt = "Stopped by user when copy " + path("A") + "/";
    EXPECT_EQ(shown[1].rfind(stopAt, 0), 0u) << shown[1];
    shown[1] = stopAt + "*|2";
    EXPECT_EQ(shown, (std::vector<std::string>{
                          "Begin Copy " + path("A") + " To " + path("A.out") + "|2",
                          stopAt + "*|2",
                          " A was stopped by user!|2",
                          "Begin Copy " + path("B") + " To " + path("B.out") + "|2",
                          "Copied successfully.|2",
                          "Begin Copy " + path("C") + " To " + path("C.out") + "|2",
                          "Copied successfully.|2",
                          "Ran over!|2",
                      } +
                      Summary(0, 2 + FilesCopiedInto(path("A.out")), 0)));
    EXPECT_LE(FilesCopiedInto(path("A.out")), 1);
    EXPECT_EQ(states(), (std::vector<int>{kTaskStopped, kTaskRanOver, kTaskRanOver}));
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].text.substr(0, prompter.shown[0].text.find('\n')),
              "1 of 3 tasks stopped");
    EXPECT_NE(form1().taskAt(0).lastRan, "") << "a stopped folder task has run";
    EXPECT_FALSE(button("SpeedButton6")->isEnabled());
    EXPECT_TRUE(button("SpeedButton4")->isEnabled());
    expectClosed();
}

// Pause as a task whose source is one large file begins its copy: the copy
// ends at once, nothing of it is left, and the task says it was stopped.
// (A copy abandoned midway: CopyPool.StopAbandonsALargeCopyMidway.)
TEST_F(RunTest, PauseAbandonsTheCopyOfALargeSingleFile) {
    WriteFile(path("film.mkv"), std::string(128 << 20, 'f'));
    MakeFolder(path("out"));
    start({{"film", path("film.mkv"), path("out"), "", "[Cop]", true, kTaskRanOver}});
    form5().CheckBox5->setChecked(true); // results box
    QTimer::singleShot(0, [this] {
        test::SelectRows(form1().ListView1, {0});
        button("SpeedButton6")->setEnabled(true);
        button("SpeedButton6")->click();
    });

    button("SpeedButton1")->click();

    EXPECT_EQ(lines(), (std::vector<std::string>{
                            "Stopped by user when copy " + path("film.mkv") + "|2",
                            " film was stopped by user!|2",
                            "Ran over!|2",
                        } +
                        Summary(0, 0, 0)));
    EXPECT_EQ(states(), (std::vector<int>{kTaskStopped}));
    EXPECT_EQ(test::TreeListing(path("out")), "");
    // The only task was stopped: the run did not run over.
    EXPECT_EQ(prompter.shown,
              (std::vector<Shown>{{"information",
                                   "1 of 1 tasks stopped\n\nErrors: 0\nUse time: \nCopied file: "
                                   "0\nFailed copy: 0\n",
                                   "Results"}}));
    expectClosed();
}

TEST_F(RunTest, PauseBeforeATaskStartsLeavesItOut) {
    start({folderTask("A", 1), folderTask("B", 1)});
    QTimer::singleShot(0, [this] {
        test::SelectRows(form1().ListView1, {1});
        button("SpeedButton6")->setEnabled(true);
        button("SpeedButton6")->click();
    });

    button("SpeedButton1")->click();

    EXPECT_EQ(lines(), (std::vector<std::string>{
                            "Begin Copy " + path("A") + " To " + path("A.out") + "|2",
                            "Copied successfully.|2",
                            " B was stopped by user before it started!|2",
                            "Ran over!|2",
                        } +
                        Summary(0, 1, 0)));
    EXPECT_EQ(states(), (std::vector<int>{kTaskRanOver, kTaskStopped}));
    EXPECT_FALSE(DirectoryExists(path("B.out")));
    expectClosed();
}

TEST_F(RunTest, StopAllStopsTheRunningTaskAndEveryQueuedOne) {
    start({folderTask("A", 3), folderTask("B", 1), folderTask("C", 1)});
    form5().CheckBox5->setChecked(true);
    prompter.answers = {true};
    QTimer::singleShot(0, [this] {
        EXPECT_TRUE(button("SpeedButton7")->isEnabled()) << "a run enables Stop All";
        button("SpeedButton7")->click();
    });

    button("SpeedButton1")->click();

    std::vector<std::string> shown = lines();
    ASSERT_GE(shown.size(), 2u);
    const std::string stopAt = "Stopped by user when copy " + path("A") + "/";
    EXPECT_EQ(shown[1].rfind(stopAt, 0), 0u) << shown[1];
    shown[1] = stopAt + "*|2";
    EXPECT_EQ(shown, (std::vector<std::string>{
                          "Begin Copy " + path("A") + " To " + path("A.out") + "|2",
                          stopAt + "*|2",
                          " A was stopped by user!|2",
                          "Stopped by user when copy " + path("B") + "|2",
                          "All tasks were stopped by user!|2",
                      } +
                      Summary(0, FilesCopiedInto(path("A.out")), 0)));
    EXPECT_LE(FilesCopiedInto(path("A.out")), 1);
    EXPECT_EQ(states(), (std::vector<int>{kTaskStopped, kTaskStopped, kTaskStopped}));
    EXPECT_FALSE(DirectoryExists(path("B.out")));
    EXPECT_EQ(prompter.shown,
              (std::vector<Shown>{
                  {"question", "Do you want to Stop All running tasks?", "Confirmation"},
                  {"information",
                   "User stopped all tasks\n\nErrors: 0\nUse time: \nCopied file: " +
                       std::to_string(FilesCopiedInto(path("A.out"))) + "\nFailed copy: 0\n",
                   "Results"}}));
    EXPECT_TRUE(button("SpeedButton1")->isEnabled());
    EXPECT_FALSE(button("SpeedButton7")->isEnabled());
    expectClosed();
}

// A preview walks the checked tasks as a dry run: it tells what a run would
// do and sums it up, and leaves the disk, the log, the task states and their
// last ran times as they were, without a results box. The run that follows
// does what the preview said.
TEST_F(RunTest, PreviewTellsWhatARunWouldDoAndChangesNothing) {
    TaskRow sync = folderTask("S", 1, "[Syn][Rem]");
    WriteFile(path("S.out/f1"), "old");
    WriteFile(path("S.out/extra"), "e");
    sync.lastRan = "12/01/26 10:00:00";
    TaskRow copy = folderTask("C", 1);
    copy.state = kTaskStopped;
    TaskRow move = folderTask("M", 1, "[Mov]");
    move.state = kTaskNew;
    TaskRow unchecked = folderTask("U", 1);
    unchecked.checked = false;
    start({sync, copy, move, unchecked});
    form5().CheckBox1->setChecked(true); // log
    form5().CheckBox5->setChecked(true); // results box
    form5().CheckBox2->setChecked(true); // removals to the trash
    const TaskList rowsBefore = form1().tasks();
    const std::string treeBefore = test::TreeListing(work.path());

    control<QAction>("Preview2")->trigger();

    EXPECT_EQ(test::TreeListing(work.path()), treeBefore);
    EXPECT_EQ(form1().tasks(), rowsBefore);
    EXPECT_FALSE(FileExists(data("logs.log")));
    EXPECT_TRUE(prompter.shown.empty());
    EXPECT_EQ(lines(),
              (std::vector<std::string>{
                   "Begin Synchronize " + path("S") + " To " + path("S.out") + "|2",
                   "Would remove (not in source) " + path("S.out/extra") + " (to the trash)|2",
                   "Would copy " + path("S/f1") + " to " + path("S.out/f1") + "|2",
                   "Previewed successfully.|2",
                   "Begin Copy " + path("C") + " To " + path("C.out") + "|2",
                   "Would copy " + path("C/f1") + " to " + path("C.out/f1") + "|2",
                   "Previewed successfully.|2",
                   "Begin Move " + path("M") + " To " + path("M.out") + "|2",
                   "Would move " + path("M/f1") + " to " + path("M.out/f1") + "|2",
                   "Previewed successfully.|2",
                   "Preview over: nothing was changed.|2",
               } +
               PreviewSummary(3, 1) +
               std::vector<std::string>{"Preview: 1 file to copy (9Bytes), 1 to replace (9Bytes), "
                                        "1 to move (9Bytes), 1 to remove (to the trash)|2"}));
    expectClosed("Preview over.");

    // The real thing, without the trash, which a test must not fill.
    form5().CheckBox2->setChecked(false);
    form5().CheckBox5->setChecked(false);
    button("SpeedButton1")->click();

    const std::vector<std::string> shown = lines();
    std::vector<std::string> summary = Summary(0, 3, 0);
    summary.back() = "Removed: 1|2";
    EXPECT_EQ(std::vector<std::string>(shown.end() - summary.size(), shown.end()), summary);
    EXPECT_NE(std::find(shown.begin(), shown.end(),
                        "Removed (not in source) " + path("S.out/extra") + " (deleted for good)|2"),
              shown.end());
    EXPECT_NE(std::find(shown.begin(), shown.end(), "Ran over!|2"), shown.end());
    expectClosed();
    EXPECT_EQ(test::TreeListing(path("S.out")), "f f1 9\n");
    EXPECT_EQ(ReadFile(path("C.out/f1")), "content 1");
    EXPECT_EQ(ReadFile(path("M.out/f1")), "content 1");
    EXPECT_FALSE(FileExists(path("M/f1")));
}

// A preview of more lines than the status list can show ends on its last
// line; the one column fills the list's width, a line cut short shows whole
// as a tooltip, and a click selects the line. The next preview starts afresh.
TEST_F(RunTest, StatusListEndsOnItsLastLineAndShowsCutLinesWhole) {
    const std::string longName(200, 'n');
    start({folderTask(longName, 40)});

    control<QAction>("Preview2")->trigger();

    auto *list = control<QTreeView>("ListView2");
    const QAbstractItemModel *model = list->model();
    ASSERT_EQ(lines().size(), 40u + 10u) << "a line per file and ten around them";
    EXPECT_EQ(list->header()->sectionSize(0), list->viewport()->width());
    const QScrollBar *scroll = list->verticalScrollBar();
    EXPECT_GT(scroll->maximum(), 0) << "the lines do not all fit";
    EXPECT_EQ(scroll->value(), scroll->maximum());
    const QModelIndex copyLine = model->index(1, 0);
    const QModelIndex summaryLine = model->index(model->rowCount() - 1, 0);
    EXPECT_TRUE(list->viewport()->rect().contains(list->visualRect(summaryLine)));

    list->scrollTo(copyLine);
    EXPECT_EQ(test::ToolTipOf(list, copyLine), copyLine.data().toString().toStdString());
    list->scrollTo(summaryLine);
    EXPECT_EQ(test::ToolTipOf(list, summaryLine), "") << "a line shown whole has no tooltip";

    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(summaryLine).center());
    EXPECT_EQ(list->selectionModel()->selectedRows(), QModelIndexList{summaryLine});

    control<QAction>("Preview2")->trigger();
    EXPECT_EQ(lines().size(), 40u + 10u) << "each run starts with an empty list";
    EXPECT_EQ(scroll->value(), scroll->maximum());
}

// A task that remembers its last synchronization previews by that memory,
// kept in the data folder: a file deleted in the source since then would go
// from the target too (to the trash, as the settings have it by default),
// and the summary counts it.
TEST_F(RunTest, PreviewOfATaskThatRemembersGoesByItsMemory) {
    start({folderTask("R", 2, "[Mut][Mem]")});
    button("SpeedButton1")->click(); // the first run copies and records
    ASSERT_EQ(ReadFile(path("R.out/f2")), "content 2");
    std::filesystem::remove(path("R/f2"));

    control<QAction>("Preview2")->trigger();

    EXPECT_EQ(ReadFile(path("R.out/f2")), "content 2");
    const std::vector<std::string> shown = lines();
    const std::string removal = "Would remove (deleted in source since the last run) " +
                                path("R.out/f2") + " (to the trash)|2";
    EXPECT_NE(std::find(shown.begin(), shown.end(), removal), shown.end());
    EXPECT_EQ(shown.back(), "Preview: 0 files to copy (0Bytes), 0 to replace (0Bytes), 1 to remove "
                            "(to the trash)|2");
}

// Stop All and Stop (Pause) end a preview as they end a run; its states stay
// its own, and its summary says it covers only part of the tasks.
TEST_F(RunTest, StopAndStopAllEndAPreviewAndLeaveTheStatesAlone) {
    const struct {
        const char *name;
        std::function<void(RunTest &)> stop;
        std::string stopLine;
        std::string summary;
    } cases[] = {
        {"StopAll",
         [](RunTest &t) {
             t.prompter.answers = {true};
             t.button("SpeedButton7")->click();
         },
         "All tasks were stopped by user!|2",
         "Preview (stopped): 1 file to copy (9Bytes), 0 to replace (0Bytes), 0 to remove|2"},
        {"Pause",
         [](RunTest &t) {
             test::SelectRows(t.form1().ListView1, {0});
             EXPECT_TRUE(t.button("SpeedButton6")->isEnabled()) << "the task the preview walks";
             t.button("SpeedButton6")->click();
         },
         " Pause-A was stopped by user!|2",
         "Preview (stopped): 2 files to copy (18Bytes), 0 to replace (0Bytes), 0 to remove|2"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        start(
            {folderTask(std::string(c.name) + "-A", 3), folderTask(std::string(c.name) + "-B", 1)});
        form5().CheckBox5->setChecked(true);
        prompter.shown.clear();
        const TaskList rowsBefore = form1().tasks();
        QTimer::singleShot(0, [&] { c.stop(*this); });

        control<QAction>("Preview2")->trigger();

        const std::vector<std::string> shown = lines();
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown.back(), c.summary);
        EXPECT_NE(std::find(shown.begin(), shown.end(), c.stopLine), shown.end());
        EXPECT_EQ(form1().tasks(), rowsBefore);
        for (const Shown &box : prompter.shown)
            EXPECT_EQ(box.caption, "Confirmation") << "no results box";
        EXPECT_FALSE(DirectoryExists(path(std::string(c.name) + "-A.out")));
        EXPECT_NE(std::find(shown.begin(), shown.end(), "Preview over: nothing was changed.|2"),
                  shown.end());
        expectClosed("Preview over.");
    }
}

// A close accepted during a preview stops it, even with Stop All answered
// No, and closes once it has wound down; the list saved then holds the
// states it had before.
TEST_F(RunTest, ExitDuringAPreviewStopsItThenCloses) {
    TaskRow a = folderTask("A", 3);
    TaskRow b = folderTask("B", 1);
    b.state = kTaskNew;
    start({a, b});
    form1().ListView1->setFocus();
    prompter.answers = {true, false};
    bool closeRefused = false;
    QTimer::singleShot(0, [&] { closeRefused = !form1().close(); });

    control<QAction>("Preview2")->trigger();

    EXPECT_TRUE(closeRefused) << "the window stays while the preview winds down";
    EXPECT_FALSE(form1().isVisible());
    EXPECT_EQ(prompter.shown,
              (std::vector<Shown>{
                  {"question", "There are tasks are running, exit now ?", "Confirmation"},
                  {"question", "Do you want to Stop All running tasks?", "Confirmation"}}));
    const std::vector<std::string> shown = lines();
    EXPECT_NE(std::find(shown.begin(), shown.end(), "All tasks were stopped by user!|2"),
              shown.end());
    TaskList saved;
    ASSERT_EQ(ReadTaskListFile(data("Tasks.tsk"), saved), TaskListRead::Loaded);
    EXPECT_EQ(saved, (TaskList{a, b}));
    EXPECT_EQ(form1().tasks(), saved);
    EXPECT_FALSE(DirectoryExists(path("A.out")));
}

// "Preview" in the Operation menu and the list's pop-up menu goes with Run,
// and rests while a run or a preview is in progress.
TEST_F(RunTest, PreviewIsOfferedWithRunButNotDuringARun) {
    start({folderTask("A", 3)});
    QAction *operation = control<QAction>("Preview2");
    QAction *popup = control<QAction>("Preview1");
    ASSERT_TRUE(operation && popup);
    EXPECT_EQ(operation->text(), "Preview");
    EXPECT_EQ(popup->text(), "Preview");
    EXPECT_TRUE(form1().PopupMenu1->actions().contains(popup));
    // Beside Run, in the menu that holds Run.
    EXPECT_EQ(operation->associatedObjects(), control<QAction>("Backup2")->associatedObjects());
    const auto offered = [&] { return operation->isEnabled() && popup->isEnabled(); };
    EXPECT_TRUE(offered()) << "a checked task";
    control<QAction>("InverseSelect1")->trigger();
    EXPECT_FALSE(operation->isEnabled() || popup->isEnabled()) << "no checked task";
    control<QAction>("SelectAll1")->trigger();
    EXPECT_TRUE(offered());

    for (const bool preview : {false, true}) {
        SCOPED_TRACE(preview ? "during a preview" : "during a run");
        bool looked = false;
        QTimer::singleShot(0, [&] {
            EXPECT_FALSE(operation->isEnabled() || popup->isEnabled());
            looked = true;
        });
        if (preview)
            operation->trigger();
        else
            button("SpeedButton1")->click();
        EXPECT_TRUE(looked);
        EXPECT_TRUE(offered()) << "again once it is over";
    }
}

// A close accepted during a run stops the run, waits until it has wound
// down and logged, then saves the list and closes: the program never goes on
// working without its window, and no task is saved as "running". A close
// refused leaves the run alone.
TEST_F(RunTest, ExitDuringARunStopsItThenSavesAndCloses) {
    const Shown exitNow{"question", "There are tasks are running, exit now ?", "Confirmation"};
    const Shown stopAll{"question", "Do you want to Stop All running tasks?", "Confirmation"};
    const struct {
        std::deque<bool> answers;
        bool closes;
        std::vector<int> saved; // the states in the list file after the close
    } cases[] = {
        {{true, true}, true, {kTaskStopped, kTaskStopped}},
        // Stop All answered No: the run stops all the same, the user chose to
        // exit; the task it did not reach keeps its place in the queue.
        {{true, false}, true, {kTaskStopped, kTaskNew}},
        {{false}, false, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.answers.size() == 1 ? "stay" : c.answers[1] ? "stop all" : "no stop all");
        RemoveFile(data("logs.log"));
        const std::string suffix = std::to_string(c.answers.size()) + std::to_string(c.answers[0]) +
                                   std::to_string(c.answers.back());
        start({folderTask("A" + suffix, 3), folderTask("B" + suffix, 1)});
        form5().CheckBox5->setChecked(true);
        form5().CheckBox1->setChecked(true);
        prompter.shown.clear();
        prompter.answers = c.answers;
        bool closeRefusedDuringRun = false;
        QTimer::singleShot(0, [&] { closeRefusedDuringRun = !form1().close(); });

        button("SpeedButton1")->click();

        EXPECT_TRUE(closeRefusedDuringRun) << "the window stays while the run winds down";
        EXPECT_EQ(form1().isVisible(), !c.closes);
        const std::string log = ReadFile(data("logs.log"));
        if (!c.closes) {
            EXPECT_EQ(states(), (std::vector<int>{kTaskRanOver, kTaskRanOver}));
            EXPECT_EQ(prompter.shown.size(), 2u) << "the run ends with its results box";
            EXPECT_NE(log.find("Ran over!"), std::string::npos) << log;
            continue;
        }
        std::vector<Shown> asked{exitNow, stopAll};
        EXPECT_EQ(prompter.shown, asked) << "no results box keeps the program open";
        EXPECT_NE(log.find("All tasks were stopped by user!"), std::string::npos) << log;
        TaskList saved;
        ASSERT_EQ(ReadTaskListFile(data("Tasks.tsk"), saved), TaskListRead::Loaded);
        std::vector<int> savedStates;
        for (const TaskRow &row : saved)
            savedStates.push_back(row.state);
        EXPECT_EQ(savedStates, c.saved);
        EXPECT_FALSE(DirectoryExists(path("B" + suffix + ".out")));
        EXPECT_NE(ReadFile(data("Settings.sts")).find("[Maximize]"), std::string::npos);
    }
}

TEST_F(RunTest, ProgressBarSizes) {
    const struct {
        std::vector<int> entries; // per task
        int maximum;
        std::vector<int> positions;
    } cases[] = {
        // Eight tasks: one step per task, full once the fifth has finished.
        {{1, 1, 1, 1, 1, 1, 1, 1}, 6, {1, 2, 3, 4, 5, 6, 5, 6}},
        // Fewer: one step per entry of each task's top folder.
        {{2, 0, 1}, 6, {1, 2, 3, 4, 5, 6}},
        {{4, 3, 3}, 14, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 14}},
    };
    for (const auto &c : cases) {
        TaskList rows;
        for (std::size_t i = 0; i < c.entries.size(); ++i)
            rows.push_back(folderTask(
                "T" + std::to_string(rows.size()) + "-" + std::to_string(c.maximum), c.entries[i]));
        start(rows);
        QProgressBar *bar = control<QProgressBar>("ProgressBar1");
        std::vector<int> positions;
        bool shownDuringRun = false;
        QObject::connect(bar, &QProgressBar::valueChanged, [&](int value) {
            if (value > 0)
                positions.push_back(value);
            shownDuringRun = shownDuringRun || bar->isVisible();
        });

        button("SpeedButton1")->click();

        EXPECT_EQ(bar->maximum(), c.maximum);
        EXPECT_EQ(positions, c.positions) << c.entries.size() << " tasks";
        EXPECT_TRUE(shownDuringRun);
        expectClosed();
    }
}

TEST_F(RunTest, ClockTicksShowInPanelOneAndTheSummary) {
    start({folderTask("A", 2)});
    form5().CheckBox5->setChecked(true);
    // Let the clock tick a few times while A's walk lets messages run.
    control<QTimer>("Timer1")->setInterval(1);
    QTimer::singleShot(0, [this] {
        test::RunEventsUntil([this] { return panel("StatusPanel1") == "Past: 3s"; });
        // No further tick before the walk ends, however slow the machine.
        control<QTimer>("Timer1")->setInterval(24 * 3600 * 1000);
    });

    button("SpeedButton1")->click();

    EXPECT_EQ(panel("StatusPanel1"), "Past: 3s");
    const std::vector<std::string> shown = lines();
    EXPECT_EQ(std::vector<std::string>(shown.end() - 6, shown.end()), Summary(0, 2, 0, "Past: 3s"));
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_NE(prompter.shown[0].text.find("Use time: Past: 3s\n"), std::string::npos);
    expectClosed();
}

TEST_F(RunTest, LogThatCannotBeReadStillClosesTheRun) {
    MakeFolder(data("logs.log"));
    start({folderTask("A", 1)});
    form5().CheckBox1->setChecked(true);

    button("SpeedButton1")->click();

    const std::vector<std::string> shown = lines();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), "Can not read log file " + data("logs.log") + "|3");
    EXPECT_EQ(states(), (std::vector<int>{kTaskRanOver}));
    EXPECT_TRUE(DirectoryExists(data("logs.log")));
    expectClosed();
}

TEST_F(RunTest, RunStartsOnTheStatusPageWithStopAllEnabled) {
    start({folderTask("A", 1)});
    control<QTabWidget>("PageControl1")->setCurrentIndex(1);
    bool checked = false;
    QTimer::singleShot(0, [&] {
        EXPECT_EQ(control<QTabWidget>("PageControl1")->currentIndex(), 0);
        EXPECT_TRUE(control<QTimer>("Timer1")->isActive());
        EXPECT_TRUE(control<QProgressBar>("ProgressBar1")->isVisible());
        EXPECT_TRUE(control<QAction>("StopAll1")->isEnabled());
        EXPECT_EQ(form1().taskAt(0).state, kTaskRunning);
        // A second Run while this one goes does nothing.
        button("SpeedButton1")->click();
        checked = true;
    });

    button("SpeedButton1")->click();

    EXPECT_TRUE(checked);
    EXPECT_EQ(lines().size(), 3u + 6u);
    expectClosed();
}

} // namespace
} // namespace tf

namespace tf {
namespace {

// Rows moved, added and deleted while a walk lets messages run change neither
// which tasks run nor where their results land.
TEST_F(RunTest, RunFollowsItsTasksWhenRowsMoveOrGoDuringTheRun) {
    start({folderTask("A", 3), folderTask("B", 1), folderTask("C", 1)});
    bool changed = false;
    // At A's first entry: C to the top, B deleted, and a new task appended.
    QTimer::singleShot(0, [&] {
        test::SelectRows(form1().ListView1, {2});
        control<QAction>("Movetotop1")->trigger();
        ASSERT_EQ(form1().taskAt(0).name, "C");
        test::SelectRows(form1().ListView1, {2});
        ASSERT_EQ(form1().taskAt(2).name, "B");
        prompter.answers.push_back(true);
        form1().ListView1->setFocus();
        control<QToolButton>("SpeedButton4")->setEnabled(true);
        control<QToolButton>("SpeedButton4")->click();
        form1().appendTask(folderTask("D", 1));
        // Loading another list now would change the rows under the run.
        EXPECT_FALSE(control<QAction>("Importtasklist1")->isEnabled());
        EXPECT_FALSE(control<QAction>("LoadList1")->isEnabled());
        EXPECT_FALSE(control<QAction>("Loaddefaulttasklist1")->isEnabled());
        EXPECT_FALSE(control<QAction>("RecoverList1")->isEnabled());
        changed = true;
    });

    button("SpeedButton1")->click();

    ASSERT_TRUE(changed);
    const TaskList rows = form1().tasks();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].name, "C");
    EXPECT_EQ(rows[1].name, "A");
    EXPECT_EQ(rows[2].name, "D");
    EXPECT_EQ(rows[0].state, kTaskRanOver);
    EXPECT_EQ(rows[1].state, kTaskRanOver);
    EXPECT_NE(rows[0].lastRan, "");
    EXPECT_NE(rows[1].lastRan, "");
    EXPECT_EQ(rows[2].state, kTaskRanOver) << "the added task was not queued";
    EXPECT_EQ(rows[2].lastRan, "");
    EXPECT_TRUE(DirectoryExists(path("A.out")));
    EXPECT_TRUE(DirectoryExists(path("C.out")));
    EXPECT_FALSE(DirectoryExists(path("B.out"))) << "deleted before its turn";
    EXPECT_FALSE(DirectoryExists(path("D.out")));
    EXPECT_TRUE(control<QAction>("Importtasklist1")->isEnabled());
    EXPECT_TRUE(control<QAction>("LoadList1")->isEnabled());
    expectClosed();
}

// During a run, selecting a task describes it but leaves the status list in
// front, and the description follows the task's state to its end; a click on
// a column header changes no place.
TEST_F(RunTest, DuringARunSelectionKeepsTheStatusListAndSortingIsIgnored) {
    start({folderTask("B", 2), folderTask("A", 1)});
    QTimer::singleShot(0, [&] {
        test::SelectRows(form1().ListView1, {1});
        form1().ListView1->header()->sectionClicked(0);
    });

    button("SpeedButton1")->click();

    auto *pages = control<QTabWidget>("PageControl1");
    EXPECT_EQ(pages->currentWidget(), control<QTreeView>("ListView2"));
    EXPECT_EQ(control<QTreeWidget>("ListView3")->topLevelItem(0)->text(1).toStdString(),
              "A (ran over)");
    EXPECT_EQ(form1().taskAt(0).name, "B");
}

// While tasks run, a third panel tells how much is done and left; it is not
// cut at the window's designed size, and it goes with the run.
TEST_F(RunTest, AmountPanelShowsFilesAndBytesDoneAndLeft) {
    start({folderTask("A", 3), folderTask("B", 2, "[Syn]")});
    QLabel *amount = control<QLabel>("StatusPanel2");
    EXPECT_FALSE(amount->isVisible());
    std::string shown;
    bool visible = false, whole = false;
    QTimer::singleShot(0, [&] {
        // The walk waits here; the count goes on in its own thread, and the
        // panel takes its figures on the next turns of its timer.
        for (int turn = 0; turn < 500 && amount->text().indexOf(" of ") < 0; ++turn) {
            QThread::msleep(10);
            QCoreApplication::processEvents();
        }
        for (int turn = 0; turn < 5; ++turn) // the bar lays out the new text
            QCoreApplication::processEvents();
        shown = amount->text().toStdString();
        visible = amount->isVisible();
        whole = amount->width() >= amount->sizeHint().width();
    });

    button("SpeedButton1")->click();

    EXPECT_TRUE(std::regex_match(shown, std::regex(R"([0-5] of 5 files, \d+Bytes of 45Bytes.*)")))
        << shown;
    EXPECT_TRUE(visible);
    EXPECT_TRUE(whole) << "the panel is cut at the designed size";
    EXPECT_FALSE(amount->isVisible());

    // A preview after it shows its own figures, not those of the run before:
    // the trees are alike now, so it has nothing to copy, and nothing to tell.
    control<QAction>("Preview2")->trigger();
    EXPECT_EQ(amount->text().toStdString(), "");
}

// A run begins without the texts of the run before: "Run over." and its
// figures would read as this run's, for as long as a question at its start
// waits for an answer.
TEST_F(RunTest, RunStartsWithoutTheTextsOfTheRunBefore) {
    TaskRow sync = folderTask("R", 5, "[Syn][Rem]");
    for (int i = 1; i <= 20; ++i)
        WriteFile(path("R.out") + "/old" + std::to_string(i), "old");
    start({sync});
    form5().RemovalShareBox->setValue(50);
    prompter.answers = {false, false};
    button("SpeedButton1")->click();
    ASSERT_EQ(panel("StatusPanel0"), "Run over.");

    std::string panel0, panel2;
    prompter.onQuestion = [&] {
        panel0 = panel("StatusPanel0");
        panel2 = panel("StatusPanel2");
    };
    button("SpeedButton1")->click();
    ASSERT_EQ(prompter.shown.size(), 2u);
    EXPECT_EQ(panel0, "");
    EXPECT_EQ(panel2.find("so far"), std::string::npos) << panel2;
    expectClosed();
}

// A synchronization with removal that would clear a large share of its
// target asks first, before anything is removed; No stops that task alone.
TEST_F(RunTest, LargeRemovalsAskFirst) {
    const std::string question = "This task would remove 20 of the 25 files in ";
    const struct Case {
        const char *what;
        int share; // the Settings window's N
        int extra; // files only the target holds
        std::deque<bool> answers;
        bool asked, removed;
    } cases[] = {
        {"Yes", 50, 20, {true}, true, true},
        {"No", 50, 20, {false}, true, false},
        {"0 never asks", 0, 20, {}, false, true},
        {"a share within the limit", 90, 20, {}, false, true},
        {"fewer than ten removals", 50, 9, {}, false, true},
    };
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string r = "R" + std::to_string(++round), other = "C" + std::to_string(round);
        TaskRow sync = folderTask(r, 5, "[Syn][Rem]");
        for (int i = 1; i <= 5; ++i)
            WriteFile(path(r + ".out") + "/f" + std::to_string(i), "content " + std::to_string(i));
        for (int i = 1; i <= c.extra; ++i)
            WriteFile(path(r + ".out") + "/old" + std::to_string(i), "old");
        windows.reset();
        start({sync, folderTask(other, 1)});
        form5().RemovalShareBox->setValue(c.share);
        prompter.shown.clear();
        prompter.answers = c.answers;

        button("SpeedButton1")->click();

        const Shown asked{"question", question + path(r + ".out") + ". Go on?", "Confirmation"};
        EXPECT_EQ(prompter.shown, c.asked ? std::vector<Shown>{asked} : std::vector<Shown>{});
        EXPECT_EQ(FileExists(path(r + ".out/old1")), !c.removed);
        EXPECT_EQ(ReadFile(path(other + ".out/f1")), "content 1") << "the other task runs";
        if (c.removed) {
            EXPECT_EQ(states(), (std::vector<int>{kTaskRanOver, kTaskRanOver}));
            continue;
        }
        EXPECT_EQ(states(), (std::vector<int>{kTaskStopped, kTaskRanOver}));
        EXPECT_EQ(form1().taskAt(0).lastRan, "") << "nothing of it ran";
        EXPECT_EQ(lines(),
                  (std::vector<std::string>{
                       "Begin Synchronize " + path(r) + " To " + path(r + ".out") + "|2",
                       "Stopped before removing 20 of the 25 files in " + path(r + ".out") +
                           " (more than 50 % of them, and the removal was not "
                           "confirmed)|3",
                       "Begin Copy " + path(other) + " To " + path(other + ".out") + "|2",
                       "Copied successfully.|2", "Ran over!|2"} +
                   Summary(1, 1, 0)));
        expectClosed();
    }
}

} // namespace
} // namespace tf
