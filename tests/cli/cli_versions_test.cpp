// A task that keeps versions, run by tandemfold-cli as a scheduled backup: a
// dry run tells what it would keep, a run keeps it and counts it in its
// summary, and "versions" lists what the versions folder holds, newest
// first, of the whole task or one file.
#include "cli_process.h"
#include "support/temp_dir.h"
#include "tasks/task_list_file.h"
#include "tasks/version_keeping.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace tf;
using tf::test::CliResult;
using tf::test::RunCli;
using tf::test::TempDir;

namespace {

// A part matches anywhere within one line but never across two, and no lines at all give false.
bool Has(const std::vector<std::string> &lines, const std::string &part) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string &line) {
        return line.find(part) != std::string::npos;
    });
}

// `dir` must stay the first member: the paths below are built from it in declaration order. SetUp
// leaves `dst` unmade, so a test that needs it beforehand makes it itself.
struct CliVersions : ::testing::Test {
    TempDir dir;
    const std::string src = dir / "src", dst = dir / "dst", data = dir / "data";
    const std::string list = dir / "list.tsk";

    void SetUp() override {
        test::MakeFolders(data);
        test::WriteFile(src + "/f.txt", "first");
        test::WriteFile(src + "/keep.txt", "stays");
    }
    void writeList(const std::string &versionsFolder) {
        TaskRow row;
        row.name = "backup";
        row.source = src;
        row.target = dst;
        row.options = "[Syn][Rem][FD]" +
                      VersionCodes({versionsFolder, "", VersionNaming::FolderPerRun, 30, 1, 0});
        ASSERT_TRUE(WriteTaskListFile(list, {row}));
    }
    // `extra` goes after the fixed arguments, so a dry run differs from a real one by its added
    // flag alone.
    CliResult run(std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {"run", list, "--data-folder", data, "--no-save"};
        args.insert(args.end(), extra.begin(), extra.end());
        return RunCli(args, dir);
    }
};

TEST_F(CliVersions, ARunKeepsWhatItReplacesAndVersionsListsIt) {
    // This folder lies beside the target although its path begins with the same text: "dst
    // versions" is not below "dst", so the task may run.
    const std::string versions = dir / "dst versions";
    writeList(versions);
    // The first run fills the target and has nothing to replace, so the two versions counted later
    // come from the edit and the deletion alone.
    ASSERT_EQ(run().status, 0);
    // A day's changes: one file edited, one deleted.
    test::WriteFile(src + "/f.txt", "second, and longer");
    // Size (5 to 18 bytes) and write time both change, so noticing the edit does not hang on how
    // fast the test runs.
    test::SetWriteTime(src + "/f.txt", 1900000000);
    std::remove((src + "/keep.txt").c_str());

    // The dry run has to come before the real one, which uses up both changes.
    const CliResult dry = run({"--dry-run"});
    EXPECT_EQ(dry.status, 0) << dry.out << dry.err;
    EXPECT_TRUE(Has(dry.lines(), "Would keep the old version of " + dst + "/f.txt in " + versions))
        << dry.out;
    EXPECT_EQ(dry.lines().back(), "Would keep versions: 2") << dry.out;
    EXPECT_EQ(test::ReadFile(dst + "/f.txt"), "first");

    const CliResult done = run();
    EXPECT_EQ(done.status, 0) << done.out << done.err;
    EXPECT_EQ(done.lines().back(), "Kept versions: 2") << done.out;
    EXPECT_EQ(test::ReadFile(dst + "/f.txt"), "second, and longer");

    const CliResult all = RunCli({"versions", list, "--task", "1"}, dir);
    EXPECT_EQ(all.status, 0) << all.err;
    ASSERT_EQ(all.lines().size(), 2u) << all.out;
    // One file is asked for by the path it had in the target, not by where its version lies.
    const CliResult one = RunCli({"versions", list, dst + "/f.txt"}, dir);
    ASSERT_EQ(one.lines().size(), 1u) << one.out;
    // date, size, path it had, where it lies
    const std::string line = one.lines()[0];
    EXPECT_NE(line.find("\t5\tf.txt\t" + versions + "/"), std::string::npos) << line;
    // The path is the last field, so cutting after the last tab keeps the blank in "dst versions".
    const std::string kept = line.substr(line.rfind('\t') + 1);
    EXPECT_EQ(test::ReadFile(kept), "first");
    // Counted from 0, position 4 is the first dash and 13 the first colon.
    EXPECT_EQ(line.substr(4, 1) + line.substr(13, 1), "-:") << "YYYY-MM-DD hh:mm:ss";
}

TEST_F(CliVersions, AVersionsFolderInsideTheTargetStopsTheTask) {
    test::MakeFolders(dst);
    writeList(dst + "/versions");
    const CliResult r = run();
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Has(r.lines(), "Stopped: The versions folder " + dst +
                                   "/versions must not lie inside the target " + dst))
        << r.out;
    // A missing file reads as empty text, while a copy would read "first".
    EXPECT_EQ(test::ReadFile(dst + "/f.txt"), "") << "the task did not run";
    // The list holds one task and numbers start at 1, so 2 names none; that gives status 2, unlike
    // the stopped run's 1.
    const CliResult none = RunCli({"versions", list, "--task", "2"}, dir);
    EXPECT_EQ(none.status, 2);
}

} // namespace
