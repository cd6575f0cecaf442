// The comparison of a large tree against a plain one written here: a walk of
// both trees with std::filesystem that looks up every file's counterpart by
// its path. Both difference lists, in their order, the counts of both sides
// and the folders that could not be read must come out the same, whichever
// order each side lists its folders in.
#include "compare/folder_comparison.h"
#include "compare/too_deep_folder.h"
#include "platform/file_time.h"
#include "platform/size_and_time_text.h"
#include "support/mounts.h"
#include "support/temp_dir.h"

#include <cerrno>
#include <climits>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <sys/stat.h>
#include <vector>

namespace tf {
namespace {

namespace fs = std::filesystem;
using test::MakeFolders;
using test::SetWriteTime;
using test::TempDir;
using test::WriteFile;

constexpr long long kBase = 1700000000;

struct NoHost : CompareHost {
    void stepProgress() override {}
    void processEvents() override {}
    void sourceSideReady(const SideSummary &) override {}
};

struct File {
    std::string path;
    std::uint64_t size;
    FileTime lastWrite;
    DifferenceReason reason;
    bool operator==(const File &) const = default;
};

std::ostream &operator<<(std::ostream &out, const File &file) {
    return out << file.path << " " << file.size << " " << file.lastWrite << " "
               << DifferenceReasonText(file.reason);
}

struct Side {
    std::uint64_t totalSize = 0;
    std::int64_t folders = 0, files = 0, identical = 0, different = 0;
    std::vector<File> differences; // the file found last first
};

// The comparison spelled out: every file of one side, in the order its
// folders list them (subfolders entered where they are met), tested against
// the same relative path on the other side.
struct PlainComparison {
    Side source, target;
    std::vector<std::pair<std::string, int>> unreadable; // in the order met

    PlainComparison(const std::string &src, const std::string &dst) {
        walk(src, src, dst, true, source);
        walk(dst, dst, src, false, target);
    }

    void walk(const std::string &folder, const std::string &root, const std::string &otherRoot,
              bool sourceSide, Side &side) {
        std::error_code error;
        fs::directory_iterator entries(folder, error);
        if (error) {
            unreadable.emplace_back(folder, error.value());
            return;
        }
        for (; entries != fs::directory_iterator(); entries.increment(error)) {
            const std::string path = entries->path().string();
            // By the listing's type: the path of a folder of the deep chain
            // is too long to be looked at.
            if (entries->is_directory()) {
                ++side.folders;
                walk(path, root, otherRoot, sourceSide, side);
                continue;
            }
            struct stat here;
            ASSERT_EQ(stat(path.c_str(), &here), 0) << path;
            ++side.files;
            side.totalSize += std::uint64_t(here.st_size);
            const std::string counterpart = otherRoot + path.substr(root.size());
            struct stat there;
            std::optional<DifferenceReason> reason;
            if (stat(counterpart.c_str(), &there) != 0)
                reason =
                    sourceSide ? DifferenceReason::OnlyInSource : DifferenceReason::OnlyInTarget;
            else if (S_ISDIR(there.st_mode))
                reason = sourceSide ? DifferenceReason::FolderInTarget
                                    : DifferenceReason::FolderInSource;
            else if (there.st_size != here.st_size)
                reason = DifferenceReason::DifferentSize;
            else if (there.st_mtime != here.st_mtime)
                reason = (here.st_mtime > there.st_mtime) == sourceSide
                             ? DifferenceReason::NewerInSource
                             : DifferenceReason::NewerInTarget;
            if (!reason) {
                ++side.identical;
                continue;
            }
            ++side.different;
            side.differences.insert(
                side.differences.begin(),
                {path, std::uint64_t(here.st_size), FileTimeFromTimespec(here.st_mtim), *reason});
        }
        ASSERT_FALSE(error) << folder << ": " << error.message();
    }
};

// A base for a folder chain too deep to be read, placed so that none of its
// folders' paths is one short of the limit: the walks read a folder as its
// path with a "/" after it, the plain one without.
std::string ChainBase(const std::string &parent, const std::string &name) {
    std::string base = parent + "/" + name;
    const auto meetsTheLimit = [](const std::string &b) {
        for (std::size_t length = b.size(); length < PATH_MAX + 1000; length += 201)
            if (length == PATH_MAX - 1)
                return true;
        return false;
    };
    while (meetsTheLimit(base))
        base += "x";
    return base;
}

// 50,000 slots in 100 folders of two levels. Most files are alike on both
// sides; the rest are found on one side only, differ in size or time, or
// meet a folder of their name; some slots are folders themselves, on both
// sides or on one. A tree lies on each side that the other does not have,
// and a folder chain too deep to be read lies on both sides and on the
// target alone.
struct LargeTree {
    std::vector<std::unique_ptr<test::TooDeepFolder>> chains;

