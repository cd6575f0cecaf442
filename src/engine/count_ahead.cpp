#include "engine/count_ahead.h"

#include <pthread.h>
#include <sched.h>
#include <system_error>

namespace tf {

namespace {

// A policy that cannot be set leaves the count at the pace it has.
bool SetPolicy(std::thread &thread, int policy) {
    const sched_param none{};
    return pthread_setschedparam(thread.native_handle(), policy, &none) == 0;
}

} // namespace

CountAhead::CountAhead(std::vector<CountedTask> tasks, Pace pace, EntryDetail detail)
    : tasks_(std::move(tasks)), detail_(detail) {
    for (std::size_t i = 0; i < tasks_.size(); ++i) {
        counts_.push_back(std::make_unique<LiveCount>());
    }
    // A system out of threads leaves the run without figures: the counts
    // stay incomplete and the run goes on as without them.
    try {
        thread_ = std::thread([this] { work(); });
    } catch (const std::system_error &) {
    }
    if (thread_.joinable() && pace == Pace::Background)
        SetPolicy(thread_, SCHED_IDLE);
}

CountAhead::~CountAhead() {
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
}

bool CountAhead::complete() const {
    for (const auto &count : counts_)
        if (!count->complete.load(std::memory_order_acquire))
            return false;
    return true;
}

void CountAhead::work() {
    for (std::size_t i = 0; i < tasks_.size() && !stop_; ++i)
        CountTask(tasks_[i], *counts_[i], stop_, detail_);
}

} // namespace tf
