// The task list at work: its commands, the enabling rules of a click and of
// the pop-up menu, the "Task Settings" description, row moves, sorting,
// source and target icons, keys and tooltips.

#include "app/about_box.h"
#include "app/program.h"
#include "app/task_list_model.h"
#include "app/task_list_view.h"
#include "dialogs/task_wizard.h"
#include "platform/desktop_services.h"

#include "gui_test.h"
#include "platform/directory.h"
#include "scripted_file_chooser.h"
#include "scripted_prompter.h"
#include "started_window.h"
#include "support/desktop_launcher.h"
#include "support/mounts.h"
#include "support/temp_dir.h"
#include "tasks/task_list_file.h"

#include <QAction>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <thread>

namespace tf {
namespace {

using test::Control;
using test::ScriptedFileChooser;
using test::ScriptedPrompter;
using test::SelectRows;
using test::Shown;
using test::TempDir;

// Builds a row whose folders follow from its name: Task("A") gives source /src/A, target /dst/A
// and an empty last run time. These tests never create such folders. The default state is "ran
// over", so a test that needs Stop enabled has to pass another state.
TaskRow Task(const std::string &name, bool checked = false, int state = kTaskRanOver,
             const std::string &options = "[Syn][FD]") {
    // The fields are filled by position: name, source, target, last run time, options, checked,
    // state. Swapping two neighbouring strings would still compile.
    return {name, "/src/" + name, "/dst/" + name, "", options, checked, state};
}

// googletest makes a new fixture for each test, so the folders, answers and windows do not carry
// over. Members are destroyed in reverse order: windows goes before the prompter and chooser it
// was given, and before the folders it works in. Keep that order when adding members.
struct TaskListTest : ::testing::Test {
    TempDir program;
    TempDir work;
    ScriptedPrompter prompter;
    ScriptedFileChooser chooser;
    std::unique_ptr<Program> windows;
    // Paths the window asked to open, in order; filled by the openPath replacement that start()
    // installs.
    std::vector<std::string> opened;

    // The task file has to be on disk before Program is built, as the rows are read during
    // startup. With empty rows nothing is written: the program then finds whatever Tasks.tsk is
    // already there, or none at all, which is a first start.
    TForm1 &start(const TaskList &rows) {
        if (!rows.empty()) {
            // EXPECT, not ASSERT: a failing ASSERT does a plain return, which does not compile in
            // a function that returns a reference.
            EXPECT_TRUE(WriteTaskListFile(program / "Tasks.tsk", rows));
        }
        windows = std::make_unique<Program>(program.path(), prompter, chooser);
        TForm1 &w = windows->Form1;
        // Stands in for the desktop: it records the path and reports success, so no test starts a
        // real program unless it sets openPath itself.
        w.openPath = [this](const std::string &path) {
            opened.push_back(path);
            return true;
        };
        test::ShowAndWaitForStartup(w);
        return w;
    }
    TForm1 &form1() { return windows->Form1; }
    template <typename T> T *control(const char *name) { return Control<T>(&form1(), name); }
    // A command may be a tool button or a menu action, and the two share no base class with
    // isEnabled(). The button is looked up first; a name that is no button is taken to be an
    // action.
    bool enabled(const char *name) {
        if (auto *button = form1().findChild<QToolButton *>(name))
            return button->isEnabled();
        return control<QAction>(name)->isEnabled();
    }
    // Used to put commands into the state opposite to the one expected, so that a later check
    // passes only if the window really changed them.
    void setAll(std::initializer_list<const char *> names, bool on) {
        for (const char *name : names) {
            if (auto *button = form1().findChild<QToolButton *>(name))
                button->setEnabled(on);
            else
                control<QAction>(name)->setEnabled(on);
        }
    }
    // Joins the names in list order. With one-letter names the whole row order is a single string,
    // so "DBACE" says that D is at the top and E at the bottom.
    std::string names() {
        std::string text;
        for (const TaskRow &row : form1().tasks())
            text += row.name;
        return text;
    }
    std::string status() { return control<QLabel>("StatusPanel0")->text().toStdString(); }
    // The key goes straight to the list widget and is handled before the call returns, so the
    // result can be checked on the next line.
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(form1().ListView1, Qt::Key(key), modifiers);
    }
    // The description list as "label=value" lines.
    std::vector<std::string> description() {
        // The labels bring their own spacing, which is why the expected lines read "Task Name
        // =Done" with two spaces before the sign.
        std::vector<std::string> lines;
        auto *list = control<QTreeWidget>("ListView3");
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            lines.push_back((list->topLevelItem(i)->text(0) + "=" + list->topLevelItem(i)->text(1))
                                .toStdString());
        return lines;
    }
};

// Buttons and actions the tests expect to be off while no row is selected. The array behind this
// list lives as long as the list itself, here until the program ends, so it can be walked from any
// test.
const std::initializer_list<const char *> kSelectionCommands = {
    "SpeedButton4", "SpeedButton5", "SpeedButton6", "SpeedButton11", "CopyaTask1",
    "Remove2",      "Compare1",     "Property2",    "Pause1"};

TEST_F(TaskListTest, DeleteAsksRefusesARunningTaskAndTidiesUp) {
    TForm1 &w = start({Task("A", true), Task("B"), Task("C", false, kTaskRunning), Task("D")});
    // Rows count from 0, so this selects B and D and leaves out C, the running task.
    SelectRows(w.ListView1, {1, 3});
    ASSERT_FALSE(control<QTreeWidget>("ListView3")->topLevelItemCount() == 0);

    prompter.answers = {false};
    // Emitting the signal runs the menu's enabling rules without opening a menu, which would wait
    // for the user.
    emit w.PopupMenu1->aboutToShow();
    control<QAction>("Remove1")->trigger();
    EXPECT_EQ(names(), "ABCD");
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown.back(), (Shown{"question", "Do you want to delete the selected task?",
                                            "Delete Confirmation"}));

