// Making and changing tasks from the main window: New, Edit and Duplicate
// through the task wizard and the source folder options window, driven as a
// user would, with the list file checked after each story.

#include "app/program.h"
#include "app/task_list_view.h"

#include "gui_test.h"
#include "platform/directory.h"
#include "scripted_file_chooser.h"
#include "scripted_prompter.h"
#include "support/temp_dir.h"
#include "tasks/task_list_file.h"

#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>
#include <QTimeEdit>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace tf {
namespace {

using test::Control;
using test::ReadFile;
using test::ScriptedFileChooser;
using test::ScriptedPrompter;
using test::Shown;
using test::TempDir;
using test::WhenShown;
using test::WriteFile;

// The bytes of a list file holding these rows.
std::string ListBytes(const TaskList &rows) {
    // A row takes seven lines: an empty one, the state with 1 or 0 for the check mark, then name,
    // source, target, last ran time and options. The bytes are put together without
    // WriteTaskListFile, so a change of the format there shows up as a difference.
    std::string bytes;
    for (const TaskRow &row : rows)
        for (const std::string &line :
             {std::string(), std::to_string(row.state) + (row.checked ? " 1" : " 0"), row.name,
              row.source, row.target, row.lastRan, row.options})
            bytes += line + "\r\n";
    return bytes;
}

// Runs the whole program on a temporary data folder. The program object is declared last and so
// destroyed first, while the prompter, the chooser and the folders it works with still exist.
struct TaskEditingTest : ::testing::Test {
    TempDir program; // the data folder
    TempDir work;    // sources and targets
    ScriptedPrompter prompter;
    ScriptedFileChooser chooser;
    std::unique_ptr<Program> windows;

    // Makes the folder on disk before giving its path, so it can serve as an answer of the
    // scripted chooser and as a real source or target.
    std::string folder(const std::string &name) const {
        test::MakeFolders(work / name);
        return work / name;
    }
    std::string file(const std::string &name) const {
        WriteFile(work / name, "content");
        return work / name;
    }
    // The list the program opens at its start in these tests. start() writes rows to it
    // beforehand, and expectSaved() reads it back.
    std::string list() const { return program / "Tasks.tsk"; }

    // Rows are written to the list file before the program is built, since it loads them while
    // starting. Without rows an existing list is left alone, so a second call acts as a restart.
    // That call replaces the program object, and references to the windows of the first become
    // invalid.
    TForm1 &start(const TaskList &rows = {}) {
        if (!rows.empty()) {
            EXPECT_TRUE(WriteTaskListFile(list(), rows));
        }
        windows = std::make_unique<Program>(program.path(), prompter, chooser);
        bool finished = false;
        // Connected before the window is shown, so the signal can not be missed however early it
        // comes.
        QObject::connect(&windows->Form1, &TForm1::startupFinished, [&] { finished = true; });
        windows->Form1.show();
        EXPECT_TRUE(test::RunEventsUntil([&] { return finished; }));
        return windows->Form1;
    }
    TForm1 &form1() { return windows->Form1; }
    TForm3 &wizard() { return windows->Form3; }
    TForm4 &options() { return windows->Form4; }
    // in3 searches the task wizard and in4 the source folder options window, both by object name,
    // so the same name can be asked for in either: Button1 exists in both.
    template <typename T> T *in3(const char *name) { return Control<T>(&wizard(), name); }
    template <typename T> T *in4(const char *name) { return Control<T>(&options(), name); }
    QPushButton *button(const char *name) { return in3<QPushButton>(name); }
    QCheckBox *box(const char *name) { return in3<QCheckBox>(name); }
    QRadioButton *choice(const char *name) { return in3<QRadioButton>(name); }
    std::string nameBox() { return in3<QLineEdit>("Edit1")->text().toStdString(); }
    // The wizard keeps its two pages in one stacked widget; the page with the name, sources and
    // targets is Panel1.
    bool onTaskPage() {
        return in3<QStackedWidget>("Pages")->currentWidget() == in3<QWidget>("Panel1");
    }
    // The rows of a wizard list: path, and for sources a tab and the attribute.
    std::vector<std::string> rows(const char *listName) {
        std::vector<std::string> shown;
        QTreeWidget *list = in3<QTreeWidget>(listName);
        // Reads the rows in the order shown, so comparisons with this result also check how the
        // wizard sorts its lists.
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            const QTreeWidgetItem *item = list->topLevelItem(i);
            std::string row = item->text(0).toStdString();
            if (list->columnCount() > 1)
                row += "\t" + item->text(1).toStdString();
            shown.push_back(row);
        }
        return shown;
    }
    void selectSource(int index) {
        QTreeWidget *list = in3<QTreeWidget>("ListView2");
        // The old selection is cleared first, so exactly this row is selected and the state of the
        // buttons below the list depends on it alone.
        list->clearSelection();
        list->topLevelItem(index)->setSelected(true);
    }
    // Selects one task row. The selection is what enables the selection
    // commands; this test uses the command it then clicks.
    void selectTask(int index) { test::SelectRows(form1().ListView1, {index}); }
    void expectRunCommandsEnabled() {
        TForm1 &w = form1();
        EXPECT_TRUE(w.SpeedButton1->isEnabled());
        EXPECT_TRUE(w.SpeedButton8->isEnabled());
        for (QAction *item : {w.Run1, w.Backup2, w.BackupAll1})
            EXPECT_TRUE(item->isEnabled()) << item->objectName().toStdString();
    }
    // Compares the written bytes and not only the rows in memory. A failed ASSERT leaves this
    // helper but not the test that called it.
    void expectSaved(const TaskList &rows) {
        ASSERT_TRUE(form1().SaveTaskList(list()));
        EXPECT_EQ(ReadFile(list()), ListBytes(rows));
    }
    // The wizard marks the chosen copy type with a bold caption, which the tests read through
    // this.
    bool bold(QRadioButton *button) { return button->font().bold(); }
};

