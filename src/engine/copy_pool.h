#pragma once
// Copies in flight together. On a network share every request of a copy
// waits a round trip, and one copy after the other leaves the line idle most
// of the time; a few workers that each run the file-system work of one copy
// keep it busy. A file system makes one new name at a time in a folder, so
// the walk may run ahead by some folders, and the workers spread over them.
// The walk still decides everything, in its own order, on its own thread: a
// worker never reports, counts or asks anything. What a copy has to say is
// said by the walk when it collects the copy, in the order the copies were
// handed out.
//
// A local SSD or virtual disk also makes many small files together faster
// than one after the other; there the pool finds by the rate of its copies
// how many to have in flight (PoolSizing), down to one for a disk that
// takes one best. A large file's copy stays the kernel's own.

#include "engine/pool_sizing.h"
#include "engine/side_watch.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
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
    // Copies being made into one folder at most: the file system takes its
    // new names one at a time, and more only wait for its lock. (Measured
    // on sshfs at a 10 ms round trip, 500 files in 10 folders: 3 a folder
    // 4.7 s, 6 a folder 5.9 s, with 32 workers.)
    static constexpr int kBusyPerFolder = 3;

    // The workers of a pool on a network or FUSE volume.
    static int DefaultWorkers();
    // The workers of a pool on local disks, at most: it finds by the rate
    // of its copies how many of them to use (PoolSizing).
    static int LocalWorkers();

    // stopRequested tells, while the walk waits for a copy and the window
    // has its turn, that the copies not yet begun are not to be made, and
    // those begun are to be abandoned; notDone is told the entry of each
    // copy not made, in hand-out order, and sideChanged where a copy found
    // one of its folders moved, before that copy is reported. A process
    // allowed few open files gets fewer workers than asked, and copies into
    // fewer folders at once. With sizing, the pool has as many copies in
    // flight as sizing says, measuring their rate.
    CopyPool(int workers, MessagePump &pump, std::function<bool()> stopRequested,
             std::function<void(const std::string &what)> notDone,
             std::function<void(const SideChange &change)> sideChanged,
             std::optional<PoolSizing> sizing = {});
    // Lets the copies being made end; those waiting are not made, and
    // nothing more is reported. (A walk drains its pool before.)
    ~CopyPool();
    CopyPool(const CopyPool &) = delete;
    CopyPool &operator=(const CopyPool &) = delete;

    // Runs work (a copy of the entry what into folder) on a worker, holding
    // bytes of free space for it meanwhile, once folders are in place (it is
    // a copy not made otherwise); report runs on the walk's thread once work
    // is done and every copy handed out before it is reported. With the
    // walk too far ahead, waits for the oldest copy first.
    void handOut(const std::string &what, const std::string &folder, std::uint64_t bytes,
                 CopyFolders folders, std::function<void(CopyFolders &folders)> work,
                 std::function<void()> report);
    // The copies no worker has started yet are not made, and not reported
    // (notDone is told), and those begun are abandoned: the walk stops.
    void dropWaiting();
    // Runs step on the walk's thread once every copy handed out before it
    // is reported: at once when none is in flight.
    void afterCopies(std::function<void()> step);
    // Waits for every copy in flight and reports them. Does nothing while a
    // report runs: a line that a report writes comes in its place.
    void drain();
    // Free space held for the copies in flight.
    std::uint64_t heldBytes() const { return heldBytes_; }
    // Copies into one folder at once, at most.
    void setBusyPerFolder(int copies) { busyPerFolder_ = copies; }

  private:
    struct Job {
        std::string what;
        std::string folder;
        std::atomic<bool> abandon{false};
        std::uint64_t bytes = 0;
        CopyFolders folders;
        std::function<void(CopyFolders &)> work;
        std::function<void()> report;
        bool done = false;    // guarded by mutex_
        bool dropped = false; // guarded by mutex_
    };

    void startWorkers();
    void workerLoop();
    // The oldest waiting copy into a folder that is not busy; called locked.
    std::shared_ptr<Job> takeWaiting();
    // The walk is as far ahead as it may be.
    bool tooFarAhead(const std::string &folder) const;
    // Reports the done copies at the head of the line, in order.
    void reportDone();
    // Waits until the oldest copy in flight is done, letting window messages run.
    void awaitOldest();
    // Called locked as a worker ends a copy of bytes: the rate of the
    // copies over a span sizes the pool.
    void measureRate(std::uint64_t bytes);

    const int workerCount_;
    // Folders the copies in flight may go into at once.
    const std::size_t maxFolders_;
    MessagePump &pump_;
    const std::function<bool()> stopRequested_;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable workReady_;
    std::condition_variable jobDone_;
    std::deque<std::shared_ptr<Job>> waiting_;        // not yet taken by a worker; guarded
    std::map<std::string, int> busy_;                 // copies being made, by folder; guarded
    int busyTotal_ = 0;                               // guarded
    const Job *awaited_ = nullptr;                    // the copy the walk waits for; guarded
    int allowed_;                                     // workers that may make copies now; guarded
    std::optional<PoolSizing> sizing_;                // guarded
    std::chrono::steady_clock::time_point spanStart_; // guarded
    double spanWork_ = 0;                             // guarded
    int spanCopies_ = 0;                              // guarded
    bool closing_ = false;                            // guarded
    // Walk thread only: every copy handed out and not yet reported, oldest first.
    std::deque<std::shared_ptr<Job>> inFlight_;
    std::map<std::string, int> inFlightByFolder_;
    std::uint64_t heldBytes_ = 0;
    int busyPerFolder_ = kBusyPerFolder;
    bool reporting_ = false;
    const std::function<void(const std::string &)> notDone_;
    const std::function<void(const SideChange &)> sideChanged_;
};