    // B may be deleted but C is running. B has to survive too: one running task in the selection
    // refuses the whole command.
    SelectRows(w.ListView1, {1, 2});
    prompter.answers = {true};
    // Enabled by hand so that the command's own state cannot decide the outcome; the refusal has
    // to come from the command when it runs.
    control<QAction>("Remove2")->setEnabled(true);
    control<QAction>("Remove2")->trigger();
    EXPECT_EQ(names(), "ABCD");
    EXPECT_EQ(
        prompter.shown.back(),
        (Shown{"information", "The selected task is running, please stop it firstly.", "Error"}));

    SelectRows(w.ListView1, {1, 3});
    prompter.answers = {true};
    key(Qt::Key_Delete);
    EXPECT_EQ(names(), "AC");
    EXPECT_EQ(control<QTreeWidget>("ListView3")->topLevelItemCount(), 0);
    for (const char *name : kSelectionCommands)
        EXPECT_FALSE(enabled(name)) << name;
    EXPECT_TRUE(enabled("SpeedButton1")) << "A is still checked";
    EXPECT_EQ(status(), "Task Number 2");

    // The last rows gone: "Run All" off, the Operation menu's "Run All" as it was.
    w.setTask(1, Task("C"));
    SelectRows(w.ListView1, {0, 1});
    prompter.answers = {true};
    // click() does nothing on a disabled button, so the button is enabled first whatever state the
    // selection left it in.
    control<QToolButton>("SpeedButton4")->setEnabled(true);
    control<QToolButton>("SpeedButton4")->click();
    EXPECT_EQ(w.taskCount(), 0);
    EXPECT_FALSE(enabled("SpeedButton8"));
    EXPECT_TRUE(enabled("BackupAll1"));
    EXPECT_FALSE(enabled("SpeedButton1"));
    EXPECT_EQ(status(), "Task Number 0");
}

