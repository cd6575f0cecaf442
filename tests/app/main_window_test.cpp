/*
 * Drives the program's main window offscreen and checks what it shows, asks and writes. A test
 * puts Tasks.tsk and Settings.sts into a temporary folder, has the fixture build a Program on that
 * folder, acts through controls found by name, and compares rows, messages and the files' bytes.
 * Much of it turns on close(), which stores the window's placement and saves or deletes the task
 * list. Questions and file dialogs are answered from the queues of the scripted prompter and
 * chooser, so the answers have to be set before the command that asks. The files likewise have to
 * be there before the window starts, as the start-up chain reads them.
 */
#include "app/program.h"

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
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <deque>
#include <fcntl.h>
#include <grp.h>
#include <memory>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tf {
namespace {

using test::Control;
using test::ReadFile;
using test::ScriptedFileChooser;
using test::ScriptedPrompter;
using test::Shown;
using test::TempDir;
using test::WriteFile;

// Ends each line with CR LF, the last one too, because the results are compared with the files
// byte for byte: Lines({"a", "b"}) gives "a\r\nb\r\n".
std::string Lines(std::initializer_list<std::string> lines) {
    std::string text;
    for (const std::string &line : lines)
        text += line + "\r\n";
    return text;
}

// One task as it stands in a list file: seven lines, the first of them blank. The mark holds the
// state and then the check box, so "4 1" is a new, checked task and "1 0" a stopped, unchecked
// one. Source and target are made from the name: "A" gives /src/A and /dst/A.
std::string Record(const std::string &mark, const std::string &name,
                   const std::string &lastRan = "", const std::string &options = "[Syn][FD]") {
    return Lines({"", mark, name, "/src/" + name, "/dst/" + name, lastRan, options});
}

// Members are destroyed in reverse order, so windows has to stay last: the Program then goes while
// the prompter, the chooser and the folder it was given still exist.
struct MainWindowTest : ::testing::Test {
    TempDir program; // the program's folder, and so the data folder
    ScriptedPrompter prompter;
    ScriptedFileChooser chooser;
    std::unique_ptr<Program> windows;

    std::string data(const std::string &name) const { return program.path() + "/" + name; }

    // Leaves the start-up chain still to run. On a second call the new Program is built before the
    // old one is destroyed, and references taken from the earlier call are dead afterwards.
    TForm1 &construct() {
        windows = std::make_unique<Program>(program.path(), prompter, chooser);
        return windows->Form1;
    }
    // Shows the window and lets the start-up chain run to its end.
    TForm1 &start() {
        // Files that the window is to find must be written before this call; what is written later
        // counts as a change from outside.
        TForm1 &w = construct();
        test::ShowAndWaitForStartup(w);
        return w;
    }
    // This and the helpers below go through windows, so they may be used only after construct() or
    // start().
    TForm1 &form1() { return windows->Form1; }
    TForm5 &form5() { return windows->Form5; }
    // Looks in the main window only. Controls of the settings window are fetched with Control and
    // &form5() instead.
    template <typename T> T *control(const char *name) { return Control<T>(&form1(), name); }
    std::string status() { return control<QLabel>("StatusPanel0")->text().toStdString(); }
    std::vector<std::string> names() {
        std::vector<std::string> result;
        for (const TaskRow &row : form1().tasks())
            result.push_back(row.name);
        return result;
    }
};

// Uses construct() because start-up changes some of this: the title, for one, is plain
// "Tandemfold" here and gains the list's file name once a list is named.
TEST_F(MainWindowTest, ControlsStartAsDesigned) {
    TForm1 &w = construct();
    EXPECT_EQ(w.windowTitle(), "Tandemfold");

    // The enabled flag is the state with no task in the list, so commands that need a task are off
    // while New, Options, About, Help and Exit are on.
    struct Button {
        const char *name, *caption, *hint;
        bool enabled;
    };
    const Button buttons[] = {
        {"SpeedButton3", "New", "Add a new task", true},
        {"SpeedButton1", "Run", "Run the tasks", false},
        {"SpeedButton8", "Run All", "Run all unfinished tasks", false},
        {"SpeedButton6", "Stop", "Pause the tasks", false},
        {"SpeedButton7", "Stop All", "Stop all running tasks", false},
        {"SpeedButton5", "Comp.", "Compare source with target", false},
        {"SpeedButton11", "Edit", "Edit the task settings", false},
        {"SpeedButton4", "Delete", "Delete the tasks", false},
        {"SpeedButton30", "Options", "Change options", true},
        {"SpeedButton10", "About", "About Tandemfold", true},
        {"SpeedButton9", "Help", "", true},
        {"SpeedButton2", "Exit", "", true},
    };
    // The assertion on the pointer has to end the test, since the lines after it dereference the
    // button.
    for (const Button &b : buttons) {
        QToolButton *button = control<QToolButton>(b.name);
        ASSERT_TRUE(button);
        EXPECT_EQ(button->text(), b.caption) << b.name;
        EXPECT_EQ(button->toolTip(), b.hint) << b.name;
        EXPECT_EQ(button->isEnabled(), b.enabled) << b.name;
        EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonTextUnderIcon) << b.name;
        EXPECT_FALSE(button->icon().isNull()) << b.name;
    }