TEST_F(TaskEditingTest, NewSynchronizeTaskThatRemoves) {
    TForm1 &w = start();
    const std::string source = folder("Pictures");
    const std::string target = folder("Backup");
    // Answers are taken in order: the first for the source folder button, the second for the
    // target folder button.
    chooser.answers = {source, target};
    // The steps are handed over before the click that opens the wizard, since that click does not
    // return until the wizard is closed. The last press of Button1 inside the steps ends it, and
    // the checks after the click see the finished task.
    WhenShown(wizard(), [&] {
        EXPECT_EQ(wizard().windowTitle(), "Add new task");
        EXPECT_FALSE(onTaskPage());
        EXPECT_EQ(button("Button1")->text(), "Next");
        EXPECT_TRUE(button("Button1")->isDefault());
        EXPECT_TRUE(button("Button3")->isHidden());
        EXPECT_TRUE(choice("RadioButton1")->isChecked());
        EXPECT_TRUE(bold(choice("RadioButton1")));
        EXPECT_FALSE(bold(choice("RadioButton2")));
        // The extra boxes belong to one copy type each: CheckBox5 to synchronizing, CheckBox2 to
        // copying and CheckBox1 to moving. With synchronizing chosen the other two are hidden.
        EXPECT_FALSE(box("CheckBox5")->isHidden());
        EXPECT_TRUE(box("CheckBox2")->isHidden());
        EXPECT_TRUE(box("CheckBox1")->isHidden());
        box("CheckBox5")->click();

        button("Button1")->click();
        EXPECT_TRUE(onTaskPage());
        // The first page yields just the copy part of the options. The attribute of each source is
        // added behind it when the task is made, so this part and "[FD]" become "[Syn][Rem][FD]".
        EXPECT_EQ(wizard().PendingCopyCodes, "[Syn][Rem]");
        EXPECT_EQ(button("Button1")->text(), "Done");
        EXPECT_FALSE(button("Button3")->isHidden());
        // No source is selected yet, so there is nothing whose options could be opened.
        EXPECT_FALSE(button("Button9")->isEnabled());
        EXPECT_EQ(nameBox(), "");
        // While this box is checked, the task name is taken from the first folder added.
        EXPECT_TRUE(box("CheckBox3")->isChecked());

        // Previous empties the copy part; Next builds it again.
        button("Button3")->click();
        EXPECT_FALSE(onTaskPage());
        EXPECT_EQ(wizard().PendingCopyCodes, "");
        EXPECT_EQ(button("Button1")->text(), "Next");
        EXPECT_TRUE(button("Button3")->isHidden());
        button("Button1")->click();
        EXPECT_EQ(wizard().PendingCopyCodes, "[Syn][Rem]");

        button("Button6")->click();
        EXPECT_EQ(chooser.lastFolderTitle, "Select a SOURCE folder:");
        // A folder gets the attribute [FD] as soon as it is added; files get [FL] instead.
        EXPECT_EQ(rows("ListView2"), (std::vector<std::string>{source + "\t[FD]"}));
        // The name comes from the folder and so is no longer taken from it.
        EXPECT_EQ(nameBox(), "Pictures");
        EXPECT_FALSE(box("CheckBox3")->isChecked());
        EXPECT_FALSE(in3<QTreeWidget>("ListView2")->topLevelItem(0)->icon(0).isNull());
        button("Button8")->click();
        EXPECT_EQ(chooser.lastFolderTitle, "Select a TARGET folder:");
        EXPECT_EQ(rows("ListView1"), (std::vector<std::string>{target}));
        button("Button1")->click();
    });
    w.SpeedButton3->click();

    // The fields are name, source, target, last ran time, options, check mark and state. A new
    // task starts checked and without a last ran time.
    const TaskList made = {{"Pictures", source, target, "", "[Syn][Rem][FD]", true, kTaskNew}};
    EXPECT_EQ(w.tasks(), made);
    EXPECT_TRUE(prompter.shown.empty());
    EXPECT_EQ(w.StatusPanel0->text(), "Task Number 1");
    expectRunCommandsEnabled();
    expectSaved(made);
}

TEST_F(TaskEditingTest, MutualTaskThatRemembersAndItsEdit) {
    TForm1 &w = start();
    const std::string source = folder("Laptop");
    const std::string target = folder("Nas");
    chooser.answers = {source, target};
    WhenShown(wizard(), [&] {
        QCheckBox *remember = box("RememberBox");
        EXPECT_TRUE(remember->isHidden()) << "shown with the mutual choice only";
        choice("RadioButton3")->click();
        EXPECT_FALSE(remember->isHidden());
        EXPECT_FALSE(remember->isChecked()) << "a mutual task works as before unless asked";
        EXPECT_EQ(remember->text(), "Remember the last synchronization: carry deletions over, "
                                    "keep both versions of a file changed on both sides");
        // The whole caption shows, inside the window.
        EXPECT_GE(remember->width(), remember->sizeHint().width());
        EXPECT_LE(remember->mapTo(&wizard(), QPoint(remember->width(), 0)).x(), wizard().width());
        remember->click();
        button("Button1")->click();
        // The box that remembers adds [Mem] right behind the copy type, ahead of the source's
        // attribute.
        EXPECT_EQ(wizard().PendingCopyCodes, "[Mut][Mem]");
        button("Button6")->click();
        button("Button8")->click();
        button("Button1")->click();
    });
    w.SpeedButton3->click();
    const TaskList made = {{"Laptop", source, target, "", "[Mut][Mem][FD]", true, kTaskNew}};
    EXPECT_EQ(w.tasks(), made);

    selectTask(0);
    // Qt ignores a click on a disabled button, so Edit is enabled here directly and the click
    // below is sure to count.
    w.SpeedButton11->setEnabled(true);
    WhenShown(wizard(), [&] {
        EXPECT_TRUE(choice("RadioButton3")->isChecked());
        EXPECT_TRUE(box("RememberBox")->isChecked());
        // Clearing the box must take out [Mem] alone; the copy type and the source's [FD] stay, as
        // the options at the end show.
        box("RememberBox")->click();
        button("Button1")->click();
        EXPECT_EQ(wizard().PendingCopyCodes, "[Mut]");
        button("Button1")->click();
    });
    w.SpeedButton11->click();
    EXPECT_EQ(w.tasks().at(0).options, "[Mut][FD]");
}

