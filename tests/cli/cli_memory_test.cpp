// Mutual tasks that remember, run by tandemfold-cli as a scheduled job would:
// a real process on real folders, also one killed in the middle of its run.
#include "cli_process.h"
#include "engine/sync_memory.h"
#include "platform/directory.h"
#include "platform/file_lock.h"
#include "support/lock_holder.h"
#include "support/temp_dir.h"
#include "tasks/task_list_file.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <regex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace tf;
using tf::test::CliResult;
using tf::test::RunCli;
using tf::test::TempDir;

namespace {

// A regex fragment for the date and time before a log line, such as "12/15/26 03:00:00 ", with its
// trailing space. It is joined to patterns as it is; passed through Quoted it would match only its
// own text.
const std::string kStamp = R"(\d\d/\d\d/\d\d \d\d:\d\d:\d\d )";

// A line counts only when the pattern matches all of it, so patterns must cover the line from its
// stamp to its end. "Removed: 0" therefore does not accept "Removed: 02".
bool HasLine(const std::vector<std::string> &lines, const std::string &pattern) {
    const std::regex re(pattern);
    for (const std::string &line : lines)
        if (std::regex_match(line, re))
            return true;
    return false;
}

// Puts a backslash before each regex metacharacter, so that paths and messages are matched
// literally: "a.txt (x)" becomes "a\.txt \(x\)".
std::string Quoted(const std::string &text) {
    return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
}

class CliMemory : public ::testing::Test {
  protected:
    void SetUp() override {
        test::MakeFolders(dir / "data");
        test::MakeFolders(dir / "dst");
    }
    // Replaces the whole list with one mutual task that remembers. A second call in the same test
    // changes the target text under the same list path, while source and data folder stay the
    // same.
    void writeList(const std::string &target) {
        TaskRow row;
        row.name = "notes";
        row.source = dir / "src";
        row.target = target;
        row.options = "[Mut][Mem][FD]";
        ASSERT_TRUE(WriteTaskListFile(list, {row}));
    }
    // The data folder lies in the scratch folder, so the memory one run leaves there is found by
    // the next run of the same test and by no other test. Options in extra go last.
    std::vector<std::string> Args(std::vector<std::string> extra = {}) {
        std::vector<std::string> a{"run", list, "--data-folder", dir / "data", "--no-save"};
        a.insert(a.end(), extra.begin(), extra.end());
        return a;
    }
    // Must stay declared before list, whose initializer builds its path from it.
    TempDir dir;
    std::string list = dir / "list.tsk";
};

} // namespace