    struct Item {
        const char *name, *caption;
        bool enabled;
    };
    // Some commands exist under two names with different captions, such as LoadList1 and
    // Importtasklist1, and the two can start in different states: SaveListAs1 is disabled while
    // Savetasklistas1 is enabled.
    const Item items[] = {
        {"New1", "New Task", true},
        {"CopyaTask1", "Copy a Task", false},
        {"LoadList1", "Load Task List", true},
        {"RecoverList1", "Load Default Task List", true},
        {"SaveListAs1", "Save Task List As ...", false},
        {"Exit1", "Exit", true},
        {"Backup2", "Run", false},
        {"BackupAll1", "Run All", false},
        {"Pause1", "Pause", false},
        {"StopAll1", "Stop All", false},
        {"Remove2", "Remove", false},
        {"Compare1", "Compare", false},
        {"Property2", "Edit", false},
        {"Options1", "Options", true},
        {"Help2", "Help", true},
        {"Website1", "Website", true},
        {"About1", "About...", true},
        {"Run1", "Run", false},
        {"Remove1", "Remove", false},
        {"Edit1", "Property", false},
        {"Duplicatetask1", "Duplicate task", false},
        {"SelectAll1", "Select All", true},
        {"InverseSelect1", "Select None", true},
        {"OpenSource1", "Open Source", true},
        {"OpenTarget1", "Open Target", true},
        {"Importtasklist1", "Load task list", true},
        {"Loaddefaulttasklist1", "Restore default list", true},
        {"Savetasklistas1", "Save list as...", true},
        {"MoveUp1", "Move up", true},
        {"Movedown1", "Move down", true},
        {"Movetotop1", "Move to top", true},
        {"Movetobottom1", "Move to bottom", true},
    };
    for (const Item &i : items) {
        QAction *item = control<QAction>(i.name);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->text(), i.caption) << i.name;
        EXPECT_EQ(item->isEnabled(), i.enabled) << i.name;
    }

    QAbstractItemModel *list = control<QTreeView>("ListView1")->model();
    const QStringList columns = {"Task name", "Source folder or file", "Target folder",
                                 "Last ran time", "Options"};
    // The count is asserted before the loop so that the headers are compared one to one, with no
    // extra column unnoticed.
    ASSERT_EQ(list->columnCount(), columns.size());
    for (int i = 0; i < columns.size(); ++i)
        EXPECT_EQ(list->headerData(i, Qt::Horizontal).toString(), columns[i]);
    auto *pages = control<QTabWidget>("PageControl1");
    EXPECT_EQ(pages->tabText(0), "Task Status");
    EXPECT_EQ(pages->tabText(1), "Task Settings");
    EXPECT_EQ(pages->currentIndex(), 0);
    EXPECT_TRUE(control<QTreeView>("ListView2")->isHeaderHidden());
    EXPECT_TRUE(control<QProgressBar>("ProgressBar1")->isHidden());

    // The timers show how far start-up has come. Right after construction only Timer2 of these
    // three runs; Timer3 follows once the settings are applied and the list is named.
    EXPECT_FALSE(control<QTimer>("Timer1")->isActive());
    EXPECT_TRUE(control<QTimer>("Timer2")->isActive());
    EXPECT_FALSE(control<QTimer>("Timer3")->isActive());
    // The images are indexed by task state, as the test of the loaded rows relies on, so their
    // number and order matter.
    EXPECT_EQ(w.ImageList1.count(), 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_FALSE(w.ImageList1.icon(i).isNull()) << i;

    // Only the main window is shown at start; the others exist, hidden.
    EXPECT_EQ(windows->Form3.windowTitle(), "Add new task");
    // The space at the end of this title is part of the expected text; trimming it makes the test
    // fail.
    EXPECT_EQ(windows->Form4.windowTitle(), "Source Folder Options ");
    EXPECT_EQ(windows->Form6.windowTitle(), "Compare source with target");
    EXPECT_EQ(windows->AboutBox.Version->text(), "V 2.6");
    EXPECT_EQ(windows->AboutBox.Button3->text(), "Close");
}

// With neither file present the defaults apply: an empty list named Tasks.tsk in the data folder,
// the information panel shown and 30 days of log. A missing list is no reason for a message.
TEST_F(MainWindowTest, StartsWithoutSettings) {
    TForm1 &w = start();
    // The data folder is reported with a slash at its end, which the path of the temporary folder
    // lacks.
    EXPECT_EQ(w.DataFolder(), program.path() + "/");
    EXPECT_EQ(w.CurrentListPath(), data("Tasks.tsk"));
    EXPECT_EQ(status(), "Task Number 0");
    EXPECT_EQ(w.taskCount(), 0);
    EXPECT_FALSE(control<QWidget>("Panel2")->isHidden());
    EXPECT_TRUE(form5().showInfoPanel());
    EXPECT_EQ(form5().logDays(), 30);
    EXPECT_TRUE(prompter.shown.empty());
    EXPECT_FALSE(FileExists(data("Settings.sts"))) << "nothing is written before the close";
    EXPECT_FALSE(DirectoryExists(data("_testwrite")));

    // Centred on the screen at the designed size.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Integer centres of the frame and the screen can differ by a rounding step, hence the
    // tolerance of two pixels.
    EXPECT_LE(std::abs(w.frameGeometry().center().x() - screen.center().x()), 2);
    EXPECT_EQ(w.centralWidget()->width(), 788);
}

TEST_F(MainWindowTest, StartsMaximisedWithoutReadingThePlacement) {
    // The placement values are not numbers and the last key has no value at all, so the window
    // must come up maximised without depending on any of them.
    WriteFile(data("Settings.sts"),
              Lines({"[Maximize]", "1", "[Top]", "x", "[Left]", "x", "[Height]", "x", "[Width]"}));
    TForm1 &w = start();
    EXPECT_TRUE(w.windowState() & Qt::WindowMaximized);
}

TEST_F(MainWindowTest, StoredPlacementIsRestored) {
    WriteFile(data("Settings.sts"), Lines({"[Maximize]", "0", "[Top]", "40", "[Left]", "30",
                                           "[Height]", "420", "[Width]", "610"}));
    TForm1 &w = start();
    // The stored position is that of the frame, while the stored size is that of the window
    // without its frame. The test of the close uses move() and resize(), which follow the same
    // split.
    EXPECT_EQ(w.frameGeometry().topLeft(), QPoint(30, 40));
    EXPECT_EQ(w.size(), QSize(610, 420));
}