TEST_F(TaskListTest, CheckingAllOrNoneAndSelectingAll) {
    TForm1 &w = start({Task("A"), Task("B", true), Task("C")});
    // Only B starts checked. All three checked afterwards shows that the command sets the boxes
    // instead of flipping them.
    control<QAction>("SelectAll1")->trigger();
    for (const TaskRow &row : w.tasks())
        EXPECT_TRUE(row.checked);
    EXPECT_TRUE(w.selectedTasks().empty()) << "checking selects nothing";
    EXPECT_TRUE(enabled("SpeedButton1") && enabled("Run1") && enabled("Backup2"));

    control<QAction>("InverseSelect1")->trigger();
    for (const TaskRow &row : w.tasks())
        EXPECT_FALSE(row.checked);
    EXPECT_FALSE(enabled("SpeedButton1") || enabled("Run1") || enabled("Backup2"));

    // Ctrl+A with any other modifier selects every row and checks none.
    key(Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(w.selectedTasks(), (std::vector<int>{0, 1, 2}));
    for (const TaskRow &row : w.tasks())
        EXPECT_FALSE(row.checked);

    // Space toggles the current row's check box and sets Run as a click would.
    w.ListView1->setCurrentIndex(w.taskModel().index(1, 0));
    key(Qt::Key_Space);
    EXPECT_TRUE(w.taskAt(1).checked);
    EXPECT_TRUE(enabled("SpeedButton1"));
    key(Qt::Key_Space);
    EXPECT_FALSE(w.taskAt(1).checked);
    EXPECT_FALSE(enabled("SpeedButton1"));
}

TEST_F(TaskListTest, ClickRules) {
    TForm1 &w = start({Task("A"), Task("B", false, kTaskRunning)});
    // Each command starts in the state opposite to the one expected after the click, so a click
    // that changed nothing would fail the checks.
    setAll(kSelectionCommands, true);
    setAll({"SpeedButton7", "StopAll1", "SpeedButton8", "BackupAll1"}, false);
    // A click below the last row leaves nothing selected.
    const QPoint empty(10, w.ListView1->viewport()->height() - 3);
    QTest::mouseClick(w.ListView1->viewport(), Qt::LeftButton, {}, empty);
    for (const char *name : kSelectionCommands)
        EXPECT_FALSE(enabled(name)) << name;
    EXPECT_TRUE(enabled("SpeedButton8") && enabled("BackupAll1"));
    EXPECT_TRUE(enabled("SpeedButton7") && enabled("StopAll1")) << "B is running";
    EXPECT_FALSE(enabled("SpeedButton1"));

    // Checking a box by a click enables Run; unchecking the last one disables it.
    const QModelIndex box = w.taskModel().index(0, 0);
    // The box is changed through the model and the click still lands on empty ground. So the click
    // is what works out Run again, from the check boxes of the list and not from the row under the
    // mouse.
    w.taskModel().setData(box, Qt::Checked, Qt::CheckStateRole);
    QTest::mouseClick(w.ListView1->viewport(), Qt::LeftButton, {}, empty);
    EXPECT_TRUE(enabled("SpeedButton1") && enabled("Run1") && enabled("Backup2"));
    w.taskModel().setData(box, Qt::Unchecked, Qt::CheckStateRole);
    QTest::mouseClick(w.ListView1->viewport(), Qt::LeftButton, {}, empty);
    EXPECT_FALSE(enabled("SpeedButton1") || enabled("Run1") || enabled("Backup2"));
}

TEST_F(TaskListTest, PopupRules) {
    // One state of the list and the moves it allows. A single row cannot go past the end it stands
    // at: row 0 of 3 allows only "DB", row 2 only "UT", and a lone row nothing. Several selected
    // rows allow all four moves, even {0, 2}, which touches both ends.
    struct Case {
        int rows;
        std::vector<int> selected;
        const char *enabledMoves; // U(p) D(own) T(op) B(ottom)
    };
    const Case cases[] = {
        {3, {}, ""},    {1, {0}, ""},     {3, {0}, "DB"},
        {3, {2}, "UT"}, {3, {1}, "UDTB"}, {3, {0, 2}, "UDTB"},
    };
    for (const Case &c : cases) {
        TaskList rows;
        for (int i = 0; i < c.rows; ++i)
            rows.push_back(Task(std::string(1, char('A' + i))));
        TForm1 &w = start(rows);
        // The selection is built first and applied in one step, so the window sees one change from
        // the old rows to the final ones. Columns 0 to 4 cover a whole row.
        QItemSelection selection;
        for (int row : c.selected)
            selection.select(w.taskModel().index(row, 0), w.taskModel().index(row, 4));
        w.ListView1->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
        emit w.PopupMenu1->aboutToShow();
        const std::string moves = c.enabledMoves;
        EXPECT_EQ(enabled("MoveUp1"), moves.find('U') != std::string::npos) << moves;
        EXPECT_EQ(enabled("Movedown1"), moves.find('D') != std::string::npos) << moves;
        EXPECT_EQ(enabled("Movetotop1"), moves.find('T') != std::string::npos) << moves;
        EXPECT_EQ(enabled("Movetobottom1"), moves.find('B') != std::string::npos) << moves;
        for (const char *name :
             {"Remove1", "Edit1", "Duplicatetask1", "OpenSource1", "OpenTarget1"})
            EXPECT_EQ(enabled(name), !c.selected.empty()) << name;
        for (const char *name : {"Savetasklistas1", "SelectAll1", "InverseSelect1"})
            EXPECT_TRUE(enabled(name)) << name;
        // start() builds the new Program before the old one is released by the assignment. Without
        // this reset two sets of windows would exist together for a moment.
        windows.reset();
    }
    // The last case left its file behind, and start({}) writes none. The old rows would be loaded
    // again and the list would not be empty.
    ASSERT_TRUE(RemoveFile(program / "Tasks.tsk"));
    TForm1 &w = start({});
    emit w.PopupMenu1->aboutToShow();
    for (const char *name : {"Savetasklistas1", "SelectAll1", "InverseSelect1"})
        EXPECT_FALSE(enabled(name)) << name;
}

TEST_F(TaskListTest, SelectingATaskDescribesItAndEnablesItsCommands) {
    // The options string is what the page puts into words: [Syn] gives the copy type, [Rem] the
    // "Remove target" line, [Liw]raw a whole-name include filter, [Te]tmp an excluded type and
    // [Eh] "Hidden". The label in front of the source path is shown as it is stored.
    TaskRow filtered = Task("Photos", true, kTaskNew, "[Syn][Rem][FD][Liw]raw[Te]tmp[Eh]");
    filtered.source = "[DATA]/media/Photos";
    TForm1 &w = start({filtered, Task("Done", false, kTaskRanOver, "[Mut][FD]")});
    // All off beforehand: what is on later was switched on by the selection, and what is still off
    // was left alone by it.
    setAll({"SpeedButton1", "Run1", "Backup2", "BackupAll1", "SpeedButton6", "SpeedButton7"},
           false);

    SelectRows(w.ListView1, {1});
    EXPECT_EQ(control<QTabWidget>("PageControl1")->currentWidget(),
              control<QTreeWidget>("ListView3"));
    EXPECT_EQ(description(),
              (std::vector<std::string>{"Task Name  =Done (ran over)", "Source Folder =/src/Done",
                                        "Target Folder =/dst/Done",
                                        "Last run time =", "Copy Type= Mutual synchronize",
                                        "Options=no special option"}));
    for (const char *name : {"SpeedButton4", "SpeedButton5", "SpeedButton11", "CopyaTask1",
                             "Compare1", "Property2", "Remove2"})
        EXPECT_TRUE(enabled(name)) << name;
    EXPECT_FALSE(enabled("SpeedButton6") || enabled("SpeedButton7")) << "a task that ran over";
    EXPECT_FALSE(enabled("SpeedButton1")) << "an unchecked row leaves Run as it was";

    SelectRows(w.ListView1, {0});
    EXPECT_EQ(description(),
              (std::vector<std::string>{
                  "Task Name  =Photos (new)", "Source Folder =[DATA]/media/Photos",
                  "Target Folder =/dst/Photos",
                  "Last run time =", "Copy Type=Synchronize target with source",
                  "Options=Remove target  files or folder if no same filename in source folder",
                  "File name filter=include: raw(whole name only)", "File type filter=exclude: tmp",
                  "Exclude file or folder=Hidden"}));
    // Photos is new and checked, so selecting it turns on Stop for its state and Run for its check
    // box. Done, selected before, did neither.
    EXPECT_TRUE(enabled("SpeedButton6") && enabled("SpeedButton7") && enabled("Pause1") &&
                enabled("StopAll1"));
    EXPECT_TRUE(enabled("SpeedButton1") && enabled("Run1") && enabled("Backup2") &&
                enabled("BackupAll1"));

    // Deselecting one of two selected rows describes the row that lost it.
    SelectRows(w.ListView1, {0, 1});
    w.ListView1->selectionModel()->select(w.taskModel().index(1, 0), QItemSelectionModel::Deselect |
                                                                         QItemSelectionModel::Rows);
    EXPECT_EQ(description().front(), "Task Name  =Done (ran over)");
}

// Stop is worked out over every selected row, and again whenever the state
// of a selected task changes, as a run changes it.
TEST_F(TaskListTest, StopFollowsTheStatesOfAllSelectedTasks) {
    TForm1 &w = start({Task("A", true, kTaskRanOver), Task("B", false, kTaskNew),
                       Task("C", false, kTaskStopped)});
    // True only if the button and the menu action are both on; a false result says that at least
    // one of them is off.
    const auto pauseEnabled = [&] { return enabled("SpeedButton6") && enabled("Pause1"); };
    SelectRows(w.ListView1, {0});
    EXPECT_FALSE(pauseEnabled()) << "a task that ran over";

    TaskRow a = w.taskAt(0);
    a.state = kTaskRunning;
    // The selection stays the same here. The new state alone has to make the window work out Stop
    // again.
    w.setTask(0, a);
    EXPECT_TRUE(pauseEnabled()) << "the selected task runs";
    EXPECT_TRUE(enabled("SpeedButton7") && enabled("StopAll1"));
    a.state = kTaskRanOver;
    w.setTask(0, a);
    EXPECT_FALSE(pauseEnabled()) << "the selected task ran over";

    // One change of the selection that ends on a stopped row.
    SelectRows(w.ListView1, {1, 2});
    EXPECT_TRUE(pauseEnabled()) << "B is new";
    SelectRows(w.ListView1, {2});
    EXPECT_FALSE(pauseEnabled());
    key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(pauseEnabled()) << "Ctrl+A selects B too";
}

// The page describes the task as it is: after its state changes, after Edit,
// and after Duplicate (the task the wizard was opened on).
TEST_F(TaskListTest, TaskSettingsFollowStateChangesAndEdits) {
    TForm1 &w = start({Task("A", true, kTaskRanOver), Task("B", false, kTaskNew)});
    SelectRows(w.ListView1, {0});
    ASSERT_EQ(description().front(), "Task Name  =A (ran over)");
    TaskRow a = w.taskAt(0);
    a.state = kTaskRunning;
    w.setTask(0, a);
    EXPECT_EQ(description().front(), "Task Name  =A (running)");

    TForm3 &wizard = windows->Form3;
    // Set up before the click, because the wizard opens and is finished while the click is being
    // handled: the lines after the click already see the edited task.
    test::WhenShown(wizard, [&] {
        wizard.Button1->click(); // Next
        wizard.Edit1->setText("Renamed");
        wizard.Button1->click(); // Done
    });
    control<QToolButton>("SpeedButton11")->click();
    EXPECT_EQ(w.taskAt(0).name, "Renamed");
    // The task was set to running above; finishing the wizard puts it back to new along with its
    // new name.
    EXPECT_EQ(description().front(), "Task Name  =Renamed (new)");

    SelectRows(w.ListView1, {0, 1});
    ASSERT_EQ(description().front(), "Task Name  =B (new)") << "the row selected last";
    // Two clicks and no typing: the copy is accepted as offered, so the name on the page stays
    // "Renamed".
    test::WhenShown(wizard, [&] {
        wizard.Button1->click();
        wizard.Button1->click();
    });
    emit w.PopupMenu1->aboutToShow();
    control<QAction>("Duplicatetask1")->trigger();
    ASSERT_EQ(w.taskCount(), 3);
    // The page showed B before the command. Duplicate works on the first selected row, so the page
    // has to change from B to that task.
    EXPECT_EQ(description().front(), "Task Name  =Renamed (new)");

    // A task that leaves the list takes its description with it.
    w.LoadTaskList(program / "Tasks.tsk", false);
    EXPECT_TRUE(description().empty());
}

TEST_F(TaskListTest, OpenSourceAndTarget) {
    test::MakeFolders(work / "src");
    // Only the source folder is made; "missing" must stay absent for the target message to appear.
    TaskRow task{"T", work / "src", work / "missing", "", "[Syn][FD]", true, kTaskNew};
    TaskRow otherDisk = task;
    // The path behind the label exists. Only the label, which no disk is meant to carry, makes
    // this source count as missing.
    otherDisk.source = "[no such label]" + task.source;
    TForm1 &w = start({task, otherDisk});

    SelectRows(w.ListView1, {0});
    control<QAction>("OpenSource1")->trigger();
    EXPECT_EQ(opened, (std::vector<std::string>{work / "src"}));
    control<QAction>("OpenTarget1")->trigger();
    EXPECT_EQ(prompter.shown.back(),
              (Shown{"information", "The target does not exist.", "Information"}));

    SelectRows(w.ListView1, {1});
    control<QAction>("OpenSource1")->trigger();
    EXPECT_EQ(prompter.shown.back(),
              (Shown{"information", "The source does not exist.", "Information"}))
        << "the folder is there, but on the disk of another label";
    // Still the one path from the first command: neither of the two failures reached openPath.
    EXPECT_EQ(opened.size(), 1u);
}

// Where the desktop has no program for a path or address (as on the
// offscreen platform, which has no desktop at all), the user is told.
TEST_F(TaskListTest, OpeningThatTheDesktopCannotDoIsTold) {
    // On a real desktop the folder or the page might open, and then there would be no message to
    // check.
    if (QGuiApplication::platformName() != "offscreen")
        GTEST_SKIP() << "needs a platform without desktop services";
    test::MakeFolders(work / "src");
    TForm1 &w = start({{"T", work / "src", work / "src", "", "[Syn][FD]", true, kTaskNew}});
    // Puts the real function in place of the recorder that start() installed, so the failure comes
    // from the desktop layer and its message reaches the prompter.
    w.openPath = OpenWithAssociatedProgram;
    test::DesktopLauncher launcher(true);
    SelectRows(w.ListView1, {0});
    control<QAction>("OpenSource1")->trigger();
    EXPECT_EQ(prompter.shown,
              (std::vector<Shown>{{"error",
                                   "Can not open " + work / "src" +
                                       "\nNo file manager is set to open folders.",
                                   "Error"}}));

    // Drops the folder message, so that the count of two below stands for the help command and the
    // home page link, one message each.
    prompter.shown.clear();
    control<QAction>("Help2")->trigger();
    emit windows->AboutBox.Label5->linkActivated("home"); // the About window's home page link
    ASSERT_EQ(prompter.shown.size(), 2u);
    for (const Shown &shown : prompter.shown) {
        EXPECT_EQ(shown.caption, "Error");
        EXPECT_EQ(shown.text.rfind("Can not open ", 0), 0u) << shown.text;
        // The reason follows on a line of its own.
        const std::size_t lineEnd = shown.text.find('\n');
        // Both parts are needed: a line break has to be found, and at least one character has to
        // follow it. A message that ends in the break would give no reason.
        EXPECT_TRUE(lineEnd != std::string::npos && lineEnd + 1 < shown.text.size())
            << shown.text;
    }
}

// The moved rows stay selected, so that the commands left enabled by the
// selection still act on them.
TEST_F(TaskListTest, MoveCommandsKeepChecksStatesAndTheSelection) {
    TForm1 &w = start({Task("A"), Task("B", true, kTaskNew), Task("C"),
                       Task("D", false, kTaskStopped), Task("E")});
    SelectRows(w.ListView1, {1, 3});
    control<QAction>("Movetotop1")->trigger();
    // B and D arrive in reverse order, as if sent to the top one after the other: B gives BACDE,
    // then D gives DBACE.
    EXPECT_EQ(names(), "DBACE");
    EXPECT_EQ(w.selectedTasks(), (std::vector<int>{0, 1}));
    for (const char *name : {"SpeedButton4", "SpeedButton5", "SpeedButton11"})
        EXPECT_TRUE(enabled(name)) << name;
    emit w.PopupMenu1->aboutToShow();
    EXPECT_TRUE(enabled("Edit1"));
    EXPECT_EQ(w.taskAt(0).state, kTaskStopped);
    EXPECT_TRUE(w.taskAt(1).checked);
    // QIcon has no comparison operator. Copies of one icon share their cache key, so equal keys
    // mean the same image.
    EXPECT_EQ(w.taskModel().index(1, 0).data(Qt::DecorationRole).value<QIcon>().cacheKey(),
              w.ImageList1.icon(kTaskNew).cacheKey());

    // Rows 0 and 3 are now D and C. D is already at the top and stays; C passes A.
    SelectRows(w.ListView1, {0, 3});
    control<QAction>("MoveUp1")->trigger();
    EXPECT_EQ(names(), "DBCAE");
    EXPECT_EQ(w.selectedTasks(), (std::vector<int>{0, 2})) << "the first row stays where it was";

    SelectRows(w.ListView1, {1, 2});
    control<QAction>("Movedown1")->trigger();
    // B and C were neighbours and both pass A, keeping their order. That works only if the lower
    // one moves first; starting with B would swap it with C instead.
    EXPECT_EQ(names(), "DABCE");
    EXPECT_EQ(w.selectedTasks(), (std::vector<int>{2, 3}));
    SelectRows(w.ListView1, {0, 2});
    control<QAction>("Movetobottom1")->trigger();
    // D and B were selected in DABCE. The result is that of sending the lower one first: B gives
    // DACEB, then D gives ACEBD.
    EXPECT_EQ(names(), "ACEBD");
    EXPECT_EQ(w.selectedTasks(), (std::vector<int>{3, 4}));
}

TEST_F(TaskListTest, ColumnClicksSortAscendingThenDescending) {
    TForm1 &w = start({{"b", "/x", "/t", "2/1/26", "[Syn][FD]", false, kTaskRanOver},
                       {"C", "/y", "/t", "10/1/26", "[Cop][FD]", false, kTaskRanOver},
                       {"a", "/z", "/t", "9/1/26", "[Mut][FD]", false, kTaskRanOver}});
    QHeaderView *header = w.ListView1->header();
    // Clicks five pixels inside the header section, counted from its position in the viewport, so
    // it holds for any column width as long as the section is wider than that.
    auto click = [&](int column) {
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(column) + 5, 5));
    };
    click(0);
    // Upper and lower case sort together: "C" comes after "b", while a plain byte order would put
    // it first.
    EXPECT_EQ(names(), "abC");
    click(0);
    EXPECT_EQ(names(), "Cba");
    click(4);
    // A column not clicked just before starts ascending again, although the name column was last
    // sorted descending.
    EXPECT_EQ(names(), "Cab") << "[Cop] < [Mut] < [Syn]";
    click(3);
    // As text "10/1/26" < "2/1/26" < "9/1/26", which is C, b, a. Sorted as dates the order would
    // be b, a, C.
    EXPECT_EQ(names(), "Cba") << "the times are sorted as text";
}

