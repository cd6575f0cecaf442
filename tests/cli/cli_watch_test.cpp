// tandemfold-cli watch as real processes: a change runs its task, a signal
// ends the watcher with status 0, a list that cannot be read ends it at once,
// a list saved anew is read again, and two watchers of one list never run a
// task at the same time.
#include "cli_process.h"
#include "support/temp_dir.h"
#include "tasks/task_list_file.h"

#include <QLockFile>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <regex>
#include <thread>

using namespace tf;
using tf::test::ReadFile;
using tf::test::TempDir;
using tf::test::WriteFile;

namespace {

bool WaitUntil(const std::function<bool()> &done, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

std::size_t Count(const std::string &text, const std::string &part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

struct CliWatch : ::testing::Test {
    void SetUp() override {
        WriteFile(dir / "src/seed.txt", "seed");
        WriteFile(dir / "data/Settings.sts",
                  "[quietseconds]\r\n1\r\n[showresult]\r\n0\r\n[log]\r\n1\r\n[logdays]\r\n30\r\n");
        TaskRow row{"docs", dir / "src", dir / "dst", "", "[Syn][FD][Rt]", true, kTaskNew};
        ASSERT_TRUE(WriteTaskListFile(list, {row}));
    }
    void TearDown() override {
        for (const pid_t pid : started)
            if (kill(pid, SIGKILL) == 0)
                test::WaitForCli(pid);
    }
    pid_t Start(const std::string &name) {
        const pid_t pid =
            test::StartCli({"watch", list, "--data-folder", dir / "data"},
                           {"/dev/null", dir / (name + ".out"), dir / (name + ".err")});
        started.push_back(pid);
        return pid;
    }
    int Stop(pid_t pid) {
        kill(pid, SIGTERM);
        const int status = test::WaitForCli(pid);
        started.erase(std::find(started.begin(), started.end(), pid));
        return status;
    }
    std::string Out(const std::string &name) { return ReadFile(dir / (name + ".out")); }

    TempDir dir;
    std::string list = dir / "list.tsk";
    std::vector<pid_t> started;
};

TEST_F(CliWatch, AChangeRunsTheTaskAndASignalEndsWithStatusZero) {
    const pid_t pid = Start("w");
    // Watching has begun once the watcher has said its first word or a moment passed.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    WriteFile(dir / "src/a.txt", "saved");
    ASSERT_TRUE(WaitUntil([&] { return ReadFile(dir / "dst/a.txt") == "saved"; }, 20000))
        << Out("w") << ReadFile(dir / "w.err");
    ASSERT_TRUE(WaitUntil([&] { return Count(Out("w"), "Ran over!") == 1; }, 5000));
    EXPECT_EQ(Stop(pid), 0);
    EXPECT_EQ(Count(Out("w"), "Ran over!"), 1u) << Out("w");
    EXPECT_NE(ReadFile(dir / "data/logs.log").find("Begin Synchronize"), std::string::npos);
    TaskList saved;
    ASSERT_EQ(ReadTaskListFile(list, saved), TaskListRead::Loaded);
    EXPECT_EQ(saved.at(0).state, kTaskRanOver);
    EXPECT_FALSE(saved.at(0).lastRan.empty()) << "its last run is kept for the next start";
}

// With the window program open on the data folder the list is the window's
// to save: the watcher leaves it as it is (a save of its own would keep the
// window from saving until it closes), and what the window saves reaches it.
TEST_F(CliWatch, WhileTheWindowRunsTheListIsLeftToItAndItsSavesReachTheWatcher) {
    QLockFile window(QString::fromStdString(dir / "data/Tandemfold.lock"));
    ASSERT_TRUE(window.tryLock(0));
    const std::string before = ReadFile(list);
    const pid_t pid = Start("w");
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    WriteFile(dir / "src/a.txt", "saved");
    ASSERT_TRUE(WaitUntil([&] { return Count(Out("w"), "Ran over!") == 1; }, 20000)) << Out("w");
    EXPECT_EQ(ReadFile(dir / "dst/a.txt"), "saved");
    EXPECT_EQ(ReadFile(list), before) << "the watcher saved the window's list";

    // The window saves a second task into the list.
    WriteFile(dir / "more/b.txt", "b");
    const TaskRow docs{"docs", dir / "src", dir / "dst", "", "[Syn][FD][Rt]", true, kTaskNew};
    const TaskRow more{"more", dir / "more", dir / "more-dst", "", "[Syn][FD][Rt]", true, kTaskNew};
    ASSERT_TRUE(WriteTaskListFile(list, {docs, more}));
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    WriteFile(dir / "more/c.txt", "c");
    EXPECT_TRUE(WaitUntil([&] { return ReadFile(dir / "more-dst/c.txt") == "c"; }, 20000))
        << Out("w");
    EXPECT_EQ(Stop(pid), 0);
}

// The data folder and the list inside a watched side: the log, the list, the
// memory and the locks that each run writes, and their copies on the other
// side, are no reason to run again.
TEST_F(CliWatch, ADataFolderAndListInTheSourceAreNoChange) {
    const std::string data = dir / "src/data", inSource = dir / "src/list.tsk";
    WriteFile(data + "/Settings.sts", ReadFile(dir / "data/Settings.sts"));
    // A log from before, which the run copies and then writes again, into a
    // folder watched on the other side.
    WriteFile(data + "/logs.log", "");
    test::MakeFolders(dir / "dst/data");
    TaskRow row{"docs", dir / "src", dir / "dst", "", "[Mut][Mem][FD][Rt]", true, kTaskNew};
    ASSERT_TRUE(WriteTaskListFile(inSource, {row}));
    const pid_t pid = test::StartCli({"watch", inSource, "--data-folder", data},
                                     {"/dev/null", dir / "w.out", dir / "w.err"});
    started.push_back(pid);
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    WriteFile(dir / "src/a.txt", "saved");
    ASSERT_TRUE(WaitUntil([&] { return Count(Out("w"), "Ran over!") == 1; }, 20000))
        << Out("w") << ReadFile(dir / "w.err");
    // A second run would have begun by now: the quiet time is 1 s.
    std::this_thread::sleep_for(std::chrono::milliseconds(4000));
    EXPECT_EQ(Stop(pid), 0);
    EXPECT_EQ(Count(Out("w"), "Ran over!"), 1u) << Out("w");
    EXPECT_EQ(ReadFile(dir / "dst/a.txt"), "saved");
    EXPECT_NE(ReadFile(data + "/logs.log").find("Ran over!"), std::string::npos);
}

TEST_F(CliWatch, AListThatCannotBeReadEndsAtOnce) {
    const test::CliResult result =
        test::RunCli({"watch", dir / "missing.tsk", "--data-folder", dir / "data"}, dir);
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find("no task list at"), std::string::npos) << result.err;
}

TEST_F(CliWatch, AListSavedAnewIsReadAgain) {
    TaskRow plain{"docs", dir / "src", dir / "dst", "", "[Syn][FD]", true, kTaskNew};
    ASSERT_TRUE(WriteTaskListFile(list, {plain}));
    const pid_t pid = Start("w");
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    WriteFile(dir / "src/before.txt", "1");
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    EXPECT_EQ(ReadFile(dir / "dst/before.txt"), "") << "no task runs by itself yet";
    plain.options = "[Syn][FD][Rt]";
    ASSERT_TRUE(WriteTaskListFile(list, {plain}));
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    WriteFile(dir / "src/after.txt", "2");
    EXPECT_TRUE(WaitUntil([&] { return ReadFile(dir / "dst/after.txt") == "2"; }, 20000))
        << Out("w") << ReadFile(dir / "w.err");
    EXPECT_EQ(Stop(pid), 0);
}

TEST_F(CliWatch, TwoWatchersOfOneListNeverRunATaskAtOnce) {
    // Enough to copy that a run takes a while.
    for (int i = 0; i < 300; ++i)
        WriteFile(dir / ("src/big/" + std::to_string(i)), std::string(64 * 1024, 'x'));
    const pid_t a = Start("a"), b = Start("b");
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    WriteFile(dir / "src/change.txt", "c");
    ASSERT_TRUE(WaitUntil([&] { return ReadFile(dir / "dst/change.txt") == "c"; }, 30000));
    std::this_thread::sleep_for(std::chrono::milliseconds(3000));
    EXPECT_EQ(Stop(a), 0);
    EXPECT_EQ(Stop(b), 0);
    const std::string both = Out("a") + Out("b");
    // Each ran it at most once for the change; when both saw it at once, the
    // second left it with a line.
    const std::size_t runs = Count(both, "Begin Synchronize");
    EXPECT_GE(runs, 1u) << both;
    EXPECT_LE(runs, 2u) << both;
    // A run that found the task held by the other watcher began nothing.
    EXPECT_EQ(Count(both, "Begin Synchronize"), Count(both, "Ran over!")) << both;
    if (runs == 1) {
        EXPECT_LE(Count(both, "Another program runs the task now"), 1u) << both;
    }
}

} // namespace