TEST_F(MainWindowTest, PlacementThatDoesNotFitLeavesTheDesignedOne) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // right() is the last column still on the screen, so on a screen 800 wide starting at 0 it is
    // 799 and the window would start at 809, wholly outside.
    const std::string right = std::to_string(screen.right() + 10);
    // Values stand in the order left, top, height, width, and a shorter row leaves out the last
    // keys. In the overflow rows, 2147483647 + 2 - 1 is one more than an int can hold, so the edge
    // must not be computed in plain int.
    const std::vector<std::vector<std::string>> placements = {
        {"10", "10", "400", "abc"},         // not a number
        {"10", "10", "400"},                // a key missing
        {right, "10", "400", "600"},        // right of every screen
        {"10", "-5000", "400", "600"},      // above every screen
        {"10", "10", "0", "600"},           // no height
        {"10", "10", "99999999999", "600"}, // out of range
        {"2147483647", "10", "400", "2"},   // right edge past the largest int
        {"10", "2147483647", "2", "600"},   // bottom edge likewise
    };
    for (const auto &p : placements) {
        std::string text = Lines({"[Maximize]", "0"});
        const char *keys[] = {"[Left]", "[Top]", "[Height]", "[Width]"};
        // Runs over the values and not the keys, so the row of three writes no [Width] entry.
        for (std::size_t i = 0; i < p.size(); ++i)
            text += Lines({keys[i], p[i]});
        WriteFile(data("Settings.sts"), text);
        TForm1 &w = construct();
        EXPECT_EQ(w.width(), 788) << text;
        EXPECT_LE(std::abs(w.frameGeometry().center().x() - screen.center().x()), 2) << text;
        // Destroys the window without closing it, and before the next round builds its own, so two
        // of them do not exist side by side.
        windows.reset();
    }
}

// The entry already in the file keeps its place and the placement is added behind it. move(25, 35)
// is x and then y, so it comes back as [Left] 25 and [Top] 35.
TEST_F(MainWindowTest, CloseWritesThePlacement) {
    WriteFile(data("Settings.sts"), Lines({"[log]", "0"}));
    TForm1 &w = start();
    w.move(25, 35);
    w.resize(640, 480);
    EXPECT_TRUE(w.close());
    EXPECT_EQ(ReadFile(data("Settings.sts")),
              Lines({"[log]", "0", "[Maximize]", "0", "[Top]", "35", "[Left]", "25", "[Height]",
                     "480", "[Width]", "640"}));

    // Closed maximised, only the flag changes; the normal placement stays.
    TForm1 &again = start();
    again.showMaximized();
    EXPECT_TRUE(again.close());
    EXPECT_EQ(ReadFile(data("Settings.sts")),
              Lines({"[log]", "0", "[Maximize]", "1", "[Top]", "35", "[Left]", "25", "[Height]",
                     "480", "[Width]", "640"}));
}

// There is no settings file, so this also shows that the automatic save is on by default. The
// record already in the file must come out unchanged, with the added row behind it.
TEST_F(MainWindowTest, AutomaticSaveAtClose) {
    WriteFile(data("Tasks.tsk"), Record("4 1", "A"));
    TForm1 &w = start();
    ASSERT_EQ(w.taskCount(), 1);
    // The fields are name, source, target, last run, options, check mark and state; stopped and
    // unchecked is written as the mark "1 0".
    w.appendTask({"B", "/src/B", "/dst/B", "", "[Mov][FD]", false, kTaskStopped});
    EXPECT_TRUE(w.close());
    EXPECT_EQ(ReadFile(data("Tasks.tsk")),
              Record("4 1", "A") + Lines({"", "1 0", "B", "/src/B", "/dst/B", "", "[Mov][FD]"}));
}

// An empty file brings a warning at start, yet it remains the current list, and closing with no
// rows then removes it instead of writing a file without tasks.
TEST_F(MainWindowTest, AutomaticSaveOfAnEmptyListDeletesTheFile) {
    WriteFile(data("Tasks.tsk"), "");
    TForm1 &w = start();
    EXPECT_EQ(
        prompter.shown,
        (std::vector<Shown>{{"warning", "There is no task in: " + data("Tasks.tsk"), "Warning"}}));
    EXPECT_TRUE(w.close());
    EXPECT_FALSE(FileExists(data("Tasks.tsk")));
}