    LargeTree(const std::string &src, const std::string &dst) {
        std::mt19937 random(4711);
        const auto file = [](const std::string &path, std::size_t size, long long seconds) {
            WriteFile(path, std::string(size, 'x'));
            SetWriteTime(path, seconds);
        };
        for (int t = 0; t < 10; ++t) {
            for (int s = 0; s < 10; ++s) {
                const std::string folder = "/t" + std::to_string(t) + "/s" + std::to_string(s);
                MakeFolders(src + folder);
                MakeFolders(dst + folder);
                for (int f = 0; f < 500; ++f) {
                    const std::string rel = folder + "/f" + std::to_string(f);
                    const std::size_t size = random() % 4;
                    const long long time = kBase + random() % 1000;
                    switch (random() % 100) {
                    case 0:
                    case 1:
                        file(src + rel, size, time);
                        break;
                    case 2:
                    case 3:
                        file(dst + rel, size, time);
                        break;
                    case 4:
                    case 5:
                        file(src + rel, size, time);
                        file(dst + rel, size + 1, time);
                        break;
                    case 6:
                        file(src + rel, size, time + 5);
                        file(dst + rel, size, time);
                        break;
                    case 7:
                        file(src + rel, size, time);
                        file(dst + rel, size, time + 5);
                        break;
                    case 8:
                        file(src + rel, size, time);
                        file(dst + rel + "/inside", size, time);
                        break;
                    case 9:
                        file(src + rel + "/inside", size, time);
                        file(dst + rel, size, time);
                        break;
                    case 10:
                        for (const char *name : {"/a", "/b", "/c"}) {
                            file(src + rel + name, size, time);
                            file(dst + rel + name, size, time);
                        }
                        file(dst + rel + "/d", size, time);
                        break;
                    default:
                        file(src + rel, size, time);
                        file(dst + rel, size, time);
                    }
                }
            }
        }
        for (int f = 0; f < 100; ++f) {
            file(src + "/only-source/x/f" + std::to_string(f), f % 3, kBase);
            file(dst + "/only-target/y/f" + std::to_string(f), f % 3, kBase);
        }
        for (const std::string &base :
             {ChainBase(src + "/t1/s1", "deep"), ChainBase(dst + "/t1/s1", "deep"),
              ChainBase(dst + "/t7", "deep-target")})
            chains.push_back(std::make_unique<test::TooDeepFolder>(base));
    }
};

void ExpectAsThePlainComparison(const std::string &src, const std::string &dst) {
    const LargeTree tree(src, dst);
    NoHost host;
    FolderComparison comparison(host);
    const ComparisonResult result = comparison.RunComparison(src, dst);
    const PlainComparison plain(src, dst);

    const auto listed = [](const DifferenceList &list) {
        std::vector<File> files;
        for (const DifferentFile &f : list)
            files.push_back({f.path, f.size, f.lastWrite, f.reason});
        return files;
    };
    const auto column = [](const Side &side) {
        return std::array<std::string, kSummaryRows>{"Folder",
                                                     SizeText(side.totalSize),
                                                     std::to_string(side.folders),
                                                     std::to_string(side.files),
                                                     std::to_string(side.identical),
                                                     std::to_string(side.different)};
    };
    ASSERT_GT(plain.source.files, 49000);
    ASSERT_GT(plain.source.different, 1000);
    ASSERT_GT(plain.target.different, 1000);
    EXPECT_EQ(listed(comparison.SourceDifferences), plain.source.differences);
    EXPECT_EQ(listed(comparison.TargetDifferences), plain.target.differences);
    EXPECT_EQ(result.source.texts, column(plain.source));
    EXPECT_EQ(result.target.texts, column(plain.target));

    std::vector<std::pair<std::string, int>> unreadable;
    for (const UnreadableFolder &folder : comparison.UnreadableFolders)
        unreadable.emplace_back(folder.path, folder.error);
    EXPECT_EQ(unreadable, plain.unreadable);
    EXPECT_EQ(unreadable.size(), 3u);
    EXPECT_FALSE(comparison.ChangedSide);
}

TEST(LargeTreeComparison, ListsAndCountsAsAPlainComparison) {
    TempDir work;
    ExpectAsThePlainComparison(work / "src", work / "dst");
}

// tmpfs lists a folder in the order its entries were made, ext4 by a hash of
// their names: the target side is walked in an order of its own.
TEST(LargeTreeComparison, ATargetThatListsInAnotherOrder) {
    TempDir work;
    test::TmpfsVolume target(256 << 10);
    TF_SKIP_UNLESS_MOUNTED(target);
    ExpectAsThePlainComparison(work / "src", target.path() + "/dst");
}

} // namespace
} // namespace tf
