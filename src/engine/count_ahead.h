#pragma once
// Runs the count pass for a run's tasks, one after another in their order,
// in a helper thread, so that the figures of the first task come first. The
// walks go on meanwhile; the count only reads.

#include "engine/count_pass.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <thread>
#include <vector>

namespace tf {

class CountAhead {
  public:
    // In the background, the count takes only processor time that nothing
    // else wants: the figures are a comfort, the walk is the work.
    enum class Pace { Background, Urgent };

    explicit CountAhead(std::vector<CountedTask> tasks, Pace pace = Pace::Background,
                        EntryDetail detail = EntryDetail::Full);
    // Stops the count where it is.
    ~CountAhead();
    CountAhead(const CountAhead &) = delete;
    CountAhead &operator=(const CountAhead &) = delete;

    std::size_t taskCount() const { return tasks_.size(); }
    const LiveCount &count(std::size_t task) const { return *counts_[task]; }
    // Every task is counted.
    bool complete() const;

  private:
    void work();

    std::vector<CountedTask> tasks_;
    std::vector<std::unique_ptr<LiveCount>> counts_;
    std::atomic<bool> stop_{false};
    const EntryDetail detail_;
    std::thread thread_;
};

} // namespace tf
