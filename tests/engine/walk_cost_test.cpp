// What the message loop and the status bar cost a walk over many small files:
// the walk must let the window breathe often enough (no long stall) and
// cheaply enough (a small share of the walk's time).

#include "engine/filters.h"
#include "engine/folder_sync.h"
#include "engine_harness.h"
#include "support/temp_dir.h"

#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <gtest/gtest.h>

namespace tf {
namespace {

using Clock = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;

// Runs the real Qt message loop and times each turn and the gaps between them.
class TimedHost : public RunHost {
  public:
    void addStatusItem(const std::string &, int) override { ++lines; }
    void setStatusText(const std::string &text) override { lastText = text; }
    void stepProgress() override {}
    void processEvents() override {
        const Clock::time_point start = Clock::now();
        maxGap = std::max(maxGap, Ms(start - lastTurnEnd).count());
        QCoreApplication::processEvents();
        lastTurnEnd = Clock::now();
        inEvents += Ms(lastTurnEnd - start).count();
        ++turns;
    }

    Clock::time_point lastTurnEnd = Clock::now();
    double maxGap = 0, inEvents = 0;
    int turns = 0, lines = 0;
    std::string lastText;
};

struct WalkCost {
    double walkMs, turnsMs, longestGapMs;
    int turns, lines, copied;
};

WalkCost TimedSync(const std::string &source, const std::string &target) {
    TimedHost host;
    test::ScriptedPrompter prompter;
    test::TestOptions options;
    RunState state;
    state.CopyMode = kModeSynchronizeRemove;
    EngineContext ctx(host, prompter, options, state);
    const Clock::time_point start = Clock::now();
    host.lastTurnEnd = start;
    SyncFolder(ctx, source, target, TaskFiltersFromOptions("[Syn][Rem]"));
    const Clock::time_point end = Clock::now();
    return {Ms(end - start).count(),
            host.inEvents,
            std::max(host.maxGap, Ms(end - host.lastTurnEnd).count()),
            host.turns,
            host.lines,
            state.CopiedCount};
}

void Report(const char *what, const WalkCost &c) {
    std::printf("%s: %.0f ms, %d message turns taking %.2f ms (%.3f%%), longest time without "
                "a turn %.1f ms\n",
                what, c.walkMs, c.turns, c.turnsMs, 100.0 * c.turnsMs / c.walkMs, c.longestGapMs);
    EXPECT_EQ(c.lines, 0) << what;
    // Throttled: never more than one turn per interval. How long the turns
    // and the gaps between them take depends on the machine's load, so they
    // are printed above for a person to read, not asserted.
    EXPECT_LE(c.turns, c.walkMs / MessagePump::kInterval.count() + 1) << what;
}

TEST(WalkCost, SynchronizationOverManySmallFiles) {
    int argc = 1;
    char name[] = "walk_cost_test";
    char *argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);

    constexpr int kFolders = 100, kFilesPerFolder = 1000;
    test::TempDir dir;
    for (int f = 0; f < kFolders; ++f) {
        const std::string folder = dir / "src/folder" + std::to_string(f);
        for (int i = 0; i < kFilesPerFolder; ++i)
            test::WriteFile(folder + "/file" + std::to_string(i) + ".txt", "x");
    }
    test::MakeFolders(dir / "dst");

    const WalkCost first = TimedSync(dir / "src", dir / "dst");
    EXPECT_EQ(first.copied, kFolders * kFilesPerFolder);
    Report("first run, 100,000 small files copied", first);

    const WalkCost second = TimedSync(dir / "src", dir / "dst");
    EXPECT_EQ(second.copied, 0);
    Report("second run, 100,000 files unchanged", second);
}

} // namespace
} // namespace tf