// Four runs on one memory: the first copies and remembers, the dry run only reports, the second
// carries out the deletion and the conflict, and the third finds nothing left to do.
TEST_F(CliMemory, DeletionsCarriedOverAndConflictsKeptAfterADryRun) {
    test::WriteFile(dir / "src/todo.txt", "todo");
    test::WriteFile(dir / "src/old.txt", "old");
    writeList(dir / "dst");
    CliResult first = RunCli(Args(), dir);
    ASSERT_EQ(first.status, 0) << first.out << first.err;
    EXPECT_EQ(test::TreeListing(dir / "dst"), "f old.txt 3\nf todo.txt 4\n");
    // One store for the task, and the lock file its runs take turns through.
    const std::string store = MemoryFileFor(dir / "data/", dir / "src", dir / "dst");
    EXPECT_EQ(test::TreeListing(dir / "data/Sync memory"),
              "f " + BaseName(store) + " " + std::to_string(std::filesystem::file_size(store)) +
                  "\nf " + BaseName(LockFilePath(store)) + " 0\n");

    // One file is deleted on one side, the other is edited on both. The target's edit is 100
    // seconds newer, and the checks below expect it to keep the name.
    std::filesystem::remove(dir / "src/old.txt");
    test::WriteFile(dir / "src/todo.txt", "laptop");
    test::SetWriteTime(dir / "src/todo.txt", 1765790000);
    test::WriteFile(dir / "dst/todo.txt", "nas edit");
    test::SetWriteTime(dir / "dst/todo.txt", 1765790100);

    // Names and sizes of both sides and of the memory folder, joined into one string, so that a
    // dry run that adds, drops or resizes a file in any of the three shows up.
    const std::string before = test::TreeListing(dir.path() + "/src") + "|" +
                               test::TreeListing(dir.path() + "/dst") + "|" +
                               test::TreeListing(dir.path() + "/data/Sync memory");
    CliResult dry = RunCli(Args({"--dry-run"}), dir);
    EXPECT_EQ(dry.status, 1) << "a conflict is an error line";
    EXPECT_TRUE(HasLine(dry.lines(),
                        kStamp + Quoted("Would remove (deleted in source since the last run) " +
                                        dir / "dst/old.txt" + " (to the trash)")))
        << dry.out;
    EXPECT_EQ(test::TreeListing(dir.path() + "/src") + "|" +
                  test::TreeListing(dir.path() + "/dst") + "|" +
                  test::TreeListing(dir.path() + "/data/Sync memory"),
              before);

    CliResult second = RunCli(Args(), dir);
    EXPECT_EQ(second.status, 1) << second.out << second.err;
    const auto lines = second.lines();
    EXPECT_TRUE(HasLine(lines, kStamp + Quoted("Removed (deleted in source since the last run) " +
                                               dir / "dst/old.txt" + " (to the trash)")))
        << second.out;
    // Only the fixed beginning goes through Quoted. The rest is a real pattern, since the names of
    // the two versions and the time in the kept file's name are left open.
    EXPECT_TRUE(HasLine(lines, kStamp +
                                   Quoted("Conflict, both versions kept: " + dir / "src/todo.txt") +
                                   "; the .* version stays under the name, the .* is kept as todo "
                                   "\\(conflict .*\\)\\.txt"))
        << second.out;
    // Both sides must end up alike: the newer text under the old name, and the older text in
    // exactly one conflict copy.
    for (const char *side : {"src", "dst"}) {
        SCOPED_TRACE(side);
        EXPECT_EQ(test::ReadFile(dir / side + "/todo.txt"), "nas edit");
        int kept = 0;
        for (const auto &entry : std::filesystem::directory_iterator(dir / side))
            if (std::regex_match(entry.path().filename().string(),
                                 std::regex(R"(todo \(conflict \d{4}-\d\d-\d\d \d{6}\)\.txt)"))) {
                ++kept;
                EXPECT_EQ(test::ReadFile(entry.path()), "laptop");
            }
        EXPECT_EQ(kept, 1);
    }
    // A conflict makes the status 1, so status 0 also shows that the kept copies are not taken for
    // a new conflict.
    CliResult third = RunCli(Args(), dir);
    EXPECT_EQ(third.status, 0) << third.out;
    EXPECT_EQ(third.out.find("Removed ("), std::string::npos) << third.out;
    EXPECT_TRUE(HasLine(third.lines(), "Removed: 0")) << third.out;
}

