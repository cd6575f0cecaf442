#include "engine/filters.h"
#include "engine/folder_sync.h"
#include "engine/write_time.h"
#include "engine_harness.h"
#include "platform/directory.h"
#include "support/mounts.h"
#include "support/temp_dir.h"

#include <ctime>
#include <gtest/gtest.h>

namespace tf {
namespace {

using test::UseUtcTimeZone;

FileTime At(int year, int month, int day, int hour, int minute, int second, int millisecond) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return kUnixEpochTicks + FileTime(timegm(&t)) * kTicksPerSecond +
           FileTime(millisecond) * (kTicksPerSecond / 1000);
}

TEST(SameWriteTime, FatGridAgainstSourceTimes) {
    UseUtcTimeZone utc;
    struct Case {
        const char *sourceFs, *targetFs;
        FileTime source, target;
        bool same;
        const char *why;
    };
    const Case cases[] = {
        {"EXT4", "FAT32", At(2024, 5, 6, 10, 0, 1, 0), At(2024, 5, 6, 10, 0, 2, 0), true,
         "odd second rounded up"},
        {"EXT4", "FAT32", At(2024, 5, 6, 10, 0, 1, 0), At(2024, 5, 6, 10, 0, 0, 0), true,
         "odd second rounded down, as Linux drivers write it"},
        {"EXT4", "FAT", At(2024, 5, 6, 10, 0, 0, 0), At(2024, 5, 6, 10, 0, 0, 0), true,
         "on the grid"},
        {"EXT4", "FAT32", At(2024, 5, 6, 10, 0, 2, 0), At(2024, 5, 6, 10, 0, 4, 0), true,
         "an even second is moved on by the round-up rule"},
        {"EXT4", "FAT32", At(2024, 5, 6, 10, 0, 2, 0), At(2024, 5, 6, 10, 0, 2, 0), true,
         "an even second kept as it is"},
        {"EXT4", "FAT32", At(2024, 5, 6, 10, 0, 1, 0), At(2024, 5, 6, 10, 0, 4, 0), false,
         "four seconds on"},
        {"EXT4", "FAT32", At(2024, 5, 6, 10, 59, 59, 400), At(2024, 5, 6, 11, 0, 0, 0), true,
         "carry into the hour"},
        {"EXT4", "FAT32", At(2024, 5, 6, 10, 59, 59, 400), At(2024, 5, 6, 10, 59, 58, 0), true,
         "fraction rounded down"},
        {"EXT4", "FAT32", At(2024, 1, 31, 23, 59, 59, 300), At(2024, 2, 1, 0, 0, 0, 0), false,
         "the day does not carry into the month"},
        {"EXT4", "FAT32", At(2024, 1, 31, 23, 59, 59, 300), At(2024, 1, 31, 23, 59, 58, 0), true,
         "the same time rounded down stays in the month"},
        {"EXT4", "FAT32", At(2024, 5, 6, 10, 0, 0, 0), At(2024, 5, 7, 10, 0, 0, 0), false,
         "another day"},
        {"EXT4", "EXT4", At(2024, 5, 6, 10, 0, 0, 0), At(2024, 5, 6, 10, 0, 0, 1), false,
         "one millisecond apart, no FAT involved"},
        {"FAT32", "EXT4", At(2024, 5, 6, 10, 0, 2, 0), At(2024, 5, 6, 10, 0, 1, 0), false,
         "a FAT source is compared exactly"},
        {"FAT32", "FAT32", At(2024, 5, 6, 10, 0, 2, 0), At(2024, 5, 6, 10, 0, 4, 0), false,
         "FAT to FAT is compared exactly"},
        {"", "FAT32", At(2024, 5, 6, 10, 0, 1, 0), At(2024, 5, 6, 10, 0, 2, 0), true,
         "an unknown source is not FAT"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SameWriteTimeOn(c.sourceFs, c.source, c.targetFs, c.target), c.same) << c.why;
}

// Files with odd seconds and fractions go from ext4 to a FAT volume once; the
// second run finds every one of them unchanged.
TEST(SameWriteTime, SynchronizeExt4ToFatTwice) {
    UseUtcTimeZone utc; // before mounting: fusefat reads times in its own zone
    test::Ext4Volume ext4(16, "");
    TF_SKIP_UNLESS_MOUNTED(ext4);
    test::FatVolume fat(16);
    TF_SKIP_UNLESS_MOUNTED(fat);

    const std::string source = ext4.path() + "/src";
    const std::string target = fat.path() + "/backup";
    const long long base = 1717000000; // an even second
    const struct {
        const char *path;
        long long seconds;
        long nanoseconds;
    } files[] = {
        {"/even.txt", base, 0},
        {"/odd.txt", base + 1, 0},
        {"/fraction.txt", base + 2, 400000000},
        {"/sub/odd-fraction.txt", base + 59, 999999999},
    };
    for (const auto &f : files) {
        test::WriteFile(source + f.path, std::string("content of ") + f.path);
        test::SetWriteTime(source + f.path, f.seconds, f.nanoseconds);
    }
    test::MakeFolders(target);
    ASSERT_EQ(FileSystemName(target).substr(0, 3), "FAT");

    test::EngineHarness first(kModeSynchronizeRemove);
    SyncFolder(first.ctx, source, target, TaskFiltersFromOptions("[Syn][Rem]"));
    EXPECT_EQ(first.state.CopiedCount, 4);
    EXPECT_EQ(first.host.items.size(), 0u) << first.lines()[0];
    EXPECT_EQ(test::ReadFile(target + "/sub/odd-fraction.txt"), "content of /sub/odd-fraction.txt");

    test::EngineHarness second(kModeSynchronizeRemove);
    SyncFolder(second.ctx, source, target, TaskFiltersFromOptions("[Syn][Rem]"));
    EXPECT_EQ(second.state.CopiedCount, 0);
    EXPECT_EQ(second.state.FailedCount, 0);
    EXPECT_TRUE(second.host.items.empty());

    // A changed file replaces its FAT copy once, through the keep-the-old-one
    // path, and is then unchanged again.
    test::WriteFile(source + "/odd.txt", "changed content");
    test::SetWriteTime(source + "/odd.txt", base + 3, 250000000);
    test::EngineHarness third(kModeSynchronizeRemove);
    SyncFolder(third.ctx, source, target, TaskFiltersFromOptions("[Syn][Rem]"));
    EXPECT_EQ(third.state.CopiedCount, 1);
    EXPECT_EQ(test::ReadFile(target + "/odd.txt"), "changed content");
    test::EngineHarness fourth(kModeSynchronizeRemove);
    SyncFolder(fourth.ctx, source, target, TaskFiltersFromOptions("[Syn][Rem]"));
    EXPECT_EQ(fourth.state.CopiedCount, 0);

    // The comparison window passes its sides either way round.
    DirEntry a, b;
    ASSERT_TRUE(FindEntry(source + "/odd.txt", a));
    ASSERT_TRUE(FindEntry(target + "/odd.txt", b));
    EXPECT_NE(a.lastWrite, b.lastWrite);
    EXPECT_TRUE(
        SameWriteTime(target + "/odd.txt", b.lastWrite, source + "/odd.txt", a.lastWrite, false));
    EXPECT_FALSE(
        SameWriteTime(target + "/odd.txt", b.lastWrite, source + "/odd.txt", a.lastWrite, true));
}

} // namespace
} // namespace tf