TEST_F(TaskListTest, SourceAndTargetIconsComeWithoutWaiting) {
    test::MakeFolders(work / "folder");
    TForm1 &w = start({{"T", work / "folder", work / "gone", "", "[Syn][FD]", true, kTaskNew}});
    const QModelIndex source = w.taskModel().index(0, 1);
    const QModelIndex target = w.taskModel().index(0, 2);
    // The icons arrive through the event loop, so events have to run until both cells have one.
    // Reading them right after startup could find them still empty.
    ASSERT_TRUE(test::RunEventsUntil([&] {
        return !source.data(Qt::DecorationRole).value<QIcon>().isNull() &&
               !target.data(Qt::DecorationRole).value<QIcon>().isNull();
    }));
    // The key of image 6, which stands for a missing path; the existing source folder has to show
    // something else.
    const qint64 folderImage = w.ImageList1.icon(6).cacheKey();
    EXPECT_EQ(target.data(Qt::DecorationRole).value<QIcon>().cacheKey(), folderImage)
        << "a path that is not there shows image 6";
    EXPECT_NE(source.data(Qt::DecorationRole).value<QIcon>().cacheKey(), folderImage);
}

// The process that serves a FUSE mount, found by its mount point.
pid_t FuseServerOf(const std::string &mountPoint) {
    // "[s]" keeps the pattern from matching the shell that runs pgrep.
    const std::string command = "pgrep -f -n -- '[s]shfs .*" + mountPoint + "'";
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    int pid = -1;
    // No match means no output, so nothing is read and the result is set to -1.
    if (std::fscanf(pipe, "%d", &pid) != 1)
        pid = -1;
    pclose(pipe);
    return pid;
}

