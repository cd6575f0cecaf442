#include "engine/trigger_schedule.h"

#include <algorithm>
#include <ctime>

namespace tf {

TriggerSchedule::TriggerSchedule(const MonitorOptions &monitor, QuietTimes quiet, WallMs now,
                                 std::optional<WallMs> lastRunEnd)
    : monitor_(monitor), quiet_(quiet) {
    // A run that ended "later" than now comes from a clock set back: counted
    // from now instead, or the task would wait for the clock to catch up.
    const WallMs last = lastRunEnd && *lastRunEnd <= now ? *lastRunEnd : now;
    // A task watched for changes that did not run within the hour runs once
    // now: what changed while nobody watched is found the same way.
    countFrom_ = monitor_.onChange ? last : now;
    if (monitor_.intervalSeconds > 0 && lastRunEnd)
        countFrom_ = std::min(countFrom_, last);
    timesAfter_ = last;
}

void TriggerSchedule::changed(WallMs now, bool removal) {
    if (!monitor_.onChange)
        return;
    if (firstChange_ == kNever)
        firstChange_ = now;
    lastChange_ = now;
    removal_ = removal_ || removal;
}

void TriggerSchedule::forgetChanges() {
    firstChange_ = lastChange_ = kNever;
    removal_ = false;
}

void TriggerSchedule::runSoon(WallMs now) {
    soon_ = std::min(soon_, now);
}

WallMs TriggerSchedule::changeDue() const {
    if (firstChange_ == kNever)
        return kNever;
    const WallMs quiet = lastChange_ + kSecond * (removal_ ? quiet_.removal : quiet_.change);
    return std::min(quiet, firstChange_ + kSecond * std::max(kLongestQuietWait, quiet_.removal));
}

WallMs TriggerSchedule::timeOfDayDue() const {
    return NextTimeOfDay(monitor_.timesOfDay, timesAfter_);
}

WallMs TriggerSchedule::nextDue() const {
    WallMs next = std::min({soon_, changeDue(), timeOfDayDue()});
    if (monitor_.intervalSeconds > 0)
        next = std::min(next, countFrom_ + kSecond * monitor_.intervalSeconds);
    if (monitor_.onChange)
        next = std::min(next, countFrom_ +
                                  kSecond * (fallback_ ? kFallbackCheckSeconds : kRescanSeconds));
    return std::max(next, retry_);
}

bool TriggerSchedule::due(WallMs now) const {
    return !running_ && nextDue() <= now;
}

void TriggerSchedule::runStarted(WallMs now) {
    running_ = true;
    taken_ = {firstChange_, lastChange_, removal_, soon_, timesAfter_};
    forgetChanges();
    soon_ = kNever;
    // Each time of day runs once: those up to the start are taken by this run.
    timesAfter_ = std::max(timesAfter_, now);
}

void TriggerSchedule::runEnded(WallMs now) {
    running_ = false;
    countFrom_ = now;
    skippedInARow_ = 0;
}

void TriggerSchedule::runSkipped(WallMs now) {
    running_ = false;
    // The interval and the hourly run count from the other program's run.
    countFrom_ = now;
    if (taken_.firstChange != kNever) {
        firstChange_ = std::min(firstChange_, taken_.firstChange);
        lastChange_ =
            lastChange_ == kNever ? taken_.lastChange : std::max(lastChange_, taken_.lastChange);
        removal_ = removal_ || taken_.removal;
    }
    soon_ = std::min(soon_, taken_.soon);
    timesAfter_ = taken_.timesAfter;
    // A run of hours elsewhere is not asked about every few seconds.
    const WallMs backOff = std::min<WallMs>(
        WallMs(std::max(quiet_.change, 1)) << std::min(skippedInARow_, 16), kFallbackCheckSeconds);
    ++skippedInARow_;
    retry_ = now + kSecond * backOff;
}

WallMs NextTimeOfDay(const std::vector<int> &timesOfDay, WallMs t) {
    WallMs next = kNever;
    const std::time_t from = std::time_t(t / kSecond);
    std::tm day{};
    localtime_r(&from, &day);
    // Today and tomorrow hold the next one; the day after covers a day that
    // a change of summer time shortened.
    for (int offset = 0; offset < 3; ++offset) {
        for (const int minutes : timesOfDay) {
            std::tm at = day;
            at.tm_mday += offset;
            at.tm_hour = minutes / 60;
            at.tm_min = minutes % 60;
            at.tm_sec = 0;
            at.tm_isdst = -1;
            const std::time_t when = mktime(&at);
            if (when != std::time_t(-1) && WallMs(when) * kSecond > t)
                next = std::min(next, WallMs(when) * kSecond);
        }
        if (next != kNever)
            break;
    }
    return next;
}

} // namespace tf