// The realtime group is stored after every other code, read back by Edit, and
// a new task starts without it whatever the last opening held. "Monitor in
// realtime", which an interval or a time checks too, runs on change only alone.
TEST_F(TaskEditingTest, RealtimeGroupIsStoredAndReadBack) {
    TForm1 &w = start();
    const std::string source = folder("Documents");
    const std::string target = folder("Stick");
    chooser.answers = {source, target};
    WhenShown(wizard(), [&] {
        TForm3 &f = wizard();
        EXPECT_FALSE(f.CheckBox9->isChecked());
        // The interval is stored in seconds: 1 hour and 30 minutes, with the seconds at 0, make
        // 3600 + 1800 = 5400.
        f.CheckBox10->setChecked(true);
        f.ComboBox1->setCurrentText("1");
        f.ComboBox2->setCurrentText("30");
        // This box turns on the fixed times, and the two boxes after it choose which of the two
        // are used. The first keeps its designed 9:00 and the second is set to 16:05, which gives
        // [Ra]9:00;16:05.
        f.CheckBox11->setChecked(true);
        f.CheckBox12->setChecked(true);
        f.CheckBox13->setChecked(true);
        f.DateTimePicker2->setTime(QTime(16, 5));
        button("Button1")->click();
        button("Button6")->click();
        button("Button8")->click();
        button("Button1")->click();
    });
    w.SpeedButton3->click();
    ASSERT_EQ(w.tasks().size(), 1u);
    // There is no [Rt] although the monitor box is checked by now: that code is written when the
    // box stands alone, without an interval or times.
    EXPECT_EQ(w.tasks().at(0).options, "[Syn][FD][Ri]5400[Ra]9:00;16:05");

    // The interval alone, then opened again and left as it is: it stays a
    // task that runs only at its interval.
    selectTask(0);
    w.SpeedButton11->setEnabled(true);
    WhenShown(wizard(), [&] {
        wizard().CheckBox11->setChecked(false);
        // The interval is still on, so the monitor box stays checked although the times were
        // turned off.
        EXPECT_TRUE(wizard().CheckBox9->isChecked());
        button("Button1")->click();
        button("Button1")->click();
    });
    w.SpeedButton11->click();
    EXPECT_EQ(w.tasks().at(0).options, "[Syn][FD][Ri]5400");
    // Loading the interval checks the monitor box again. Confirming without a change must not turn
    // that into an additional [Rt].
    WhenShown(wizard(), [&] {
        button("Button1")->click();
        button("Button1")->click();
    });
    w.SpeedButton11->click();
    EXPECT_EQ(w.tasks().at(0).options, "[Syn][FD][Ri]5400");
    WhenShown(wizard(), [&] {
        TForm3 &f = wizard();
        // The stored options no longer carry any times after the last edits, so both are chosen
        // anew; the interval comes from the loaded task.
        f.CheckBox11->setChecked(true);
        f.CheckBox12->setChecked(true);
        f.CheckBox13->setChecked(true);
        f.DateTimePicker2->setTime(QTime(16, 5));
        button("Button1")->click();
        button("Button1")->click();
    });
    w.SpeedButton11->click();
    EXPECT_EQ(w.tasks().at(0).options, "[Syn][FD][Ri]5400[Ra]9:00;16:05");

    selectTask(0);
    w.SpeedButton11->setEnabled(true);
    WhenShown(wizard(), [&] {
        TForm3 &f = wizard();
        EXPECT_TRUE(f.CheckBox9->isChecked());
        EXPECT_TRUE(f.CheckBox10->isChecked());
        // The stored 5400 seconds are split up again into 1 hour, 30 minutes and 0 seconds.
        EXPECT_EQ(f.ComboBox1->currentText(), "1");
        EXPECT_EQ(f.ComboBox2->currentText(), "30");
        EXPECT_EQ(f.ComboBox3->currentText(), "0");
        EXPECT_TRUE(f.CheckBox12->isChecked() && f.CheckBox13->isChecked());
        EXPECT_EQ(f.DateTimePicker2->time(), QTime(16, 5));
        EXPECT_TRUE(prompter.shown.empty()) << "loading the lists tells no zero interval";
        EXPECT_EQ(rows("ListView2"), (std::vector<std::string>{source + "\t[FD]"}));
        // Only a change of the source when the times are unchecked.
        f.CheckBox10->setChecked(false);
        f.CheckBox12->setChecked(false);
        f.CheckBox13->setChecked(false);
        f.CheckBox11->setChecked(false);
        // Checked last on purpose: unchecking the last of interval and times clears this box too,
        // so setting it any earlier would lose the [Rt].
        f.CheckBox9->setChecked(true);
        button("Button1")->click();
        button("Button1")->click();
    });
    w.SpeedButton11->click();
    EXPECT_EQ(w.tasks().at(0).options, "[Syn][FD][Rt]");

    // The last edit left the monitor box on by itself. A task made now must not inherit it, so its
    // options end at [FD].
    chooser.answers = {source, target};
    WhenShown(wizard(), [&] {
        EXPECT_FALSE(wizard().CheckBox9->isChecked());
        button("Button1")->click();
        button("Button6")->click();
        button("Button8")->click();
        button("Button1")->click();
    });
    w.SpeedButton3->click();
    EXPECT_EQ(w.tasks().at(1).options, "[Syn][FD]");
}

