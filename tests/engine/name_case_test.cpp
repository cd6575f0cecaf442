// Names that differ only in case, synchronized to a target that ignores case
// (a FAT volume) and, as the control, to one that does not (ext4).

#include "engine/filters.h"
#include "engine/folder_copy.h"
#include "engine/folder_sync.h"
#include "engine/name_case.h"
#include "engine_harness.h"
#include "platform/case_sensitivity.h"
#include "platform/directory.h"
#include "support/mounts.h"
#include "support/temp_dir.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>

namespace tf {
namespace {

using test::EngineHarness;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;
using Lines = std::vector<std::string>;

TEST(NameCase, FoldedNames) {
    const struct {
        const char *name, *folded;
    } cases[] = {
        {"Photo.JPG", "photo.jpg"},
        {"\xc3\x84rger.txt", "\xc3\xa4rger.txt"},       // Ärger -> ärger
        {"\xce\xa3\xce\x9f\xce\xa6", "\xcf\x83\xce\xbf\xcf\x86"}, // ΣΟΦ -> σοφ
        {"Caf\xe9 A", "caf\xe9 a"},                      // not UTF-8: ASCII letters only
        {"already", "already"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FoldedName(c.name), c.folded) << c.name;
}

TEST(NameCase, TypeDecidesOrTheProbeFindsOut) {
    TempDir dir;
    EXPECT_TRUE(IgnoresCase(dir.path(), "FAT32", false));
    EXPECT_TRUE(IgnoresCase(dir.path(), "CIFS", false));
    EXPECT_FALSE(IgnoresCase(dir.path(), "EXT4", true));
    EXPECT_FALSE(IgnoresCase(dir.path(), "FUSE.SOMETHING", false)); // may not write: no probe
    // The probe on a folder that tells case apart, under a type it must ask.
    EXPECT_FALSE(IgnoresCase(dir.path(), "FUSE.SOMETHING", true));
    EXPECT_EQ(test::TreeListing(dir.path()), ""); // the probe leaves nothing behind

    test::UseUtcTimeZone utc;
    test::FatVolume fat(16);
    TF_SKIP_UNLESS_MOUNTED(fat);
    EXPECT_TRUE(IgnoresCase(fat.path(), "FUSEBLK", true)); // learned by the probe
}

struct Target {
    std::string name;
    std::unique_ptr<test::MountedVolume> volume;
    bool ignoresCase;
};

// Says why a volume could not be had, and goes on with the others.
bool Mounted(const Target &t) {
    if (!t.volume->ok())
        std::printf("skipped on %s: %s\n", t.name.c_str(), t.volume->whyNot().c_str());
    return t.volume->ok();
}

std::vector<Target> Targets() {
    std::vector<Target> targets;
    targets.push_back({"FAT", std::make_unique<test::FatVolume>(16), true});
    targets.push_back({"ext4", std::make_unique<test::Ext4Volume>(16, ""), false});
    return targets;
}

TEST(NameCase, PairsThatDifferOnlyInCase) {
    test::UseUtcTimeZone utc; // fusefat reads times in its own zone
    for (Target &t : Targets()) {
        SCOPED_TRACE(t.name);
        if (!Mounted(t))
            continue;
        TempDir dir;
        WriteFile(dir / "src/Photo.jpg", "upper");
        WriteFile(dir / "src/photo.jpg", "lowercase");
        WriteFile(dir / "src/Docs/a.txt", "a");
        WriteFile(dir / "src/docs/b.txt", "b");
        const std::string target = t.volume->path() + "/dst";
        test::MakeFolders(target);
        for (int run = 1; run <= 2; ++run) {
            SCOPED_TRACE(run);
            for (int mode : {kModeSynchronize, kModeCopy}) {
                EngineHarness h(mode);
                if (mode == kModeSynchronize)
                    SyncFolder(h.ctx, dir / "src", target, TaskFiltersFromOptions("[Syn]"));
                else
                    CopyFolder(h.ctx, dir / "src", target, TaskFiltersFromOptions("[Cop]"));
                if (!t.ignoresCase) {
                    EXPECT_TRUE(h.ctx.ErrorLines.empty());
                    continue;
                }
                // Whichever of each pair the folder lists first is copied; the
                // other is told, every run, and never copied over it.
                EXPECT_EQ(h.ctx.ErrorLines.size(), 2u);
                EXPECT_TRUE(h.state.ErrorOccurred);
                EXPECT_EQ(h.state.FailedCount, 1);
                for (const std::string &line : h.lines())
                    EXPECT_EQ(line.rfind("Can not copy, the target can not hold two names that "
                                         "differ only in case: " + dir / "src/",
                                         0),
                              0u)
                        << line;
            }
        }
        if (t.ignoresCase) {
            const std::string photo = ReadFile(target + "/photo.jpg");
            EXPECT_TRUE(photo == "upper" || photo == "lowercase") << photo;
            const bool docsFirst = FileExists(target + "/Docs/a.txt");
            EXPECT_NE(docsFirst, FileExists(target + "/docs/b.txt"));
        } else {
            EXPECT_EQ(ReadFile(target + "/Photo.jpg"), "upper");
            EXPECT_EQ(ReadFile(target + "/photo.jpg"), "lowercase");
            EXPECT_EQ(ReadFile(target + "/docs/b.txt"), "b");
        }
    }
}

// "[Rem]": a target "photo.jpg" is the source's "Photo.jpg" where the target
// ignores case, not an entry to remove and another to copy.
TEST(NameCase, RemovalKnowsTheSameNameInAnotherCase) {
    test::UseUtcTimeZone utc;
    for (Target &t : Targets()) {
        SCOPED_TRACE(t.name);
        if (!Mounted(t))
            continue;
        TempDir dir;
        WriteFile(dir / "src/Photo.jpg", "new version");
        const std::string target = t.volume->path() + "/dst";
        WriteFile(target + "/photo.jpg", "old");
        EngineHarness h(kModeSynchronizeRemove);
        SyncFolder(h.ctx, dir / "src", target, TaskFiltersFromOptions("[Syn][Rem]"));
        EXPECT_TRUE(h.ctx.ErrorLines.empty()) << h.lines()[0];
        EXPECT_EQ(ReadFile(target + "/Photo.jpg"), "new version");
        EXPECT_EQ(h.statusShowed("Removing " + target + "/photo.jpg"), !t.ignoresCase);
        EngineHarness again(kModeSynchronizeRemove);
        SyncFolder(again.ctx, dir / "src", target, TaskFiltersFromOptions("[Syn][Rem]"));
        EXPECT_EQ(again.state.CopiedCount, 0);
        EXPECT_TRUE(again.host.items.empty());
    }
}

} // namespace
} // namespace tf