// A path on a share whose server does not answer (its FUSE process stopped)
// holds up neither the list nor the window: the icon comes once it answers.
TEST_F(TaskListTest, IconOfAPathOnAStalledShareNeverHoldsUpTheWindow) {
    test::SshfsVolume share;
    TF_SKIP_UNLESS_MOUNTED(share);
    test::MakeFolders(share.remote() + "/photos");
    // Looked up while the share still answers, before the server is stopped.
    const pid_t server = FuseServerOf(share.path());
    // Must hold before any signal is sent: kill() takes 0 as the caller's own process group and -1
    // as every process it may signal.
    ASSERT_GT(server, 0) << "no sshfs process for " << share.path();
    TForm1 &w = start({});

    // Released by the test, or at the latest by this watchdog, so that a
    // window that waits on the share fails the test instead of hanging it.
    std::atomic<bool> released{false};
    ASSERT_EQ(kill(server, SIGSTOP), 0);
    // Waits at most 200 times 100 ms, about 20 seconds. Until the join below no ASSERT may be
    // used: it would leave the test with the thread still joinable, which ends the whole program.
    // The join also keeps the locals alive while the thread uses them.
    std::thread watchdog([&] {
        for (int i = 0; i < 200 && !released; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // exchange() returns the old value, so only the first of the two sides sees false. That
        // decides who released the share.
        if (!released.exchange(true))
            kill(server, SIGCONT);
    });
    w.appendTask({"T", share.path() + "/photos", work / "t", "", "[Syn][FD]", true, kTaskNew});
    const QModelIndex source = w.taskModel().index(0, 1);
    // Read straight after the row is added, before any events run. An empty icon here means the
    // row was added without a look at the share.
    const bool shownAtOnce = source.data(Qt::DecorationRole).value<QIcon>().isNull();
    w.repaint();
    SelectRows(w.ListView1, {0});
    QApplication::processEvents();
    // True if the test got here before the watchdog gave up, so painting, selecting and handling
    // events all finished while the server was stopped.
    const bool answeredWhileStalled = !released.exchange(true);
    kill(server, SIGCONT);
    watchdog.join();

    EXPECT_TRUE(shownAtOnce) << "no icon yet, and no wait for one";
    EXPECT_TRUE(answeredWhileStalled) << "the window waited for the share";
    EXPECT_TRUE(test::RunEventsUntil(
        [&] { return !source.data(Qt::DecorationRole).value<QIcon>().isNull(); }, 20000));
    EXPECT_NE(source.data(Qt::DecorationRole).value<QIcon>().cacheKey(),
              w.ImageList1.icon(6).cacheKey())
        << "the folder is there once the share answers";
}

TEST_F(TaskListTest, CutCellsShowTheirWholeTextAsTooltip) {
    const std::string longSource = "/a/very/long/source/path/" + std::string(200, 'x');
    TForm1 &w = start({{"T", longSource, "/t", "", "[Syn][FD][Eh]", true, kTaskNew}});
    EXPECT_EQ(test::ToolTipOf(w.ListView1, w.taskModel().index(0, 1)), longSource);
    EXPECT_EQ(test::ToolTipOf(w.ListView1, w.taskModel().index(0, 0)), "")
        << "a name shown whole has no tooltip";

    SelectRows(w.ListView1, {0});
    auto *description = control<QTreeWidget>("ListView3");
    // Row 0 of the page is the task name; row 1 is the source folder.
    QTreeWidgetItem *source = description->topLevelItem(1);
    ASSERT_TRUE(source);
    EXPECT_EQ(test::ToolTipOf(description, description->indexFromItem(source, 1)), longSource);
    EXPECT_EQ(test::ToolTipOf(description, description->indexFromItem(source, 0)), "")
        << "the labels are shown whole";
}

// At the window's default size the name and the options of a filtered task
// are shown whole, and the columns together fit the list's width; a long
// path gives way, a short one stays whole.
TEST_F(TaskListTest, ColumnsFitTheirTextsWithinTheWindow) {
    const std::string longTarget = "/media/ann/Backup/" + std::string(150, 'x');
    TForm1 &w = start({{"Documents backup", "/home/ann/Documents", longTarget, "12/15/26 08:12:40",
                        "[Syn][Rem][FD][Te]tmp;bak[Eh]", true, kTaskNew},
                       Task("B")});
    QHeaderView *header = w.ListView1->header();
    const auto wants = [&](int column) {
        // QTreeView declares this function protected, while its base class has it public. Access
        // follows the static type, so the cast makes the call possible.
        return static_cast<QAbstractItemView *>(w.ListView1)->sizeHintForColumn(column);
    };
    const auto total = [&] {
        int sum = 0;
        for (int c = 0; c < header->count(); ++c)
            sum += header->sectionSize(c);
        return sum;
    };
    // The columns settle over more than one turn of the message loop (the
    // header fills the width first, the fitting follows): wait for the
    // layout the test expects, and show what there is if it never comes.
    const auto fitted = [&] {
        // Settled means that the columns fill the viewport exactly and that name, time and options
        // have the width they ask for. The two path columns are left out, since they take what
        // remains.
        return total() == w.ListView1->viewport()->width() && header->sectionSize(0) >= wants(0) &&
               header->sectionSize(3) >= wants(3) && header->sectionSize(4) >= wants(4);
    };
    test::RunEventsUntil(fitted);
    EXPECT_EQ(total(), w.ListView1->viewport()->width());
    for (int column : {0, 3, 4})
        EXPECT_GE(header->sectionSize(column), wants(column)) << column;
    EXPECT_LT(header->sectionSize(2), wants(2));

    // Wider by enough for all but the long path, the short path is shown
    // whole and the long one still gives way. (How much that is depends on
    // the fonts: it is measured, not guessed.)
    const auto wanted = [&](int column) {
        // A column is whole only if both its header text and its widest cell fit, so the larger of
        // the two counts.
        return std::max(header->sectionSizeHint(column), wants(column));
    };
    int allWanted = 0;
    for (int c = 0; c < header->count(); ++c)
        allWanted += wanted(c);
    const int narrower = w.ListView1->viewport()->width();
    const int shortOfAll = allWanted - narrower;
    // Chosen so that, with the other columns whole, the two paths share 2 * wanted(1) + 40 pixels:
    // an even split shows the short path whole. With 150 and 1000 wanted and 900 missing, it
    // widens by 900 - 850 + 40 = 90 and leaves 1150 - 810 = 340 for both. The lower limit of 40
    // makes sure that the window grows.
    const int widen = std::max(40, shortOfAll - (wanted(2) - wanted(1)) + 40);
    ASSERT_LT(widen, shortOfAll) << "the long path must still not fit";
    w.resize(w.width() + widen, w.height());
    test::RunEventsUntil([&] {
        // The old layout may already count as fitted, so without the width check the wait could
        // end before the resize takes effect.
        return w.ListView1->viewport()->width() > narrower && fitted() &&
               header->sectionSize(1) >= wants(1);
    });
    EXPECT_GT(w.ListView1->viewport()->width(), narrower);
    EXPECT_EQ(total(), w.ListView1->viewport()->width());
    EXPECT_GE(header->sectionSize(1), wants(1))
        << "viewport " << narrower << " -> " << w.ListView1->viewport()->width() << ", wanted "
        << allWanted;
    EXPECT_LT(header->sectionSize(2), wants(2));
}

// The page shows its longest description whole at the window's default size.
TEST_F(TaskListTest, TaskSettingsShowEveryRowAtTheDefaultSize) {
    TForm1 &w = start({Task("A", true, kTaskNew,
                            "[Syn][Rem][FD][Liw]a[Lew]b[Ti]c[Te]d[Diw]e[Dew]f[Es][Eh][Er][Ln]")});
    SelectRows(w.ListView1, {0});
    auto *page = control<QTreeWidget>("ListView3");
    // Fixes the number of rows, so that the loop below really measures the longest page; a page
    // that lost a row would otherwise pass.
    ASSERT_EQ(page->topLevelItemCount(), 11);
    QApplication::processEvents();
    for (int i = 0; i < page->topLevelItemCount(); ++i) {
        // The rectangle is in viewport coordinates, so a row that needs scrolling has its lower
        // edge beyond the viewport's height.
        const QRect line = page->visualItemRect(page->topLevelItem(i));
        EXPECT_LE(line.bottom(), page->viewport()->height()) << i;
        EXPECT_GE(page->header()->sectionSize(0),
                  page->fontMetrics().horizontalAdvance(page->topLevelItem(i)->text(0)))
            << "label " << i << " whole";
    }
}

// The same for the longest description of all: a mutual task that keeps
// old versions on both sides.
TEST_F(TaskListTest, TaskSettingsShowBothOldVersionsRowsAtTheDefaultSize) {
    TForm1 &w = start({Task("A", true, kTaskNew,
                            "[Mut][Mem][FD][Liw]a[Lew]b[Ti]c[Te]d[Diw]e[Dew]f[Es][Eh][Er][Ln]"
                            "[Ver]R,30,3,0,/media/usb/Backup versions")});
    SelectRows(w.ListView1, {0});
    auto *page = control<QTreeWidget>("ListView3");
    // Two rows more than the page in the test before; the last, row 12, belongs to the source's
    // side.
    ASSERT_EQ(page->topLevelItemCount(), 13);
    EXPECT_EQ(page->topLevelItem(12)->text(0), "Source's old versions");
    QApplication::processEvents();
    for (int i = 0; i < page->topLevelItemCount(); ++i) {
        const QRect line = page->visualItemRect(page->topLevelItem(i));
        EXPECT_LE(line.bottom(), page->viewport()->height()) << i;
        EXPECT_GE(page->header()->sectionSize(0),
                  page->fontMetrics().horizontalAdvance(page->topLevelItem(i)->text(0)))
            << "label " << i << " whole";
    }
}

// The New button's picture has dark lines, as the other enabled buttons do,
// so that it does not look disabled.
TEST_F(TaskListTest, NewButtonDoesNotLookDisabled) {
    TForm1 &w = start({});
    const QImage picture = w.SpeedButton3->icon().pixmap(24, 24).toImage();
    int dark = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            // Counts pixels that are nearly opaque and clearly darker than middle grey, on a scale
            // of 0 to 255. A black line counts; a light grey of 160, as a greyed-out picture would
            // have, does not.
            if (c.alpha() > 200 && c.lightness() < 110)
                ++dark;
        }
    EXPECT_GE(dark, 30);
}

