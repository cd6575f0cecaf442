// The walks on trees as users have them: links in and out of the task's
// trees, folders that cannot be read, a source inside its target, a source
// that goes away mid-run, special files, an emptied source, hidden entries
// and the system's own entries at a volume root. Each case checks that
// nothing outside the task's two trees changed and that nothing the user did
// not ask to remove is gone.

#include "engine/file_ops.h"
#include "engine/files_within.h"
#include "engine/filters.h"
#include "engine/folder_copy.h"
#include "engine/folder_sync.h"
#include "engine/mutual_memory_sync.h"
#include "engine_harness.h"
#include "platform/directory.h"
#include "platform/file_attributes.h"
#include "platform/temporary_file.h"
#include "support/mounts.h"
#include "support/temp_dir.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tf {
namespace {

namespace fs = std::filesystem;
using test::EngineHarness;
using test::InChild;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;
using Lines = std::vector<std::string>;

const int kAllModes[] = {kModeSynchronize, kModeSynchronizeRemove, kModeMutualSynchronize,
                         kModeCopy,        kModeCopyRename,        kModeMove,
                         kModeMoveRename};

// Everything below root, links not followed: kind, permissions, and content
// or link target, one sorted line per entry.
std::string Fingerprint(const std::string &root) {
    std::vector<std::string> lines;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const std::string path = it->path().string();
        struct stat st;
        if (lstat(path.c_str(), &st) != 0)
            continue;
        std::string line = path.substr(root.size()) + " " + std::to_string(st.st_mode) + " ";
        if (S_ISLNK(st.st_mode))
            line += "-> " + fs::read_symlink(path, ec).string();
        else if (S_ISREG(st.st_mode))
            line += ReadFile(path);
        lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (const std::string &l : lines)
        out += l + "\n";
    return out;
}

bool IsLink(const std::string &path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool Exists(const std::string &path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// Runs the walk of the harness's copy type, as the run controller would.
void Walk(EngineHarness &h, const std::string &source, const std::string &target,
          const std::string &options = "") {
    test::MakeFolders(target);
    const TaskFilters filters = TaskFiltersFromOptions(options);
    if (h.state.CopyMode >= 30)
        CopyFolder(h.ctx, source, target, filters);
    else
        SyncFolder(h.ctx, source, target, filters);
    EXPECT_EQ(h.state.WalkDepth, 0);
}

bool HasLine(const EngineHarness &h, const std::string &line) {
    const Lines lines = h.lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::string LinesText(const EngineHarness &h) {
    std::string out;
    for (const std::string &l : h.lines())
        out += l + "\n";
    return out;
}

TEST(WalkSafety, TargetFolderLinkIsNeverEntered) {
    for (int mode : kAllModes) {
        SCOPED_TRACE(mode);
        TempDir dir;
        WriteFile(dir / "src/docs/new.txt", "new");
        WriteFile(dir / "src/top.txt", "t");
        WriteFile(dir / "outside/new.txt", "not to be overwritten");
        WriteFile(dir / "outside/keep.txt", "not to be removed");
        test::MakeFolders(dir / "dst");
        ASSERT_EQ(symlink((dir / "outside").c_str(), (dir / "dst/docs").c_str()), 0);
        const std::string outside = Fingerprint(dir / "outside");

        EngineHarness h(mode);
        Walk(h, dir / "src", dir / "dst", "[Rem]");
        EXPECT_EQ(Fingerprint(dir / "outside"), outside);
        EXPECT_TRUE(HasLine(h, "Can not synchronize into folder link " + dir / "dst/docs" +
                                   " (a link in the target is never followed)|3"))
            << LinesText(h);
        EXPECT_TRUE(h.state.ErrorOccurred);
        EXPECT_TRUE(IsLink(dir / "dst/docs"));
        EXPECT_EQ(ReadFile(dir / "src/docs/new.txt"), "new"); // nothing moved out either
        EXPECT_EQ(ReadFile(dir / "dst/top.txt"), "t");
    }
}

// Mutual synchronization copies what only the target holds into the source;
// a folder link there leads outside both trees, and nothing of that arrives.
TEST(WalkSafety, MutualNeverCopiesBackWhatATargetLinkLeadsTo) {
    TempDir dir;
    WriteFile(dir / "src/a.txt", "a");
    WriteFile(dir / "dst/only/b.txt", "b");
    WriteFile(dir / "outside/secret.txt", "not part of the task");
    ASSERT_EQ(symlink((dir / "outside").c_str(), (dir / "dst/elsewhere").c_str()), 0);
    ASSERT_EQ(symlink((dir / "outside").c_str(), (dir / "dst/only/deeper").c_str()), 0);
    const std::string outside = Fingerprint(dir / "outside");

    EngineHarness h(kModeMutualSynchronize);
    Walk(h, dir / "src", dir / "dst");
    EXPECT_FALSE(Exists(dir / "src/elsewhere"));
    EXPECT_FALSE(Exists(dir / "src/only/deeper"));
    EXPECT_EQ(ReadFile(dir / "src/only/b.txt"), "b");
    EXPECT_EQ(Fingerprint(dir / "outside"), outside);
    EXPECT_TRUE(IsLink(dir / "dst/elsewhere"));
    EXPECT_TRUE(HasLine(h, "Can not copy back folder link " + dir / "dst/elsewhere" +
                               " (a link in the target is never followed)|3"))
        << LinesText(h);
    EXPECT_TRUE(HasLine(h, "Failed copy " + dir / "dst/only" +
                               " (a folder link in it is never followed)|3"))
        << LinesText(h);
    EXPECT_TRUE(h.state.ErrorOccurred);
}

// A move never empties what a link leads to: the content is copied and only
// the link leaves the source, and a relative link does not arrive dangling.
TEST(WalkSafety, MoveCopiesWhatALinkLeadsToAndRemovesOnlyTheLink) {
    for (int mode : {kModeMove, kModeMoveRename}) {
        SCOPED_TRACE(mode);
        TempDir dir;
        WriteFile(dir / "outside/tree/a.txt", "a");
        WriteFile(dir / "outside/tree/sub/b.txt", "b");
        WriteFile(dir / "outside/file.txt", "linked file");
        WriteFile(dir / "src/own.txt", "own");
        ASSERT_EQ(symlink((dir / "outside/tree").c_str(), (dir / "src/tree-link").c_str()), 0);
        ASSERT_EQ(symlink("../outside/file.txt", (dir / "src/relative.txt").c_str()), 0);
        const std::string outside = Fingerprint(dir / "outside");

        EngineHarness h(mode);
        Walk(h, dir / "src", dir / "dst");
        EXPECT_EQ(Fingerprint(dir / "outside"), outside);
        EXPECT_TRUE(h.ctx.ErrorLines.empty()) << LinesText(h);
        EXPECT_EQ(test::TreeListing(dir / "dst"),
                  "d tree-link\nd tree-link/sub\nf own.txt 3\nf relative.txt 11\n"
                  "f tree-link/a.txt 1\nf tree-link/sub/b.txt 1\n");
        EXPECT_FALSE(IsLink(dir / "dst/relative.txt"));
        EXPECT_FALSE(IsLink(dir / "dst/tree-link"));
        EXPECT_EQ(test::TreeListing(dir / "src"), "");
    }
}

TEST(WalkSafety, AttributesAreNeverSetThroughALink) {
    TempDir dir;
    WriteFile(dir / "outside/f.txt", "same");
    WriteFile(dir / "src/f.txt", "same");
    test::SetWriteTime(dir / "outside/f.txt", 1700000000);
    test::SetWriteTime(dir / "src/f.txt", 1700000000);
    ASSERT_TRUE(SetAttributes(dir / "src/f.txt", kAttrReadOnly));
    test::MakeFolders(dir / "dst");
    ASSERT_EQ(symlink((dir / "outside/f.txt").c_str(), (dir / "dst/f.txt").c_str()), 0);
    test::MakeFolders(dir / "single");
    ASSERT_EQ(symlink((dir / "outside/f.txt").c_str(), (dir / "single/f.txt").c_str()), 0);
    const std::string outside = Fingerprint(dir / "outside");

    EngineHarness h(kModeSynchronize);
    Walk(h, dir / "src", dir / "dst");
    CopyFileIfChanged(h.ctx, dir / "src/f.txt", dir / "single/f.txt");
    EXPECT_TRUE(SetAttributes(dir / "dst/f.txt", kAttrNormal)); // a link: left alone
    EXPECT_EQ(Fingerprint(dir / "outside"), outside);
    EXPECT_TRUE(h.host.items.empty()) << LinesText(h);
}

TEST(WalkSafety, AFolderThatHoldsTheSourceIsNeverRemoved) {
    const struct {
        const char *source;
        const char *holder; // the target entry that is or holds the source
    } cases[] = {{"t/src", "t/src"}, {"t/x/src", "t/x"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.source);
        TempDir dir;
        WriteFile(dir / c.source + "/a.txt", "a");
        EngineHarness h(kModeSynchronizeRemove);
        Walk(h, dir / c.source, dir / "t", "[Rem]");
        EXPECT_EQ(ReadFile(dir / c.source + "/a.txt"), "a");
        EXPECT_EQ(ReadFile(dir / "t/a.txt"), "a");
        EXPECT_EQ(h.ctx.ErrorLines.size(), 1u) << LinesText(h);
        EXPECT_TRUE(HasLine(h, "Can not remove folder that holds the source " + dir / c.holder +
                                   " (the task's source folder lies inside it)|3"))
            << LinesText(h);
    }
}

// Runs body as a user without privileges, so that permissions apply: in a
// child as nobody when we are root. Returns what body reported ("" = fine),
// or nullopt when no such user can be had.
std::optional<std::string> AsOrdinaryUser(const std::string &folder,
                                          const std::function<std::string()> &body) {
    if (geteuid() != 0)
        return body();
    const uid_t nobody = 65534;
    if (chown(folder.c_str(), nobody, nobody) != 0)
        return std::nullopt;
    return InChild([&]() -> std::string {
        if (setgid(nobody) != 0 || setuid(nobody) != 0)
            return "could not become nobody";
        return body();
    });
}

// A source folder that cannot be listed (no read permission) or whose
// entries cannot be looked at (no search permission) is an error line, and
// its counterpart in the target keeps everything.
TEST(WalkSafety, UnreadableSourceFolderRemovesNothing) {
    const struct {
        mode_t mode;
        const char *why;
    } cases[] = {{0000, "Permission denied"}, {0600, "Permission denied"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        TempDir dir;
        const std::optional<std::string> report = AsOrdinaryUser(dir.path(), [&] {
            std::string problems;
            WriteFile(dir / "src/open/a.txt", "a");
            WriteFile(dir / "src/locked/secret.txt", "s");
            WriteFile(dir / "dst/open/a.txt", "a");
            WriteFile(dir / "dst/locked/secret.txt", "s");
            WriteFile(dir / "dst/locked/older.txt", "o");
            chmod((dir / "src/locked").c_str(), c.mode);
            const std::string target = Fingerprint(dir / "dst/locked");
            EngineHarness h(kModeSynchronizeRemove);
            SyncFolder(h.ctx, dir / "src", dir / "dst", TaskFiltersFromOptions("[Rem]"));
            chmod((dir / "src/locked").c_str(), 0700);
            if (Fingerprint(dir / "dst/locked") != target)
                problems += "the target's locked folder changed\n";
            if (!HasLine(h, "Can not read folder " + dir / "src/locked/" + " (" + c.why + ")|3"))
                problems += "no read error line:\n" + LinesText(h);
            if (!h.state.ErrorOccurred)
                problems += "the task would end as a success\n";
            return problems;
        });
        if (!report)
            GTEST_SKIP() << "cannot run as an ordinary user here";
        EXPECT_EQ(*report, "");
    }
}

// The source goes away while the walk is in its first subfolder (a disk
// pulled out): from then on nothing in the target is removed, and the task
// stops at once with one line that says why.
TEST(WalkSafety, SourceThatGoesAwayMidRunEmptiesNothing) {
    TempDir dir;
    for (const char *d : {"d1", "d2", "d3", "d4"}) {
        WriteFile(dir / "src/" + d + "/f.txt", "f");
        WriteFile(dir / "dst/" + d + "/f.txt", "f");
        WriteFile(dir / "dst/" + d + "/only-in-target.txt", "t");
    }
    const std::string before = Fingerprint(dir / "dst");
    EngineHarness h(kModeSynchronizeRemove);
    bool pulled = false;
    h.host.onStatusText = [&](const std::string &text) {
        if (!pulled && text.rfind("Synchronizing " + dir / "src/d", 0) == 0) {
            pulled = true;
            fs::remove_all(dir / "src");
        }
        EXPECT_NE(text.rfind("Removing ", 0), 0u) << text;
    };
    SyncFolder(h.ctx, dir / "src", dir / "dst", TaskFiltersFromOptions("[Rem]"));
    ASSERT_TRUE(pulled);
    EXPECT_EQ(Fingerprint(dir / "dst"), before);
    EXPECT_EQ(h.ctx.ErrorLines.size(), 1u) << LinesText(h);
    EXPECT_TRUE(HasLine(h, "Stopped because the source changed under the run: " + dir / "src" +
                               " (it is no longer there)|3"))
        << LinesText(h);
    EXPECT_TRUE(h.state.StopTaskRequested);
}

TEST(WalkSafety, UnmountedSourceEmptiesNothing) {
    test::Ext4Volume volume(16, "");
    TF_SKIP_UNLESS_MOUNTED(volume);
    TempDir dir;
    for (const char *d : {"d1", "d2", "d3"}) {
        WriteFile(volume.path() + "/" + d + "/f.txt", "f");
        WriteFile(dir / "dst/" + d + "/f.txt", "f");
        WriteFile(dir / "dst/" + d + "/only-in-target.txt", "t");
    }
    const std::string before = Fingerprint(dir / "dst");
    EngineHarness h(kModeSynchronizeRemove);
    bool unmounted = false;
    h.host.onStatusText = [&](const std::string &text) {
        if (!unmounted && text.rfind("Synchronizing " + volume.path() + "/d", 0) == 0)
            // Lazily, as a pulled disk: the read-ahead may have a folder open.
            unmounted = std::system(("umount -l '" + volume.path() + "'").c_str()) == 0;
    };
    SyncFolder(h.ctx, volume.path(), dir / "dst", TaskFiltersFromOptions("[Rem]"));
    ASSERT_TRUE(unmounted);
    EXPECT_EQ(Fingerprint(dir / "dst"), before);
    EXPECT_TRUE(h.state.ErrorOccurred);
}

// A file in the source where the target has a folder of that name: only
// "[Rem]" may take the folder away (to the trash with the setting).
TEST(WalkSafety, FileWhereTheTargetHasAFolder) {
    for (int mode : {kModeSynchronize, kModeSynchronizeRemove, kModeMutualSynchronize}) {
        SCOPED_TRACE(mode);
        TempDir dir;
        WriteFile(dir / "src/x", "file");
        WriteFile(dir / "dst/x/inside.txt", "precious");
        test::MakeFolders(dir / "data");
        setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
        EngineHarness h(mode);
        h.options.toTrash = true;
        Walk(h, dir / "src", dir / "dst");
        unsetenv("XDG_DATA_HOME");
        if (mode == kModeSynchronizeRemove) {
            EXPECT_EQ(ReadFile(dir / "dst/x"), "file");
            EXPECT_EQ(ReadFile(dir / "data/Trash/files/x/inside.txt"), "precious");
            EXPECT_TRUE(h.ctx.ErrorLines.empty()) << LinesText(h);
        } else {
            EXPECT_EQ(ReadFile(dir / "dst/x/inside.txt"), "precious");
            EXPECT_EQ(h.lines(), Lines{"Failed copy " + dir / "src/x" +
                                       " (a folder of that name is in the target)|3"});
            EXPECT_EQ(h.state.FailedCount, 1);
        }
    }
}

// A file saved under a name the walk read as free, after the walk read its
// folder and before the copy: it is the user's new work, and it stays. The
// copy fails with why, and the next run decides the name again.
TEST(WalkSafety, AFileThatTakesAFreeNameMidRunIsKept) {
    struct Case {
        const char *what;
        int mode;
        bool remembering;
        const char *copied; // the file the walk copies, and where to
        const char *to;
        bool link = false; // copied is a link, taken as a link ("[Ln]")
        bool twin = false; // copied has a second name, twin.txt; the one walked second is watched
    };
    const Case cases[] = {
        {"synchronize", kModeSynchronize, false, "src/new.txt", "dst/new.txt"},
        {"synchronize and remove", kModeSynchronizeRemove, false, "src/new.txt", "dst/new.txt"},
        {"mutual, into the target", kModeMutualSynchronize, false, "src/new.txt", "dst/new.txt"},
        {"mutual, back into the source", kModeMutualSynchronize, false, "dst/new.txt",
         "src/new.txt"},
        {"remembering, into the target", kModeMutualSynchronize, true, "src/new.txt",
         "dst/new.txt"},
        {"remembering, back into the source", kModeMutualSynchronize, true, "dst/new.txt",
         "src/new.txt"},
        {"a link, synchronize", kModeSynchronize, false, "src/new.txt", "dst/new.txt", true},
        {"a link, mutual, back into the source", kModeMutualSynchronize, false, "dst/new.txt",
         "src/new.txt", true},
        {"a link, remembering", kModeMutualSynchronize, true, "src/new.txt", "dst/new.txt", true},
        {"the later of two names of a file", kModeSynchronize, false, "src/new.txt", "dst/new.txt",
         false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        WriteFile(dir / "src/other.txt", "o");
        test::MakeFolders(dir / "dst");
        std::string copied = c.copied, to = c.to, first;
        if (c.link)
            ASSERT_EQ(symlink("the walk's copy", (dir / copied).c_str()), 0);
        else
            WriteFile(dir / copied, "the walk's copy");
        if (c.twin) {
            // The walk takes a folder's entries in the order the folder
            // gives them: the name it meets second is linked to the first.
            ASSERT_EQ(link((dir / copied).c_str(), (dir / "src/twin.txt").c_str()), 0);
            for (const auto &entry : fs::directory_iterator(dir / "src")) {
                const std::string name = entry.path().filename().string();
                if (name == "new.txt" || name == "twin.txt") {
                    first = name;
                    break;
                }
            }
            const std::string later = first == "new.txt" ? "twin.txt" : "new.txt";
            copied = "src/" + later;
            to = "dst/" + later;
        }
        const std::string options = c.link ? "[Ln]" : "";
        EngineHarness h(c.mode);
        h.host.onStatusText = [&](const std::string &text) {
            if (text == "Copying " + dir / copied)
                WriteFile(dir / to, "saved by the user meanwhile");
        };
        if (c.remembering) {
            test::MakeFolders(dir / "data");
            SyncRemembering(h.ctx, dir / "src", dir / "dst",
                            TaskFiltersFromOptions("[Mut][Mem]" + options), dir / "data/task.db");
        } else {
            Walk(h, dir / "src", dir / "dst", options);
        }
        EXPECT_EQ(ReadFile(dir / to), "saved by the user meanwhile");
        EXPECT_FALSE(IsLink(dir / to));
        if (c.link)
            EXPECT_TRUE(IsLink(dir / copied));
        else
            EXPECT_EQ(ReadFile(dir / copied), "the walk's copy");
        EXPECT_EQ(ReadFile(dir / "dst/other.txt"), "o");
        EXPECT_TRUE(HasLine(h, "Failed copy " + dir / copied +
                                   " (an entry of that name appeared since the folder was read)|3"))
            << LinesText(h);
        EXPECT_EQ(h.state.FailedCount, 1);
        // No temporary of the refused copy stays beside the user's file.
        const std::string side = to.substr(0, 4);
        std::vector<std::string> listing = {"f " + to.substr(4) + " 27", "f other.txt 1"};
        if (c.twin)
            listing.push_back("f " + first + " 15");
        std::sort(listing.begin(), listing.end());
        std::string expected;
        for (const std::string &line : listing)
            expected += line + "\n";
        EXPECT_EQ(test::TreeListing(dir / side), expected);
    }
}

// Pipes are never opened (the run would wait for ever) and never removed.
TEST(WalkSafety, SpecialFilesArePassedOver) {
    for (int mode : kAllModes) {
        SCOPED_TRACE(mode);
        TempDir dir;
        WriteFile(dir / "src/a.txt", "a");
        ASSERT_EQ(mkfifo((dir / "src/pipe").c_str(), 0600), 0);
        test::MakeFolders(dir / "dst");
        ASSERT_EQ(mkfifo((dir / "dst/target-pipe").c_str(), 0600), 0);
        EngineHarness h(mode);
        Walk(h, dir / "src", dir / "dst", "[Rem]");
        EXPECT_TRUE(HasLine(h, "Skipped special file " + dir / "src/pipe|2")) << LinesText(h);
        EXPECT_TRUE(h.ctx.ErrorLines.empty()) << LinesText(h);
        EXPECT_TRUE(Exists(dir / "src/pipe"));
        EXPECT_FALSE(Exists(dir / "dst/pipe"));
        EXPECT_TRUE(Exists(dir / "dst/target-pipe"));
        EXPECT_EQ(ReadFile(dir / "dst/a.txt"), "a");
    }
    // A single-file task whose source is a pipe.
    TempDir dir;
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
    EngineHarness h(kModeCopy);
    CopyFileIfChanged(h.ctx, dir / "pipe", dir / "copy");
    EXPECT_EQ(h.lines(), Lines{"Failed copy " + dir / "pipe (not a regular file)|3"});
    EXPECT_FALSE(Exists(dir / "copy"));
}

TEST(WalkSafety, EmptySourceAsksBeforeTheTargetIsEmptied) {
    const std::string question = "Confirm|The source folder %s is empty.\r\n"
                                 "Remove everything in the target %t?";
    const struct {
        int mode;
        const char *options;
        const char *sourceFile;    // "" for an empty source
        const char *targetFile;    // "" for an empty target
        std::vector<bool> answers; // empty: no question expected
        bool targetEmptied;
    } cases[] = {
        {kModeSynchronizeRemove, "[Rem]", "", "dst/a.txt", {false}, false},
        {kModeSynchronizeRemove, "[Rem]", "", "dst/a.txt", {true}, true},
        {kModeMutualSynchronize, "[Rem]", "", "dst/a.txt", {false}, false},
        {kModeSynchronize, "[Rem]", "", "dst/a.txt", {}, false},
        {kModeSynchronizeRemove, "[Rem]", "", "", {}, false},
        {kModeSynchronizeRemove, "[Rem]", "src/b.txt", "dst/a.txt", {}, true},
        // A dotfiles folder is not empty: hidden entries are taken unless
        // the task leaves them out.
        {kModeSynchronizeRemove, "[Rem]", "src/.cfg/a", "dst/x", {}, true},
        {kModeSynchronizeRemove, "[Rem]", "src/.hidden", "dst/x", {}, true},
        {kModeMutualSynchronize, "[Rem]", "src/.hidden", "dst/x", {}, false},
        {kModeSynchronizeRemove, "[Rem][Eh]", "src/.hidden", "dst/x", {false}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + c.options + " " + c.sourceFile + " " + c.targetFile);
        TempDir dir;
        test::MakeFolders(dir / "src");
        test::MakeFolders(dir / "dst");
        if (*c.sourceFile)
            WriteFile(dir / c.sourceFile, "s");
        if (*c.targetFile)
            WriteFile(dir / c.targetFile, "t");
        EngineHarness h(c.mode);
        h.prompter.confirmAnswers.assign(c.answers.begin(), c.answers.end());
        Walk(h, dir / "src", dir / "dst", c.options);
        std::string asked = question;
        asked.replace(asked.find("%s"), 2, dir / "src");
        asked.replace(asked.find("%t"), 2, dir / "dst");
        EXPECT_EQ(h.prompter.asked, c.answers.empty() ? Lines{} : Lines{asked});
        if (*c.targetFile) {
            EXPECT_EQ(Exists(dir / c.targetFile), !c.targetEmptied);
        }
        const bool refused = !c.answers.empty() && !c.answers[0];
        EXPECT_EQ(h.state.StopTaskRequested, refused);
        EXPECT_EQ(HasLine(h, "Source folder is empty, nothing removed: " + dir / "src|3"), refused);
    }
}

TEST(WalkSafety, RunWithoutAWindowAnswersTheEmptySourceQuestion) {
    for (EmptySourceAnswer answer : {EmptySourceAnswer::No, EmptySourceAnswer::Yes}) {
        TempDir dir;
        test::MakeFolders(dir / "src");
        WriteFile(dir / "dst/a.txt", "t");
        EngineHarness h(kModeSynchronizeRemove);
        h.ctx.emptySource = answer;
        Walk(h, dir / "src", dir / "dst", "[Rem]");
        EXPECT_TRUE(h.prompter.asked.empty());
        EXPECT_EQ(Exists(dir / "dst/a.txt"), answer == EmptySourceAnswer::No);
    }
}

// Dot-named entries are hidden entries: taken, removed and excluded like any
// other. The trash folders and lost+found at a volume's root are the
// system's, and stay where they are on both sides.
TEST(WalkSafety, HiddenEntriesAndTheSystemsEntriesAtAVolumeRoot) {
    test::TmpfsVolume source(4096), target(4096);
    TF_SKIP_UNLESS_MOUNTED(source);
    TF_SKIP_UNLESS_MOUNTED(target);
    WriteFile(source.path() + "/.config/app.conf", "c");
    WriteFile(source.path() + "/data.txt", "d");
    WriteFile(source.path() + "/lost+found/x", "x");
    WriteFile(source.path() + "/.Trash-0/files/y", "y");
    WriteFile(source.path() + "/sub/lost+found/z", "z"); // not at the root: the user's
    WriteFile(target.path() + "/.old-hidden", "o");
    WriteFile(target.path() + "/lost+found/keep", "k");
    WriteFile(target.path() + "/.Trash-1000/files/keep", "k");
    WriteFile(target.path() + "/.Trash/1000/files/keep", "k");
    EngineHarness h(kModeSynchronizeRemove);
    SyncFolder(h.ctx, source.path(), target.path(), TaskFiltersFromOptions("[Rem]"));
    EXPECT_EQ(test::TreeListing(target.path()),
              "d .Trash\nd .Trash-1000\nd .Trash-1000/files\nd .Trash/1000\nd .Trash/1000/files\n"
              "d .config\nd lost+found\nd sub\nd sub/lost+found\nf .Trash-1000/files/keep 1\n"
              "f .Trash/1000/files/keep 1\nf .config/app.conf 1\nf data.txt 1\n"
              "f lost+found/keep 1\nf sub/lost+found/z 1\n");
    EXPECT_EQ(h.lines(), std::vector<std::string>{"Removed (not in source) " + target.path() +
                                                  "/.old-hidden (deleted for good)|2"});

    EngineHarness hidden(kModeSynchronizeRemove);
    fs::remove_all(target.path() + "/.config");
    SyncFolder(hidden.ctx, source.path(), target.path(), TaskFiltersFromOptions("[Rem][Eh]"));
    EXPECT_FALSE(Exists(target.path() + "/.config"));
}

// A copy holds its temporary file locked while it exists; one that nobody
// holds was left by a copy that was killed, and goes however new it is, in
// the next walk of its folder: a synchronization's or a copy's.
TEST(WalkSafety, LeftoverTemporariesGoUnlessACopyHoldsThem) {
    for (const int mode : {kModeSynchronize, kModeCopy}) {
        SCOPED_TRACE(mode);
        TempDir dir;
        WriteFile(dir / "src/a.txt", "a");
        const std::string old = dir / "dst/sub/.tandemfold-aB3dE9.part";
        const std::string recent = dir / "dst/sub/.tandemfold-Zz9Yy8.part";
        WriteFile(dir / "src/sub/b.txt", "b");
        WriteFile(old, "partial");
        WriteFile(recent, "partial, killed a moment ago");
        test::SetWriteTime(old, std::time(nullptr) - 2 * 24 * 60 * 60);
        std::string held;
        const int heldFd = CreateTemporaryFile(dir / "dst", 0600, held);
        ASSERT_GE(heldFd, 0);
        ASSERT_EQ(write(heldFd, "being written", 13), 13);

        EngineHarness h(mode);
        Walk(h, dir / "src", dir / "dst");
        EXPECT_FALSE(Exists(old));
        EXPECT_FALSE(Exists(recent));
        EXPECT_TRUE(Exists(held)) << "its copy is still writing it";
        Lines lines = h.lines();
        std::sort(lines.begin(), lines.end());
        Lines expected{"Removed leftover temporary file " + old + "|2",
                       "Removed leftover temporary file " + recent + "|2"};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(lines, expected);

        close(heldFd);
        EngineHarness next(mode);
        Walk(next, dir / "src", dir / "dst");
        EXPECT_FALSE(Exists(held));
        EXPECT_EQ(next.lines(), Lines{"Removed leftover temporary file " + held + "|2"});
    }
}

// On a share a lock taken on another machine is not seen here: a temporary
// of another machine's that nobody here holds goes only once it has not been
// written for an hour, else it may be that machine's copy in progress, and
// stays without a word. One of this machine's own goes at once.
TEST(WalkSafety, OnAShareOnlyAQuietLeftoverTemporaryGoes) {
    test::SshfsVolume share;
    TF_SKIP_UNLESS_MOUNTED(share);
    for (const int mode : {kModeSynchronize, kModeCopy}) {
        SCOPED_TRACE(mode);
        TempDir dir;
        const std::string target = share.path() + "/dst" + std::to_string(mode);
        WriteFile(dir / "src/sub/b.txt", "b");
        const std::string quiet = target + "/sub/.tandemfold-aB3dE9.part";
        const std::string fresh = target + "/sub/.tandemfold-Zz9Yy8.part";
        const std::string own = target + "/sub/" + RandomTemporaryName();
        WriteFile(quiet, "partial");
        WriteFile(fresh, "being written on another machine");
        WriteFile(own, "left by a copy of this machine's that was killed");
        test::SetWriteTime(quiet, std::time(nullptr) - 2 * 60 * 60);

        EngineHarness h(mode);
        Walk(h, dir / "src", target);
        EXPECT_FALSE(Exists(quiet));
        EXPECT_FALSE(Exists(own));
        EXPECT_TRUE(Exists(fresh));
        Lines lines = h.lines();
        std::sort(lines.begin(), lines.end());
        Lines removed{"Removed leftover temporary file " + own + "|2",
                      "Removed leftover temporary file " + quiet + "|2"};
        std::sort(removed.begin(), removed.end());
        EXPECT_EQ(lines, removed);
        EXPECT_EQ(ReadFile(target + "/sub/b.txt"), "b");
    }
}

// A temporary whose lock cannot be looked at (it cannot be opened: a copy of
// a file without read permission) is taken for a leftover only once it is
// over a day old.
TEST(WalkSafety, ATemporaryThatCannotBeOpenedGoesOnlyWhenOld) {
    TempDir dir;
    const std::optional<std::string> report = AsOrdinaryUser(dir.path(), [&] {
        WriteFile(dir / "src/a.txt", "a");
        const std::string old = dir / "dst/.tandemfold-aB3dE9.part";
        const std::string recent = dir / "dst/.tandemfold-Zz9Yy8.part";
        WriteFile(old, "partial");
        WriteFile(recent, "partial");
        test::SetWriteTime(old, std::time(nullptr) - 2 * 24 * 60 * 60);
        chmod(old.c_str(), 0);
        chmod(recent.c_str(), 0);
        EngineHarness h(kModeSynchronize);
        Walk(h, dir / "src", dir / "dst");
        std::string problems;
        if (Exists(old))
            problems += "the old one stayed\n";
        if (!Exists(recent))
            problems += "the recent one went\n";
        if (h.lines() != Lines{"Removed leftover temporary file " + old + "|2"})
            problems += LinesText(h);
        return problems;
    });
    if (!report)
        GTEST_SKIP() << "cannot run as an ordinary user here";
    EXPECT_EQ(*report, "");
}

// A replacement is written into an unnamed file where the file system has
// them, so a killed run leaves nothing; elsewhere (FAT) under a temporary
// name, which another run that walks the folder meanwhile leaves alone.
void ReplaceWhileAnotherRunWalks(const std::string &volume, bool namedTemporary) {
    TempDir dir;
    const std::string target = volume + "/dst";
    WriteFile(dir / "src/doc.txt", "the new version");
    WriteFile(target + "/doc.txt", "old");
    EngineHarness h(kModeSynchronize);
    EngineHarness other(kModeSynchronize);
    // The moment looked at is a step of the walk's own thread, which a
    // copy pool's worker takes without a word.
    h.ctx.copyPoolWorkers = -1;
    bool sawTemporary = false;
    h.host.onStatusText = [&](const std::string &text) {
        // The new version is complete and the old one is about to go.
        if (text != "Removing " + target + "/doc.txt")
            return;
        sawTemporary = test::HasTemporaryIn(target);
        Walk(other, dir / "src", target);
    };
    Walk(h, dir / "src", target);
    EXPECT_EQ(sawTemporary, namedTemporary);
    EXPECT_TRUE(other.lines().empty()) << LinesText(other);
    EXPECT_TRUE(h.lines().empty()) << LinesText(h);
    EXPECT_EQ(ReadFile(target + "/doc.txt"), "the new version");
    EXPECT_FALSE(test::HasTemporaryIn(target));
}

TEST(WalkSafety, AReplacementInProgressIsUnnamedOrHeld) {
    {
        test::TmpfsVolume tmpfs(1024);
        TF_SKIP_UNLESS_MOUNTED(tmpfs);
        SCOPED_TRACE("tmpfs");
        ReplaceWhileAnotherRunWalks(tmpfs.path(), false);
    }
    test::UseUtcTimeZone utc;
    test::FatVolume fat(16);
    TF_SKIP_UNLESS_MOUNTED(fat);
    SCOPED_TRACE("FAT");
    ReplaceWhileAnotherRunWalks(fat.path(), true);
}

// Without a home trash yet, it is made where the desktop looks for it, never
// at the root of the home's file system.
TEST(WalkSafety, HomeTrashIsMadeWhenMissing) {
    const struct {
        const char *xdgDataHome; // nullptr: unset, HOME decides
        const char *trash;
    } cases[] = {{"fresh/share", "fresh/share/Trash"}, {nullptr, "home/.local/share/Trash"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.trash);
        TempDir dir;
        WriteFile(dir / "dst/old.txt", "old");
        test::MakeFolders(dir / "home");
        const std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
        setenv("HOME", (dir / "home").c_str(), 1);
        if (c.xdgDataHome)
            setenv("XDG_DATA_HOME", (dir / c.xdgDataHome).c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
        EngineHarness h;
        EXPECT_TRUE(RemoveEntry(h.ctx, dir / "dst/old.txt", true)) << LinesText(h);
        setenv("HOME", oldHome.c_str(), 1);
        unsetenv("XDG_DATA_HOME");
        EXPECT_EQ(ReadFile(dir / c.trash + "/files/old.txt"), "old");
        EXPECT_TRUE(Exists(dir / c.trash + "/info/old.txt.trashinfo"));
        struct stat st;
        ASSERT_EQ(stat((dir / c.trash).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
}

// A target folder that the source lacks, with a disk mounted inside it: a
// removal would empty the disk (for good) or carry it into the trash. The
// folder stays whole, the preview says so as the run does, and the count of
// what a removal takes leaves it out.
TEST(WalkSafety, AFolderThatHoldsADiskIsNeverRemoved) {
    test::Ext4Volume disk(16, "");
    TF_SKIP_UNLESS_MOUNTED(disk);
    WriteFile(disk.path() + "/precious/photo.jpg", "only copy");
    const struct {
        const char *name;
        bool toTrash, dryRun;
    } cases[] = {
        {"for good", false, false}, {"to the trash", true, false}, {"preview", false, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteFile(dir / "src/keep.txt", "k");
        WriteFile(dir / "dst/keep.txt", "k");
        for (const char *side : {"src/keep.txt", "dst/keep.txt"})
            test::SetWriteTime(dir / side, 1700000000);
        WriteFile(dir / "dst/old/x.txt", "x");
        test::BindMount mounted(disk.path(), dir / "dst/old/mnt");
        TF_SKIP_UNLESS_MOUNTED(mounted);
        setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
        EngineHarness h(kModeSynchronizeRemove);
        h.options.toTrash = c.toTrash;
        h.ctx.dryRun = c.dryRun;
        SyncFolder(h.ctx, dir / "src", dir / "dst", TaskFiltersFromOptions("[Rem]"));
        unsetenv("XDG_DATA_HOME");
        EXPECT_EQ(h.lines(), Lines{"Can not remove " + dir / "dst/old" +
                                   " (a disk is mounted inside it at " + dir / "dst/old/mnt/)|3"});
        EXPECT_EQ(ReadFile(dir / "dst/old/mnt/precious/photo.jpg"), "only copy");
        EXPECT_EQ(ReadFile(dir / "dst/old/x.txt"), "x");
        EXPECT_EQ(h.state.RemovedCount, 0);
        DirEntry old;
        ASSERT_TRUE(FindEntry(dir / "dst/old", old));
        EXPECT_EQ(FilesTakenBy(dir / "dst/old", old).files, 0);
    }
}

// The walks keep folders open while they copy into them; a deep tree must
// not need descriptors in proportion to its depth. Run with few descriptors
// to allow, in a child so the limit stays there.
TEST(WalkSafety, DeepTreeNeedsNoDescriptorPerLevel) {
    TempDir dir;
    std::string level = dir / "src";
    for (int depth = 0; depth < 150; ++depth) {
        for (const char *name : {"a", "m", "z"})
            WriteFile(level + "/" + name + ".txt", std::to_string(depth));
        level += "/d";
    }
    for (const int mode : {kModeSynchronize, kModeCopy}) {
        SCOPED_TRACE(mode);
        const std::string target = dir / ("dst" + std::to_string(mode));
        test::MakeFolders(target);
        const std::string report = InChild([&]() -> std::string {
            const rlimit few{48, 48};
            if (setrlimit(RLIMIT_NOFILE, &few) != 0)
                return "could not lower the descriptor limit";
            EngineHarness h(mode);
            const TaskFilters filters = TaskFiltersFromOptions("");
            if (mode == kModeCopy)
                CopyFolder(h.ctx, dir / "src", target, filters);
            else
                SyncFolder(h.ctx, dir / "src", target, filters);
            std::string problems;
            for (const std::string &line : h.lines())
                problems += line + "\n";
            if (h.state.CopiedCount != 450)
                problems += "copied " + std::to_string(h.state.CopiedCount) + "\n";
            return problems;
        });
        EXPECT_EQ(report, "");
        EXPECT_EQ(test::TreeListing(target), test::TreeListing(dir / "src"));
    }
}

} // namespace
} // namespace tf
