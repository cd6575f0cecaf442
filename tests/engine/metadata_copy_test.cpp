// What a copy keeps beyond content: owner and group, permission bits with
// their set-user-ID bit, extended attributes with the POSIX ACLs and file
// capabilities, and the times of files and folders, for every copy type,
// for a user who may not give files away, and on a target that cannot hold
// extended attributes.

#include "engine/filters.h"
#include "engine/folder_copy.h"
#include "engine/folder_sync.h"
#include "engine_harness.h"
#include "support/metadata_tree.h"
#include "support/mounts.h"
#include "support/temp_dir.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace tf {
namespace {

namespace fs = std::filesystem;
using test::EngineHarness;
using test::InChild;
using test::TempDir;
using test::WriteFile;

using test::BuildMetadataTree;
using test::CapabilityBytes;
using test::DefaultAcl;
using test::kNobody;
using test::kOldTime;
using test::SetAttribute;

std::string Hex(const std::string &bytes) {
    std::string out;
    char b[4];
    for (unsigned char c : bytes) {
        std::snprintf(b, sizeof b, "%02x", c);
        out += b;
    }
    return out;
}

// Every entry below root: kind, owner, group, mode, last-write time in ns,
// and each extended attribute with its value. One line per entry.
std::map<std::string, std::string> Metadata(const std::string &root) {
    std::map<std::string, std::string> lines;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const std::string path = it->path().string();
        struct stat st;
        if (lstat(path.c_str(), &st) != 0)
            continue;
        std::string line = std::to_string(st.st_uid) + ":" + std::to_string(st.st_gid) + " " +
                           std::to_string(st.st_mode) + " " + std::to_string(st.st_mtim.tv_sec) +
                           "." + std::to_string(st.st_mtim.tv_nsec);
        std::vector<char> names(llistxattr(path.c_str(), nullptr, 0) + 1);
        names.resize(std::size_t(
            std::max<ssize_t>(0, llistxattr(path.c_str(), names.data(), names.size()))));
        std::vector<std::string> attributes;
        for (std::size_t at = 0; at < names.size(); at += std::strlen(names.data() + at) + 1) {
            const char *name = names.data() + at;
            std::string value(
                size_t(std::max<ssize_t>(0, lgetxattr(path.c_str(), name, nullptr, 0))), '\0');
            lgetxattr(path.c_str(), name, value.data(), value.size());
            attributes.push_back(std::string(name) + "=" + Hex(value));
        }
        std::sort(attributes.begin(), attributes.end());
        for (const std::string &a : attributes)
            line += " " + a;
        lines[path.substr(root.size())] = line;
    }
    return lines;
}

void Walk(EngineHarness &h, const std::string &source, const std::string &target) {
    const TaskFilters filters;
    if (h.state.CopyMode >= 30)
        CopyFolder(h.ctx, source, target, filters);
    else
        SyncFolder(h.ctx, source, target, filters);
}

bool StartsWith(const std::string &text, const std::string &prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Each copy type, onto an empty target and over an older version of one
// file, keeps owner, group, mode, times and extended attributes of every file
// and folder; a mutual synchronization does the same for what it copies
// back; a second synchronization copies nothing and finds the trees alike.
TEST(MetadataCopy, EveryCopyTypeKeepsOwnerModeTimesAndAttributes) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give files away and set capabilities";
    for (const int mode : {kModeSynchronize, kModeMutualSynchronize, kModeCopy, kModeMove}) {
        SCOPED_TRACE(mode);
        TempDir dir;
        const std::string why = BuildMetadataTree(dir / "src");
        if (!why.empty())
            GTEST_SKIP() << why;
        // A move empties the source: an identical tree keeps what to expect.
        ASSERT_EQ(BuildMetadataTree(dir / "expected"), "");
        WriteFile(dir / "dst/tagged.txt", "an older version");
        // New entries of the target take over its default ACL, where the
        // source's have none of their own.
        ASSERT_TRUE(SetAttribute(dir / "dst", "system.posix_acl_default", DefaultAcl()));
        if (mode == kModeMutualSynchronize) {
            WriteFile(dir / "dst/back/kept.txt", "only in the target");
            ASSERT_TRUE(SetAttribute(dir / "dst/back/kept.txt", "user.origin", "target"));
            ASSERT_EQ(chown((dir / "dst/back/kept.txt").c_str(), kNobody, 0), 0);
            ASSERT_TRUE(SetAttribute(dir / "dst/back", "user.folder", "back"));
            test::SetWriteTime(dir / "dst/back/kept.txt", kOldTime + 60);
            test::SetWriteTime(dir / "dst/back", kOldTime + 30, 5);
        }

        EngineHarness h(mode);
        Walk(h, dir / "src", dir / "dst");
        EXPECT_TRUE(h.ctx.ErrorLines.empty()) << ::testing::PrintToString(h.lines());
        EXPECT_EQ(h.state.FailedCount, 0);
        for (const std::string &line : h.lines())
            EXPECT_FALSE(StartsWith(line, "Extended attributes are not kept")) << line;
        const auto expected = Metadata(dir / (mode == kModeMove ? "expected" : "src"));
        auto got = Metadata(dir / "dst");
        if (mode == kModeMove) {
            ASSERT_EQ(got, expected);
            continue;
        }
        EXPECT_EQ(got, expected);
        EXPECT_EQ(got.count("/back/kept.txt"), mode == kModeMutualSynchronize ? 1u : 0u);
        if (mode >= 30)
            continue;

        // A folder the walk enters takes the source's time again.
        test::SetWriteTime(dir / "dst/old/deep", kOldTime + 99);
        EngineHarness again(mode);
        Walk(again, dir / "src", dir / "dst");
        EXPECT_EQ(again.state.CopiedCount, 0) << ::testing::PrintToString(again.lines());
        EXPECT_TRUE(again.ctx.ErrorLines.empty()) << ::testing::PrintToString(again.lines());
        EXPECT_EQ(Metadata(dir / "dst"), Metadata(dir / "src")) << "after the second run";
    }
}

