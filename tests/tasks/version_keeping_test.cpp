/*
 * Checks the settings for keeping old versions in three places: their round trip through a task's
 * option string, their wording on the settings page, and the rule on where the versions folder may
 * lie. The first two work on values alone, while the last needs real folders and a link in a
 * TempDir.
 */
#include "tasks/version_keeping.h"

#include "support/temp_dir.h"
#include "tasks/task_description.h"
#include "tasks/task_row.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace tf {
namespace {

// A folder's "[" would end the option's value, and "%" stands for it: both
// are stored escaped, and read back as they were.
TEST(VersionKeeping, StoredAndReadBackWhateverTheFolderHolds) {
    // The last folder already looks escaped. It must come back as "/v/%5B", not as "/v/[", so the
    // percent sign itself has to be escaped when stored.
    for (const char *folder : {"/media/usb/Backup versions", "/v/[old] 100%, 5B", "/v/%5B"}) {
        SCOPED_TRACE(folder);
        const VersionKeeping keeping{
            folder, std::string(folder) + " src", VersionNaming::StampPerFile, 30, 3, 7};
        const std::string options = "[Syn][Rem][FD][Liw]a;b[Eh]" + VersionCodes(keeping);
        EXPECT_EQ(VersionKeepingOf(options), keeping);
        // The other codes read as without them.
        EXPECT_EQ(OptionValue(options, "[Liw]"), "a;b");
        EXPECT_EQ(WithoutVersionCodes(options), "[Syn][Rem][FD][Liw]a;b[Eh]");
    }
    EXPECT_FALSE(VersionKeepingOf("[Syn][Rem][FD][Liw]a;b[Eh]"));
}

TEST(VersionKeeping, DescribedOnTheTaskSettingsPage) {
    TaskRow row{"Backup", "/home/ann", "/media/usb/Backup", "", "[Syn][FD]", true, 4};
    // Taken before the codes are added, so the comparison also shows that the other rows stay the
    // same and the new one comes last.
    const std::vector<DescriptionRow> before = TaskDescription(row);
    row.options +=
        VersionCodes({"/media/usb/Backup versions", "", VersionNaming::FolderPerRun, 30, 3, 0});
    std::vector<DescriptionRow> expected = before;
    expected.push_back({"Old versions", "/media/usb/Backup versions, a folder per run, kept 30 "
                                        "days, at least 3 of each file"});
    EXPECT_EQ(TaskDescription(row), expected);
    // A 0 for the days reads as "for ever", while a 0 for the maximum, as in the case above,
    // leaves out the "at most" part.
    EXPECT_EQ(VersionKeepingText({"/v", "", VersionNaming::StampPerFile, 0, 1, 5}, "/v"),
              "/v, a time stamp per file, kept for ever, at least 1 of each file, at most 5");
}

TEST(VersionKeeping, AFolderInsideOrAroundTheTreesIsRefused) {
    test::TempDir dir;
    const std::string source = dir / "src", target = dir / "dst";
    test::MakeFolders(source);
    test::MakeFolders(target);
    // "dst versions" begins with the same letters as "dst" but is a sibling, so a plain string
    // prefix test would refuse it wrongly.
    EXPECT_EQ(VersionsFolderRefusal(dir / "dst versions", source, target), "");
    EXPECT_EQ(VersionsFolderRefusal(dir / "elsewhere/new", source, target), "");
    // Below the target, several levels below the source, the target itself, the parent of both
    // trees, and a path that is not absolute.
    for (const std::string &inside :
         {target + "/v", source + "/deep/v", target, dir.path(), std::string("relative/v")})
        EXPECT_NE(VersionsFolderRefusal(inside, source, target), "") << inside;
    // A remote target's versions folder beside it, or on this machine.
    const std::string remote = "sftp://backup@nas/srv/dst";
    EXPECT_EQ(VersionsFolderRefusal(VersionsFolderBeside(remote), source, remote), "");
    EXPECT_EQ(VersionsFolderRefusal(dir / "nas versions", source, remote), "");
    EXPECT_NE(VersionsFolderRefusal(remote + "/v", source, remote), "");
    // Through a link into the target is inside it too.
    std::filesystem::create_directory_symlink(target, dir / "link");
    // The path's text lies outside both trees; only resolving the link shows that it leads to
    // dst/v, which does not exist yet.
    EXPECT_NE(VersionsFolderRefusal(dir / "link/v", source, target), "");
}

} // namespace
} // namespace tf
