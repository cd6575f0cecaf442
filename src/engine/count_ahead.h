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

    explicit CountAhead(std::vector<CountedTask> tasks, Pace pace = Pace::Background);
    // Stops the count where it is.
    ~CountAhead();
    CountAhead(const CountAhead &) = delete;
    CountAhead &operator=(const CountAhead &) = delete;

    std::size_t taskCount() const { return tasks_.size(); }
    const LiveCount &count(std::size_t task) const { return *counts_[task]; }
    // Every task is counted.
    bool complete() const;
    // Someone waits for the count now: it takes its full share from here on.
    // False when the system does not let it (a background thread of an
    // ordinary user may not return to the ordinary pace).
    bool hurry();

    // The run has come to task: the walks of the tasks before it are over.
    void turnOf(std::size_t task) { turn_.store(long(task), std::memory_order_release); }
    // The count of task began in its own turn: nothing the run did since can
    // have changed what it found.
    bool countedInItsTurn(std::size_t task) const;

  private:
    void work();

    std::vector<CountedTask> tasks_;
    std::vector<std::unique_ptr<LiveCount>> counts_;
    // For each task, the turn of the run when its count began (-1: not yet).
    std::vector<std::unique_ptr<std::atomic<long>>> countedInTurn_;
    std::atomic<long> turn_{0}; // made as the run starts: the first task's turn
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace tf