TEST_F(TaskEditingTest, CopyTaskWithFiltersSetInTheOptionsWindow) {
    TForm1 &w = start();
    const std::string source = folder("Music");
    const std::string target = folder("Player");
    chooser.answers = {source, target};
    WhenShown(wizard(), [&] {
        // Each rename box keeps its own state while the other copy type is chosen.
        choice("RadioButton2")->click();
        EXPECT_TRUE(bold(choice("RadioButton2")));
        EXPECT_FALSE(bold(choice("RadioButton1")));
        EXPECT_TRUE(box("CheckBox5")->isHidden());
        // Both rename boxes start checked. This click clears the one for copying, so the copy part
        // becomes "[Cop]" without [Ren], while the one for moving stays checked.
        box("CheckBox2")->click();
        choice("RadioButton4")->click();
        EXPECT_TRUE(box("CheckBox1")->isChecked());
        EXPECT_TRUE(box("CheckBox2")->isHidden());
        choice("RadioButton2")->click();
        EXPECT_FALSE(box("CheckBox2")->isChecked());
        button("Button1")->click();
        EXPECT_EQ(wizard().PendingCopyCodes, "[Cop]");

        button("Button6")->click();
        selectSource(0);
        // One selected folder row enables both the options button and the button that removes
        // sources.
        EXPECT_TRUE(button("Button9")->isEnabled());
        EXPECT_TRUE(button("Button7")->isEnabled());
        // The options window opens from within the wizard, so its steps are prepared inside the
        // wizard's steps, ahead of the click on Button9.
        WhenShown(options(), [&] {
            EXPECT_EQ(in4<QGroupBox>("GroupBox1")->title().toStdString(), source);
            for (const char *edit : {"Edit5", "Edit7", "Edit1", "Edit2", "Edit4", "Edit6"})
                EXPECT_EQ(in4<QLineEdit>(edit)->text(), "") << edit;
            // Semicolons and commas both separate entries. Blanks around an entry and its leading
            // dot are dropped, the empty entry between the two commas disappears and the case is
            // kept, which leaves mp3;WMA;doc.
            in4<QLineEdit>("Edit1")->setText("  .mp3 ; .WMA,,doc  ");
            // In the stored options, brackets enclose the codes and the lists follow them as plain
            // text, so a bracket inside a list could not be told from the start of the next code.
            in4<QLineEdit>("Edit5")->setText("report[1]");
            in4<QPushButton>("Button1")->click();
            EXPECT_EQ(prompter.shown,
                      (std::vector<Shown>{
                          {"warning", "Filter lists can not contain [ or ].", "Warning"}}));
            // After the refusal the window stays open with its contents, so the entry can be
            // corrected and confirmed again.
            EXPECT_TRUE(options().isVisible());
            in4<QLineEdit>("Edit5")->setText("report;notes");
            in4<QCheckBox>("CheckBox2")->click();
            in4<QCheckBox>("CheckBox5")->click(); // whole names, but no list
            in4<QCheckBox>("CheckBox3")->click();
            in4<QPushButton>("Button1")->click();
            EXPECT_EQ(in4<QLineEdit>("Edit1")->text(), "mp3;WMA;doc");
        });
        button("Button9")->click();
        // Edit5 follows [Liw] and the cleaned Edit1 follows [Ti]; the clicks on CheckBox2 and
        // CheckBox3 supply the w and the [Eh] between them. CheckBox5 leaves no trace, because its
        // list is empty.
        const std::string filtered = "[FD][Liw]report;notes[Ti]mp3;WMA;doc[Eh]";
        EXPECT_EQ(rows("ListView2"), (std::vector<std::string>{source + "\t" + filtered}));

        // Opening again shows what was stored; Cancel keeps it.
        WhenShown(options(), [&] {
            EXPECT_EQ(in4<QLineEdit>("Edit5")->text(), "report;notes");
            EXPECT_TRUE(in4<QCheckBox>("CheckBox2")->isChecked());
            // This box was checked before confirming but had no list to apply to, so it was not
            // stored and comes back unchecked.
            EXPECT_FALSE(in4<QCheckBox>("CheckBox5")->isChecked());
            EXPECT_TRUE(in4<QCheckBox>("CheckBox3")->isChecked());
            in4<QLineEdit>("Edit2")->setText("tmp");
            // Escape cancels the window, so the "tmp" typed just before must not appear in the
            // source's attribute.
            QTest::keyClick(&options(), Qt::Key_Escape);
        });
        button("Button9")->click();
        EXPECT_EQ(rows("ListView2"), (std::vector<std::string>{source + "\t" + filtered}));

        button("Button8")->click();
        button("Button1")->click();
    });
    // The menu command opens the same wizard as SpeedButton3 does in the other tests.
    w.New1->trigger();

    const TaskList made = {{"Music", source, target, "",
                            "[Cop][FD][Liw]report;notes[Ti]mp3;WMA;doc[Eh]", true, kTaskNew}};
    EXPECT_EQ(w.tasks(), made);
    expectSaved(made);
}

// The options window shows whether a source copies symbolic links as links,
// shows the whole caption of that box, and writes the code after the
// exclusions; a source stored before the box existed opens with it unchecked.
TEST_F(TaskEditingTest, OptionsWindowCopiesLinksAsLinksOnRequest) {
    // The options window works without the program around it: loadSource fills it from an
    // attribute, Button1 confirms, and newAttribute gives the result.
    TForm4 window(prompter);
    window.loadSource("/home/ann/Pictures", "[FD][Eh]");
    window.show();
    // The sizes below mean something only after the window has been laid out, so the test waits
    // until it is visible.
    ASSERT_TRUE(test::RunEventsUntil([&] { return window.isVisible(); }));
    QCheckBox *links = Control<QCheckBox>(&window, "CheckBox8");
    ASSERT_TRUE(links);
    EXPECT_EQ(links->text(), "Copy symbolic links as links");
    EXPECT_FALSE(links->isChecked());
    EXPECT_TRUE(links->isVisible());
    // At least the width Qt asks for, so the caption is not cut off; the next check makes sure
    // that the box also lies wholly inside the window.
    EXPECT_GE(links->width(), links->sizeHint().width());
    EXPECT_TRUE(window.rect().contains(QRect(links->mapTo(&window, QPoint()), links->size())));
    links->click();
    Control<QPushButton>(&window, "Button1")->click();
    EXPECT_EQ(window.newAttribute(), "[FD][Eh][Ln]");

    // The same window is loaded a second time. Nothing of the first source may remain, so the [Eh]
    // from above must be missing from the result below.
    window.loadSource("/home/ann/Music", "[FD][Te]tmp[Er][Ln]");
    window.show();
    EXPECT_TRUE(links->isChecked());
    links->click();
    Control<QPushButton>(&window, "Button1")->click();
    EXPECT_EQ(window.newAttribute(), "[FD][Te]tmp[Er]");
}

