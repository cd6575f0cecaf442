/*
 * Drives the settings window through its named controls and compares what the controls show, what
 * the window's getters answer and what ends up in Settings.sts. The fixture loads a settings file
 * from a temporary folder, builds the window on it and calls ApplySettings before showing it, so a
 * test gives its start state as file text. Button1 stores the controls, while Button2 and closing
 * the window go back to the stored values. A scripted prompter and file chooser stand in for
 * message boxes and dialogs. Reading back is tested by loading the same SettingsFile again and
 * building a second window on it.
 */
#include "app/settings_window.h"

#include "app/days_spin_box.h"
#include "app/settings_file.h"
#include "app/task_list_dialogs.h"
#include "gui_test.h"
#include "platform/directory.h"
#include "scripted_file_chooser.h"
#include "scripted_prompter.h"
#include "support/desktop_launcher.h"
#include "support/temp_dir.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace tf {
namespace {

using test::Control;
using test::ReadFile;
using test::ScriptedFileChooser;
using test::ScriptedPrompter;
using test::Shown;
using test::TempDir;
using test::WriteFile;

// Ends every line with CR LF, the last one too, so the result can be compared byte for byte with a
// stored file: {"[log]", "0"} gives "[log]\r\n0\r\n".
std::string Lines(std::initializer_list<std::string> lines) {
    std::string text;
    for (const std::string &line : lines)
        text += line + "\r\n";
    return text;
}

// Members are built from top to bottom and destroyed in reverse. The window is declared last, so
// it goes before the settings, dialogs and prompter it was given.
struct SettingsWindowTest : ::testing::Test {
    TempDir dir;
    ScriptedPrompter prompter;
    ScriptedFileChooser chooser;
    // The folder is handed over with its closing slash; the tests expect paths such as dir.path()
    // + "/Tasks.tsk" to come back from it.
    SettingsFile settings{dir.path() + "/", prompter};
    TaskListDialogs dialogs{chooser};
    std::unique_ptr<TForm5> window;

