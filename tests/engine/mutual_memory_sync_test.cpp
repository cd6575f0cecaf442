#include "engine/filters.h"
#include "engine/folder_sync.h"
#include "engine/mutual_memory_sync.h"
#include "engine/sync_memory.h"
#include "engine_harness.h"
#include "support/temp_dir.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

namespace tf {
namespace {

using test::EngineHarness;
using test::ReadFile;
using test::SetWriteTime;
using test::TempDir;
using test::TreeListing;
using test::WriteFile;
using Lines = std::vector<std::string>;

constexpr long long kBase = 1700000000; // 2023-11-14 22:13:20 UTC

// Two trees, a task between them and its memory, in one temporary folder.
struct Task {
    TempDir dir;
    std::string source = dir / "src";
    std::string target = dir / "dst";
    std::string memory = dir / "data/Sync memory/task.db";

    Task() {
        test::MakeFolders(dir / "data");
        setenv("TZ", "UTC", 1);
        tzset();
    }
    // The lines of the run, time stamps left out.
    Lines run(bool dryRun = false, EmptySourceAnswer empty = EmptySourceAnswer::No,
              const std::string &options = "[Mut][Mem][FD]") {
        EngineHarness h(kModeMutualSynchronize);
        h.ctx.dryRun = dryRun;
        h.ctx.emptySource = empty;
        SyncRemembering(h.ctx, source, target, TaskFiltersFromOptions(options), memory);
        EXPECT_EQ(h.state.WalkDepth, 0);
        return h.lines();
    }
    void write(const std::string &path, const std::string &text, long long seconds) {
        WriteFile(dir / path, text);
        SetWriteTime(dir / path, seconds);
    }
};

// Both sides alike and remembered: a.txt, b.txt, sub/c.txt, gone/d.txt.
void RememberedPair(Task &task) {
    for (const char *side : {"src/", "dst/"}) {
        task.write(std::string(side) + "a.txt", "a", kBase);
        task.write(std::string(side) + "b.txt", "bb", kBase);
        task.write(std::string(side) + "sub/c.txt", "ccc", kBase);
        task.write(std::string(side) + "gone/d.txt", "dddd", kBase);
    }
    ASSERT_EQ(task.run(), Lines{});
}

const char *const kPair = "d gone\nd sub\nf a.txt 1\nf b.txt 2\nf gone/d.txt 4\nf sub/c.txt 3\n";

TEST(SyncRemembering, DecidesEachPathByWhatChangedSinceTheLastRun) {
    namespace fs = std::filesystem;
    struct Case {
        const char *what;
        std::function<void(Task &)> change;
        const char *source, *target;
        // Lines with "{s}" and "{t}" for the two folders.
        Lines lines;
    };
    const Case cases[] = {
        {"unchanged", [](Task &) {}, kPair, kPair, {}},
        {"deleted in source",
         [](Task &t) { fs::remove(t.source + "/a.txt"); },
         "d gone\nd sub\nf b.txt 2\nf gone/d.txt 4\nf sub/c.txt 3\n",
         "d gone\nd sub\nf b.txt 2\nf gone/d.txt 4\nf sub/c.txt 3\n",
         {"Removed (deleted in source since the last run) {t}/a.txt|2"}},
        {"deleted in target below a folder",
         [](Task &t) { fs::remove(t.target + "/sub/c.txt"); },
         "d gone\nd sub\nf a.txt 1\nf b.txt 2\nf gone/d.txt 4\n",
         "d gone\nd sub\nf a.txt 1\nf b.txt 2\nf gone/d.txt 4\n",
         {"Removed (deleted in target since the last run) {s}/sub/c.txt|2"}},
        {"changed in source",
         [](Task &t) { t.write("src/a.txt", "AAAAA", kBase + 60); },
         "d gone\nd sub\nf a.txt 5\nf b.txt 2\nf gone/d.txt 4\nf sub/c.txt 3\n",
         "d gone\nd sub\nf a.txt 5\nf b.txt 2\nf gone/d.txt 4\nf sub/c.txt 3\n",
         {}},
        // An older time counts as a change too: the other side is unchanged.
        {"changed in target",
         [](Task &t) { t.write("dst/b.txt", "BBBBBB", kBase - 60); },
         "d gone\nd sub\nf a.txt 1\nf b.txt 6\nf gone/d.txt 4\nf sub/c.txt 3\n",
         "d gone\nd sub\nf a.txt 1\nf b.txt 6\nf gone/d.txt 4\nf sub/c.txt 3\n",
         {}},
        {"changed on both sides to other contents",
         [](Task &t) {
             t.write("src/a.txt", "source", kBase + 60);
             t.write("dst/a.txt", "target!", kBase + 120);
         },
         "d gone\nd sub\nf a (conflict 2023-11-14 221420).txt 6\nf a.txt 7\nf b.txt 2\n"
         "f gone/d.txt 4\nf sub/c.txt 3\n",
         "d gone\nd sub\nf a (conflict 2023-11-14 221420).txt 6\nf a.txt 7\nf b.txt 2\n"
         "f gone/d.txt 4\nf sub/c.txt 3\n",
         {"Conflict, both versions kept: {s}/a.txt|3"}},
        {"changed on both sides to the same contents",
         [](Task &t) {
             t.write("src/a.txt", "same", kBase + 60);
             t.write("dst/a.txt", "same", kBase + 120);
         },
         "d gone\nd sub\nf a.txt 4\nf b.txt 2\nf gone/d.txt 4\nf sub/c.txt 3\n",
         "d gone\nd sub\nf a.txt 4\nf b.txt 2\nf gone/d.txt 4\nf sub/c.txt 3\n",
         {}},
        {"deleted in source, changed in target",
         [](Task &t) {
             fs::remove(t.source + "/b.txt");
             t.write("dst/b.txt", "changed", kBase + 60);
         },
         "d gone\nd sub\nf a.txt 1\nf b.txt 7\nf gone/d.txt 4\nf sub/c.txt 3\n",
         "d gone\nd sub\nf a.txt 1\nf b.txt 7\nf gone/d.txt 4\nf sub/c.txt 3\n",
         {}},
        {"folder deleted in source",
         [](Task &t) { fs::remove_all(t.source + "/gone"); },
         "d sub\nf a.txt 1\nf b.txt 2\nf sub/c.txt 3\n",
         "d sub\nf a.txt 1\nf b.txt 2\nf sub/c.txt 3\n",
         {"Removed (deleted in source since the last run) {t}/gone|2"}},
        {"folder deleted in source, changed below in target",
         [](Task &t) {
             fs::remove_all(t.source + "/gone");
             t.write("dst/gone/d.txt", "changed", kBase + 60);
             t.write("dst/gone/new.txt", "n", kBase + 60);
         },
         "d gone\nd sub\nf a.txt 1\nf b.txt 2\nf gone/d.txt 7\nf gone/new.txt 1\nf sub/c.txt 3\n",
         "d gone\nd sub\nf a.txt 1\nf b.txt 2\nf gone/d.txt 7\nf gone/new.txt 1\nf sub/c.txt 3\n",
         {"Kept (changed in target since the last run, deleted in source) {t}/gone|2"}},
        {"new on each side",
         [](Task &t) {
             t.write("src/sub/new.txt", "n", kBase);
             t.write("dst/other/x.txt", "xx", kBase);
         },
         "d gone\nd other\nd sub\nf a.txt 1\nf b.txt 2\nf gone/d.txt 4\nf other/x.txt 2\n"
         "f sub/c.txt 3\nf sub/new.txt 1\n",
         "d gone\nd other\nd sub\nf a.txt 1\nf b.txt 2\nf gone/d.txt 4\nf other/x.txt 2\n"
         "f sub/c.txt 3\nf sub/new.txt 1\n",
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Task task;
        RememberedPair(task);
        c.change(task);
        Lines expected;
        for (std::string line : c.lines) {
            for (auto [mark, folder] : {std::pair{"{s}", &task.source}, {"{t}", &task.target}})
                if (const auto at = line.find(mark); at != std::string::npos)
                    line.replace(at, 3, *folder);
            expected.push_back(line);
        }
        const Lines lines = task.run();
        EXPECT_EQ(lines, expected);
        EXPECT_EQ(TreeListing(task.source), c.source);
        EXPECT_EQ(TreeListing(task.target), c.target);
        // What the run did is remembered: the next run finds nothing to do.
        EXPECT_EQ(task.run(), Lines{});
        EXPECT_EQ(TreeListing(task.source), c.source);
        EXPECT_EQ(TreeListing(task.target), c.target);
    }
}

} // namespace
} // namespace tf