// A list file that another program wrote after the window loaded or saved
// it (a scheduled run's states and times, an edit) is replaced at close only
// when the user says so; one the window did not know is never deleted.
TEST_F(MainWindowTest, ListWrittenByAnotherProgramIsReplacedOnlyOnYes) {
    const std::string list = data("Tasks.tsk");
    const std::string theirs = Record("5 1", "A", "12/15/26 03:00:00");
    // InPlace writes through the test helper and Replaced through the program's own
    // WriteTaskListFile, so the change has to be noticed whichever way the file was written.
    enum class Write { None, InPlace, Replaced };
    // The last field tells whose content must be on disk after the close: true for the window's
    // rows, false for what was there before it.
    const struct {
        Write write;
        std::deque<bool> answers;
        bool ours;
    } cases[] = {
        {Write::None, {}, true},
        {Write::InPlace, {false}, false},
        {Write::Replaced, {false}, false},
        {Write::Replaced, {true}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.write) * 10 + int(c.answers.size()));
        WriteFile(list, Record("4 1", "A"));
        TForm1 &w = start();
        // The added row gives the window something of its own to save, so its version differs from
        // the file in all four cases.
        w.appendTask({"B", "/src/B", "/dst/B", "", "[Syn][FD]", true, kTaskNew});
        if (c.write == Write::InPlace)
            WriteFile(list, theirs);
        if (c.write == Write::Replaced) {
            ASSERT_TRUE(WriteTaskListFile(list, {{"A", "/src/A", "/dst/A", "12/15/26 03:00:00",
                                                  "[Syn][FD]", true, kTaskRanOver}}));
        }
        // Read after the outside write, so this is the content that an answer of No must leave as
        // it is.
        const std::string before = ReadFile(list);
        // The prompter serves all rounds of the loop and keeps what it has shown, so earlier
        // messages are dropped before the close.
        prompter.shown.clear();
        prompter.answers = c.answers;
        EXPECT_TRUE(w.close());
        const Shown changed{"question",
                            "The task list " + list +
                                " was changed by another program since it was loaded. Save over "
                                "it?",
                            "Confirmation"};
        EXPECT_EQ(prompter.shown,
                  c.write == Write::None ? std::vector<Shown>{} : std::vector<Shown>{changed});
        // A Yes puts back the window's own view of task A: the mark is "4 1" again, and the other
        // program's "5 1" and its run time are gone.
        EXPECT_EQ(ReadFile(list), c.ours ? Record("4 1", "A") + Record("4 1", "B") : before);
    }
}

// Closing with no rows may delete the list file, as the test of the empty list shows. Here the
// file gained a task after the window found none, so it must stay, and without a question.
TEST_F(MainWindowTest, ListCreatedFromOutsideWhileTheWindowShowedNoneSurvivesExit) {
    const std::string list = data("Tasks.tsk");
    const std::string theirs = Record("4 1", "A");
    for (const bool emptyFileAtStart : {false, true}) {
        SCOPED_TRACE(emptyFileAtStart);
        // Takes away the file left by the first round, so the second starts from the empty file it
        // writes itself.
        RemoveFile(list);
        if (emptyFileAtStart)
            WriteFile(list, "");
        TForm1 &w = start();
        ASSERT_EQ(w.taskCount(), 0);
        ASSERT_TRUE(
            WriteTaskListFile(list, {{"A", "/src/A", "/dst/A", "", "[Syn][FD]", true, kTaskNew}}));
        // Starting from an empty file has already shown the "no task" warning; it is cleared so
        // that the check below sees the close alone.
        prompter.shown.clear();
        EXPECT_TRUE(w.close());
        EXPECT_EQ(ReadFile(list), theirs);
        EXPECT_TRUE(prompter.shown.empty());
    }
}

// With [savelist] at 0 the added row is not kept, and the file must still hold its old bytes after
// the close.
TEST_F(MainWindowTest, AutomaticSaveOffLeavesTheFileAlone) {
    WriteFile(data("Settings.sts"), Lines({"[savelist]", "0"}));
    WriteFile(data("Tasks.tsk"), Record("4 1", "A"));
    TForm1 &w = start();
    w.appendTask({"B", "/b", "/c", "", "[Syn][FD]", true, kTaskNew});
    EXPECT_TRUE(w.close());
    EXPECT_EQ(ReadFile(data("Tasks.tsk")), Record("4 1", "A"));
}

TEST_F(MainWindowTest, FailedSaveAtCloseOffersAnotherPlace) {
    // The folder is not created, so saving there fails for any user, root included, which a mere
    // lack of permission would not ensure.
    const std::string lost = program.path() + "/gone/list.tsk";
    WriteFile(data("Settings.sts"), Lines({"[Defaultlist]", lost}));
    TForm1 &w = start();
    EXPECT_EQ(w.CurrentListPath(), lost);
    EXPECT_EQ(status(), "Task Number 0");
    // A default list that does not exist is taken as an empty list, without a message, and its
    // path stays the place to save to.
    EXPECT_TRUE(prompter.shown.empty());
    w.appendTask({"A", "/a", "/b", "", "[Syn][FD]", true, kTaskNew});

    const std::string alsoLost = program.path() + "/also-gone/list.tsk";
    // Two rounds are scripted: Yes and a path that fails as well, then Yes and one that works. The
    // second question must name the path tried last, not the first one.
    prompter.answers = {true, true};
    chooser.answers = {alsoLost, data("saved.tsk")};
    EXPECT_TRUE(w.close());
    EXPECT_EQ(
        prompter.shown,
        (std::vector<Shown>{
            {"question", "Can not save task list to:" + lost + "\n Save to other location?",
             "Save Error"},
            {"question", "Can not save task list to:" + alsoLost + "\n Save to other location?",
             "Save Error"}}));
    EXPECT_EQ(ReadFile(data("saved.tsk")), Lines({"", "4 1", "A", "/a", "/b", "", "[Syn][FD]"}));
}

TEST_F(MainWindowTest, FailedSaveAtCloseAnsweredNoStillCloses) {
    WriteFile(data("Settings.sts"), Lines({"[Defaultlist]", program.path() + "/gone/list.tsk"}));
    TForm1 &w = start();
    w.appendTask({"A", "/a", "/b", "", "[Syn][FD]", true, kTaskNew});
    prompter.answers = {false};
    EXPECT_TRUE(w.close());
    // After a No the window closes without opening the file dialog, and the row is given up.
    EXPECT_EQ(chooser.asked, 0);
}