TEST_F(TaskEditingTest, TwoSourcesTimesThreeTargetsGiveSixRowsInListOrder) {
    TForm1 &w = start();
    const std::string b = folder("b");
    const std::string a = file("a.txt");
    const std::string t1 = folder("t1"), t2 = folder("t2"), t3 = folder("t3"), t4 = folder("t4");
    // The first two answers go to the two presses of the source button, the other five to the
    // target button. There t1 comes twice, so five presses give four rows.
    chooser.answers = {b, b, t3, t1, t4, t1, t2};
    chooser.fileLists = {{a, b}};
    WhenShown(wizard(), [&] {
        button("Button1")->click();
        button("Button6")->click();
        button("Button6")->click(); // the same folder again adds nothing
        button("Button4")->click(); // a file, and the folder once more
        // The list is sorted by path and not by the order of adding: the file comes first although
        // the folder was there before it.
        EXPECT_EQ(rows("ListView2"), (std::vector<std::string>{a + "\t[FL]", b + "\t[FD]"}));
        // A file row offers no options.
        selectSource(0);
        EXPECT_FALSE(button("Button9")->isEnabled());
        selectSource(1);
        EXPECT_TRUE(button("Button9")->isEnabled());
        // The name was set by the first folder added. The file added later does not change it,
        // even though it now heads the list.
        EXPECT_EQ(nameBox(), "b");

        for (int i = 0; i < 5; ++i)
            button("Button8")->click();
        EXPECT_EQ(rows("ListView1"), (std::vector<std::string>{t1, t2, t3, t4}));
        QTreeWidget *targets = in3<QTreeWidget>("ListView1");
        targets->topLevelItem(3)->setSelected(true);
        EXPECT_TRUE(button("Button5")->isEnabled());
        // Removes the selected target t4. With no row selected any more the button turns itself
        // off.
        button("Button5")->click();
        EXPECT_FALSE(button("Button5")->isEnabled());
        EXPECT_TRUE(button("Button7")->isEnabled()) << "the sources' buttons stay as they were";
        EXPECT_EQ(rows("ListView1"), (std::vector<std::string>{t1, t2, t3}));
        button("Button1")->click();
    });
    w.SpeedButton3->click();

    // The name from the first folder added goes to every row.
    TaskList made;
    // Sources form the outer loop and targets the inner one, both in list order: 2 sources times 3
    // targets make 6 rows, the three rows of the file first. Every row carries the attribute of
    // its own source.
    for (const auto &[source, options] : {std::pair{a, "[Syn][FL]"}, std::pair{b, "[Syn][FD]"}})
        for (const std::string &target : {t1, t2, t3})
            made.push_back({"b", source, target, "", options, true, kTaskNew});
    EXPECT_EQ(w.tasks(), made);
    EXPECT_EQ(w.StatusPanel0->text(), "Task Number 6");
    expectSaved(made);
}

TEST_F(TaskEditingTest, EditWithASecondSourceReplacesTheRowAndAddsTheOtherPair) {
    const std::string xSource = folder("x-source"), target = folder("target");
    // This row is unchecked and has run already. After the edit it is expected checked and new
    // again, so the edit resets both.
    const TaskRow x{"X",   xSource,     target, "12/01/26 10:00:00", "[Cop][Ren][FD][Te]tmp",
                    false, kTaskRanOver};
    const TaskRow y{"Y", folder("y"), target, "", "[Mut][FD]", true, kTaskNew};
    TForm1 &w = start({x, y});
    // The name sorts before x-source, so the added source heads the list and takes over the edited
    // row, while the original source moves to the new row at the end.
    const std::string added = folder("a-added");
    chooser.answers = {added};
    selectTask(0);
    w.SpeedButton11->setEnabled(true);
    WhenShown(wizard(), [&] {
        EXPECT_EQ(wizard().windowTitle(), "Edit task");
        EXPECT_EQ(button("Button1")->text(), "Next");
        // The stored options are taken apart again: [Cop] chooses the copy type and [Ren] checks
        // its rename box.
        EXPECT_TRUE(choice("RadioButton2")->isChecked());
        EXPECT_TRUE(bold(choice("RadioButton2")));
        EXPECT_TRUE(box("CheckBox2")->isChecked());
        button("Button1")->click();
        EXPECT_EQ(nameBox(), "X");
        // A task with a name of its own turns this box off, so adding another source does not
        // rename it.
        EXPECT_FALSE(box("CheckBox3")->isChecked());
        // The source list shows just the part that belongs to the source; [Cop][Ren] stays with
        // the first page. The filter therefore remains with x-source and is not passed on to the
        // added folder.
        EXPECT_EQ(rows("ListView2"), (std::vector<std::string>{xSource + "\t[FD][Te]tmp"}));
        EXPECT_EQ(rows("ListView1"), (std::vector<std::string>{target}));
        button("Button6")->click();
        button("Button1")->click();
    });
    w.SpeedButton11->click();

    // The first pair in list order replaces the row, which keeps its last
    // ran time; the other pair comes at the end.
    const TaskList after = {
        {"X", added, target, "12/01/26 10:00:00", "[Cop][Ren][FD]", true, kTaskNew},
        y,
        {"X", xSource, target, "", "[Cop][Ren][FD][Te]tmp", true, kTaskNew},
    };
    EXPECT_EQ(w.tasks(), after);
    expectSaved(after);
}

TEST_F(TaskEditingTest, DuplicateAddsARowAndLeavesTheSelectedOneAlone) {
    const TaskRow x{"X", folder("x"), folder("t"), "", "[Syn][FD]", true, kTaskNew};
    const TaskRow y{"Y",   folder("y"), folder("u"), "12/01/26 10:00:00", "[Cop][FD][Eh]",
                    false, kTaskRanOver};
    TForm1 &w = start({x, y});
    selectTask(1);
    // Enabled directly, because a disabled action ignores trigger().
    w.Duplicatetask1->setEnabled(true);
    WhenShown(wizard(), [&] {
        EXPECT_EQ(wizard().windowTitle(), "Add a duplicated task");
        // With this flag off, finishing the wizard appends a row instead of replacing the selected
        // one.
        EXPECT_FALSE(wizard().EditingTask);
        button("Button1")->click();
        in3<QLineEdit>("Edit1")->setText("Y copy");
        button("Button1")->click();
    });
    w.Duplicatetask1->trigger();

    // The copy takes over source, target and options, but neither the last ran time nor the state:
    // it starts checked and new although the duplicated row was unchecked and had run.
    const TaskList after = {
        x, y, {"Y copy", y.source, y.target, "", "[Cop][FD][Eh]", true, kTaskNew}};
    EXPECT_EQ(w.tasks(), after);
    expectSaved(after);
}

