#pragma once
// When one monitored task is due to run: after its source has been quiet for
// a while, at its interval counted from the end of its last run, at its times
// of day, once an hour while it is watched for changes, and every few minutes
// where no watcher can tell it about changes. Pure arithmetic on a wall clock
// in milliseconds, so that tests set the time.

#include "tasks/monitor_options.h"

#include <cstdint>
#include <limits>
#include <optional>

namespace tf {

// Milliseconds since the epoch.
using WallMs = std::int64_t;
inline constexpr WallMs kSecond = 1000;
inline constexpr WallMs kNever = std::numeric_limits<WallMs>::max();

struct QuietTimes {
    // After the last change before a run.
    int change = 10;
    // After the last change when the changes removed something: a file saved by
    // removing the old one and writing the new one is one change, not a
    // removal carried over to the target first.
    int removal = 60;
};

// Changes that never pause for the quiet time (a log written every second)
// still run this long after the first of them.
inline constexpr int kLongestQuietWait = 600;
// A watcher misses what it cannot see (changes made while it was not
// running, on another machine, or dropped by the kernel).
inline constexpr int kRescanSeconds = 3600;
// The check of a task whose changes no watcher can tell.
inline constexpr int kFallbackCheckSeconds = 300;

class TriggerSchedule {
  public:
    // lastRunEnd: when the task last ended a run, if it is known. A time of
    // day passed since then is run at once, as a timer that was off would.
    TriggerSchedule(const MonitorOptions &monitor, QuietTimes quiet, WallMs now,
                    std::optional<WallMs> lastRunEnd);

    const MonitorOptions &monitor() const { return monitor_; }
    // A change in the watched tree; removal when it removed an entry.
    void changed(WallMs now, bool removal);
    // Changes that a run in progress carried over itself are no reason for
    // another run.
    void forgetChanges();
    // Watching for changes is not possible: the task is checked at intervals.
    void setFallbackChecks(bool on) { fallback_ = on; }
    bool fallbackChecks() const { return fallback_; }
    // Due at once (its disk appeared).
    void runSoon(WallMs now);

    bool due(WallMs now) const;
    // When due() turns true at the earliest, with nothing else happening;
    // kNever when nothing is planned.
    WallMs nextDue() const;
    // The run takes what was due until now; changes after this count for
    // the next run.
    void runStarted(WallMs now);
    void runEnded(WallMs now);
    // Another program ran the task instead, which may have begun before what
    // made it due: what runStarted took is due again, after a back-off that
    // grows while the task stays held.
    void runSkipped(WallMs now);
    bool running() const { return running_; }
    bool changesPending() const { return firstChange_ != kNever; }

  private:
    WallMs changeDue() const;
    WallMs timeOfDayDue() const;

    // What made the task due, as runStarted took it.
    struct Taken {
        WallMs firstChange = kNever;
        WallMs lastChange = kNever;
        bool removal = false;
        WallMs soon = kNever;
        WallMs timesAfter = 0;
    };

    MonitorOptions monitor_;
    QuietTimes quiet_;
    bool running_ = false;
    bool fallback_ = false;
    WallMs firstChange_ = kNever;
    WallMs lastChange_ = kNever;
    bool removal_ = false;
    WallMs soon_ = kNever;
    // The later of the last run's end and when watching began: intervals,
    // the hourly run and the fallback checks count from it.
    WallMs countFrom_;
    // Times of day after this one are still to run.
    WallMs timesAfter_;
    Taken taken_;
    // Runs skipped since the last one made, and nothing is due before retry_.
    int skippedInARow_ = 0;
    WallMs retry_ = 0;
};

// The first of the times of day (minutes after local midnight) that comes
// after t, in local time; kNever without times.
WallMs NextTimeOfDay(const std::vector<int> &timesOfDay, WallMs t);

} // namespace tf