TEST_F(MainWindowTest, ListThatCouldNotBeReadIsNeverReplacedAtClose) {
    const std::string list = data("Tasks.tsk");
    WriteFile(list, "");
    // Grows the file to 100 MiB (104857600 bytes) without writing that data. The window reports
    // such a list as one it can not read, and the size tells afterwards whether the file was
    // touched.
    ASSERT_EQ(truncate(list.c_str(), 100LL << 20), 0);
    TForm1 &w = start();
    EXPECT_EQ(prompter.shown,
              (std::vector<Shown>{{"error", "Can not read the task list file: " + list, "Error"}}));
    // The window has no rows, which for a list it had read would mean deleting the file at close.
    // A failed read must not be taken for an empty list.
    EXPECT_TRUE(w.close());
    EXPECT_TRUE(FileExists(list)) << "an empty list does not delete it";

    TForm1 &again = start();
    // With a row to save, the close treats the unread list as a place it can not save to and
    // offers another one; the No leaves the file alone.
    again.appendTask({"A", "/a", "/b", "", "[Syn][FD]", true, kTaskNew});
    prompter.answers = {false};
    EXPECT_TRUE(again.close());
    // Only the last message is compared, since the prompter still holds those from the starts
    // before it.
    EXPECT_EQ(prompter.shown.back(),
              (Shown{"question", "Can not save task list to:" + list + "\n Save to other location?",
                     "Save Error"}));
    struct stat st {};
    ASSERT_EQ(stat(list.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 100LL << 20);
}

// At this moment the window has no rows although the file has one. A close that took this for an
// empty list would delete the user's tasks.
TEST_F(MainWindowTest, CloseBeforeTheListIsLoadedKeepsTheFile) {
    WriteFile(data("Tasks.tsk"), Record("4 1", "A"));
    TForm1 &w = construct();
    // Showing the window and running events sets the chain going; the wait stops it at the step
    // before the load.
    w.show();
    // The settings are applied and the list named, but not loaded yet.
    ASSERT_TRUE(test::RunEventsUntil([&] { return control<QTimer>("Timer3")->isActive(); }));
    ASSERT_EQ(w.CurrentListPath(), data("Tasks.tsk"));
    EXPECT_TRUE(w.close());
    EXPECT_EQ(ReadFile(data("Tasks.tsk")), Record("4 1", "A"));
}

TEST_F(MainWindowTest, SavingIntoAReadOnlyFolderKeepsTheOldFile) {
    test::ReadOnlyFolder folder(
        std::map<std::string, std::string>{{"old.tsk", Record("5 1", "old")}});
    // The test means something only where the folder really refuses to be written to, so it is
    // skipped elsewhere.
    TF_SKIP_UNLESS_READ_ONLY(folder);
    WriteFile(data("Tasks.tsk"), Record("4 1", "A"));
    TForm1 &w = start();
    const std::string old = folder.path() + "/old.tsk";
    chooser.answers = {old};
    control<QAction>("SaveListAs1")->trigger();
    EXPECT_EQ(prompter.shown,
              (std::vector<Shown>{{"warning", "Failed to save task list: " + old, "Warning"}}));
    EXPECT_EQ(ReadFile(old), Record("5 1", "old"));
    // A save that failed must not move the window to the new path, or later saves would go where
    // they can not succeed.
    EXPECT_EQ(w.CurrentListPath(), data("Tasks.tsk"));
}

TEST_F(MainWindowTest, ReadOnlyDataFolderWarnsOnceWhenThePlacementCannotBeSaved) {
    // Turning the automatic save off leaves the placement as the thing to store at close, so one
    // warning is expected and no question about the list.
    test::ReadOnlyFolder folder(
        std::map<std::string, std::string>{{"Settings.sts", Lines({"[savelist]", "0"})}});
    TF_SKIP_UNLESS_READ_ONLY(folder);
    // Built by hand because construct() takes the fixture's own writable folder, and here the data
    // folder itself must be read-only.
    windows = std::make_unique<Program>(folder.path(), prompter, chooser);
    TForm1 &w = windows->Form1;
    EXPECT_EQ(w.DataFolder(), folder.path() + "/");
    EXPECT_TRUE(w.close());
    EXPECT_EQ(prompter.shown,
              (std::vector<Shown>{
                  {"warning", "Can not save settings to: " + folder.path() + "/", "Warning"}}));
    EXPECT_EQ(ReadFile(folder.path() + "/Settings.sts"), Lines({"[savelist]", "0"}));
}

TEST_F(MainWindowTest, LoadedRowsAreTheFilesRecords) {
    // Five records go in and four rows come out. The one that begins with "junk" instead of a
    // blank line is passed over without losing the record after it, and the mark "5", with no
    // second number, is read as checked.
    WriteFile(data("Tasks.tsk"),
              Record("4 1", "new") + Record("1 0", "stopped", "1/2/26 10:11:12") +
                  Record("5", "ran over", "", "[Cop][Ren][FL]") +
                  Lines({"junk", "4 1", "x", "x", "x", "", ""}) + Record("0 1", "running"));
    TForm1 &w = start();
    ASSERT_EQ(w.taskCount(), 4);
    EXPECT_EQ(status(), "Task Number 4");
    const TaskList expected = {
        {"new", "/src/new", "/dst/new", "", "[Syn][FD]", true, kTaskNew},
        {"stopped", "/src/stopped", "/dst/stopped", "1/2/26 10:11:12", "[Syn][FD]", false,
         kTaskStopped},
        {"ran over", "/src/ran over", "/dst/ran over", "", "[Cop][Ren][FL]", true, kTaskRanOver},
        {"running", "/src/running", "/dst/running", "", "[Syn][FD]", true, kTaskRunning},
    };
    EXPECT_EQ(w.tasks(), expected);

    QAbstractItemModel *list = control<QTreeView>("ListView1")->model();
    EXPECT_EQ(list->index(1, 0).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
    // Column 3 is the last run time, shown just as the file has it.
    EXPECT_EQ(list->index(1, 3).data().toString(), "1/2/26 10:11:12");
    // QIcon has no comparison of its own, so equal cache keys stand for the same image. The
    // expected one is picked by the state number of the row.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(list->index(i, 0).data(Qt::DecorationRole).value<QIcon>().cacheKey(),
                  w.ImageList1.icon(expected[i].state).cacheKey())
            << i;

    // A "new" task enables Run and Stop All; any load enables Run All and Save As.
    for (const char *name : {"SpeedButton1", "SpeedButton7", "SpeedButton8"})
        EXPECT_TRUE(control<QToolButton>(name)->isEnabled()) << name;
    for (const char *name : {"Run1", "Backup2", "StopAll1", "BackupAll1", "SaveListAs1"})
        EXPECT_TRUE(control<QAction>(name)->isEnabled()) << name;

    // Saved and loaded again, the rows come back the same.
    ASSERT_TRUE(w.SaveTaskList(data("copy.tsk")));
    // Saving under another name makes that file the current list.
    EXPECT_EQ(w.CurrentListPath(), data("copy.tsk"));
    // The false replaces the rows; with true the four would be added to the four already there.
    w.LoadTaskList(data("copy.tsk"), false);
    EXPECT_EQ(w.tasks(), expected);
}

TEST_F(MainWindowTest, MegabyteFieldsLoadAndShow) {
    // The name is 3 MiB and Record uses it three times, for name, source and target. With 1 MiB of
    // run time the file comes to about 10 MiB, which still has to load, unlike the 100 MiB file
    // above.
    const std::string name(3 << 20, 'n');
    WriteFile(data("Tasks.tsk"), Record("4 1", name, std::string(1 << 20, '1')));
    TForm1 &w = start();
    ASSERT_EQ(w.taskCount(), 1);
    EXPECT_EQ(w.taskAt(0).name, name) << "the field is kept whole";
    // The cell shows the beginning only: laying out megabytes stalls painting.
    EXPECT_LT(control<QTreeView>("ListView1")->model()->index(0, 0).data().toString().size(), 2000);
    // Grabbing the window makes it paint itself, the step where an unshortened cell would be slow.
    EXPECT_FALSE(w.grab().isNull());
    ASSERT_TRUE(w.SaveTaskList(data("copy.tsk")));
    // The shortening is for display only: the saved copy must match the loaded file byte for byte.
    EXPECT_EQ(ReadFile(data("copy.tsk")), ReadFile(data("Tasks.tsk")));
}

TEST_F(MainWindowTest, SplitterKeepsBothListsVisible) {
    TForm1 &w = start();
    auto *splitter = control<QSplitter>("Splitter1");
    // The splitter fits the requested sizes to the room it has, so these numbers simply ask for no
    // height at all for the first list, and below for the second.
    splitter->setSizes({0, 10000});
    EXPECT_GE(control<QTreeView>("ListView1")->height(), 20);
    splitter->setSizes({10000, 0});
    // Gives the layout a chance to settle before the height of the lower list is read.
    QApplication::processEvents();
    EXPECT_GE(control<QTreeView>("ListView2")->height(), 20);
    EXPECT_EQ(w.taskCount(), 0);
}

TEST_F(MainWindowTest, LoadTaskListReplacesOrAppends) {
    WriteFile(data("Tasks.tsk"), Record("5 1", "A"));
    WriteFile(data("other.tsk"), Record("5 0", "B"));
    TForm1 &w = start();

    // The answer is for the question whether to clear the existing list: false adds the loaded
    // rows to those shown, true replaces them.
    prompter.answers = {false};
    chooser.answers = {data("other.tsk")};
    control<QAction>("LoadList1")->trigger();
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "B"}));
    // The loaded file becomes the current list even when its rows were only added to the others.
    EXPECT_EQ(w.CurrentListPath(), data("other.tsk"));
    EXPECT_EQ(status(), "Task Number 2");

    prompter.answers = {true};
    chooser.answers = {""}; // cancelled after the Yes: nothing changes
    control<QAction>("Importtasklist1")->trigger();
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "B"}));

    prompter.answers = {true};
    chooser.answers = {data("Tasks.tsk")};
    control<QAction>("LoadList1")->trigger();
    EXPECT_EQ(names(), (std::vector<std::string>{"A"}));
    EXPECT_EQ(w.CurrentListPath(), data("Tasks.tsk"));
    // The question comes before the file dialog, so the cancelled load has asked it too, which
    // makes three.
    const Shown ask{"question", "Do you want to clear the existing list?", "Confirmation"};
    EXPECT_EQ(prompter.shown, (std::vector<Shown>{ask, ask, ask}));
}