TEST_F(TaskEditingTest, EditOfAMoveRowShowsItAndCancelWritesNothing) {
    // The paths carry a prefix in brackets. The wizard lists below show them without it, while the
    // stored row has to keep it when the wizard is cancelled.
    const TaskRow moved{"",          "[Backup]/media/none/src", "[]/media/none/dst",
                        "",          "[Mov][Ren][FD]",          true,
                        kTaskStopped};
    TForm1 &w = start({moved});
    // Kept to prove at the end that opening the wizard and cancelling it leaves the saved bytes
    // exactly as they were.
    const std::string before = ReadFile(list());
    // What the wizard held from its last use: a name typed, the remove box on.
    in3<QLineEdit>("Edit1")->setText("old");
    box("CheckBox5")->setChecked(true);
    selectTask(0);
    w.Edit1->setEnabled(true);
    WhenShown(wizard(), [&] {
        EXPECT_TRUE(choice("RadioButton4")->isChecked());
        EXPECT_TRUE(bold(choice("RadioButton4")));
        EXPECT_FALSE(box("CheckBox1")->isHidden());
        // [Ren] belongs to the chosen copy type, so for a move it shows up in CheckBox1.
        EXPECT_TRUE(box("CheckBox1")->isChecked());
        // The check mark set before the opening is gone, because the loaded options hold no [Rem].
        EXPECT_FALSE(box("CheckBox5")->isChecked());
        button("Button1")->click();
        EXPECT_EQ(wizard().PendingCopyCodes, "[Mov][Ren]");
        // An unnamed task leaves the name-from-source box as it was.
        EXPECT_EQ(nameBox(), "");
        EXPECT_FALSE(box("CheckBox3")->isChecked());
        EXPECT_EQ(rows("ListView2"), (std::vector<std::string>{"/media/none/src\t[FD]"}));
        EXPECT_EQ(rows("ListView1"), (std::vector<std::string>{"/media/none/dst"}));
        EXPECT_TRUE(box("CheckBox6")->isChecked());
        // A source whose disk is absent still shows the folder icon.
        EXPECT_FALSE(in3<QTreeWidget>("ListView2")->topLevelItem(0)->icon(0).isNull());
        QTest::keyClick(&wizard(), Qt::Key_Escape);
    });
    w.Edit1->trigger();

    // The state counts here as well: a stopped task stays stopped when its edit is cancelled.
    EXPECT_EQ(w.tasks(), TaskList{moved});
    expectSaved({moved});
    EXPECT_EQ(ReadFile(list()), before);
}

TEST_F(TaskEditingTest, WarningsAndPathsAListCannotHold) {
    TForm1 &w = start();
    // A list file keeps one value per line, so a path with a line break would shift all the lines
    // after it.
    const std::string lineBreak = folder("two\nlines");
    // The single byte 0xE9 followed by a dot is no valid UTF-8 sequence, though it is a possible
    // file name on Linux.
    const std::string notUtf8 = file("latin\xe9.txt");
    const std::string good = file("good.txt");
    const std::string target = folder("target");
    // The folder with the line break is offered twice, first as a source and then as a target, so
    // both buttons have to refuse it.
    chooser.answers = {lineBreak, lineBreak, target};
    chooser.fileLists = {{notUtf8, good}};
    const Shown nameEmpty{"warning", "The task name is empty.", "Warning"};
    const Shown noSource{"warning", "The source folder or file is empty.", "Warning"};
    const Shown noTarget{"warning", "The target folder is empty.", "Warning"};
    const Shown breakRefused{
        "warning",
        "The path contains a line break and can not be stored in a task list: " + lineBreak,
        "Warning"};
    const Shown utf8Refused{
        "warning", "The path is not UTF-8 text and can not be stored in a task list: " + notUtf8,
        "Warning"};
    WhenShown(wizard(), [&] {
        button("Button1")->click();
        box("CheckBox3")->click(); // the name neither typed nor taken from the source
        button("Button1")->click();
        // An empty name is only warned about and the checks go on, so one press gives two
        // messages. The missing source is what keeps the wizard open.
        EXPECT_EQ(prompter.shown, (std::vector<Shown>{nameEmpty, noSource}));
        EXPECT_TRUE(onTaskPage());

        prompter.shown.clear();
        button("Button6")->click();
        button("Button4")->click();
        EXPECT_EQ(prompter.shown, (std::vector<Shown>{breakRefused, utf8Refused}));
        // The refused file does not spoil the whole choice: the good file picked together with it
        // is still added.
        EXPECT_EQ(rows("ListView2"), (std::vector<std::string>{good + "\t[FL]"}));
        prompter.shown.clear();
        button("Button1")->click();
        // With a source in place, the same press gets one check further and stops at the missing
        // target.
        EXPECT_EQ(prompter.shown, (std::vector<Shown>{nameEmpty, noTarget}));
        prompter.shown.clear();
        button("Button8")->click();
        button("Button8")->click();
        EXPECT_EQ(prompter.shown, (std::vector<Shown>{breakRefused}));
        EXPECT_EQ(rows("ListView1"), (std::vector<std::string>{target}));
        prompter.shown.clear();
        // Enter presses the default button: Done, which only warns about the name.
        QTest::keyClick(in3<QLineEdit>("Edit1"), Qt::Key_Return);
    });
    w.SpeedButton3->click();

    EXPECT_EQ(prompter.shown, (std::vector<Shown>{nameEmpty}));
    // The empty name did not prevent the task; it is made and saved without one.
    const TaskList made = {{"", good, target, "", "[Syn][FL]", true, kTaskNew}};
    EXPECT_EQ(w.tasks(), made);
    expectSaved(made);
}

