/*
 * Runs SettingsFile against real files in a temporary folder and compares the exact bytes it
 * writes. The file is a list of lines in which a bracketed key is followed by its value, and most
 * cases load prepared content, change a key and read the file back. The rest cover unreadable
 * content, failed saves, leftover temporary files and the choice of the startup list.
 */
#include "app/settings_file.h"

#include "platform/directory.h"
#include "scripted_prompter.h"
#include "support/lock_holder.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace tf {
namespace {

using test::ReadFile;
using test::ScriptedPrompter;
using test::Shown;
using test::TempDir;
using test::WriteFile;

std::string Lines(std::initializer_list<const char *> lines) {
    std::string text;
    for (const char *line : lines)
        text += std::string(line) + "\r\n";
    return text;
}

// Member order matters: settings is built from dir and prompter, so it must be declared after
// them, and it is destroyed before them.
struct SettingsFixture : ::testing::Test {
    TempDir dir;
    ScriptedPrompter prompter;
    SettingsFile settings{dir.path() + "/", prompter};

    void load(const std::string &content) {
        WriteFile(dir / "Settings.sts", content);
        settings.load();
    }
};

TEST_F(SettingsFixture, ReadSettingTakesTheLineAfterTheFirstLineContainingTheKey) {
    load(Lines({"[Defaultlist]", "/home/ann/[log]/list.tsk", "[log]", "0", "[logdays]", "7",
                "[infopanel]", "[savelist]", "1", "[showresult]"}));
    struct Case {
        const char *key;
        const char *value;
    };
    // For "log" the search stops at the second line, since the path there contains "[log]"; the
    // value is then the third line, "[log]", and not the "0" below it.
    const Case cases[] = {
        {"Defaultlist", "/home/ann/[log]/list.tsk"},
        {"log", "[log]"},            // first met inside the path line above
        {"logdays", "7"},            // "[logdays]" never matches "[log]" and vice versa
        {"infopanel", "[savelist]"}, // followed directly by another key line
        {"showresult", ""},          // the last line
        {"absent", ""},
        {"LOGDAYS", ""}, // keys are case-sensitive
    };
    for (const Case &c : cases)
        EXPECT_EQ(settings.ReadSetting(c.key), c.value) << c.key;
}

TEST_F(SettingsFixture, WriteSettingReplacesInsertsOrAppends) {
    // Covers each position a value can have: present for a, missing before another key for b,
    // empty for d, and missing at the end of the file for e.
    load(Lines({"[a]", "1", "[b]", "[c]", "3", "[d]", "", "[e]"}));
    settings.WriteSetting("a", "one");   // value line replaced
    settings.WriteSetting("b", "two");   // inserted before the next key line
    settings.WriteSetting("d", "four");  // an empty value line is a value line
    settings.WriteSetting("e", "five");  // key on the last line: value appended
    settings.WriteSetting("f", "six");   // new key: two lines at the end
    settings.WriteSetting("f", "seven"); // and only its value changes after that
    EXPECT_EQ(ReadFile(dir / "Settings.sts"), Lines({"[a]", "one", "[b]", "two", "[c]", "3", "[d]",
                                                     "four", "[e]", "five", "[f]", "seven"}));
    EXPECT_TRUE(prompter.shown.empty());
}

TEST_F(SettingsFixture, FirstWriteCreatesTheFile) {
    settings.load(); // no file
    EXPECT_TRUE(settings.SettingsList().empty());
    settings.WriteSettings({{"Maximize", "0"}, {"Top", "10"}});
    EXPECT_EQ(ReadFile(dir / "Settings.sts"), Lines({"[Maximize]", "0", "[Top]", "10"}));
}

TEST_F(SettingsFixture, FileReadWithAMarkIsWrittenBackWithIt) {
    // The three bytes are the UTF-8 byte order mark. They stand directly before the first key,
    // which must still be found and replaced rather than appended a second time.
    load("\xef\xbb\xbf" + Lines({"[log]", "1"}));
    settings.WriteSetting("log", "0");
    EXPECT_EQ(ReadFile(dir / "Settings.sts"), "\xef\xbb\xbf" + Lines({"[log]", "0"}));
}

TEST_F(SettingsFixture, FilesThatAreNoSettingsLeaveTheDefaults) {
    // Over the size any settings file has: not read at all.
    load(std::string(5 << 20, '\n'));
    // The content was five MiB of line breaks, so an empty list shows that it was not split into
    // millions of empty lines.
    EXPECT_TRUE(settings.SettingsList().empty());

    test::MakeFolders(dir / "folder");
    SettingsFile inFolder(dir / "folder/", prompter);
    // A folder takes the file's name, so the path exists but cannot be read as a file.
    test::MakeFolders(dir / "folder/Settings.sts");
    inFolder.load();
    EXPECT_TRUE(inFolder.SettingsList().empty());

    // Binary garbage with a megabyte line reads as lines without a key.
    std::string garbage(1 << 20, '\x01');
    // 131 is odd, so any 256 successive steps produce every byte value once, zero bytes and line
    // breaks included.
    for (int i = 0; i < 3000; ++i)
        garbage += static_cast<char>((i * 131) % 256);
    load(garbage);
    EXPECT_EQ(settings.ReadSetting("Maximize"), "");
}

TEST_F(SettingsFixture, FailedSaveWarnsAndKeepsTheChangeForTheNextSave) {
    ScriptedPrompter local;
    const std::string missing = dir.path() + "/missing/";
    SettingsFile unsaved(missing, local);
    unsaved.WriteSetting("log", "0");
    EXPECT_EQ(local.shown,
              (std::vector<Shown>{{"warning", "Can not save settings to: " + missing, "Warning"}}));
    // The failed save did not roll back the value held in memory.
    EXPECT_EQ(unsaved.ReadSetting("log"), "0");

    test::MakeFolders(missing);
    unsaved.WriteSetting("logdays", "5");
    // Both keys arrive although only logdays was set after the folder appeared: a save writes the
    // whole list, not just the latest change.
    EXPECT_EQ(ReadFile(missing + "Settings.sts"), Lines({"[log]", "0", "[logdays]", "5"}));
    EXPECT_EQ(local.shown.size(), 1u);
}

TEST_F(SettingsFixture, ASaveClearsWhatAKilledSaveLeftButNotWhatAWriterHolds) {
    const std::string left = dir / "Settings.sts.tandemfold-a1B2c3.tmp";
    const std::string held = dir / "Settings.sts.tandemfold-b2C3d4.tmp";
    WriteFile(left, "[log]\r\n");
    WriteFile(held, "[log]\r\n");
    // Must stay alive until after WriteSetting, as the lock is what tells the held file from the
    // abandoned one.
    test::LockHolder writer(held);
    // Without the lock the check on the held file would prove nothing, so the test stops here.
    ASSERT_TRUE(writer.holds());
    settings.load();
    settings.WriteSetting("log", "0");
    EXPECT_FALSE(FileExists(left));
    EXPECT_TRUE(FileExists(held));
    EXPECT_TRUE(prompter.shown.empty());
}

TEST(StartupTaskListPath, DefaultListSettingElseTasksInTheDataFolder) {
    TempDir dir;
    ScriptedPrompter prompter;
    SettingsFile settings(dir.path() + "/", prompter);
    EXPECT_EQ(StartupTaskListPath(settings), dir.path() + "/Tasks.tsk");
    // A key with an empty value must give the same path as no key at all.
    WriteFile(dir / "Settings.sts", Lines({"[Defaultlist]", ""}));
    settings.load();
    EXPECT_EQ(StartupTaskListPath(settings), dir.path() + "/Tasks.tsk");
    WriteFile(dir / "Settings.sts", Lines({"[Defaultlist]", "/gone/list.tsk"}));
    settings.load();
    // The stored path is returned as it stands, though the test never creates that file.
    EXPECT_EQ(StartupTaskListPath(settings), "/gone/list.tsk");
}

} // namespace
} // namespace tf
