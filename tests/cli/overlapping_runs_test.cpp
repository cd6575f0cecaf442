// Runs of tandemfold-cli that overlap on one data folder and one list, as a
// scheduled run and a run started by hand do: real processes at once.
#include "cli_process.h"
#include "platform/directory.h"
#include "platform/text_file.h"
#include "platform/time_stamp.h"
#include "support/lock_holder.h"
#include "support/temp_dir.h"
#include "tasks/task_list_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

using namespace tf;
using tf::test::TempDir;

namespace {

// Starts tandemfold-cli without waiting for it; its output goes to
// outPath.out and outPath.err.
pid_t StartCli(const std::vector<std::string> &args, const std::string &outPath) {
    return test::StartCli(args, {"/dev/null", outPath + ".out", outPath + ".err"});
}

// regex_match needs the whole line to fit, so the pattern "" counts just the empty lines, and
// "seed" passes over a line that merely contains it.
std::size_t CountLines(const std::vector<std::string> &lines, const std::string &pattern) {
    const std::regex re(pattern);
    return std::size_t(std::count_if(
        lines.begin(), lines.end(), [&](const std::string &l) { return std::regex_match(l, re); }));
}

// Temporaries of the program's own files in folder.
std::vector<std::string> OwnTemporaries(const std::string &folder) {
    std::vector<std::string> found;
    const std::regex temporary(R"(.*\.tandemfold-[A-Za-z0-9]{6}\.tmp)");
    // A listing line is matched without its first two characters and without its last space and
    // what follows: "x ab 12" would give "ab". If the only space is at index 1, the length 1 - 2
    // wraps to the largest size_t and the rest of the line is taken.
    for (const auto &line : DecodeTextBytes(test::TreeListing(folder)).lines)
        if (std::regex_match(line.substr(2, line.rfind(' ') - 2), temporary))
            found.push_back(line);
    return found;
}

class OverlappingRuns : public ::testing::Test {
  protected:
    void SetUp() override {
        test::WriteFile(dir / "src/a.txt", "alpha");
        test::MakeFolders(dir / "data");
        test::WriteFile(settings,
                        "[log]\r\n1\r\n[logdays]\r\n30\r\n[logtype]\r\n1\r\n[showresult]\r\n0\r\n");
        TaskRow row;
        row.name = "docs";
        row.source = dir / "src";
        row.target = dir / "dst";
        row.options = "[Cop][FD]";
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no run starts without
        // its list.
        ASSERT_TRUE(WriteTaskListFile(list, {row}));
    }
    std::vector<std::string> Args() { return {"run", list, "--data-folder", dir / "data"}; }

    // Must stay the first member: members are initialised in order of declaration, and the three
    // paths below are built from dir.
    TempDir dir;
    std::string list = dir / "list.tsk";
    std::string settings = dir / "data/Settings.sts";
    std::string log = dir / "data/logs.log";
};

} // namespace

TEST_F(OverlappingRuns, EveryRunKeepsItsBlockAndTheOwnFilesStayWhole) {
    // A log of some length makes each rewrite take long enough to overlap.
    std::string seed = "\r\n" + TimeStampNow() + "\r\nseed\r\n";
    for (int i = 0; i < 20000; ++i)
        seed += "filler line of an earlier run, long enough to take some time to copy\r\n";
    test::WriteFile(log, seed);
    const std::string settingsBefore = test::ReadFile(settings);
    TaskList listBefore;
    ASSERT_EQ(ReadTaskListFile(list, listBefore), TaskListRead::Loaded);

    constexpr int kRuns = 8;
    std::vector<pid_t> runs;
    // All runs start before the first wait, so that they can overlap; waiting in this loop would
    // put them one after another. Each has its own output name, run0 to run7.
    for (int i = 0; i < kRuns; ++i)
        runs.push_back(StartCli(Args(), dir / ("run" + std::to_string(i))));
    for (int i = 0; i < kRuns; ++i) {
        const std::string out = dir / ("run" + std::to_string(i));
        // 1: the list was saved by another run meanwhile, which this one reports.
        const int status = test::WaitForCli(runs[i]);
        // Not fatal: an ASSERT would leave the test body while later runs are still going and not
        // waited for.
        EXPECT_TRUE(status == 0 || status == 1)
            << status << test::ReadFile(out + ".out") << test::ReadFile(out + ".err");
        EXPECT_EQ(test::ReadFile(out + ".out").find("Can not "), std::string::npos)
            << test::ReadFile(out + ".out");
    }

    TextFile written;
    ASSERT_EQ(ReadTextFile(log, written), ReadResult::Ok);
    // The seed opens with an empty line and each run adds one with its block, so 8 runs give 9. A
    // run that wrote back a log read before another run's save would drop that block and lower the
    // count.
    EXPECT_EQ(CountLines(written.lines, ""), std::size_t(kRuns + 1)) << "a block per run";
    EXPECT_EQ(CountLines(written.lines, "Copied file: .*"), std::size_t(kRuns));
    EXPECT_EQ(CountLines(written.lines, "seed"), 1u);
    EXPECT_EQ(CountLines(written.lines, "filler line .*"), 20000u);

    TaskList listAfter;
    ASSERT_EQ(ReadTaskListFile(list, listAfter), TaskListRead::Loaded);
    ASSERT_EQ(listAfter.size(), 1u);
    EXPECT_EQ(listAfter[0].name, listBefore[0].name);
    EXPECT_EQ(listAfter[0].source, listBefore[0].source);
    EXPECT_EQ(listAfter[0].options, listBefore[0].options);
    EXPECT_EQ(test::ReadFile(settings), settingsBefore);
    EXPECT_TRUE(OwnTemporaries(dir / "data").empty());
    EXPECT_TRUE(OwnTemporaries(dir.path()).empty());
}

TEST_F(OverlappingRuns, TheNextRunClearsLeftoverTemporariesThatNobodyHolds) {
    const std::string leftLog = dir / "data/logs.log.tandemfold-Ab12Cd.tmp";
    const std::string leftList = dir / "list.tsk.tandemfold-Ef34Gh.tmp";
    const std::string writing = dir / "data/logs.log.tandemfold-Held01.tmp";
    test::WriteFile(leftLog, "\r\n01/02/24 10:00:00\r\nhalf a blo");
    test::WriteFile(leftList, "\r\n0 1\r\nhalf a ta");
    test::WriteFile(writing, "being written");
    test::LockHolder writer(writing);
    // Without the lock the run could remove this file too, and the last check would fail for the
    // wrong reason. The holder lives to the end of the test, so the lock spans the whole run.
    ASSERT_TRUE(writer.holds());

    // Only 0 will do here: no other run saves the list meanwhile, which is what 1 reports in the
    // test above.
    EXPECT_EQ(test::WaitForCli(StartCli(Args(), dir / "run")), 0)
        << test::ReadFile(dir / "run.out");
    EXPECT_FALSE(FileExists(leftLog));
    EXPECT_FALSE(FileExists(leftList));
    EXPECT_EQ(test::ReadFile(writing), "being written") << "a writer still holds it";
}