// A user who may not give files away gets copies of their own, without the
// attributes only root may set, and without a line about either; the
// extended attributes of the user namespace still arrive.
TEST(MetadataCopy, OrdinaryUserCopiesQuietlyAndOwnsTheCopies) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to prepare files of another user";
    for (const int mode : {kModeSynchronize, kModeCopy}) {
        SCOPED_TRACE(mode);
        TempDir dir;
        WriteFile(dir / "src/tagged.txt", "tags");
        WriteFile(dir / "src/sub/prog", "#!/bin/sh\n");
        ASSERT_TRUE(SetAttribute(dir / "src/tagged.txt", "user.xdg.tags", "green"));
        // The user's own attributes need write permission, which a read-only
        // copy must not lack before they are set.
        chmod((dir / "src/tagged.txt").c_str(), 0444);
        chmod((dir / "src/sub/prog").c_str(), 0755);
        if (!SetAttribute(dir / "src/sub/prog", "security.capability", CapabilityBytes()))
            GTEST_SKIP() << "can not set a file capability";
        ASSERT_TRUE(SetAttribute(dir / "src/sub", "user.purpose", "tools"));
        chmod(dir.path().c_str(), 0755);
        test::MakeFolders(dir / "dst");
        ASSERT_EQ(chown((dir / "dst").c_str(), kNobody, kNobody), 0);

        const std::string report = InChild([&]() -> std::string {
            if (setgid(kNobody) != 0 || setuid(kNobody) != 0)
                return "could not become nobody";
            EngineHarness h(mode);
            Walk(h, dir / "src", dir / "dst");
            std::string problems;
            for (const std::string &line : h.lines())
                if (line.find("|3") != std::string::npos ||
                    StartsWith(line, "Extended attributes are not kept"))
                    problems += "line: " + line + "\n";
            if (h.state.CopiedCount != 2)
                problems += "copied " + std::to_string(h.state.CopiedCount) + "\n";
            return problems;
        });
        EXPECT_EQ(report, "");
        for (const char *entry : {"/dst/tagged.txt", "/dst/sub", "/dst/sub/prog"}) {
            struct stat st;
            ASSERT_EQ(lstat((dir.path() + entry).c_str(), &st), 0) << entry;
            EXPECT_EQ(st.st_uid, kNobody) << entry;
            EXPECT_EQ(st.st_gid, kNobody) << entry;
        }
        const auto got = Metadata(dir / "dst");
        EXPECT_NE(got.at("/tagged.txt").find("user.xdg.tags=677265656e"), std::string::npos);
        EXPECT_NE(got.at("/sub").find("user.purpose="), std::string::npos);
        EXPECT_EQ(got.at("/sub/prog").find("security.capability"), std::string::npos);
    }
}

// A FAT target holds no extended attributes: the task says so once, in an
// ordinary line naming the volume, and every file is copied.
TEST(MetadataCopy, TargetWithoutExtendedAttributesGivesOneLinePerTask) {
    test::UseUtcTimeZone utc;
    test::FatVolume fat(16);
    TF_SKIP_UNLESS_MOUNTED(fat);
    TempDir dir;
    WriteFile(dir / "src/a.txt", "a");
    WriteFile(dir / "src/b.txt", "b");
    WriteFile(dir / "src/sub/c.txt", "c");
    for (const char *path : {"/src/a.txt", "/src/b.txt", "/src/sub/c.txt", "/src/sub"})
        ASSERT_TRUE(SetAttribute(dir.path() + path, "user.xdg.tags", "blue"));
    for (const int mode : {kModeSynchronize, kModeCopy}) {
        SCOPED_TRACE(mode);
        const std::string target = fat.path() + "/task" + std::to_string(mode);
        test::MakeFolders(target);
        EngineHarness h(mode);
        Walk(h, dir / "src", target);
        EXPECT_TRUE(h.ctx.ErrorLines.empty()) << ::testing::PrintToString(h.lines());
        EXPECT_EQ(h.state.FailedCount, 0);
        EXPECT_EQ(h.state.CopiedCount, 3);
        const auto lines = h.lines();
        EXPECT_EQ(std::count(lines.begin(), lines.end(),
                             "Extended attributes are not kept on " + fat.path() + "|2"),
                  1)
            << ::testing::PrintToString(lines);
        EXPECT_EQ(test::ReadFile(target + "/sub/c.txt"), "c");
    }
}

} // namespace
} // namespace tf