TEST_F(TaskEditingTest, TasksOfEachCopyTypeRunAndComeBackAfterARestart) {
    TForm1 &w = start();
    windows->Form5.CheckBox5->setChecked(false); // no results box
    windows->Form5.CheckBox1->setChecked(false); // no log
    // The options are those expected for each type after the steps below. Copying and moving
    // include [Ren], as their rename boxes start checked, and only the first type gets a filter.
    const struct {
        const char *type, *choice, *options;
    } types[] = {{"sync", "RadioButton1", "[Syn][FD][Te]tmp"},
                 {"mutual", "RadioButton3", "[Mut][FD]"},
                 {"copy", "RadioButton2", "[Cop][Ren][FD]"},
                 {"move", "RadioButton4", "[Mov][Ren][FD]"}};
    for (const auto &t : types) {
        const std::string source = folder(std::string(t.type) + "-src");
        // The content is the name of the type, so a file found in a target shows which task put it
        // there.
        WriteFile(source + "/keep.txt", t.type);
        WriteFile(source + "/skip.tmp", t.type);
        chooser.answers = {source, folder(std::string(t.type) + "-dst")};
        WhenShown(wizard(), [&] {
            choice(t.choice)->click();
            button("Button1")->click();
            button("Button6")->click();
            // The file type is entered with a dot and stored without it, as [Te]tmp. The other
            // types get no filter, so their skip.tmp is transferred along with the rest.
            if (std::string(t.type) == "sync") {
                selectSource(0);
                WhenShown(options(), [&] {
                    in4<QLineEdit>("Edit2")->setText(".tmp");
                    in4<QPushButton>("Button1")->click();
                });
                button("Button9")->click();
            }
            button("Button8")->click();
            button("Button1")->click();
        });
        w.SpeedButton3->click();
        // A new task is appended, so the one just made is the last row.
        EXPECT_EQ(w.tasks().back().options, t.options);
    }
    ASSERT_EQ(w.taskCount(), 4);

    w.SpeedButton1->click();
    EXPECT_EQ(ReadFile(work / "sync-dst/keep.txt"), "sync");
    EXPECT_FALSE(FileExists(work / "sync-dst/skip.tmp")) << "the filter set in the window holds";
    EXPECT_EQ(ReadFile(work / "mutual-dst/keep.txt"), "mutual");
    // Without a filter the copy takes this file too, which shows that the filter of the
    // synchronizing task did not spread to the others.
    EXPECT_EQ(ReadFile(work / "copy-dst/skip.tmp"), "copy");
    EXPECT_EQ(ReadFile(work / "move-dst/keep.txt"), "move");
    EXPECT_FALSE(FileExists(work / "move-src/keep.txt"));
    // Taken after the run, so these rows include the new states and last ran times that have to
    // survive the restart.
    const TaskList ran = w.tasks();
    for (const TaskRow &row : ran) {
        EXPECT_EQ(row.state, kTaskRanOver) << row.name;
        EXPECT_FALSE(row.lastRan.empty()) << row.name;
    }

    // Closing the window writes the list, so no separate save is needed before the file is read.
    ASSERT_TRUE(w.close());
    const std::string saved = ReadFile(list());
    EXPECT_EQ(saved, ListBytes(ran));
    // Called without rows, so the program starts from the list just saved. The old program object
    // is replaced by this call, which is why the next line goes through form1() and not through
    // the earlier reference.
    EXPECT_EQ(start().tasks(), ran);
    ASSERT_TRUE(form1().close());
    // Loading the list and closing again without a change must give the same bytes.
    EXPECT_EQ(ReadFile(list()), saved);
}

TEST_F(TaskEditingTest, RealtimeGroupKeepsItsBoxesInStep) {
    start();
    TForm3 &f = wizard();
    EXPECT_FALSE(f.GroupBox3->isHidden());
    EXPECT_TRUE(f.Panel3->isAncestorOf(f.GroupBox3)) << "on the copy type page";
    // The monitor box stands for the whole group: either of the other two checks it, it clears
    // when the last of them is cleared, and clearing it clears both.
    QCheckBox *monitor = f.CheckBox9, *interval = f.CheckBox10, *atTime = f.CheckBox11;
    interval->setChecked(true);
    EXPECT_TRUE(monitor->isChecked());
    atTime->setChecked(true);
    interval->setChecked(false);
    EXPECT_TRUE(monitor->isChecked()) << "the other one is still checked";
    atTime->setChecked(false);
    EXPECT_FALSE(monitor->isChecked());
    interval->setChecked(true);
    atTime->setChecked(true);
    // From the group box downwards: one click here must switch off the interval and the times
    // together.
    monitor->setChecked(false);
    EXPECT_FALSE(interval->isChecked());
    EXPECT_FALSE(atTime->isChecked());

    // Each time can be edited only while its own box is checked, so the first is locked until
    // CheckBox12 is set.
    EXPECT_FALSE(f.DateTimePicker1->isEnabled());
    f.CheckBox12->setChecked(true);
    EXPECT_TRUE(f.DateTimePicker1->isEnabled());
    EXPECT_EQ(f.DateTimePicker2->time(), QTime(16, 0));

    // An interval of zero is told and turns interval checking off.
    interval->setChecked(true);
    // The interval starts at 10 minutes with hours and seconds at zero, so setting the minutes to
    // 0 makes the total zero.
    EXPECT_EQ(f.ComboBox2->currentText(), "10");
    f.ComboBox2->setCurrentText("0");
    EXPECT_EQ(prompter.shown,
              (std::vector<Shown>{{"information",
                                   "Total interval time is zero!\nIt will not change by interval.",
                                   "Information"}}));
    EXPECT_FALSE(interval->isChecked());
    // A total that is not zero gives no message, so the one from above remains the only one.
    f.ComboBox1->setCurrentText("72");
    EXPECT_EQ(prompter.shown.size(), 1u);
}

// Every accessible object below a window, depth first.
void AccessibleTree(QAccessibleInterface *node, std::vector<QAccessibleInterface *> &all) {
    // A null node ends the loop at once, and null children are passed over. The start node itself
    // is not added, and a parent comes before its own children.
    for (int i = 0; node && i < node->childCount(); ++i) {
        QAccessibleInterface *child = node->child(i);
        if (!child)
            continue;
        all.push_back(child);
        AccessibleTree(child, all);
    }
}