TEST_F(MainWindowTest, FileWithoutTaskChangesNothing) {
    WriteFile(data("Tasks.tsk"), Record("4 1", "A"));
    // Three lines are too few for a record. The user agrees to clear the list, but the rows may go
    // only when the file has given at least one task.
    WriteFile(data("short.tsk"), Lines({"", "4 1", "B"}));
    TForm1 &w = start();
    chooser.answers = {data("short.tsk")};
    prompter.answers = {true};
    control<QAction>("LoadList1")->trigger();
    EXPECT_EQ(prompter.shown.back(),
              (Shown{"warning", "There is no task in: " + data("short.tsk"), "Warning"}));
    EXPECT_EQ(names(), (std::vector<std::string>{"A"}));
    EXPECT_EQ(w.CurrentListPath(), data("Tasks.tsk"));
}

// A file picked by mistake that has lines enough but no task in them is not
// adopted, so that closing with an empty list never deletes it.
TEST_F(MainWindowTest, WrongFileLoadedIsNeitherAdoptedNorDeleted) {
    const std::string notes = data("notes.txt");
    // Eight lines are enough for a record by count, but the line after the blank one is "x" and
    // not a mark, so no task is found.
    const std::string text = Lines({"Monday", "buy milk", "call Ann", "", "x", "y", "z", "w"});
    WriteFile(notes, text);
    TForm1 &w = start();
    chooser.answers = {notes};
    control<QAction>("LoadList1")->trigger();
    // The window has no rows, so there is nothing to clear and the warning is the only message; no
    // answer is scripted for a question.
    EXPECT_EQ(prompter.shown,
              (std::vector<Shown>{{"warning", "There is no task in: " + notes, "Warning"}}));
    EXPECT_EQ(w.CurrentListPath(), data("Tasks.tsk"));
    EXPECT_EQ(w.windowTitle(), "Tandemfold - Tasks.tsk");
    // Closing with no rows may delete the current list. Had the notes been adopted, this is where
    // they would be lost.
    EXPECT_TRUE(w.close());
    EXPECT_EQ(ReadFile(notes), text);
}

