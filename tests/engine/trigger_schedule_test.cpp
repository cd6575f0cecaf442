// When a monitored task is due, on a clock the test sets.
#include "engine/trigger_schedule.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>

namespace tf {
namespace {

constexpr WallMs S = kSecond;

// Local midnight of a fixed day, in the time zone of the test (UTC).
WallMs Midnight() {
    std::tm day{};
    day.tm_year = 126;
    day.tm_mon = 5;
    day.tm_mday = 10;
    day.tm_isdst = -1;
    return WallMs(mktime(&day)) * S;
}

MonitorOptions OnChange() {
    return {true, 0, {}};
}

struct TriggerScheduleTest : ::testing::Test {
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        tzset();
    }
    const WallMs day = Midnight();
};

TEST_F(TriggerScheduleTest, AChangeRunsAfterTheQuietTimeAndARemovalWaitsLonger) {
    TriggerSchedule s(OnChange(), {10, 60}, day, std::nullopt);
    EXPECT_FALSE(s.due(day));
    s.changed(day + 1 * S, false);
    s.changed(day + 5 * S, false);
    EXPECT_FALSE(s.due(day + 14 * S)) << "quiet for 10 s after the last change";
    EXPECT_TRUE(s.due(day + 15 * S));

    TriggerSchedule r(OnChange(), {10, 60}, day, std::nullopt);
    r.changed(day, true);
    r.changed(day + 2 * S, false); // the new version of a file saved by remove-then-write
    EXPECT_FALSE(r.due(day + 30 * S));
    EXPECT_TRUE(r.due(day + 62 * S));
}

TEST_F(TriggerScheduleTest, ChangesThatNeverPauseStillRun) {
    TriggerSchedule s(OnChange(), {10, 60}, day, std::nullopt);
    for (WallMs t = 0; t < kLongestQuietWait * S; t += 5 * S)
        s.changed(day + t, false);
    EXPECT_TRUE(s.due(day + kLongestQuietWait * S));
}

TEST_F(TriggerScheduleTest, AChangeDuringARunMakesOneMoreRunAfterIt) {
    TriggerSchedule s(OnChange(), {10, 60}, day, std::nullopt);
    s.changed(day, false);
    s.runStarted(day + 10 * S);
    EXPECT_FALSE(s.changesPending());
    s.changed(day + 12 * S, false);
    EXPECT_FALSE(s.due(day + 30 * S)) << "never while it runs";
    s.runEnded(day + 40 * S);
    EXPECT_TRUE(s.due(day + 40 * S));
    s.runStarted(day + 40 * S);
    s.runEnded(day + 41 * S);
    EXPECT_FALSE(s.due(day + 100 * S));
    EXPECT_EQ(s.nextDue(), day + 41 * S + kRescanSeconds * S) << "then once an hour";
}

TEST_F(TriggerScheduleTest, IntervalCountsFromTheEndOfTheLastRun) {
    TriggerSchedule s({false, 90, {}}, {}, day, std::nullopt);
    EXPECT_EQ(s.nextDue(), day + 90 * S);
    s.runStarted(day + 90 * S);
    s.runEnded(day + 200 * S); // a long run
    EXPECT_FALSE(s.due(day + 289 * S));
    EXPECT_TRUE(s.due(day + 290 * S));
    // A run long overdue when watching begins runs at once, once.
    TriggerSchedule late({false, 90, {}}, {}, day + 1000 * S, day);
    EXPECT_TRUE(late.due(day + 1000 * S));
}

TEST_F(TriggerScheduleTest, TimesOfDayRunEveryDayAndAMissedOneRunsOnce) {
    const MonitorOptions at{false, 0, {9 * 60, 16 * 60}};
    TriggerSchedule s(at, {}, day + 8 * 3600 * S, std::nullopt);
    EXPECT_EQ(s.nextDue(), day + 9 * 3600 * S);
    s.runStarted(day + 9 * 3600 * S);
    s.runEnded(day + 9 * 3600 * S + 20 * S);
    EXPECT_EQ(s.nextDue(), day + 16 * 3600 * S);
    s.runStarted(day + 16 * 3600 * S);
    s.runEnded(day + 16 * 3600 * S + 5 * S);
    EXPECT_EQ(s.nextDue(), day + (24 + 9) * 3600 * S) << "the next day";

    // The program was not running at 9:00 and 16:00: one run when it is back.
    const WallMs back = day + 20 * 3600 * S;
    TriggerSchedule missed(at, {}, back, day + 8 * 3600 * S);
    EXPECT_TRUE(missed.due(back));
    missed.runStarted(back);
    missed.runEnded(back + S);
    EXPECT_FALSE(missed.due(back + 2 * S));
    EXPECT_EQ(missed.nextDue(), day + (24 + 9) * 3600 * S);

    // The machine slept through 16:00: the time passed shows on waking.
    TriggerSchedule slept(at, {}, day + 10 * 3600 * S, std::nullopt);
    EXPECT_TRUE(slept.due(day + 23 * 3600 * S));

    // A task that never ran waits for its next time.
    TriggerSchedule fresh(at, {}, back, std::nullopt);
    EXPECT_FALSE(fresh.due(back));
}

TEST_F(TriggerScheduleTest, HourlyRunFallbackChecksAndADiskThatAppears) {
    // Watched for changes, not run within the hour: it runs now.
    TriggerSchedule old(OnChange(), {}, day + 7200 * S, day);
    EXPECT_TRUE(old.due(day + 7200 * S));
    TriggerSchedule recent(OnChange(), {}, day + 600 * S, day);
    EXPECT_FALSE(recent.due(day + 600 * S));
    recent.setFallbackChecks(true);
    EXPECT_EQ(recent.nextDue(), day + kFallbackCheckSeconds * S);
    recent.runSoon(day + 601 * S);
    EXPECT_TRUE(recent.due(day + 601 * S));
}

// Another program held the task: what made it due is tried again after the
// quiet time, and later and later while the task stays held.
TEST_F(TriggerScheduleTest, ASkippedRunKeepsWhatMadeItDue) {
    struct Case {
        const char *what;
        MonitorOptions monitor;
        std::function<WallMs(TriggerSchedule &)> makeDue;
    };
    const Case cases[] = {
        {"a change", OnChange(),
         [&](TriggerSchedule &s) {
             s.changed(day, false);
             return day + 10 * S;
         }},
        {"a disk that appeared",
         {false, 3600, {}},
         [&](TriggerSchedule &s) {
             s.runSoon(day + 5 * S);
             return day + 5 * S;
         }},
        {"a time of day",
         {false, 0, {9 * 60}},
         [&](TriggerSchedule &) { return day + 9 * 3600 * S; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TriggerSchedule s(c.monitor, {10, 60}, day, std::nullopt);
        const WallMs at = c.makeDue(s);
        EXPECT_FALSE(s.due(at - S));
        ASSERT_TRUE(s.due(at));
        s.runStarted(at);
        s.runSkipped(at);
        EXPECT_FALSE(s.due(at + 9 * S));
        EXPECT_TRUE(s.due(at + 10 * S));
        s.runStarted(at + 10 * S);
        s.runSkipped(at + 10 * S);
        EXPECT_FALSE(s.due(at + 29 * S)) << "held again: it waits longer";
        EXPECT_TRUE(s.due(at + 30 * S));
        s.runStarted(at + 30 * S);
        s.runEnded(at + 40 * S);
        EXPECT_FALSE(s.due(at + 41 * S)) << "what was due has run";
        EXPECT_GE(s.nextDue(), at + 40 * S + 3600 * S);
    }
}

} // namespace
} // namespace tf
