/*
 * Checks how the run-by-itself codes in a task's option string are parsed, written back and
 * described. Option strings go through MonitorOptionsOf and are rebuilt from WithoutMonitorCodes
 * and MonitorCodes; the last test follows the same codes into the text of TaskDescription.
 */
#include "tasks/monitor_options.h"
#include "tasks/task_description.h"

#include <gtest/gtest.h>

namespace tf {
namespace {

TEST(MonitorOptions, CodesReadAsWritten) {
    struct Case {
        std::string options;
        MonitorOptions monitor;
    };
    // Intervals are in seconds and times in minutes after midnight: 9:00 is 540, 16:00 is 960 and
    // 0:05 is 5.
    const Case cases[] = {
        {"[Syn][FD]", {}},
        {"[Syn][FD][Eh][Rt]", {true, 0, {}}},
        {"[Mut][FD][Rt][Ri]5400[Ra]9:00;16:00", {true, 5400, {540, 960}}},
        {"[Cop][FL][Ra]0:05", {false, 0, {5}}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(MonitorOptionsOf(c.options), c.monitor) << c.options;
        // Stripping the codes and appending them again restores the string only because each case
        // has them last, in the order [Rt], [Ri], [Ra].
        EXPECT_EQ(WithoutMonitorCodes(c.options) + MonitorCodes(c.monitor), c.options);
    }
}

// A hand-made value that is no interval or time is left out, never guessed.
TEST(MonitorOptions, UnreadableValuesAreLeftOut) {
    // Only 7:30 survives, as 7 * 60 + 30 = 450; one bad item must not discard the rest of the
    // list.
    EXPECT_EQ(MonitorOptionsOf("[Syn][FD][Ri]0[Ra]24:00;9:5;x;7:30").timesOfDay,
              std::vector<int>{450});
    EXPECT_EQ(MonitorOptionsOf("[Syn][FD][Ri]-5").intervalSeconds, 0);
    EXPECT_EQ(MonitorOptionsOf("[Syn][FD][Ri]99999999999").intervalSeconds, 0);
    EXPECT_FALSE(MonitorOptionsOf("[Syn][FD][Ri]abc").monitored());
}

TEST(MonitorOptions, TheTaskSettingsPanelRow) {
    TaskRow row{"Docs", "/home/ann/Documents", "/media/ann/Stick", "", "", true, kTaskNew};
    row.options = "[Syn][FD][Rt][Ri]5400[Ra]9:00;16:00";
    const std::vector<DescriptionRow> rows = TaskDescription(row);
    EXPECT_EQ(rows.back(),
              (DescriptionRow{"Runs by itself",
                              "when the source changes, every 1 hr 30 Min, at 9:00 and 16:00"}));
    row.options = "[Mut][FD][Ri]45";
    EXPECT_EQ(TaskDescription(row).back(), (DescriptionRow{"Runs by itself", "every 45 Sec"}));
    row.options = "[Mut][FD][Rt]";
    EXPECT_EQ(TaskDescription(row).back().value, "when the source or the target changes");
    // Without monitor codes no row is appended, so the last one is "Options" again.
    row.options = "[Syn][FD]";
    EXPECT_EQ(TaskDescription(row).back().label, "Options") << "no row for a task run by hand";
    // 7205 seconds has no whole minutes left over, and the zero part is omitted.
    EXPECT_EQ(IntervalText(2 * 3600 + 5), "2 hr 5 Sec");
}

} // namespace
} // namespace tf