// A target whose disk carries another volume name stops its task before
// anything is read or removed; the memory stays as it was.
TEST_F(CliMemory, MissingVolumeNameRemovesNothing) {
    test::WriteFile(dir / "src/a.txt", "a");
    writeList(dir / "dst");
    ASSERT_EQ(RunCli(Args(), dir).status, 0);
    // With this deletion pending, a run that went ahead would remove a.txt from the target, as the
    // first test shows. That gives the last check its meaning.
    std::filesystem::remove(dir / "src/a.txt");
    writeList("[NoSuchDisk]" + dir / "dst");
    CliResult r = RunCli(Args(), dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(HasLine(r.lines(), kStamp + Quoted("Stopped for error disk volume name of "
                                                   "Target folder: [NoSuchDisk]" +
                                                   dir / "dst")))
        << r.out;
    EXPECT_EQ(test::ReadFile(dir / "dst/a.txt"), "a");
}

// A target emptied since the last run (a disk that is not mounted) empties
// nothing unless the call allows it.
TEST_F(CliMemory, EmptiedTargetRemovesNothingUnlessAllowed) {
    test::WriteFile(dir / "src/a.txt", "a");
    test::WriteFile(dir / "src/sub/b.txt", "b");
    writeList(dir / "dst");
    ASSERT_EQ(RunCli(Args(), dir).status, 0);
    // remove_all takes the folder itself too, so it is made again: the case is a target that
    // exists and is empty, not one that is missing.
    std::filesystem::remove_all(dir / "dst");
    test::MakeFolders(dir / "dst");
    CliResult refused = RunCli(Args(), dir);
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(HasLine(refused.lines(),
                        kStamp + Quoted("Target folder is empty, nothing removed: " + dir / "dst")))
        << refused.out;
    // The quoted text begins with a space of its own, so the line has two spaces between the time
    // and the task name.
    EXPECT_TRUE(
        HasLine(refused.lines(), kStamp + Quoted(" notes was stopped: its target folder is empty")))
        << refused.out;
    EXPECT_EQ(test::TreeListing(dir / "src"), "d sub\nf a.txt 1\nf sub/b.txt 1\n");

    // The same flag covers an emptied target, because a mutual task carries deletions both ways.
    // The empty listing below shows that the subfolder goes along with the files.
    CliResult allowed = RunCli(Args({"--allow-empty-source"}), dir);
    EXPECT_EQ(allowed.status, 0) << allowed.out;
    EXPECT_EQ(test::TreeListing(dir / "src"), "");
}

// Most of a side deleted since the last run: a call that cannot ask removes
// none of it unless it allows that many, and the memory still knows the
// files, so the next call refuses again.
TEST_F(CliMemory, LargeRemovalNeedsTheCallToAllowIt) {
    for (int file = 0; file < 20; ++file)
        test::WriteFile(dir / "src/n" + std::to_string(file) + ".txt", "n");
    writeList(dir / "dst");
    ASSERT_EQ(RunCli(Args(), dir).status, 0);
    // 12 of 20 files is 60 %, above the limit of 50 % that the message names.
    for (int file = 0; file < 12; ++file)
        std::filesystem::remove(dir / "src/n" + std::to_string(file) + ".txt");
    const std::string full = test::TreeListing(dir / "dst");
    // The second turn would pass without a refusal if the first had dropped the deleted files from
    // the memory.
    for (int turn = 0; turn < 2; ++turn) {
        CliResult refused = RunCli(Args(), dir);
        EXPECT_EQ(refused.status, 1);
        EXPECT_TRUE(
            HasLine(refused.lines(),
                    kStamp + Quoted("Stopped before removing 12 of the 20 files in " + dir / "dst" +
                                    " (more than 50 % of them, and a run "
                                    "that cannot ask does not remove that "
                                    "many)")))
            << refused.out;
        EXPECT_EQ(refused.out.find("Removed ("), std::string::npos) << refused.out;
        EXPECT_EQ(test::TreeListing(dir / "dst"), full);
    }
    CliResult allowed = RunCli(Args({"--allow-mass-removal"}), dir);
    EXPECT_EQ(allowed.status, 0) << allowed.out;
    std::string kept;
    // The names left, n12 to n19, all have two digits, so counting up gives the order in which
    // they are listed.
    for (int file = 12; file < 20; ++file)
        kept += "f n" + std::to_string(file) + ".txt 1\n";
    EXPECT_EQ(test::TreeListing(dir / "dst"), kept);
    // The removals are done and remembered, so a call without the flag has nothing to refuse.
    CliResult quiet = RunCli(Args(), dir);
    EXPECT_EQ(quiet.status, 0) << quiet.out;
}

// A folder that cannot be listed is not an empty one: nothing is removed on
// the other side because of it. Run as an unprivileged user, for whom a
// folder without read permission cannot be listed.
TEST_F(CliMemory, UnlistableFolderRemovesNothingOnTheOtherSide) {
    test::WriteFile(dir / "src/a.txt", "a");
    test::WriteFile(dir / "src/sub/c.txt", "c");
    writeList(dir / "dst");
    std::optional<uid_t> user;
    // Permission bits do not stop root from reading a folder, so the runs then need another user,
    // who must own the tree. The iterator does not yield the top folder itself, hence the separate
    // chown after the loop.
    if (geteuid() == 0) {
        user = 65534; // nobody
        for (const auto &entry : std::filesystem::recursive_directory_iterator(dir.path()))
            ASSERT_EQ(lchown(entry.path().c_str(), *user, *user), 0);
        ASSERT_EQ(chown(dir.path().c_str(), *user, *user), 0);
    }
    ASSERT_EQ(RunCli(Args(), dir, user).status, 0);
    ASSERT_EQ(test::ReadFile(dir / "dst/sub/c.txt"), "c");

    // The first run has put c.txt on both sides, so a source folder wrongly taken for empty would
    // look like a deletion to carry over. The mode is restored right after the run, before any
    // check can end the test, because the listing below has to read the folder.
    ASSERT_EQ(chmod((dir / "src/sub").c_str(), 0000), 0);
    CliResult r = RunCli(Args(), dir, user);
    ASSERT_EQ(chmod((dir / "src/sub").c_str(), 0755), 0);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(HasLine(r.lines(), kStamp + Quoted("Can not read folder " + dir / "src/sub/" +
                                                   " (Permission denied)")))
        << r.out;
    EXPECT_EQ(r.out.find("Removed ("), std::string::npos) << r.out;
    EXPECT_EQ(test::TreeListing(dir / "dst"), "d sub\nf a.txt 1\nf sub/c.txt 1\n");
    EXPECT_EQ(test::TreeListing(dir / "src"), "d sub\nf a.txt 1\nf sub/c.txt 1\n");
}

// Killed at any moment, a run leaves a memory that the next run can trust:
// that run finishes the work, and nothing is lost or brought back.
TEST_F(CliMemory, KilledRunThenTheNextOneFinishes) {
    // 2400 files in all: 1200 are deleted in the source, 400 changed in the target and 800 left
    // alone. The deletions are exactly half, not more than half, so the run needs no
    // --allow-mass-removal.
    constexpr int kFolders = 40, kFiles = 60;
    const auto file = [this](const char *side, int folder, int index) {
        return dir / side + "/f" + std::to_string(folder) + "/n" + std::to_string(index) + ".txt";
    };
    for (int folder = 0; folder < kFolders; ++folder)
        for (int index = 0; index < kFiles; ++index)
            test::WriteFile(file("src", folder, index), "original " + std::to_string(index));
    writeList(dir / "dst");
    ASSERT_EQ(RunCli(Args(), dir).status, 0);

    // Every even file deleted in the source, every third odd one changed in
    // the target.
    for (int folder = 0; folder < kFolders; ++folder)
        for (int index = 0; index < kFiles; ++index) {
            if (index % 2 == 0)
                std::filesystem::remove(file("src", folder, index));
            else if (index % 3 == 0)
                test::WriteFile(file("dst", folder, index), "changed in target");
        }
    // StartCli returns while the process is still running, and its output goes to a file that the
    // loop below can read meanwhile.
    const std::string outPath = dir / "killed.out";
    const pid_t pid = test::StartCli(Args(), {"/dev/null", outPath, dir / "killed.err"});
    // Needed before the kill below: a pid of -1 would send SIGKILL to every process the test may
    // signal.
    ASSERT_GT(pid, 0);
    // Killed once it has removed something, or after a while at the latest.
    for (int turn = 0;
         turn < 2000 && test::ReadFile(outPath).find("Removed (") == std::string::npos; ++turn)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // SIGKILL cannot be caught, so the run gets no chance to tidy up. If it has already ended, its
    // pid stays reserved until WaitForCli collects it, so no other process is hit.
    kill(pid, SIGKILL);
    test::WaitForCli(pid);

    CliResult next = RunCli(Args(), dir);
    EXPECT_EQ(next.status, 0) << next.out << next.err;
    for (int folder = 0; folder < kFolders; ++folder)
        for (int index = 0; index < kFiles; ++index) {
            SCOPED_TRACE(file("dst", folder, index));
            // Index 4 expects "", 9 "changed in target" and 5 "original 5". No file was written
            // empty, so "" stands for one that is gone, and a deleted file brought back would show
            // its text.
            const std::string expected = index % 2 == 0   ? ""
                                         : index % 3 == 0 ? "changed in target"
                                                          : "original " + std::to_string(index);
            EXPECT_EQ(test::ReadFile(file("src", folder, index)), expected);
            EXPECT_EQ(test::ReadFile(file("dst", folder, index)), expected);
        }
    CliResult after = RunCli(Args(), dir);
    EXPECT_EQ(after.status, 0);
    EXPECT_EQ(after.out.find("Removed ("), std::string::npos) << after.out;
}

// A scheduled run that finds the task held by another run (the window, here
// another process) leaves that task alone with a line, and runs the others.
TEST_F(CliMemory, TaskHeldByAnotherRunIsLeftAloneAndTheOthersRun) {
    test::WriteFile(dir / "src/a.txt", "a");
    test::WriteFile(dir / "other/b.txt", "b");
    writeList(dir / "dst");
    ASSERT_EQ(RunCli(Args(), dir).status, 0);
    // Leaves the held task with work to do: had it run, a.txt would be gone from the target too.
    std::filesystem::remove(dir / "src/a.txt");
    TaskList tasks;
    ASSERT_EQ(ReadTaskListFile(list, tasks), TaskListRead::Loaded);
    TaskRow copy;
    copy.name = "other";
    copy.source = dir / "other";
    copy.target = dir / "other copy";
    copy.options = "[Cop][FD]";
    tasks.push_back(copy);
    ASSERT_TRUE(WriteTaskListFile(list, tasks));

    // The lock path is worked out from the same data folder, source and target that the run uses;
    // with any of them different, another file would be locked and the task would run. The lock is
    // held by an object that lives to the end of the test.
    test::LockHolder window(LockFilePath(MemoryFileFor(dir / "data/", dir / "src", dir / "dst")));
    ASSERT_TRUE(window.holds());
    CliResult r = RunCli(Args(), dir);
    // One task left alone is enough for status 1, even though the other task's copy is made.
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(HasLine(r.lines(), kStamp + Quoted("Can not synchronize " + dir / "src" +
                                                   " (it is being synchronized by another run)")))
        << r.out;
    EXPECT_EQ(test::ReadFile(dir / "dst/a.txt"), "a");
    EXPECT_EQ(test::ReadFile(dir / "other copy/b.txt"), "b");
}
