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

TEST(WalkCost, NoChangeSynchronizationOverManySmallFiles) {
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
    test::EngineHarness copyRun(kModeSynchronizeRemove);
    test::MakeFolders(dir / "dst");
    SyncFolder(copyRun.ctx, dir / "src", dir / "dst", TaskFiltersFromOptions("[Syn][Rem]"));
    ASSERT_EQ(copyRun.state.CopiedCount, kFolders * kFilesPerFolder);

    TimedHost host;
    test::ScriptedPrompter prompter;
    test::TestOptions options;
    RunState state;
    state.CopyMode = kModeSynchronizeRemove;
    EngineContext ctx(host, prompter, options, state);
    const Clock::time_point start = Clock::now();
    host.lastTurnEnd = start;
    SyncFolder(ctx, dir / "src", dir / "dst", TaskFiltersFromOptions("[Syn][Rem]"));
    const double walk = Ms(Clock::now() - start).count();
    host.maxGap = std::max(host.maxGap, Ms(Clock::now() - host.lastTurnEnd).count());

    std::printf("no-change walk over %d files: %.0f ms, %d message turns taking %.2f ms "
                "(%.3f%%), longest time without a turn %.1f ms\n",
                kFolders * kFilesPerFolder, walk, host.turns, host.inEvents,
                100.0 * host.inEvents / walk, host.maxGap);
    EXPECT_EQ(state.CopiedCount, 0);
    EXPECT_EQ(host.lines, 0);
    // Throttled: never more than one turn per interval.
    EXPECT_LE(host.turns, walk / MessagePump::kInterval.count() + 1);
    EXPECT_LT(host.inEvents, walk / 100);
    EXPECT_LT(host.maxGap, 50.0);
}

} // namespace
} // namespace tf
