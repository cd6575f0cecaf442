// tandemfold-cli as a scheduled job runs it: a real process on real folders,
// without a terminal.
#include "cli_process.h"
#include "support/ssh_server.h"
#include "engine/sync_memory.h"
#include "platform/text_file.h"
#include "support/lock_holder.h"
#include "support/mounts.h"
#include "support/temp_dir.h"
#include "support/tree_checker.h"
#include "tasks/task_list_file.h"

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <regex>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>

using namespace tf;
using tf::test::CliResult;
using tf::test::RunCli;
using tf::test::TempDir;

namespace {

// Runs the list with tandemfold-cli under strace, tracing the system calls
// named in calls (comma-separated): what strace wrote of them.
std::string TracedRun(const std::string &list, const std::string &dataFolder,
                      const std::string &calls, const std::string &tracePath) {
    const std::string command = "strace -f -s 4096 -e trace=" + calls + " -o '" + tracePath +
                                "' '" + TANDEMFOLD_CLI + "' run '" + list +
                                "' --no-save --data-folder '" + dataFolder + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return test::ReadFile(tracePath);
}

int Occurrences(const std::string &text, const std::string &what) {
    int count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

// Runs tandemfold-cli with a terminal on standard input and standard error,
// sends it signalNumber as soon as the terminal shows shownText, and waits
// for its end. Standard output goes to a file, as in RunCli.
CliResult RunCliOnTerminalAndSignal(const std::vector<std::string> &args, const TempDir &scratch,
                                    const std::string &shownText, int signalNumber) {
    CliResult r;
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
        return r;
    const std::string terminal = ptsname(master);
    const std::string outPath = scratch / "cli.out";
    const pid_t pid = test::StartCli(args, {terminal, outPath, ""});
    if (pid > 0) {
        // What the terminal shows, until the text is there; a program that
        // never shows it is killed after a generous while, so the test ends.
        pollfd shown{master, POLLIN, 0};
        char buf[4096];
        while (r.err.find(shownText) == std::string::npos && poll(&shown, 1, 60000) > 0) {
            const ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0)
                break;
            r.err.append(buf, size_t(n));
        }
        kill(pid, r.err.find(shownText) == std::string::npos ? SIGKILL : signalNumber);
        int status = 0;
        // Keep reading, so that the program never waits on a full terminal;
        // one that does not end after a generous while is killed.
        for (int turn = 0; waitpid(pid, &status, WNOHANG) == 0; ++turn) {
            if (turn == 600)
                kill(pid, SIGKILL);
            if (poll(&shown, 1, 100) > 0) {
                const ssize_t n = read(master, buf, sizeof buf);
                if (n > 0)
                    r.err.append(buf, size_t(n));
            }
        }
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    close(master);
    r.out = test::ReadFile(outPath);
    return r;
}

TaskRow Task(const std::string &name, const std::string &source, const std::string &target,
             const std::string &options, bool checked = true) {
    TaskRow row;
    row.name = name;
    row.source = source;
    row.target = target;
    row.options = options;
    row.checked = checked;
    return row;
}

bool HasLine(const std::vector<std::string> &lines, const std::string &pattern) {
    std::regex re(pattern);
    for (const auto &l : lines)
        if (std::regex_match(l, re))
            return true;
    return false;
}

const std::string kStamp = R"(\d\d/\d\d/\d\d \d\d:\d\d:\d\d )";

class CliRun : public ::testing::Test {
  protected:
    void SetUp() override {
        test::WriteFile(dir / "src/a.txt", "alpha");
        test::WriteFile(dir / "src/sub/b.txt", "beta");
        test::MakeFolders(dir / "data");
    }
    void KilledWhileCopiesAreInFlight(const std::string &target, const std::string &stored,
                                      int folders, int filesPerFolder);
    std::vector<std::string> Args(std::vector<std::string> extra) {
        std::vector<std::string> a{"run", list, "--data-folder", dir / "data"};
        a.insert(a.end(), extra.begin(), extra.end());
        return a;
    }
    TempDir dir;
    std::string list = dir / "list.tsk";
};

} // namespace

TEST_F(CliRun, RunsTheCheckedTasksAndSavesTheirStates) {
    ASSERT_TRUE(
        WriteTaskListFile(list, {Task("docs", dir / "src", dir / "dst", "[Syn][FD]"),
                                 Task("skipped", dir / "src", dir / "other", "[Cop][FD]", false)}));
    CliResult r = RunCli(Args({}), dir);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(test::ReadFile(dir / "dst/sub/b.txt"), "beta");
    EXPECT_FALSE(test::ReadFile(dir / "other/a.txt") == "alpha")
        << "an unchecked task does not run";

    auto lines = r.lines();
    EXPECT_TRUE(HasLine(lines, kStamp + "Begin Synchronize " + dir.path() + "/src To " +
                                   dir.path() + "/dst"))
        << r.out;
    EXPECT_TRUE(HasLine(lines, kStamp + "Copied successfully\\."));
    ASSERT_GE(lines.size(), 7u);
    EXPECT_TRUE(std::regex_match(lines[lines.size() - 7], std::regex(kStamp + "Ran over!")));
    EXPECT_EQ(lines[lines.size() - 6], "Errors: 0");
    EXPECT_EQ(lines[lines.size() - 5].rfind("Use time: ", 0), 0u);
    EXPECT_EQ(lines[lines.size() - 4], "Copied file: 2");
    EXPECT_EQ(lines[lines.size() - 3], "Failed copy: 0");
    EXPECT_EQ(lines[lines.size() - 2], "Updated attributes: 0");
    EXPECT_EQ(lines[lines.size() - 1], "Removed: 0");

    TaskList saved;
    ASSERT_EQ(ReadTaskListFile(list, saved), TaskListRead::Loaded);
    EXPECT_EQ(saved[0].state, kTaskRanOver);
    EXPECT_TRUE(std::regex_match(saved[0].lastRan, std::regex(R"(\d\d/\d\d/\d\d \d\d:\d\d:\d\d)")));
    EXPECT_EQ(saved[1].state, kTaskNew);
    EXPECT_EQ(saved[1].lastRan, "");
    EXPECT_NE(test::ReadFile(dir / "data/logs.log").find("Begin Synchronize "), std::string::npos);
}

// A user who may not give files away owns the copies, and a synchronization
// that finds the source's permission bits or the user's own extended
// attributes changed brings them over without an error line; a change of
// owner in the source is then no difference.
TEST_F(CliRun, UserWhoMayNotChangeOwnersUpdatesQuietly) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to run as another user";
    constexpr uid_t kNobody = 65534;
    test::WriteFile(dir / "src/c.txt", "gamma");
    ASSERT_TRUE(WriteTaskListFile(list, {Task("docs", dir / "src", dir / "dst", "[Syn][FD]")}));
    test::MakeFolders(dir / "dst");
    for (const char *owned : {"/dst", "/data"})
        ASSERT_EQ(chown((dir.path() + owned).c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(chmod(list.c_str(), 0644), 0);
    const CliResult first = RunCli(Args({"--no-save"}), dir, kNobody);
    ASSERT_EQ(first.status, 0) << first.out << first.err;
    ASSERT_TRUE(HasLine(first.lines(), "Copied file: 3")) << first.out;

    ASSERT_EQ(chmod((dir / "src/a.txt").c_str(), 0444), 0);
    const std::string tag = "red";
    ASSERT_EQ(setxattr((dir / "src/sub/b.txt").c_str(), "user.tag", tag.data(), tag.size(), 0), 0);
    ASSERT_EQ(chown((dir / "src/c.txt").c_str(), 1, 1), 0);
    const CliResult r = RunCli(Args({"--no-save"}), dir, kNobody);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const auto lines = r.lines();
    EXPECT_TRUE(HasLine(lines, "Errors: 0")) << r.out;
    EXPECT_TRUE(HasLine(lines, "Copied file: 0")) << r.out;
    EXPECT_TRUE(HasLine(lines, "Updated attributes: 2")) << r.out;
    EXPECT_TRUE(HasLine(lines, kStamp + "Updated attributes " + dir.path() + "/dst/a.txt"));
    EXPECT_TRUE(HasLine(lines, kStamp + "Updated attributes " + dir.path() + "/dst/sub/b.txt"));
    EXPECT_FALSE(HasLine(lines, ".*Updated attributes .*/c.txt")) << r.out;
    struct stat st;
    ASSERT_EQ(stat((dir / "dst/a.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    char value[8] = {};
    EXPECT_EQ(getxattr((dir / "dst/sub/b.txt").c_str(), "user.tag", value, sizeof value), 3);
    for (const char *file : {"/dst/a.txt", "/dst/sub/b.txt", "/dst/c.txt"}) {
        ASSERT_EQ(stat((dir.path() + file).c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, kNobody) << file;
    }
}
TEST_F(CliRun, AListSavedByAnotherProgramDuringTheRunIsLeftAsItIs) {
    // The task itself puts another list in place of the one being run, as the
    // window program saving at close would.
    TaskList other{Task("theirs", dir / "src", dir / "dst", "[Cop][FD]", false)};
    test::MakeFolders(dir / "newer");
    ASSERT_TRUE(WriteTaskListFile(dir / "newer/list.tsk", other));
    ASSERT_TRUE(
        WriteTaskListFile(list, {Task("swap", dir / "newer/list.tsk", dir.path(), "[Cop]")}));
    const std::string theirs = test::ReadFile(dir / "newer/list.tsk");
    CliResult r = RunCli(Args({}), dir);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("The task list changed while the tasks ran"), std::string::npos) << r.err;
    EXPECT_EQ(test::ReadFile(list), theirs);
}

TEST_F(CliRun, AllRunsUncheckedTasksAndNoSaveLeavesTheList) {
    ASSERT_TRUE(
        WriteTaskListFile(list, {Task("off", dir / "src", dir / "dst", "[Cop][FD]", false)}));
    const std::string before = test::ReadFile(list);
    CliResult r = RunCli(Args({"--all", "--no-save"}), dir);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(test::ReadFile(dir / "dst/a.txt"), "alpha");
    EXPECT_EQ(test::ReadFile(list), before);
}

TEST_F(CliRun, ErrorLinesGiveExitStatusOne) {
    ASSERT_TRUE(WriteTaskListFile(list, {Task("gone", dir / "missing", dir / "dst", "[Syn][FD]"),
                                         Task("fine", dir / "src", dir / "dst", "[Syn][FD]")}));
    CliResult r = RunCli(Args({}), dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(HasLine(r.lines(), kStamp + "Stopped for NOT found source file or folder: " +
                                       dir.path() + "/missing"))
        << r.out;
    EXPECT_TRUE(HasLine(r.lines(), "Errors: 1"));
    TaskList saved;
    ASSERT_EQ(ReadTaskListFile(list, saved), TaskListRead::Loaded);
    EXPECT_EQ(saved[0].state, kTaskStopped);
    EXPECT_EQ(saved[1].state, kTaskRanOver);
}

// A task that copies symbolic links as links does so from the command line
// too; a target that holds no links is told once for each task that meets one.
TEST_F(CliRun, LinksAsLinksWithOneLinePerTaskOnATargetWithoutLinks) {
    test::UseUtcTimeZone utc;
    test::FatVolume fat(16);
    TF_SKIP_UNLESS_MOUNTED(fat);
    ASSERT_EQ(symlink("sub", (dir / "src/to_sub").c_str()), 0);
    ASSERT_TRUE(WriteTaskListFile(
        list, {Task("links", dir / "src", dir / "dst", "[Syn][FD][Ln]"),
               Task("fat", dir / "src", fat.path() + "/one", "[Syn][FD][Ln]"),
               Task("fat again", dir / "src", fat.path() + "/two", "[Cop][FD][Ln]")}));
    CliResult r = RunCli(Args({}), dir);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    char text[16] = {};
    EXPECT_EQ(readlink((dir / "dst/to_sub").c_str(), text, sizeof text - 1), 3);
    EXPECT_STREQ(text, "sub");
    const std::regex told(kStamp + "Symbolic links are not kept on " + fat.path());
    int lines = 0;
    for (const std::string &line : r.lines())
        lines += std::regex_match(line, told) ? 1 : 0;
    EXPECT_EQ(lines, 2) << r.out;
    EXPECT_EQ(test::ReadFile(fat.path() + "/two/sub/b.txt"), "beta");
}

TEST_F(CliRun, DryRunChangesNothingOnDisk) {
    test::WriteFile(dir / "dst/a.txt", "old alpha");
    test::WriteFile(dir / "dst/only-here.txt", "x");
    test::WriteFile(dir / "moving/m.txt", "m");
    ASSERT_TRUE(
        WriteTaskListFile(list, {Task("sync", dir / "src", dir / "dst", "[Syn][Rem][FD]"),
                                 Task("move", dir / "moving", dir / "moved", "[Mov][FD]")}));
    const std::string listBefore = test::ReadFile(list);
    const std::string treeBefore = test::TreeListing(dir.path());
    CliResult r = RunCli(Args({"--dry-run"}), dir);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // cli.out and cli.err are the only new files.
    std::string treeAfter = test::TreeListing(dir.path());
    treeAfter = std::regex_replace(treeAfter, std::regex("f cli\\.(out|err) \\d+\n"), "");
    EXPECT_EQ(treeAfter, treeBefore);
    EXPECT_EQ(test::ReadFile(dir / "dst/a.txt"), "old alpha");
    EXPECT_EQ(test::ReadFile(list), listBefore);
    auto lines = r.lines();
    EXPECT_TRUE(HasLine(lines, kStamp + "Would copy " + dir.path() + "/src/a\\.txt to .*"))
        << r.out;
    EXPECT_TRUE(HasLine(lines, kStamp + "Would remove \\(not in source\\) " + dir.path() +
                                   "/dst/only-here\\.txt \\(to the trash\\)"))
        << r.out;
    EXPECT_TRUE(HasLine(lines, kStamp + "Would move " + dir.path() + "/moving/m\\.txt to .*"));
    // Nothing was done, and the end must not read as a backup made.
    for (const char *done : {".*Copied successfully\\.", ".*Ran over!", "Copied file: .*",
                             "Failed copy: .*", "Updated attributes: .*", "Removed: .*"})
        EXPECT_FALSE(HasLine(lines, done)) << done << "\n" << r.out;
    ASSERT_GE(lines.size(), 8u) << r.out;
    const std::vector<std::string> closing(lines.end() - 8, lines.end());
    EXPECT_TRUE(std::regex_match(closing[0], std::regex(kStamp + "Previewed successfully\\.")));
    EXPECT_TRUE(
        std::regex_match(closing[1], std::regex(kStamp + "Preview over: nothing was changed\\.")));
    EXPECT_EQ(closing[2], "Errors: 0");
    EXPECT_EQ(closing[4], "Would copy: 3");
    EXPECT_EQ(closing[5], "Would fail to copy: 0");
    EXPECT_EQ(closing[6], "Would update attributes: 0");
    EXPECT_EQ(closing[7], "Would remove: 1");
}

// A task that another program runs at this moment (a watcher, the window) is
// not run a second time over it: it stops with its line and the others run.
// A preview changes nothing and takes no lock, so it goes on.
TEST_F(CliRun, ATaskThatAnotherProgramRunsNowStopsAndTheOthersRun) {
    test::WriteFile(dir / "other/c.txt", "gamma");
    ASSERT_TRUE(
        WriteTaskListFile(list, {Task("docs", dir / "src", dir / "dst", "[Syn][FD]"),
                                 Task("other", dir / "other", dir / "other copy", "[Cop][FD]")}));
    test::MakeFolders(dir / "data/Run locks");
    test::LockHolder watcher(
        dir / ("data/Run locks/" + TaskFileName(dir / "src", dir / "dst") + ".lock"));
    ASSERT_TRUE(watcher.holds());

    CliResult preview = RunCli(Args({"--dry-run"}), dir);
    EXPECT_EQ(preview.status, 0) << preview.out;
    EXPECT_TRUE(
        HasLine(preview.lines(), kStamp + "Would copy " + dir.path() + "/src/a\\.txt to .*"))
        << preview.out;

    CliResult r = RunCli(Args({"--no-save"}), dir);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    const auto lines = r.lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string &line) {
                                return line.find("another program") != std::string::npos;
                            }),
              1)
        << r.out;
    EXPECT_TRUE(HasLine(lines, kStamp + "Stopped for another program runs the task now: docs"))
        << r.out;
    EXPECT_FALSE(HasLine(lines, kStamp + "Begin Synchronize .*")) << r.out;
    EXPECT_EQ(test::ReadFile(dir / "dst/a.txt"), "") << "left to the program that runs it";
    EXPECT_EQ(test::ReadFile(dir / "other copy/c.txt"), "gamma");

    watcher.release();
    r = RunCli(Args({"--no-save"}), dir);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(test::ReadFile(dir / "dst/a.txt"), "alpha");
}

TEST_F(CliRun, WrongCallsAndUnreadableListsGiveExitStatusTwo) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{}, "missing command"},
        {{"run", dir / "no-such.tsk"}, "no task list at"},
        {{"run", dir.path()}, "no task list at"},
        {{"run", list, "--data-folder", dir / "nowhere"}, "no data folder at"},
    };
    test::WriteFile(list, "");
    for (const auto &c : cases) {
        CliResult r = RunCli(c.args, dir);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    CliResult empty = RunCli(Args({}), dir);
    EXPECT_EQ(empty.status, 2);
    EXPECT_NE(empty.err.find("There is no task in: " + list), std::string::npos);
    CliResult help = RunCli({"--help"}, dir);
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Exit status"), std::string::npos);
}

TEST_F(CliRun, FullTargetWithoutATerminalAborts) {
    test::TmpfsVolume small(256);
    TF_SKIP_UNLESS_MOUNTED(small);
    test::WriteFile(dir / "src/big.bin", std::string(600 * 1024, 'b'));
    ASSERT_TRUE(
        WriteTaskListFile(list, {Task("big", dir / "src", small.path() + "/dst", "[Cop][FD]"),
                                 Task("next", dir / "src", dir / "dst2", "[Cop][FD]")}));
    CliResult r = RunCli(Args({}), dir);
    EXPECT_EQ(r.status, 1);
    auto lines = r.lines();
    EXPECT_TRUE(HasLine(lines, kStamp + "Stopped because not enough space when copy " + dir.path() +
                                   "/src/big\\.bin"))
        << r.out;
    // Nobody was asked: the stop is the full disk's, not the user's.
    EXPECT_TRUE(HasLine(lines, kStamp + " big was stopped: the target disk is full")) << r.out;
    EXPECT_TRUE(HasLine(lines, kStamp + "All tasks were stopped: the target disk is full"));
    EXPECT_FALSE(HasLine(lines, ".*by user.*")) << r.out;
    EXPECT_FALSE(test::ReadFile(dir / "dst2/a.txt") == "alpha") << "the run stopped";
}

// SIGTERM (a shutdown, a stopped timer unit) while the run waits for an
// answer at the terminal: the question ends, the run stops as Stop All
// would, names the signal, writes its summary and log, saves the list and
// ends with status 1.
TEST_F(CliRun, TerminationSignalStopsTheRunWithItsSummaryAndLog) {
    test::TmpfsVolume small(256);
    TF_SKIP_UNLESS_MOUNTED(small);
    test::WriteFile(dir / "src/big.bin", std::string(600 * 1024, 'b'));
    ASSERT_TRUE(
        WriteTaskListFile(list, {Task("big", dir / "src", small.path() + "/dst", "[Cop][FD]"),
                                 Task("next", dir / "src", dir / "dst2", "[Cop][FD]")}));
    CliResult r =
        RunCliOnTerminalAndSignal(Args({}), dir, "[a]bort, [r]etry or [i]gnore?", SIGTERM);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    auto lines = r.lines();
    EXPECT_TRUE(
        HasLine(lines, kStamp + "Stopped by SIGTERM when copy " + dir.path() + "/src/big\\.bin"))
        << r.out;
    EXPECT_TRUE(HasLine(lines, kStamp + " big was stopped by SIGTERM"));
    EXPECT_TRUE(HasLine(lines, kStamp + "Stopped by SIGTERM when copy " + dir.path() + "/src"));
    ASSERT_GE(lines.size(), 7u);
    EXPECT_TRUE(std::regex_match(lines[lines.size() - 7],
                                 std::regex(kStamp + "All tasks were stopped by SIGTERM")));
    EXPECT_EQ(lines[lines.size() - 6], "Errors: 0");
    EXPECT_NE(test::ReadFile(dir / "data/logs.log").find("All tasks were stopped by SIGTERM"),
              std::string::npos);
    EXPECT_FALSE(test::ReadFile(dir / "dst2/a.txt") == "alpha") << "the run stopped";
    TaskList saved;
    ASSERT_EQ(ReadTaskListFile(list, saved), TaskListRead::Loaded);
    EXPECT_EQ(saved[0].state, kTaskStopped);
    EXPECT_EQ(saved[1].state, kTaskNew);
}

// A scheduled run that could not read its settings ran with the defaults
// (perhaps without its log, or deleting instead of using the trash): the
// exit status must tell.
TEST_F(CliRun, UnreadableSettingsGiveExitStatusOne) {
    // Too large to be a settings file: it is not read, as one that cannot be.
    test::WriteFile(dir / "data/Settings.sts", "");
    ASSERT_EQ(truncate((dir / "data/Settings.sts").c_str(), 64 << 20), 0);
    ASSERT_TRUE(WriteTaskListFile(list, {Task("docs", dir / "src", dir / "dst", "[Syn][FD]")}));
    CliResult r = RunCli(Args({}), dir);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("Can not read the settings file: " + dir / "data/Settings.sts"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(test::ReadFile(dir / "dst/a.txt"), "alpha");
}

// An unmounted disk leaves an empty mount-point folder: a scheduled run must
// not empty the backup unless told so.
TEST_F(CliRun, EmptySourceEmptiesTheTargetOnlyWhenAllowed) {
    test::MakeFolders(dir / "empty");
    test::WriteFile(dir / "dst/backup.txt", "b");
    ASSERT_TRUE(
        WriteTaskListFile(list, {Task("rem", dir / "empty", dir / "dst", "[Syn][Rem][FD]")}));
    CliResult refused = RunCli(Args({"--no-save"}), dir);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(test::ReadFile(dir / "dst/backup.txt"), "b");
    EXPECT_TRUE(HasLine(refused.lines(), kStamp + "Source folder is empty, nothing removed: " +
                                             dir.path() + "/empty"))
        << refused.out;
    // Nobody was asked, so nobody is blamed.
    EXPECT_TRUE(HasLine(refused.lines(), kStamp + " rem was stopped: its source folder is empty"))
        << refused.out;
    EXPECT_EQ(refused.out.find("stopped by user"), std::string::npos) << refused.out;

    CliResult allowed = RunCli(Args({"--no-save", "--allow-empty-source"}), dir);
    EXPECT_EQ(allowed.status, 0) << allowed.out << allowed.err;
    EXPECT_EQ(test::TreeListing(dir / "dst"), "");
}

// A source that is only half there would clear most of the backup: without
// the flag the run stops that task before it removes anything.
TEST_F(CliRun, LargeRemovalsOnlyWhenAllowed) {
    for (int i = 0; i < 12; ++i)
        test::WriteFile(dir / ("dst/old" + std::to_string(i)), "o");
    test::WriteFile(dir / "data/Settings.sts", "[removalshare]\r\n50\r\n");
    ASSERT_TRUE(WriteTaskListFile(list, {Task("rem", dir / "src", dir / "dst", "[Syn][Rem][FD]"),
                                         Task("copy", dir / "src", dir / "copy", "[Cop][FD]")}));
    CliResult refused = RunCli(Args({"--no-save"}), dir);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(test::ReadFile(dir / "dst/old0"), "o");
    EXPECT_TRUE(HasLine(refused.lines(),
                        kStamp + "Stopped before removing 12 of the 12 files in " + dir.path() +
                            "/dst \\(more than 50 % of them, and a run that cannot ask does "
                            "not remove that many\\)"))
        << refused.out;
    EXPECT_EQ(test::ReadFile(dir / "copy/a.txt"), "alpha") << "the other task runs";
    // A dry run removes nothing, so it shows what would go.
    CliResult dry = RunCli(Args({"--dry-run"}), dir);
    EXPECT_EQ(dry.status, 0) << dry.out;
    EXPECT_TRUE(HasLine(dry.lines(),
                        kStamp + "Would remove \\(not in source\\) " + dir.path() + "/dst/old0 .*"))
        << dry.out;
    EXPECT_EQ(test::ReadFile(dir / "dst/old0"), "o");

    // Nobody may be asked either when the setting says never.
    test::WriteFile(dir / "data/Settings.sts", "[removalshare]\r\n0\r\n");
    CliResult never = RunCli(Args({"--no-save"}), dir);
    EXPECT_EQ(never.status, 0) << never.out << never.err;
    EXPECT_EQ(test::ReadFile(dir / "dst/old0"), "");
    EXPECT_EQ(test::ReadFile(dir / "dst/a.txt"), "alpha");

    for (int i = 0; i < 12; ++i)
        test::WriteFile(dir / ("dst/old" + std::to_string(i)), "o");
    test::WriteFile(dir / "data/Settings.sts", "[log]\r\n0\r\n"); // older: 50
    EXPECT_EQ(RunCli(Args({"--no-save"}), dir).status, 1);
    EXPECT_EQ(test::ReadFile(dir / "dst/old0"), "o");
    CliResult allowed = RunCli(Args({"--no-save", "--allow-mass-removal"}), dir);
    EXPECT_EQ(allowed.status, 0) << allowed.out << allowed.err;
    EXPECT_EQ(test::ReadFile(dir / "dst/old0"), "");
    EXPECT_EQ(test::ReadFile(dir / "dst/sub/b.txt"), "beta");

    // An empty source is the empty-source guard's case alone.
    test::MakeFolders(dir / "empty");
    ASSERT_TRUE(
        WriteTaskListFile(list, {Task("rem", dir / "empty", dir / "dst", "[Syn][Rem][FD]")}));
    CliResult empty = RunCli(Args({"--no-save"}), dir);
    EXPECT_TRUE(HasLine(empty.lines(), kStamp + "Source folder is empty, nothing removed: " +
                                           dir.path() + "/empty"))
        << empty.out;
    EXPECT_EQ(empty.out.find("Stopped before removing"), std::string::npos) << empty.out;
    EXPECT_EQ(RunCli(Args({"--no-save", "--allow-empty-source"}), dir).status, 0);
    EXPECT_EQ(test::TreeListing(dir / "dst"), "");
}

// On a terminal the progress line tells the files and bytes done, against
// those counted once the count is complete.
TEST_F(CliRun, ProgressLineOnATerminalShowsTheAmount) {
    // A run that has done nothing yet shows no figures, so the run must last
    // for a few redraws of the line: many small files.
    for (int i = 0; i < 20000; ++i)
        test::WriteFile(dir / ("src/many/" + std::to_string(i % 50) + "/" + std::to_string(i)),
                        "x");
    ASSERT_TRUE(WriteTaskListFile(list, {Task("docs", dir / "src", dir / "dst", "[Syn][FD]")}));
    CliResult r = RunCliOnTerminalAndSignal(Args({"--no-save"}), dir, " files, ", SIGTERM);
    // Before the count is done, what was done so far; then of how much.
    const std::string size = R"([\d.]+(Bytes|KB|MB))";
    EXPECT_TRUE(
        std::regex_search(r.err, std::regex(R"(\rPast: \d+s  \d+ files, )" + size + " so far")) ||
        std::regex_search(r.err, std::regex(R"(\d+ of \d+ files, )" + size + " of " + size)))
        << r.err;
}

TEST_F(CliRun, ComparePrintsTheWindowsSummaryAndOneSidesList) {
    test::WriteFile(dir / "dst/a.txt", "alpha");
    test::SetWriteTime(dir / "src/a.txt", 1700000000);
    test::SetWriteTime(dir / "dst/a.txt", 1700000000);
    test::WriteFile(dir / "dst/extra.txt", "x");
    ASSERT_TRUE(WriteTaskListFile(list, {Task("gone", dir / "missing", dir / "dst", "[Syn]"),
                                         Task("docs", dir / "src", dir / "dst", "[Syn]")}));
    const std::string listBefore = test::ReadFile(list);

    CliResult r = RunCli({"compare", list, "--task", "2", "--list", "target"}, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    auto lines = r.lines();
    ASSERT_EQ(lines.size(), 7u) << r.out;
    EXPECT_EQ(lines[0], "Type\tFolder\tFolder");
    EXPECT_EQ(lines[1], "Total Size\t9Bytes\t6Bytes");
    EXPECT_EQ(lines[2], "Total Subfolders\t1\t0");
    EXPECT_EQ(lines[3], "Total Files\t2\t2");
    EXPECT_EQ(lines[4], "Identical Files\t1\t1");
    EXPECT_EQ(lines[5], "Different Files\t1\t1");
    EXPECT_TRUE(std::regex_match(
        lines[6],
        std::regex(
            dir.path() +
            R"(/dst/extra\.txt\t\d{4}/\d{1,2}/\d{1,2} \d{1,2}:\d\d:\d\d\t1Bytes\tonly in target)")))
        << lines[6];
    EXPECT_EQ(test::ReadFile(list), listBefore) << "a comparison saves nothing";

    // The first task by default; a side that is not there makes the status 1.
    r = RunCli({"compare", list, "--list", "source"}, dir);
    EXPECT_EQ(r.status, 1);
    lines = r.lines();
    ASSERT_EQ(lines.size(), 6u) << r.out;
    EXPECT_EQ(lines[0], "Type\tNot Found\tFolder");
    EXPECT_EQ(lines[5], "Different Files\t0\t2");

    struct Case {
        std::vector<std::string> args;
        std::string message;
    } wrong[] = {
        {{"compare", list, "--task", "3"}, "there is no task 3"},
        {{"compare", list, "--task", "0"}, "--task needs a task number from 1"},
        {{"compare", list, "--list", "both"}, "--list needs source or target"},
        {{"compare", list, "--all"}, "--all is not an option of compare"},
        {{"run", list, "--task", "2"}, "--task is not an option of run"},
        {{"compare"}, "missing task list: compare LIST.tsk"},
    };
    for (const auto &c : wrong) {
        r = RunCli(c.args, dir);
        EXPECT_EQ(r.status, 2) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    EXPECT_NE(RunCli({"--help"}, dir).out.find("compare LIST.tsk [--task N]"), std::string::npos);
}

// Killed while copies are in flight, on a share or between local disks: only
// whole files stand under their names; the next run takes away the
// temporaries and completes the target. target is the task's target, seen
// at stored (the share's server side).
void CliRun::KilledWhileCopiesAreInFlight(const std::string &target, const std::string &stored,
                                          int folders, int filesPerFolder) {
    const std::string source = dir / "many";
    for (int folder = 0; folder < folders; ++folder)
        for (int file = 0; file < filesPerFolder; ++file)
            test::WriteFile(source + "/d" + std::to_string(folder) + "/f" + std::to_string(file),
                            std::string(500 + 50 * (file % 30), char('a' + file % 26)));
    const std::size_t files = std::size_t(folders) * filesPerFolder;
    ASSERT_TRUE(WriteTaskListFile(list, {Task("many", source, target, "[Syn][FD]")}));
    const pid_t pid =
        test::StartCli(Args({"--no-save"}), {"/dev/null", dir / "killed.out", dir / "killed.err"});
    ASSERT_GT(pid, 0);
    // Killed once copies arrive, or after a generous while at the latest.
    for (int turn = 0; turn < 30000 && test::FilesBelow(stored).size() < files / 6; ++turn)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    kill(pid, SIGKILL);
    test::WaitForCli(pid);
    const std::string left = test::PartialCopies(source, stored);
    EXPECT_EQ(left.find("partial "), std::string::npos) << left;
    // A machine so busy that the test saw nothing until the run was over
    // has nothing to show of a kill in the middle.
    if (test::FilesBelow(stored).size() >= files && left.empty())
        GTEST_SKIP() << "the run was over before it could be killed";

    CliResult next = RunCli(Args({"--no-save"}), dir);
    EXPECT_EQ(next.status, 0) << next.out << next.err;
    EXPECT_EQ(test::PartialCopies(source, stored), "");
    EXPECT_EQ(test::FilesBelow(stored).size(), files);
}

TEST_F(CliRun, KilledWhileCopiesAreInFlightOnAShare) {
    test::SshfsVolume share(10);
    TF_SKIP_UNLESS_MOUNTED(share);
    KilledWhileCopiesAreInFlight(share.path() + "/dst", share.remote() + "/dst", 4, 30);
}

TEST_F(CliRun, KilledWhileCopiesAreInFlightToAServer) {
    test::SshServer server(10);
    if (!server.ok())
        GTEST_SKIP() << "needs an sshd of the test's own: " << server.whyNot();
    test::MakeFolders(dir / "bin");
    ASSERT_TRUE(server.writeSshProgram(dir / "bin"));
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (dir / "bin:" + path).c_str(), 1);
    KilledWhileCopiesAreInFlight(
        "sftp://root@127.0.0.1:" + std::to_string(server.port()) + dir / "dst", dir / "dst", 8,
        60);
    setenv("PATH", path.c_str(), 1);
}

TEST_F(CliRun, KilledWhileCopiesAreInFlightBetweenLocalFolders) {
    KilledWhileCopiesAreInFlight(dir / "dst", dir / "dst", 50, 400);
}

// On a share every question to the file system is a round trip: whether a
// target folder gives new files its default ACL is asked once per folder,
// not once per file, by replacements, renames on a clash and moves to
// another file system alike.
TEST_F(CliRun, TargetFolderAclIsAskedOncePerFolder) {
    if (std::system("strace -V >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs strace";
    test::TmpfsVolume other(1024);
    TF_SKIP_UNLESS_MOUNTED(other);
    for (const std::string name : {"f1.txt", "f2.txt", "f3.txt", "f4.txt"}) {
        test::WriteFile(dir / "src/d/" + name, "new");
        test::WriteFile(dir / "dst/d/" + name, "old");
        test::SetWriteTime(dir / "dst/d/" + name, 1000000000);
        test::WriteFile(dir / "clash/d/" + name, "kept");
        test::WriteFile(other.path() + "/mv/d/" + name, "moved");
    }
    ASSERT_TRUE(
        WriteTaskListFile(list, {Task("replace", dir / "src", dir / "dst", "[Syn]"),
                                 Task("rename", dir / "src", dir / "clash", "[Cop][Ren]"),
                                 Task("move", other.path() + "/mv", dir / "moved", "[Mov]")}));
    const std::string traced = TracedRun(list, dir / "data", "getxattr", dir / "trace");
    EXPECT_EQ(test::ReadFile(dir / "dst/d/f4.txt"), "new");
    EXPECT_EQ(test::ReadFile(dir / "clash/d/f4 (2).txt"), "new");
    EXPECT_EQ(test::ReadFile(dir / "moved/d/f4.txt"), "moved");

    for (const std::string folder : {"dst/d", "clash/d", "moved/d"})
        EXPECT_EQ(Occurrences(traced,
                              "getxattr(\"" + (dir / folder) + "\", \"system.posix_acl_default\""),
                  1)
            << folder;
}

// A share that keeps no change time of its own reports the write time in its
// place: an unchanged run sets nothing there, where each call is a round trip
// and cannot mark a file as looked at anyway.
TEST_F(CliRun, AnUnchangedRunSetsNothingOnAnSftpShare) {
    if (std::system("strace -V >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs strace";
    test::SshfsVolume share;
    TF_SKIP_UNLESS_MOUNTED(share);
    for (const std::string name : {"a.txt", "b.txt", "sub/c.txt"})
        test::WriteFile(dir / "src/" + name, "contents of " + name);
    const std::string target = share.path() + "/dst";
    ASSERT_TRUE(WriteTaskListFile(list, {Task("share", dir / "src", target, "[Syn][FD]")}));
    ASSERT_EQ(RunCli(Args({"--no-save"}), dir).status, 0);

    const std::string traced = TracedRun(list, dir / "data",
                                         "utimensat,chmod,fchmodat,setxattr,"
                                         "fsetxattr,lsetxattr,chown,fchownat,lchown",
                                         dir / "trace");
    // Nothing but the end of the process.
    EXPECT_EQ(Occurrences(traced, "("), 0) << traced;
    EXPECT_EQ(test::ReadFile(target + "/sub/c.txt"), "contents of sub/c.txt");
}
