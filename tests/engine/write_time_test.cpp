#include "compare/folder_comparison.h"
#include "engine/filters.h"
#include "engine/folder_sync.h"
#include "engine/mutual_memory_sync.h"
#include "engine/write_time.h"
#include "engine_harness.h"
#include "platform/directory.h"
#include "platform/temporary_file.h"
#include "support/mounts.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace tf {
namespace {

using test::UseUtcTimeZone;

FileTime At(int year, int month, int day, int hour, int minute, int second, int millisecond) {
    return test::UtcTime(year, month, day, hour, minute, second) +
           FileTime(millisecond) * (kTicksPerSecond / 1000);
}

TEST(SameWriteTime, FatGridAgainstSourceTimes) {
    UseUtcTimeZone utc;
    const TimeKeeping ext4{"EXT4", 1}, fat32{"FAT32", 2 * kTicksPerSecond},
        fat{"FAT", 2 * kTicksPerSecond}, unknown{"", 1};
    struct Case {
        TimeKeeping sourceFs, targetFs;
        FileTime source, target;
        bool same;
        const char *why;
    };
    const Case cases[] = {
        {ext4, fat32, At(2024, 5, 6, 10, 0, 1, 0), At(2024, 5, 6, 10, 0, 2, 0), true,
         "odd second rounded up"},
        {ext4, fat32, At(2024, 5, 6, 10, 0, 1, 0), At(2024, 5, 6, 10, 0, 0, 0), true,
         "odd second rounded down, as Linux drivers write it"},
        {ext4, fat, At(2024, 5, 6, 10, 0, 0, 0), At(2024, 5, 6, 10, 0, 0, 0), true, "on the grid"},
        {ext4, fat32, At(2024, 5, 6, 10, 0, 2, 0), At(2024, 5, 6, 10, 0, 4, 0), true,
         "an even second is moved on by the round-up rule"},
        {ext4, fat32, At(2024, 5, 6, 10, 0, 2, 0), At(2024, 5, 6, 10, 0, 2, 0), true,
         "an even second kept as it is"},
        {ext4, fat32, At(2024, 5, 6, 10, 0, 1, 0), At(2024, 5, 6, 10, 0, 4, 0), false,
         "four seconds on"},
        {ext4, fat32, At(2024, 5, 6, 10, 59, 59, 400), At(2024, 5, 6, 11, 0, 0, 0), true,
         "carry into the hour"},
        {ext4, fat32, At(2024, 5, 6, 10, 59, 59, 400), At(2024, 5, 6, 10, 59, 58, 0), true,
         "fraction rounded down"},
        {ext4, fat32, At(2024, 1, 31, 23, 59, 59, 300), At(2024, 2, 1, 0, 0, 0, 0), false,
         "the day does not carry into the month"},
        {ext4, fat32, At(2024, 1, 31, 23, 59, 59, 300), At(2024, 1, 31, 23, 59, 58, 0), true,
         "the same time rounded down stays in the month"},
        {ext4, fat32, At(2024, 5, 6, 10, 0, 0, 0), At(2024, 5, 7, 10, 0, 0, 0), false,
         "another day"},
        {ext4, ext4, At(2024, 5, 6, 10, 0, 0, 0), At(2024, 5, 6, 10, 0, 0, 1), false,
         "one millisecond apart, no FAT involved"},
        {fat32, ext4, At(2024, 5, 6, 10, 0, 2, 0), At(2024, 5, 6, 10, 0, 1, 0), false,
         "a FAT source is compared exactly"},
        {fat32, fat32, At(2024, 5, 6, 10, 0, 2, 0), At(2024, 5, 6, 10, 0, 4, 0), false,
         "FAT to FAT is compared exactly"},
        {unknown, fat32, At(2024, 5, 6, 10, 0, 1, 0), At(2024, 5, 6, 10, 0, 2, 0), true,
         "an unknown source is not FAT"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(
            SameWriteTimeOn(c.sourceFs, c.source, c.targetFs, c.target, FatHourShift::SameTime),
            c.same)
            << c.why;
}

// FAT keeps local time: a disk last written in another time zone, or before a
// change to or from summer time, reads every time exactly one or two hours
// off. With the setting, such a time on a FAT side is the same time, on the
// FAT grid as always; any other gap, and any gap on other volumes, is a
// change.
TEST(SameWriteTime, FatTimesWholeHoursApart) {
    UseUtcTimeZone utc;
    const TimeKeeping ext4{"EXT4", 1}, fat32{"FAT32", 2 * kTicksPerSecond}, exfat{"EXFAT", 100000},
        seconds{"FUSE.SSHFS", kTicksPerSecond};
    const FileTime t = At(2024, 10, 27, 10, 0, 0, 0);
    const FileTime hour = 3600 * kTicksPerSecond, second = kTicksPerSecond;
    const FileTime ms = kTicksPerSecond / 1000;
    struct Case {
        TimeKeeping sourceFs, targetFs;
        FileTime source, target;
        bool same;
        const char *why;
    };
    const Case cases[] = {
        {ext4, fat32, t, t + hour, true, "an hour on"},
        {ext4, fat32, t, t - hour, true, "an hour back"},
        {ext4, fat32, t, t + 2 * hour, true, "two hours"},
        {ext4, fat32, t, t - 3 * hour, false, "three hours"},
        {ext4, fat32, t, t + hour / 2, false, "half an hour"},
        {ext4, fat32, t + 1 * second + 400 * ms, t + hour + 2 * second, true,
         "an hour and the FAT grid's rounding"},
        {ext4, fat32, t + 1 * second, t + hour + 4 * second, false, "an hour and four seconds"},
        {fat32, ext4, t + hour, t, true, "a FAT source read an hour off"},
        {fat32, ext4, t + hour + 2 * second, t, false, "a FAT source an hour and two seconds off"},
        {fat32, seconds, t, t + 2 * hour, true, "a FAT source against whole seconds"},
        {fat32, fat32, t, t - 2 * hour, true, "FAT to FAT"},
        {ext4, ext4, t, t + hour, false, "never away from FAT"},
        {ext4, exfat, t, t + hour, false, "exFAT keeps its zone"},
        {seconds, ext4, t, t + hour, false, "a share is no FAT"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(
            SameWriteTimeOn(c.sourceFs, c.source, c.targetFs, c.target, FatHourShift::SameTime),
            c.same)
            << c.why;
        // Each of these lies whole hours apart, or is a change anyway.
        EXPECT_FALSE(
            SameWriteTimeOn(c.sourceFs, c.source, c.targetFs, c.target, FatHourShift::Differs))
            << c.why << ", without the setting";
    }
}

// Away from FAT, two times are equal when they lie less than the coarser grid
// of their two volumes apart, and only then.
TEST(SameWriteTime, CoarserGridOfTheTwoVolumes) {
    const TimeKeeping fine{"EXT4", 1}, seconds{"FUSE.SSHFS", kTicksPerSecond},
        exfat{"EXFAT", 100000};
    const FileTime t = At(2024, 5, 6, 10, 0, 0, 0);
    const FileTime ms = kTicksPerSecond / 1000;
    struct Case {
        TimeKeeping source, target;
        FileTime sourceTime, targetTime;
        bool same;
        const char *why;
    };
    const Case cases[] = {
        {fine, seconds, t + 999 * ms, t, true, "fraction cut off by the target"},
        {fine, seconds, t + 1001 * ms, t, false, "more than a second apart"},
        {fine, seconds, t, t + 1 * ms, true, "either way round within the grid"},
        {seconds, fine, t + 400 * ms, t, true, "the source's grid counts as well"},
        {fine, exfat, t + 9 * ms, t, true, "within 10 ms"},
        {fine, exfat, t + 11 * ms, t, false, "more than 10 ms apart"},
        {fine, fine, t + 1, t, false, "both keep fine times: 100 ns apart is a change"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(
            SameWriteTimeOn(c.source, c.sourceTime, c.target, c.targetTime, FatHourShift::SameTime),
            c.same)
            << c.why;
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
    EXPECT_TRUE(SameWriteTime(target + "/odd.txt", b.lastWrite, source + "/odd.txt", a.lastWrite,
                              false, FatHourShift::SameTime));
    EXPECT_FALSE(SameWriteTime(target + "/odd.txt", b.lastWrite, source + "/odd.txt", a.lastWrite,
                               true, FatHourShift::SameTime));
}

// A FAT disk read in another time zone, or after a change to or from summer
// time, shows every time an hour off. With the setting, the walks, a mutual
// run that remembers and the comparison find its files unchanged; without
// it, each of them differs.
TEST(SameWriteTime, FatCopiesAnHourOffAreUnchanged) {
    UseUtcTimeZone utc; // before mounting: fusefat reads times in its own zone
    test::FatVolume fat(16);
    TF_SKIP_UNLESS_MOUNTED(fat);
    test::TempDir dir;
    const std::string source = dir / "src";
    const std::string target = fat.path() + "/backup";
    test::WriteFile(source + "/a.txt", "a");
    test::SetWriteTime(source + "/a.txt", 1717000001, 400000000);
    test::WriteFile(source + "/sub/b.txt", "bb");
    test::SetWriteTime(source + "/sub/b.txt", 1717000002);
    test::MakeFolders(target);
    const auto sync = [&](bool fatHourShift) {
        auto h = std::make_unique<test::EngineHarness>(kModeSynchronize);
        h->options.fatHourShift = fatHourShift;
        SyncFolder(h->ctx, source, target, TaskFiltersFromOptions("[Syn]"));
        return h;
    };
    ASSERT_EQ(sync(true)->state.CopiedCount, 2);
    for (const char *name : {"/a.txt", "/sub/b.txt"}) {
        DirEntry copy;
        ASSERT_TRUE(FindEntry(target + name, copy));
        const FileTime shifted = copy.lastWrite + 3600 * kTicksPerSecond - kUnixEpochTicks;
        test::SetWriteTime(target + name, shifted / kTicksPerSecond);
    }

    const auto unchanged = sync(true);
    EXPECT_EQ(unchanged->state.CopiedCount, 0);
    EXPECT_TRUE(unchanged->lines().empty()) << unchanged->lines()[0];

    struct : CompareHost {
        void stepProgress() override {}
        void processEvents() override {}
        void sourceSideReady(const SideSummary &) override {}
    } host;
    for (const FatHourShift setting : {FatHourShift::SameTime, FatHourShift::Differs}) {
        FolderComparison comparison(host);
        comparison.fatHours = setting;
        comparison.RunComparison(source, target);
        EXPECT_EQ(comparison.SourceDifferences.size(), setting == FatHourShift::SameTime ? 0u : 2u);
    }

    // The memory takes the two sides for agreed: a deletion comes across.
    const auto remembering = [&] {
        test::EngineHarness h(kModeMutualSynchronize);
        SyncRemembering(h.ctx, source, target, TaskFiltersFromOptions("[Mut][Mem]"),
                        dir / "data/Sync memory/task.db");
        EXPECT_EQ(h.state.CopiedCount, 0);
        return h.lines();
    };
    test::MakeFolders(dir / "data");
    EXPECT_EQ(remembering(), std::vector<std::string>{});
    std::remove((source + "/a.txt").c_str());
    EXPECT_EQ(remembering(),
              std::vector<std::string>{"Removed (deleted in source since the last run) " + target +
                                       "/a.txt (deleted for good)|2"});

    EXPECT_EQ(sync(false)->state.CopiedCount, 1) << "without the setting, an hour is a change";
}

// Count of entries in the trash folder a removal on this volume uses.
int TrashedOn(const std::string &volumeRoot) {
    const std::string files = volumeRoot + "/.Trash-" + std::to_string(getuid()) + "/files";
    int count = 0;
    FolderReader reader(files);
    DirEntry e;
    while (reader.next(e))
        ++count;
    return count;
}

// When the entry at path last changed in any way (its times set included).
timespec ChangeTime(const std::string &path) {
    struct stat st {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st.st_ctim;
}

unsigned ModeOf(const std::string &path) {
    struct stat st {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

int TemporariesIn(const std::string &folder) {
    int count = 0;
    FolderReader reader(folder);
    DirEntry e;
    while (reader.next(e))
        count += IsTemporaryName(e.name);
    return count;
}

bool SameInstant(const timespec &a, const timespec &b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Files with fractions of seconds are synchronized to a volume that keeps
// whole seconds: the second run copies nothing, trashes nothing and leaves
// the folders' times alone; a file changed afterwards is still copied, once,
// its old version trashed. storedRoot is where the volume keeps what
// volumeRoot shows (the server's folder of a share), whose change times are
// finer than the share tells.
void SecondRunCopiesNothing(const std::string &source, const std::string &volumeRoot,
                            const std::string &storedRoot = "") {
    const std::string target = volumeRoot + "/backup";
    const long long base = 1717000000;
    const struct {
        const char *path;
        long long seconds;
        long nanoseconds;
    } files[] = {
        {"/a.txt", base, 250000000},
        {"/whole.txt", base + 1, 0},
        {"/sub/b.txt", base + 2, 999999999},
    };
    for (const auto &f : files) {
        test::WriteFile(source + f.path, std::string("content of ") + f.path);
        test::SetWriteTime(source + f.path, f.seconds, f.nanoseconds);
    }
    auto run = [&] {
        auto h = std::make_unique<test::EngineHarness>(kModeSynchronizeRemove);
        h->options.toTrash = true;
        SyncFolder(h->ctx, source, target, TaskFiltersFromOptions("[Syn][Rem]"));
        return h;
    };
    chmod((source + "/sub").c_str(), 0750);
    test::SetWriteTime(source + "/sub", base + 3, 500000000);
    test::SetWriteTime(source, base + 4, 500000000);
    auto first = run();
    EXPECT_EQ(first->state.CopiedCount, 3);
    EXPECT_TRUE(first->lines().empty()) << first->lines()[0];

    const std::string stored = (storedRoot.empty() ? volumeRoot : storedRoot) + "/backup";
    // No temporary stayed behind, and on a share (whose server keeps
    // permission bits, where exFAT keeps none) the folders have their
    // source's bits.
    EXPECT_EQ(TemporariesIn(stored) + TemporariesIn(stored + "/sub"), 0);
    if (!storedRoot.empty()) {
        EXPECT_EQ(ModeOf(stored + "/sub"), 0750u);
        EXPECT_EQ(ModeOf(stored), ModeOf(source));
    }
    const timespec folderChanged = ChangeTime(stored),
                   subfolderChanged = ChangeTime(stored + "/sub");
    auto second = run();
    EXPECT_EQ(second->state.CopiedCount, 0);
    EXPECT_TRUE(second->lines().empty()) << second->lines()[0];
    EXPECT_EQ(TrashedOn(volumeRoot), 0);
    EXPECT_TRUE(SameInstant(ChangeTime(stored), folderChanged));
    EXPECT_TRUE(SameInstant(ChangeTime(stored + "/sub"), subfolderChanged));

    // Same length, 1.5 s later: more than the grid apart.
    test::WriteFile(source + "/a.txt", "CONTENT of /a.txt");
    test::SetWriteTime(source + "/a.txt", base + 1, 750000000);
    auto third = run();
    EXPECT_EQ(third->state.CopiedCount, 1);
    EXPECT_EQ(test::ReadFile(target + "/a.txt"), "CONTENT of /a.txt");
    EXPECT_EQ(TrashedOn(volumeRoot), 1);
    EXPECT_EQ(run()->state.CopiedCount, 0);
}

TEST(SameWriteTime, SynchronizeToAnSftpShareTwice) {
    test::SshfsVolume share;
    TF_SKIP_UNLESS_MOUNTED(share);
    test::TempDir dir;
    SecondRunCopiesNothing(dir / "src", share.path(), share.remote());
}

// The same share a network round trip away (a NAS over Wi-Fi): what the
// relay delays must still arrive whole and in order.
TEST(SameWriteTime, SynchronizeToAnSftpShareAcrossANetworkTwice) {
    test::SshfsVolume share(10);
    TF_SKIP_UNLESS_MOUNTED(share);
    test::TempDir dir;
    SecondRunCopiesNothing(dir / "src", share.path(), share.remote());
    EXPECT_EQ(test::ReadFile(share.remote() + "/backup/sub/b.txt"), "content of /sub/b.txt");
}

TEST(SameWriteTime, SynchronizeToExt4WithSmallInodesTwice) {
    test::Ext4Volume wholeSeconds(16, "", 128);
    TF_SKIP_UNLESS_MOUNTED(wholeSeconds);
    test::TempDir dir;
    SecondRunCopiesNothing(dir / "src", wholeSeconds.path());
}

// A FUSE file system whose type tells nothing: its grid is measured.
TEST(SameWriteTime, SynchronizeToFuseExfatTwice) {
    UseUtcTimeZone utc;
    test::ExfatVolume exfat(32);
    TF_SKIP_UNLESS_MOUNTED(exfat);
    test::TempDir dir;
    SecondRunCopiesNothing(dir / "src", exfat.path());
}

// Mutual synchronization writes into the source too: a file it brings back
// onto a source volume with a coarser grid there keeps that grid's time, and
// the next run must still find the two sides equal.
TEST(SameWriteTime, MutualIntoAFuseExfatSourceTwice) {
    UseUtcTimeZone utc;
    test::ExfatVolume exfat(32);
    TF_SKIP_UNLESS_MOUNTED(exfat);
    test::TempDir dir;
    const std::string source = exfat.path() + "/data";
    test::WriteFile(source + "/a.txt", "from the source");
    test::WriteFile(dir / "dst/only-here.txt", "from the target");
    test::SetWriteTime(dir / "dst/only-here.txt", 1717000000, 123456789);
    auto run = [&] {
        auto h = std::make_unique<test::EngineHarness>(kModeMutualSynchronize);
        SyncFolder(h->ctx, source, dir / "dst", TaskFiltersFromOptions("[Mut]"));
        return h;
    };
    auto first = run();
    EXPECT_EQ(first->state.CopiedCount, 2);
    EXPECT_EQ(test::ReadFile(source + "/only-here.txt"), "from the target");
    auto second = run();
    EXPECT_EQ(second->state.CopiedCount, 0);
    EXPECT_TRUE(second->lines().empty()) << second->lines()[0];
}

} // namespace
} // namespace tf
