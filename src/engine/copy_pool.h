#pragma once
// Copies in flight together. On a network share every request of a copy
// waits a round trip, and one copy after the other leaves the line idle most
// of the time; a few workers that each run the file-system work of one copy
// keep it busy. The walk still decides everything, in its own order, on its
// own thread: a worker never reports, counts or asks anything. What a copy
// has to say is said by the walk when it collects the copy, in the order the
// copies were handed out.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tf {

struct EngineContext;
class MessagePump;

class CopyPool {
  public:
    // Copies in flight at most on a network or FUSE volume.
    static int DefaultWorkers();

    CopyPool(int workers, MessagePump &pump);
    // Waits for the work in flight; what was not collected is not reported.
    ~CopyPool();
    CopyPool(const CopyPool &) = delete;
    CopyPool &operator=(const CopyPool &) = delete;

    // Runs work on a worker, holding bytes of free space for it meanwhile;
    // report runs on the walk's thread once work is done and every copy
    // handed out before it is reported. With all workers busy, waits for
    // the oldest copy first.
    void handOut(std::uint64_t bytes, std::function<void()> work, std::function<void()> report);
    // Waits for every copy in flight and reports them. Does nothing while a
    // report runs: a line that a report writes comes in its place.
    void drain();
    // Free space held for the copies in flight.
    std::uint64_t heldBytes() const { return heldBytes_; }

  private:
    struct Job {
        std::uint64_t bytes = 0;
        std::function<void()> work;
        std::function<void()> report;
        bool done = false; // guarded by mutex_
    };

    void startWorkers();
    void workerLoop();
    // Reports the done copies at the head of the line, in order.
    void reportDone();
    // Waits until the oldest copy in flight is done, letting window messages run.
    void awaitOldest();

    const int workerCount_;
    MessagePump &pump_;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable workReady_;
    std::condition_variable jobDone_;
    std::deque<std::shared_ptr<Job>> waiting_; // not yet taken by a worker; guarded
    bool closing_ = false;                     // guarded
    // Walk thread only: every copy handed out and not yet reported, oldest first.
    std::deque<std::shared_ptr<Job>> inFlight_;
    std::uint64_t heldBytes_ = 0;
    bool reporting_ = false;
};

// The pool of one task's walk: there while the walk runs, on a source or
// target on a network or FUSE volume, or of the size the context forces
// (tests). A dry run copies nothing and has none. Drained as the walk ends.
class CopyPoolScope {
  public:
    CopyPoolScope(EngineContext &ctx, const std::string &source, const std::string &target);
    ~CopyPoolScope();
    CopyPoolScope(const CopyPoolScope &) = delete;
    CopyPoolScope &operator=(const CopyPoolScope &) = delete;

  private:
    EngineContext &ctx_;
    std::optional<CopyPool> pool_;
};

// Waits for the copies in flight and reports them: before anything that
// depends on them, or that writes a line.
void DrainCopies(EngineContext &ctx);

// Runs the file-system work of one copy: on a worker of the walk's pool, or
// at once where there is none. report then runs on the walk's thread.
void RunCopy(EngineContext &ctx, std::uint64_t bytes, std::function<void()> work,
             std::function<void()> report);

} // namespace tf