// Marks that differ from the background in the middle of the list, where
// no row of a short list reaches.
int MarksInTheMiddle(QTreeView *list) {
    const QImage picture = list->viewport()->grab().toImage();
    const QColor background = list->viewport()->palette().color(QPalette::Base);
    int marks = 0;
    for (int y = picture.height() / 3; y < picture.height() * 2 / 3; ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (picture.pixelColor(x, y) != background)
                ++marks;
    return marks;
}

// A first start shows what a task is and how to make one, in the list
// itself; the first task takes its place, and no row stands for it.
TEST_F(TaskListTest, EmptyListSaysHowToMakeTheFirstTask) {
    TForm1 &w = start({});
    EXPECT_EQ(status(), "Task Number 0");
    // The hint is painted by the view and is no row of the model, so commands that walk the rows
    // never meet it.
    EXPECT_EQ(w.taskModel().rowCount(), 0);
    const std::string hint = w.ListView1->emptyListHint().toStdString();
    EXPECT_NE(hint.find("New"), std::string::npos) << hint;
    EXPECT_EQ(w.ListView1->accessibleDescription().toStdString(), hint);
    EXPECT_GT(MarksInTheMiddle(w.ListView1), 50);

    w.appendTask(Task("A"));
    // Zero shows that the hint is gone, and relies on a single row ending above the middle third.
    EXPECT_EQ(MarksInTheMiddle(w.ListView1), 0);
    EXPECT_TRUE(w.ListView1->accessibleDescription().isEmpty());
}

TEST_F(TaskListTest, EnterOpensTheSelectedTaskForEditing) {
    TForm1 &w = start({Task("A")});
    SelectRows(w.ListView1, {0});
    // This local hides the fixture's list of the same name; here it takes the title of the wizard.
    QString opened;
    // The key press does not return while the modal wizard is open. The timer fires inside the
    // wizard's own event loop, reads the title and closes it, which lets the key press finish. If
    // no wizard is there, the ASSERT leaves only the lambda and the empty title fails below.
    QTimer::singleShot(0, [&] {
        QWidget *wizard = QApplication::activeModalWidget();
        ASSERT_TRUE(wizard);
        opened = wizard->windowTitle();
        wizard->close();
    });
    key(Qt::Key_Return);
    EXPECT_EQ(opened, "Edit task");
}

TEST_F(TaskListTest, TitleNamesTheListInUse) {
    TForm1 &w = start({Task("A")});
    EXPECT_EQ(w.windowTitle(), "Tandemfold - Tasks.tsk");
    // Saving under another name also makes that file the list in use, which the title then
    // follows.
    ASSERT_TRUE(w.SaveTaskList(work / "Other.tsk"));
    EXPECT_EQ(w.windowTitle(), "Tandemfold - Other.tsk");
}

// A list of a hundred thousand tasks loads and shows without holding up the
// window; the time is printed, not judged.
TEST_F(TaskListTest, HundredThousandRowsLoadAndShow) {
    TaskList rows;
    for (std::size_t i = 0; i < kMaxTasks; ++i)
        rows.push_back({"task " + std::to_string(i), "/home/ann/source/" + std::to_string(i),
                        "/media/backup/" + std::to_string(i), "", "[Syn][FD]", i % 2 == 0,
                        kTaskRanOver});
    // Written here instead of by start(), so that writing the file is not part of the measured
    // time; start({}) then finds it on disk.
    ASSERT_TRUE(WriteTaskListFile(program / "Tasks.tsk", rows));
    QElapsedTimer clock;
    clock.start();
    TForm1 &w = start({});
    const qint64 loaded = clock.restart();
    ASSERT_EQ(w.taskCount(), int(kMaxTasks));
    w.ListView1->scrollToBottom();
    w.repaint();
    const qint64 shown = clock.restart();
    key(Qt::Key_A, Qt::ControlModifier);
    // The signal is emitted directly, which sorts by the source column without a mouse click.
    emit w.ListView1->header()->sectionClicked(1);
    const qint64 sorted = clock.restart();
    std::printf("100000 rows: start and load %lld ms, scroll and paint %lld ms, "
                "select all and sort %lld ms\n",
                static_cast<long long>(loaded), static_cast<long long>(shown),
                static_cast<long long>(sorted));
    // The selection was made before the sort, so it has to survive the reordering of all rows.
    EXPECT_EQ(w.selectedTasks().size(), kMaxTasks);

    // Adding a list to a full one is refused as a whole.
    const std::string more = work / "more.tsk";
    ASSERT_TRUE(WriteTaskListFile(more, {Task("extra")}));
    chooser.answers = {more};
    prompter.answers = {false}; // keep the rows: append
    control<QAction>("LoadList1")->trigger();
    // One row more would pass the limit. The error names the refused file, and the rows and the
    // current list's path stay as they were.
    EXPECT_EQ(prompter.shown.back(), (Shown{"error", TooManyTasksText(more), "Error"}));
    EXPECT_EQ(w.taskCount(), int(kMaxTasks));
    EXPECT_EQ(w.CurrentListPath(), program / "Tasks.tsk");
}

} // namespace
} // namespace tf
