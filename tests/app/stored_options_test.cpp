/*
 * Checks how a settings file turns into a GeneralOptions value without a settings window.
 * FromSettings writes the lines, loads them and applies them to fresh options, and each table
 * compares the result field by field. Missing keys keep the defaults and numbers are held to their
 * range. An unreadable number of days ends the reading of the flags after it, but not of the
 * removal share and the FAT hour key.
 */
#include "app/stored_options.h"

#include "app/settings_file.h"
#include "platform/text_file.h"
#include "scripted_prompter.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

using namespace tf;

namespace {

// The folder must end in a slash, as the file name is simply appended. Without lines no file is
// written, and one left by an earlier call would be read; that is why the tables start with their
// empty row.
GeneralOptions FromSettings(const std::vector<std::string> &lines, const std::string &folder) {
    if (!lines.empty())
        WriteTextFile(folder + "Settings.sts", lines);
    test::ScriptedPrompter prompter;
    SettingsFile settings(folder, prompter);
    settings.load();
    GeneralOptions options;
    ApplyStoredSettings(settings, options);
    return options;
}

} // namespace

TEST(StoredOptions, TakesTheStoredValuesAsTheSettingsWindowDoes) {
    test::TempDir dir;
    const std::string folder = dir.path() + "/";
    struct Case {
        const char *what;
        std::vector<std::string> lines;
        bool log, onlyErrors, toTrash, showResult;
        int days;
    } cases[] = {
        {"no file: the designed states", {}, true, false, true, true, 30},
        {"all stored",
         {"[log]", "0", "[logdays]", "7", "[logtype]", "0", "[deletetobin]", "0", "[showresult]",
          "0"},
         false,
         true,
         false,
         false,
         7},
        {"other flag values leave the default",
         {"[log]", "yes", "[deletetobin]", ""},
         true,
         false,
         true,
         true,
         30},
        {"days beyond the box are held to it", {"[logdays]", "250"}, true, false, true, true, 100},
        {"unreadable days end the reading",
         {"[log]", "0", "[logdays]", "abc", "[logtype]", "0", "[deletetobin]", "0"},
         false,
         false,
         true,
         true,
         30},
    };
    // The rows share one folder, so the file written for a row takes the place of the one before
    // it.
    for (const auto &c : cases) {
        GeneralOptions o = FromSettings(c.lines, folder);
        EXPECT_EQ(o.log, c.log) << c.what;
        EXPECT_EQ(o.days, c.days) << c.what;
        EXPECT_EQ(o.onlyErrors, c.onlyErrors) << c.what;
        EXPECT_EQ(o.toTrash, c.toTrash) << c.what;
        EXPECT_EQ(o.showResult, c.showResult) << c.what;
    }
}

TEST(StoredOptions, DefaultListBox) {
    test::TempDir dir;
    const std::string folder = dir.path() + "/";
    EXPECT_EQ(FromSettings({"[log]", "1"}, folder).listBox, "") << "no Tasks.tsk yet";
    test::WriteFile(folder + "Tasks.tsk", "");
    EXPECT_EQ(FromSettings({"[log]", "1"}, folder).listBox, folder + "Tasks.tsk");
    // A stored path wins over the Tasks.tsk that exists by now, and it is taken although nothing
    // exists at that path.
    EXPECT_EQ(FromSettings({"[Defaultlist]", "/lists/mine.tsk"}, folder).listBox,
              "/lists/mine.tsk");
}

// Settings files written before the removal share lack its key: they read as
// 50, like a value that is no number; a stored value is held to 0..100.
TEST(StoredOptions, RemovalShare) {
    test::TempDir dir;
    const std::string folder = dir.path() + "/";
    // A number outside the range goes to the nearer end, so 150 gives 100 and -5 gives 0, while a
    // word gives the default of 50. In the last row the bad number of days does not keep the share
    // from being read.
    const struct {
        std::vector<std::string> lines;
        int share;
    } cases[] = {
        {{}, 50},
        {{"[log]", "0", "[logdays]", "7", "[showresult]", "0"}, 50},
        {{"[removalshare]", "20"}, 20},
        {{"[removalshare]", "0"}, 0},
        {{"[removalshare]", "150"}, 100},
        {{"[removalshare]", "-5"}, 0},
        {{"[removalshare]", "half"}, 50},
        {{"[logdays]", "abc", "[removalshare]", "20"}, 20},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FromSettings(c.lines, folder).removalShare, c.share)
            << (c.lines.empty() ? "no file" : c.lines.back());
}

// Settings files written before the FAT hour setting lack its key: it is on.
TEST(StoredOptions, FatHourShift) {
    test::TempDir dir;
    const std::string folder = dir.path() + "/";
    // Of the stored values tried here, "0" alone turns the option off; "yes" leaves the default
    // on.
    const struct {
        std::vector<std::string> lines;
        bool on;
    } cases[] = {
        {{}, true},
        {{"[log]", "0", "[removalshare]", "20"}, true},
        {{"[fathourshift]", "0"}, false},
        {{"[fathourshift]", "1"}, true},
        {{"[fathourshift]", "yes"}, true},
        {{"[logdays]", "abc", "[fathourshift]", "0"}, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FromSettings(c.lines, folder).fatHourShift, c.on)
            << (c.lines.empty() ? "no file" : c.lines.back());
}
