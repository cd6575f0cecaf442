// The run's progress on the taskbar entry, as a desktop that reads the
// launcher entry signal sees it.

#include "desktop_run.h"

#include <QMetaType>

namespace tf {
namespace {

using test::DesktopRunTest;

TEST_F(DesktopRunTest, TaskbarEntryFollowsTheRunAndIsClearedAtItsEnd) {
    start({syncTask("A", 5), syncTask("B", 3, true)});

    run();

    const auto &updates = desktop->entryUpdates;
    // With a single update the loop would break before setting shown, so two are the least that
    // can show progress and then clear it.
    ASSERT_GE(updates.size(), 2u);
    // Below zero, so that a first update of 0.0 still passes the strict comparison.
    double shown = -1;
    for (std::size_t i = 0; i < updates.size(); ++i) {
        SCOPED_TRACE(i);
        const QVariantMap &properties = updates[i].properties;
        EXPECT_EQ(updates[i].uri, "application://com.brackwater.Tandemfold.desktop");
        EXPECT_EQ(properties.value("progress").metaType(), QMetaType::fromType<double>());
        const bool last = i + 1 == updates.size();
        EXPECT_EQ(properties.value("progress-visible"), QVariant(!last));
        // The closing update only has to hide the bar; its progress value may be anything, even
        // lower than the one before.
        if (last)
            break;
        const double progress = properties.value("progress").toDouble();
        EXPECT_GT(progress, shown) << "only changes are sent, and the bar only fills";
        EXPECT_LE(progress, 1.0);
        shown = progress;
    }
    EXPECT_GT(shown, 0.5) << "the bar was nearly full before the run closed";
}

TEST_F(DesktopRunTest, NothingOnTheTaskbarWhenNoTaskRuns) {
    TaskRow unchecked = syncTask("A", 1);
    unchecked.checked = false;
    start({unchecked});

    run();

    EXPECT_TRUE(desktop->entryUpdates.empty());
}

} // namespace
} // namespace tf