// What a screen reader meets: the realtime controls are there, the
// target list's hidden header has the list's name, and each filter box of the
// options window is named after its row and column instead of the path.
// The old versions of a task: the wizard offers the folder beside the
// target, refuses one inside the target, and the edit shows what was chosen;
// the pop-up menu and the task settings page open the folder.
TEST_F(TaskEditingTest, VersionsFolderChosenEditedAndOpened) {
    TForm1 &w = start();
    const std::string source = folder("Pictures");
    const std::string target = folder("Backup");
    // The third answer is for the browse button of the versions folder and lies inside the target,
    // which the wizard has to refuse.
    chooser.answers = {source, target, target + "/versions"};
    WhenShown(wizard(), [&] {
        button("Button1")->click();
        button("Button6")->click();
        button("Button8")->click();
        auto *where = in3<QComboBox>("VersionsWhere");
        auto *versionsFolder = in3<QLineEdit>("VersionsFolder");
        EXPECT_EQ(where->currentText(), "as the Settings say");
        EXPECT_FALSE(versionsFolder->isEnabled());
        EXPECT_TRUE(in3<QLineEdit>("SourceVersionsFolder")->isHidden()) << "mutual tasks only";
        where->setCurrentIndex(1);
        // The folder box can be used once a folder is chosen as the place; with the first entry,
        // which leaves it to the settings, it is locked.
        EXPECT_TRUE(versionsFolder->isEnabled());
        // The grey text names the folder used when the box is left empty: the target's path with "
        // versions" appended, so it lies beside the target and not in it.
        EXPECT_EQ(versionsFolder->placeholderText().toStdString(), target + " versions");
        // One inside the target is refused, and the wizard stays open.
        button("VersionsBrowse")->click();
        EXPECT_EQ(versionsFolder->text().toStdString(), target + "/versions");
        // The check runs when the wizard is to be finished, not while browsing, so the refused
        // path could be shown in the box until now.
        button("Button1")->click();
        ASSERT_EQ(prompter.shown.size(), 1u);
        EXPECT_EQ(prompter.shown[0].text, "The versions folder " + target +
                                              "/versions must not lie inside the target " + target +
                                              " or hold it");
        EXPECT_TRUE(wizard().isVisible());
        // Emptying the box brings the proposed folder back into force, so the next press succeeds.
        versionsFolder->clear();
        in3<QComboBox>("VersionsNaming")->setCurrentIndex(1);
        in3<QSpinBox>("VersionsAtLeast")->setValue(3);
        button("Button1")->click();
    });
    w.SpeedButton3->click();
    // The naming choice gives the F, the 30 days were not touched, the 3 is the least number of
    // versions set above, and the folder comes last. The proposed folder is written out in full
    // although its box was empty.
    const std::string options = "[Syn][FD][Ver]F,30,3,0," + target + " versions";
    ASSERT_EQ(w.tasks().size(), 1u);
    EXPECT_EQ(w.tasks()[0].options, options);

    // Selecting the task fills the page of its settings, where the stored code is put into words.
    selectTask(0);
    const auto described = w.ListView3->findItems("Old versions", Qt::MatchExactly);
    ASSERT_EQ(described.size(), 1);
    EXPECT_EQ(described[0]->text(1).toStdString(),
              target + " versions, a time stamp per file, kept 30 days, at least 3 of each file");
    std::vector<std::string> opened;
    // Replaces the opening of a folder on the desktop by a list of the paths asked for, so nothing
    // is started and the calls can be counted.
    w.openPath = [&opened](const std::string &path) {
        opened.push_back(path);
        return true;
    };
    prompter.shown.clear();
    auto *fromPage = w.ListView3->findChild<QAction *>("OpenVersions2");
    ASSERT_TRUE(fromPage && fromPage->isEnabled());
    fromPage->trigger();
    // The folder has not been made yet, so the command reports that instead of opening it; the
    // list of opened paths stays empty.
    ASSERT_EQ(prompter.shown.size(), 1u) << "made by the first run that keeps a version";
    EXPECT_EQ(prompter.shown[0].text,
              "The versions folder does not exist yet: " + target + " versions");
    test::MakeFolders(target + " versions");
    // Sent by hand because the menu is not really opened here. The entry's state is checked right
    // afterwards, as it would be when the menu appears.
    emit w.PopupMenu1->aboutToShow();
    ASSERT_TRUE(w.OpenVersions1->isEnabled());
    w.OpenVersions1->trigger();
    // A single entry: the attempt from the settings page, made before the folder existed, did not
    // get as far as opening.
    EXPECT_EQ(opened, std::vector<std::string>{target + " versions"});

    // The edit shows the choice, and keeps it.
    w.SpeedButton11->setEnabled(true);
    WhenShown(wizard(), [&] {
        button("Button1")->click();
        EXPECT_EQ(in3<QComboBox>("VersionsWhere")->currentIndex(), 1);
        // The folder now stands in the box as text, because the stored options name it, and is no
        // longer just the grey proposal.
        EXPECT_EQ(in3<QLineEdit>("VersionsFolder")->text().toStdString(), target + " versions");
        EXPECT_EQ(in3<QSpinBox>("VersionsAtLeast")->value(), 3);
        button("Button1")->click();
    });
    w.SpeedButton11->click();
    // Opening and confirming without a change gives the same options, so the codes survive reading
    // and writing.
    EXPECT_EQ(w.tasks().at(0).options, options);
}

TEST_F(TaskEditingTest, ScreenReadersMeetNamedControlsAndNoHiddenOnes) {
    start();
    // Shown directly and not through a command, so the call returns at once and the test can look
    // through the open window.
    wizard().show();
    std::vector<QAccessibleInterface *> all;
    AccessibleTree(QAccessible::queryAccessibleInterface(&wizard()), all);
    ASSERT_FALSE(all.empty());
    // Compares the object behind each node, so the box counts as found at whatever depth it sits.
    EXPECT_TRUE(std::any_of(all.begin(), all.end(), [&](QAccessibleInterface *node) {
        return node->object() == wizard().CheckBox9;
    }));
    QAccessibleInterface *targets =
        QAccessible::queryAccessibleInterface(in3<QTreeWidget>("ListView1"));
    // Checked with an ASSERT, since the lines below use the first child and could not go on
    // without it.
    ASSERT_TRUE(targets && targets->childCount() > 0);
    EXPECT_EQ(targets->child(0)->role(), QAccessible::ColumnHeader);
    EXPECT_EQ(targets->child(0)->text(QAccessible::Name), "Target Folder");
    wizard().hide();

    // A source has to be loaded, as its path becomes the title of the group box and must not turn
    // up in the names of the filter boxes.
    options().loadSource("/home/ann/Pictures", "[FD]");
    const std::vector<std::pair<const char *, const char *>> names = {
        {"Edit5", "File name filter: include"},
        {"Edit7", "File name filter: exclude"},
        {"Edit1", "File type filter: include"},
        {"Edit2", "File type filter: exclude"},
        {"Edit4", "Subfolder name filter: include"},
        {"Edit6", "Subfolder name filter: exclude"},
        {"CheckBox6", "File name filter: exclude, whole name only"}};
    // The name is asked for as a screen reader would get it, and the control is added to a failure
    // so the wrong box can be told from the others.
    for (auto [control, name] : names)
        EXPECT_EQ(QAccessible::queryAccessibleInterface(in4<QWidget>(control))
                      ->text(QAccessible::Name)
                      .toStdString(),
                  name)
            << control;
}

} // namespace
} // namespace tf