    // An empty text writes no file, so a Settings.sts left by an earlier step of the same test is
    // read again. A second call replaces the window, and a reference returned by the first call is
    // then no longer valid.
    TForm5 &open(const std::string &settingsText = {}) {
        if (!settingsText.empty())
            WriteFile(dir / "Settings.sts", settingsText);
        // Loading comes first because ApplySettings puts the loaded values into the controls.
        settings.load();
        window = std::make_unique<TForm5>(settings, dialogs, prompter);
        window->ApplySettings();
        window->show();
        return *window;
    }
    // Finds a control of the current window by its object name. It needs open() to have run, since
    // the window pointer is null until then.
    template <typename T> T *control(const char *name) { return Control<T>(window.get(), name); }
    // QAbstractButton is the common base of check boxes and radio buttons, so one reader serves
    // both.
    bool checked(const char *name) { return control<QAbstractButton>(name)->isChecked(); }
    // The text box of the log days. UpDown3 steps the same number, so a change through either
    // shows here.
    QLineEdit *days() { return control<QLineEdit>("Edit8"); }
};

TEST_F(SettingsWindowTest, WithoutSettingsEverythingIsAsDesigned) {
    TForm5 &w = open();
    EXPECT_EQ(w.windowTitle(), "Settings");
    for (const char *box :
         {"CheckBox1", "CheckBox2", "CheckBox3", "CheckBox4", "CheckBox5", "RadioButton1"})
        EXPECT_TRUE(checked(box)) << box;
    EXPECT_FALSE(checked("RadioButton3"));
    EXPECT_EQ(days()->text(), "30");
    EXPECT_EQ(w.logDays(), 30);
    EXPECT_EQ(control<QLineEdit>("Edit1")->text(), "");

    // The default list shows in the box once it exists.
    WriteFile(dir / "Tasks.tsk", "");
    // Nothing is loaded anew: whether Tasks.tsk exists is looked up when ApplySettings runs, so
    // this second call finds the file just written.
    w.ApplySettings();
    EXPECT_EQ(w.defaultList(), dir.path() + "/Tasks.tsk");
}

TEST_F(SettingsWindowTest, StoredSettingsAreApplied) {
    // Apart from the unreadable savelist value, each entry differs from its designed state, so a
    // key that was not applied would show up below.
    TForm5 &w = open(Lines({"[Defaultlist]", "/lists/mine.tsk", "[log]", "0", "[logdays]", "250",
                            "[logtype]", "0", "[infopanel]", "0", "[deletetobin]", "0",
                            "[savelist]", "x", "[showresult]", "0"}));
    EXPECT_EQ(w.defaultList(), "/lists/mine.tsk");
    EXPECT_FALSE(w.saveLog());
    EXPECT_EQ(w.logDays(), 100) << "a stored value over the range is held at 100";
    // The log type runs against the flags around it: a stored 0 turns onlySaveErrors on, and 1
    // turns it off.
    EXPECT_TRUE(w.onlySaveErrors());
    EXPECT_FALSE(w.showInfoPanel());
    EXPECT_FALSE(w.deleteToTrash());
    EXPECT_TRUE(w.saveListOnExit()) << "a value other than 1 or 0 leaves the box";
    EXPECT_FALSE(w.showResults());
}

// The entry before the bad number is applied: log is off. The days stay at 30, and the log type
// and info panel after them keep their designed states. No message tells of it.
TEST_F(SettingsWindowTest, DaysThatAreNoNumberStopTheReadingThere) {
    TForm5 &w =
        open(Lines({"[log]", "0", "[logdays]", "ten", "[logtype]", "0", "[infopanel]", "0"}));
    EXPECT_FALSE(w.saveLog());
    EXPECT_EQ(w.logDays(), 30);
    EXPECT_FALSE(w.onlySaveErrors());
    EXPECT_TRUE(w.showInfoPanel());
    EXPECT_TRUE(prompter.shown.empty());
}

TEST_F(SettingsWindowTest, DaysBoxCorrectsWhatIsTyped) {
    open();
    struct Case {
        const char *typed;
        bool replaceAll; // select the text first
        const char *result;
        const char *message; // "" for none
    };
    // The rows build on each other: the 7 accepted in the second row is what the third and fourth
    // rows must bring back after a refused key.
    const Case cases[] = {
        {"150", true, "100", "The maximum is 100!"},
        {"7", true, "7", ""},
        {"x", false, "7", "Please input a number!"},
        {"-", true, "7", "Please input a number!"},
    };
    for (const Case &c : cases) {
        // Emptied for each row, so the comparison below sees the message of that row alone.
        prompter.shown.clear();
        if (c.replaceAll)
            days()->selectAll();
        else
            days()->end(false);
        // Sends one key press per character, so the correction runs after each of them. For "150"
        // the texts 1 and 15 pass, and the third key makes 150, which becomes 100 with a single
        // warning.
        QTest::keyClicks(days(), c.typed);
        EXPECT_EQ(days()->text().toStdString(), c.result) << c.typed;
        if (*c.message)
            EXPECT_EQ(prompter.shown, (std::vector<Shown>{{"warning", c.message, "Error"}}))
                << c.typed;
        else
            EXPECT_TRUE(prompter.shown.empty()) << c.typed;
    }
    EXPECT_EQ(window->logDays(), 7);

    // Pasted at once: a negative number turns into 0 without a word.
    prompter.shown.clear();
    // Typing can not reach this case, because a lone "-" is already refused at its own key press,
    // as the last row of the table shows.
    days()->setText("-3");
    EXPECT_EQ(days()->text(), "0");
    EXPECT_EQ(window->logDays(), 0);
    EXPECT_TRUE(prompter.shown.empty());

    // Clearing the box brings the number back, and a second wrong entry
    // cannot undo further than that.
    days()->setText("42");
    // Selecting everything and pressing Delete leaves an empty text for a moment. That counts as
    // no number, so 42 returns and one message is recorded.
    days()->selectAll();
    QTest::keyClick(days(), Qt::Key_Delete);
    EXPECT_EQ(days()->text(), "42");
    QTest::keyClicks(days(), "z");
    EXPECT_EQ(days()->text(), "42");
    // One message for the emptied box and one for the "z"; setting "-3" and "42" added none.
    EXPECT_EQ(prompter.shown.size(), 2u);

    // The arrows step within 0 to 100.
    window->UpDown3->setValue(100);
    // The value is at the upper end already, so this step must leave it at 100.
    window->UpDown3->stepUp();
    EXPECT_EQ(days()->text(), "100");
}

TEST_F(SettingsWindowTest, OkStoresTheKeysInOrder) {
    TForm5 &w = open();
    bool stored = false;
    QObject::connect(&w, &TForm5::settingsStored, [&] { stored = true; });
    // Nothing is left of this text once it is trimmed. The file then gets the folder's Tasks.tsk
    // as the default list, while the box itself is shown empty.
    control<QLineEdit>("Edit1")->setText("  \t");
    // The edits from here on come out as [deletetobin] 0, [logtype] 0 and [logdays] 12. Untouched
    // controls are written with their designed values.
    control<QCheckBox>("CheckBox2")->setChecked(false);
    control<QRadioButton>("RadioButton3")->setChecked(true);
    days()->setText("12");
    control<QPushButton>("Button1")->click();

    EXPECT_TRUE(stored);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(control<QLineEdit>("Edit1")->text(), "") << "the box stays empty";
    // The whole file is compared, so the order of the keys and the closing line break count as
    // well. The quiet time is missing because it was not set.
    EXPECT_EQ(ReadFile(dir / "Settings.sts"),
              Lines({"[Defaultlist]", dir.path() + "/Tasks.tsk", "[log]", "1", "[logdays]", "12",
                     "[logtype]", "0", "[infopanel]", "1", "[deletetobin]", "0", "[savelist]", "1",
                     "[showresult]", "1", "[removalshare]", "50", "[fathourshift]", "1"}));
    EXPECT_FALSE(w.deleteToTrash()) << "stored edits stay in the controls";
}

// The share of a target's files that a synchronization may remove without
// asking: shown, stored, read back; files written before it read as 50.
TEST_F(SettingsWindowTest, RemovalShareIsStoredAndReadBack) {
    TForm5 &w = open(Lines({"[log]", "0", "[showresult]", "0"}));
    auto *share = control<QSpinBox>("RemovalShareBox");
    EXPECT_EQ(share->value(), 50) << "a file without the key";
    EXPECT_EQ(w.removalShareToAsk(), 50);
    EXPECT_EQ(share->suffix(), " %");
    // Joins label, number box and trailing label as they read across the window, with N in place
    // of the number. The suffix brings its own leading space.
    EXPECT_EQ(control<QLabel>("RemovalShareLabel")->text().toStdString() + " N" +
                  share->suffix().toStdString() + " " +
                  control<QLabel>("RemovalShareRest")->text().toStdString(),
              "Ask before removing more than N % of a target's files");

    // Zero is a real choice at the lower end of the range and must not be mistaken for a missing
    // key, which would read as 50.
    share->setValue(0);
    control<QPushButton>("Button1")->click();
    EXPECT_EQ(settings.ReadSetting("removalshare"), "0");
    EXPECT_EQ(settings.ReadSetting("log"), "0") << "the older keys keep their places";

    // Reads the file from disk again, so the second window can not get its value from the controls
    // of the first.
    settings.load();
    TForm5 again(settings, dialogs, prompter);
    again.ApplySettings();
    EXPECT_EQ(again.removalShareToAsk(), 0);

    // An edit that is not confirmed is dropped.
    again.show();
    // Closing without Button1 must bring back the 0 from the file, not the 80 set here.
    Control<QSpinBox>(&again, "RemovalShareBox")->setValue(80);
    again.close();
    EXPECT_EQ(again.removalShareToAsk(), 0);
}

// FAT times whole hours apart: on for a settings file written before the
// setting, stored with "Ok", read back, dropped on "Cancel".
TEST_F(SettingsWindowTest, FatHourShiftIsStoredAndReadBack) {
    TForm5 &w = open(Lines({"[log]", "0", "[removalshare]", "20"}));
    auto *box = control<QCheckBox>("FatHourShiftBox");
    EXPECT_TRUE(box->isChecked()) << "a file without the key";
    EXPECT_TRUE(w.fatHourShiftIsSameTime());
    EXPECT_EQ(box->text(), "On FAT disks, times exactly one or two hours apart are the same time");

    // Unchecked has to be written out as "0", since a file without the key reads as checked.
    box->setChecked(false);
    control<QPushButton>("Button1")->click();
    EXPECT_EQ(settings.ReadSetting("fathourshift"), "0");
    EXPECT_EQ(settings.ReadSetting("removalshare"), "20") << "the older keys keep their values";

    settings.load();
    TForm5 again(settings, dialogs, prompter);
    again.ApplySettings();
    EXPECT_FALSE(again.fatHourShiftIsSameTime());
    again.show();
    Control<QCheckBox>(&again, "FatHourShiftBox")->setChecked(true);
    // Button2 applies the stored values again, so the check mark set just before is lost and the
    // stored 0 counts.
    Control<QPushButton>(&again, "Button2")->click();
    EXPECT_FALSE(again.fatHourShiftIsSameTime());
}

TEST_F(SettingsWindowTest, OkTrimsTheDefaultList) {
    TForm5 &w = open();
    // The blank in front and the blank and control character at the end are cut off; the blank
    // inside "a b" belongs to the path and stays.
    control<QLineEdit>("Edit1")->setText(" /lists/a b.tsk \x01");
    control<QPushButton>("Button1")->click();
    EXPECT_EQ(w.defaultList(), "/lists/a b.tsk");
    EXPECT_EQ(settings.ReadSetting("Defaultlist"), "/lists/a b.tsk");
}

TEST_F(SettingsWindowTest, CancelAndCloseDropTheEdits) {
    // The log type and the save-list flag are in the file and can be brought back. The results
    // flag behind CheckBox5 is left out.
    TForm5 &w = open(Lines({"[logtype]", "1", "[savelist]", "0"}));
    control<QRadioButton>("RadioButton3")->setChecked(true);
    control<QCheckBox>("CheckBox3")->setChecked(true);
    control<QCheckBox>("CheckBox5")->setChecked(false);
    control<QPushButton>("Button2")->click();
    EXPECT_FALSE(w.onlySaveErrors());
    EXPECT_FALSE(w.saveListOnExit());
    // Not stored in the file, so the box keeps its state.
    EXPECT_FALSE(w.showResults());

    // The same window is shown a second time, to check that closing it drops edits as Button2
    // does.
    w.show();
    control<QCheckBox>("CheckBox3")->setChecked(true);
    w.close(); // the title bar's close button
    EXPECT_FALSE(w.saveListOnExit());
}

TEST_F(SettingsWindowTest, WithNoStoredSettingsCancelRevertsOnlyTheListBox) {
    TForm5 &w = open();
    control<QLineEdit>("Edit1")->setText("/typed.tsk");
    control<QCheckBox>("CheckBox4")->setChecked(false);
    control<QPushButton>("Button2")->click();
    // With no stored list and no Tasks.tsk in the folder, the list box falls back to empty. The
    // info panel box has no stored value to return to, so it stays unchecked.
    EXPECT_EQ(w.defaultList(), "");
    EXPECT_FALSE(w.showInfoPanel());
}

TEST_F(SettingsWindowTest, FileButtonPutsTheChosenListIntoTheBox) {
    TForm5 &w = open();
    // One answer for each press of the button; the empty one stands for a dialog that was
    // cancelled.
    chooser.answers = {"/lists/chosen.tsk", ""};
    control<QPushButton>("Button3")->click();
    EXPECT_EQ(chooser.lastOpenFolder, dir.path() + "/");
    EXPECT_EQ(chooser.lastFilter, "Task List (*.tsk);;All Files (*)");
    EXPECT_EQ(w.defaultList(), "/lists/chosen.tsk");
    control<QPushButton>("Button3")->click(); // cancelled
    EXPECT_EQ(w.defaultList(), "/lists/chosen.tsk");
    // Choosing a list changes the box alone. The file is not written until the settings are
    // confirmed with Button1.
    EXPECT_FALSE(FileExists(dir / "Settings.sts"));
}

TEST_F(SettingsWindowTest, LogButtons) {
    open();
    const std::string log = dir / "logs.log";
    control<QToolButton>("SpeedButton5")->click();
    // The question comes before the look for the file, so even the first press, with no log there,
    // uses up an answer. Yes finds no log, No keeps the log written in between, and the last Yes
    // deletes it.
    prompter.answers = {true, false, true};
    control<QToolButton>("SpeedButton4")->click();
    WriteFile(log, "block\r\n");
    control<QToolButton>("SpeedButton4")->click(); // answered No
    EXPECT_EQ(ReadFile(log), "block\r\n");
    control<QToolButton>("SpeedButton4")->click();
    EXPECT_FALSE(FileExists(log));
    const Shown ask{"question", "Do you want to delete the log?", "Delete Confirmation"};
    EXPECT_EQ(prompter.shown,
              (std::vector<Shown>{{"information", "No log file found.", "Information"},
                                  ask,
                                  {"information", "No log file found.", "Information"},
                                  ask,
                                  ask,
                                  {"information", "Log file was deleted.", "Information"}}));

    // The offscreen platform has no program to open the log with: that is
    // told, with the reason and where the log is.
    if (QGuiApplication::platformName() != "offscreen")
        return;
    prompter.shown.clear();
    // The log was deleted above, and without one the button would only tell that no log was found.
    WriteFile(log, "block\r\n");
    test::DesktopLauncher noLauncher(false);
    control<QToolButton>("SpeedButton5")->click();
    EXPECT_EQ(prompter.shown, (std::vector<Shown>{{"error",
                                                   "Can not open " + log +
                                                       "\nNo program that opens files for the "
                                                       "desktop is installed (xdg-open was not "
                                                       "found).",
                                                   "Error"}}));
}

// The settings of tasks that run by themselves: the quiet time is stored once
// it is set, and "Start Tandemfold when I log in" is the autostart entry itself.
TEST_F(SettingsWindowTest, QuietTimeAndTheAutostartEntry) {
    const TempDir config;
    const char *oldConfig = std::getenv("XDG_CONFIG_HOME");
    // Copied before the variable is changed, because setenv may invalidate the text that getenv
    // returned.
    const std::string restore = oldConfig ? oldConfig : "";
    // Points the configuration folder into a temporary one, so the autostart entry is not made in
    // the configuration of whoever runs the test.
    setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    const std::string entry = config / "autostart/tandemfold.desktop";

    open(Lines({"[log]", "0"}));
    EXPECT_EQ(control<QSpinBox>("QuietTimeBox")->value(), 10) << "a file without the key";
    EXPECT_FALSE(checked("StartAtLoginBox"));
    control<QSpinBox>("QuietTimeBox")->setValue(30);
    control<QCheckBox>("StartAtLoginBox")->setChecked(true);
    control<QPushButton>("Button1")->click();
    EXPECT_EQ(settings.ReadSetting("quietseconds"), "30");
    const std::string text = ReadFile(entry);
    EXPECT_NE(text.find("[Desktop Entry]\nType=Application\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\" --minimized\n"), std::string::npos) << text;

    settings.load();
    // Called without text, so the Settings.sts stored by the click on Button1 is read and not
    // replaced.
    open();
    EXPECT_EQ(control<QSpinBox>("QuietTimeBox")->value(), 30);
    EXPECT_TRUE(checked("StartAtLoginBox"));
    control<QCheckBox>("StartAtLoginBox")->setChecked(false);
    control<QPushButton>("Button1")->click();
    // ReadFile gives an empty text here although the entry is gone, so the next line checks that
    // it does not exist at all.
    EXPECT_EQ(ReadFile(entry), "");
    EXPECT_FALSE(FileExists(entry));
    EXPECT_TRUE(prompter.shown.empty());

    // An unset variable and an empty one are told apart, so the environment is left as it was
    // found. The checks above are EXPECTs, which go on after a failure, so a failed one still gets
    // here.
    if (oldConfig)
        setenv("XDG_CONFIG_HOME", restore.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}

} // namespace
} // namespace tf