// Once a list that could not be read has been written anew by "Save list
// as...", it is a list like any other for the close.
TEST_F(MainWindowTest, SavingOverAnUnreadListClearsItsMark) {
    const std::string list = data("Tasks.tsk");
    // A pipe in place of the list makes the read fail for any user, and that gives the one message
    // counted below.
    ASSERT_EQ(mkfifo(list.c_str(), 0644), 0);
    TForm1 &w = start();
    ASSERT_EQ(prompter.shown.size(), 1u);
    // The pipe is removed so that the save can create an ordinary file under the same path.
    ASSERT_EQ(unlink(list.c_str()), 0);
    w.appendTask({"A", "/a", "/b", "", "[Syn][FD]", true, kTaskNew});
    chooser.answers = {list};
    // This action starts disabled and a load that succeeds enables it. Here the load failed, so
    // the test enables it itself.
    control<QAction>("SaveListAs1")->setEnabled(true);
    control<QAction>("SaveListAs1")->trigger();
    // Adds a change after the save, so the close has to write once more. With the mark still set
    // it would ask for another place instead.
    w.appendTask({"B", "/a", "/b", "", "[Syn][FD]", true, kTaskNew});
    EXPECT_TRUE(w.close());
    // Still only the message from the start: the close saved without asking.
    EXPECT_EQ(prompter.shown.size(), 1u) << prompter.shown.back();
    TaskList saved;
    ASSERT_EQ(ReadTaskListFile(list, saved), TaskListRead::Loaded);
    EXPECT_EQ(saved.size(), 2u);
}