// The pool of one task's walk: there while the walk runs, of
// DefaultWorkers on a source or target on a network or FUSE volume, sized
// by its rate between local disks, or of the size the context forces
// (tests). A dry run copies nothing and has none. Drained as the walk ends,
// which then names the first copy a stop left not made, if no stop line of
// the walk has.
class CopyPoolScope {
  public:
    // stopLine begins the line that names a copy dropped as the walk ended
    // ("Stopped by user when synchronize ").
    CopyPoolScope(EngineContext &ctx, const std::string &source, const std::string &target,
                  const char *stopLine);
    ~CopyPoolScope();
    CopyPoolScope(const CopyPoolScope &) = delete;
    CopyPoolScope &operator=(const CopyPoolScope &) = delete;

  private:
    EngineContext &ctx_;
    const char *stopLine_;
    std::optional<CopyPool> pool_;
};

// Waits for the copies in flight and reports them: before anything that
// depends on them, or that writes a line.
void DrainCopies(EngineContext &ctx);

// A copy of the entry what was not made for a stop of the run.
void NoteNotDone(EngineContext &ctx, const std::string &what);
// The first entry noted since the last call, "" when none.
std::string TakeNotDone(EngineContext &ctx);

// The line of a walk that stops (stopLine is "Stopped by user when ..."):
// the copies handed out that no worker has started are not made and those
// begun are abandoned, and once they are reported, the line names the first
// copy not made, or entry when there is none.
void AddStopLine(EngineContext &ctx, const char *stopLine, const std::string &entry);

// Runs step once the copies handed out so far are done and reported (at
// once without a pool): what depends on them, while the walk goes on.
void AfterCopies(EngineContext &ctx, std::function<void()> step);

// Runs work on a thread of its own while the window has its turns, and
// returns once it is done. The walk waits for it and decides nothing
// meanwhile; a system out of threads has it run here. A copy inside work is
// abandoned once stopRequested holds.
void RunWhileTheWindowAnswers(MessagePump &pump, const std::function<void()> &work,
                              const std::function<bool()> &stopRequested);

// Runs work, the file-system work of a copy of bytes (kWholeFolder: a
// folder, whatever it holds), at once; a long one on a thread of its own
// while the window has its turns, abandoned once the walk is asked to stop
// (CopyAbandonScope). Returns once it is done.
void RunCopyWork(EngineContext &ctx, std::uint64_t bytes, const std::function<void()> &work);
constexpr std::uint64_t kWholeFolder = ~std::uint64_t(0);

// Whether RunCopy runs the work of a copy of bytes on another thread than
// the walk's: that work must not write a line or turn the window.
bool CopyRunsOffTheWalk(const EngineContext &ctx, std::uint64_t bytes);

// Runs the file-system work of one copy of the entry what into folder: on
// a worker of the walk's pool, or at once where there is none (a long one
// beside the walk, while the window answers). report then runs on the
// walk's thread. The copy begins only where its folders still lie as they
// did when it was handed out, and work is given them to look at before a
// later step; one that moved stops the task for its side's change, and a
// copy not begun for it is not reported (it is one not made).
void RunCopy(EngineContext &ctx, const std::string &what, const std::string &folder,
             std::uint64_t bytes, CopyReach reach, std::function<void(CopyFolders &folders)> work,
             std::function<void()> report);

} // namespace tf