// A settings file that is there but cannot be read is told once and never
// replaced by the placement at close.
TEST_F(MainWindowTest, UnreadableSettingsFileIsToldAndNeverWritten) {
    const std::string settings = data("Settings.sts");
    // A pipe cannot be read without blocking, whoever runs the test.
    ASSERT_EQ(mkfifo(settings.c_str(), 0644), 0);
    TForm1 &w = start();
    EXPECT_EQ(
        prompter.shown,
        (std::vector<Shown>{{"error", "Can not read the settings file: " + settings, "Error"}}));
    form5().Button1->click(); // "Ok" stores the options
    EXPECT_TRUE(w.close());
    struct stat st {};
    // Looks at the entry itself. Had the settings been written by putting a new file in its place,
    // an ordinary file would stand here instead of the pipe.
    ASSERT_EQ(lstat(settings.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    // Neither Ok nor the close may repeat the message from the start.
    EXPECT_EQ(prompter.shown.size(), 1u);
}

// Runs the test in progress again in a new process of this test program as
// nobody, so that permissions hold. "" when it passed there, else what it said.
std::string RunThisTestAsNobody() {
    // The running test's own name makes the filter, so the new process runs that test and no
    // other. There it is not root and takes the other branch, so it does not start a process in
    // turn.
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string filter =
        std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    const uid_t nobody = 65534;
    TempDir home;
    // The folder was made by root, so it is handed over for the child to be able to write in its
    // home.
    if (chown(home.path().c_str(), nobody, nobody) != 0)
        return "cannot give nobody a home folder";
    // Qt keeps its runtime files in a folder of the user's own.
    std::vector<std::string> environment = {"HOME=" + home.path(), "LC_ALL=C.UTF-8",
                                            "QT_QPA_PLATFORM=offscreen"};
    // These pointers lead into the strings of environment, which must not be changed or destroyed
    // before the exec. The null pointer added last marks the end of the array.
    std::vector<char *> envp;
    for (std::string &entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    // The exec functions take pointers to writable characters, so the name is an array and not a
    // string literal.
    char name[] = "app_window_tests";
    char *argv[] = {name, filter.data(), nullptr};
    // Opened while still root: nobody may not be allowed to walk the build tree.
    const int self = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    int output[2];
    if (self < 0 || pipe(output) != 0)
        return "cannot start a child";
    const pid_t child = fork();
    if (child == 0) {
        // Both streams go into the one pipe, so the report holds the test's output and Qt's
        // messages together.
        dup2(output[1], STDOUT_FILENO);
        dup2(output[1], STDERR_FILENO);
        // The order matters: once the user id has changed, the process may no longer change its
        // groups, so the user comes last. If a step fails, the test is not run with rights left
        // over.
        if (setgroups(0, nullptr) == 0 && setgid(nobody) == 0 && setuid(nobody) == 0)
            fexecve(self, argv, envp.data());
        // Reached only when giving up root or the exec has failed. _exit leaves without running
        // the exit handlers or flushing the buffers that fork copied from the parent.
        _exit(127);
    }
    close(self);
    // The parent must close its own writing end, or the read below would never see the end of the
    // output and would wait for ever.
    close(output[1]);
    std::string report;
    char buffer[4096];
    // All output is read before waiting for the child. The other way round, a child that filled
    // the pipe would block on its write while the parent waited for it to end.
    for (ssize_t n; (n = read(output[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, std::size_t(n));
    close(output[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // An exit status of 0 is not enough, since a run in which the test was skipped also ends with
    // 0. The summary must say that one test passed.
    const bool passed = WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
                        report.find("[  PASSED  ] 1 test.") != std::string::npos;
    return passed ? "" : report;
}

// A file that only its owner's permissions keep from being read: root reads
// it anyway, so that part runs as an ordinary user.
TEST_F(MainWindowTest, SettingsFileWithoutReadPermissionKeepsItsContent) {
    // As root the test only hands over to the child process, which builds a fixture and a folder
    // of its own.
    if (geteuid() == 0) {
        EXPECT_EQ(RunThisTestAsNobody(), "");
        return;
    }
    const std::string settings = data("Settings.sts");
    const std::string text = Lines({"[log]", "0", "[logdays]", "7"});
    WriteFile(settings, text);
    // The owner may write but not read. The file would therefore accept a write, and unchanged
    // content shows that the program did not try.
    ASSERT_EQ(chmod(settings.c_str(), 0200), 0);
    TForm1 &w = start();
    EXPECT_EQ(prompter.shown.size(), 1u);
    EXPECT_TRUE(w.close());
    // Read permission is given back so that the test itself can look at the content.
    chmod(settings.c_str(), 0600);
    EXPECT_EQ(ReadFile(settings), text);
}

TEST_F(MainWindowTest, SaveListAs) {
    WriteFile(data("Tasks.tsk"), Record("4 1", "A"));
    TForm1 &w = start();
    // One answer for each of the three commands below: a path that works, one in a folder that
    // does not exist, and an empty one for a cancelled dialog.
    chooser.answers = {data("saved.tsk"), program.path() + "/gone/x.tsk", ""};
    control<QAction>("SaveListAs1")->trigger();
    EXPECT_EQ(ReadFile(data("saved.tsk")), Record("4 1", "A"));
    EXPECT_EQ(w.CurrentListPath(), data("saved.tsk"));

    control<QAction>("Savetasklistas1")->trigger();
    EXPECT_EQ(prompter.shown,
              (std::vector<Shown>{{"warning",
                                   "Failed to save task list: " + program.path() + "/gone/x.tsk",
                                   "Warning"}}));
    // After the failed save the list saved before it stays current.
    EXPECT_EQ(w.CurrentListPath(), data("saved.tsk"));
    control<QAction>("SaveListAs1")->trigger(); // cancelled
    EXPECT_EQ(prompter.shown.size(), 1u);
}

TEST_F(MainWindowTest, RestoreDefaultList) {
    // Saved automatically, the added row would be in the list read again.
    WriteFile(data("Settings.sts"), Lines({"[savelist]", "0"}));
    WriteFile(data("Tasks.tsk"), Record("4 1", "A"));
    WriteFile(data("mine.tsk"), Record("4 1", "M"));
    TForm1 &w = start();
    // This row is in the window only, so its absence after the restore shows that the file was
    // read again.
    w.appendTask({"B", "/b", "/c", "", "[Syn][FD]", true, kTaskNew});

    control<QAction>("RecoverList1")->trigger(); // nothing asked
    EXPECT_EQ(names(), (std::vector<std::string>{"A"}));

    // Ok is not clicked: the restore takes the default path as it stands in the field at that
    // moment.
    Control<QLineEdit>(&form5(), "Edit1")->setText(QString::fromStdString(data("mine.tsk")));
    control<QAction>("Loaddefaulttasklist1")->trigger();
    EXPECT_EQ(names(), (std::vector<std::string>{"M"}));
    EXPECT_EQ(w.CurrentListPath(), data("mine.tsk"));

    // When the default file is missing, the rows shown before must stay, so it has to be looked
    // for before the list is cleared.
    Control<QLineEdit>(&form5(), "Edit1")->setText(QString::fromStdString(data("none.tsk")));
    control<QAction>("RecoverList1")->trigger();
    EXPECT_EQ(prompter.shown,
              (std::vector<Shown>{{"warning",
                                   "Can not find the default task list file: " + data("none.tsk"),
                                   "Warning"}}));
    EXPECT_EQ(names(), (std::vector<std::string>{"M"}));
}

TEST_F(MainWindowTest, SettingsOkShowsOrHidesTheInformationPanel) {
    WriteFile(data("Settings.sts"), Lines({"[infopanel]", "0"}));
    start();
    QWidget *panel = control<QWidget>("Panel2");
    EXPECT_TRUE(panel->isHidden());

    form5().show();
    Control<QCheckBox>(&form5(), "CheckBox4")->setChecked(true);
    Control<QPushButton>(&form5(), "Button1")->click();
    EXPECT_FALSE(panel->isHidden());
    // "[infopanel]" is 11 characters, "1" is one and the two line ends are four, 16 in all. What
    // follows in the file is not compared.
    EXPECT_EQ(ReadFile(data("Settings.sts")).substr(0, 16), "[infopanel]\r\n1\r\n");

    form5().show();
    // The box is cleared but then cancelled, so the panel must keep the state that the last Ok
    // gave it.
    Control<QCheckBox>(&form5(), "CheckBox4")->setChecked(false);
    Control<QPushButton>(&form5(), "Button2")->click();
    EXPECT_FALSE(panel->isHidden()) << "Cancel changes nothing";
}

TEST_F(MainWindowTest, LoadingAnotherListSurvivesACancelledSettingsWindow) {
    WriteFile(data("other.tsk"), Record("4 1", "B"));
    TForm1 &w = start();
    chooser.answers = {data("other.tsk")};
    control<QAction>("LoadList1")->trigger();
    form5().show();
    // Cancelling puts the settings window's fields back, which must not bring back the default
    // list as the current one.
    Control<QPushButton>(&form5(), "Button2")->click();
    EXPECT_EQ(w.CurrentListPath(), data("other.tsk"));
}

} // namespace
} // namespace tf
