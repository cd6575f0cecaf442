#include "engine/copy_pool.h"

#include "engine/engine_context.h"
#include "engine/message_pump.h"
#include "engine/side_watch.h"
#include "engine/status_lines.h"
#include "engine/stop_cause.h"
#include "platform/folder_acl_answers.h"
#include "platform/op_result.h"
#include "platform/side_file_system.h"
#include "platform/termination_signal.h"

#include <algorithm>
#include <chrono>
#include <sys/resource.h>
#include <system_error>
#include <utility>

namespace tf {

namespace {

// How long a wait for a copy goes before the window gets a turn.
constexpr std::chrono::milliseconds kWaitSlice(10);
// How far the walk may run ahead: copies handed out and not yet reported
// (enough for some folders of many files), and folders they go into (the
// copies into each hold the folder and its source folder open).
constexpr std::size_t kMaxInFlight = 1024;
constexpr std::size_t kMaxFolders = 32;
// Copies waiting for a worker before an idle one is woken for them.
constexpr std::size_t kWakeBatch = 8;

// Descriptors the pool may hold: half of what the process may open, the
// other half being the walk's, the window's and the log's. A copy being
// made holds three (its source, its temporary and the hold of the
// temporary's lock), a folder that copies go into four (it and its source,
// each once to copy through and once to look at where it lies).
constexpr int kDescriptorsPerCopy = 3;
constexpr int kDescriptorsPerFolder = 4;

int DescriptorBudget() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return 1 << 16;
    return int(std::min<rlim_t>(limit.rlim_cur, 1 << 17) / 2);
}

// The workers take at most half the budget.
int WorkersWithin(int workers, int budget) {
    return std::max(1, std::min(workers, budget / (2 * kDescriptorsPerCopy)));
}

std::size_t FoldersWithin(int workers, int budget) {
    const int left = (budget - workers * kDescriptorsPerCopy) / kDescriptorsPerFolder;
    return std::size_t(std::clamp(left, 1, int(kMaxFolders)));
}

bool OnNetworkOrFuse(const std::string &path) {
    return SideAt(path).isNetworkOrFuse(path);
}

// A copy of this many bytes or more would keep the walk's thread, which is
// the window's, long enough for the window to stop answering (a film to a
// USB disk takes minutes).
constexpr std::uint64_t kLongCopyBytes = std::uint64_t(16) << 20;

bool IsLongCopy(std::uint64_t bytes) {
    return bytes >= kLongCopyBytes;
}

// Runs the work of a copy once its folders are found in place; false when
// they are not, and the copy is not begun.
bool WorkInPlace(CopyFolders &folders, const std::function<void(CopyFolders &)> &work) {
    if (!folders.inPlace())
        return false;
    work(folders);
    return true;
}

} // namespace

void RunWhileTheWindowAnswers(MessagePump &pump, const std::function<void()> &work,
                              const std::function<bool()> &stopRequested) {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    // A copy begun after a stop ends at its first chunk.
    std::atomic<bool> abandon{stopRequested()};
    std::thread worker;
    try {
        worker = std::thread([&] {
            // A copy that throws keeps the outcome it started with, which
            // says it was not made, as on a worker of the pool.
            try {
                const CopyAbandonScope scope(abandon);
                work();
            } catch (...) {
            }
            const std::lock_guard<std::mutex> lock(mutex);
            done = true;
            finished.notify_one();
        });
    } catch (const std::system_error &) {
        work();
        return;
    }
    std::unique_lock<std::mutex> lock(mutex);
    while (!finished.wait_for(lock, kWaitSlice, [&] { return done; })) {
        lock.unlock();
        pump.letMessagesRun();
        if (stopRequested())
            abandon = true;
        lock.lock();
    }
    lock.unlock();
    worker.join();
}

namespace {

// What a copy of bytes costs a disk, in copies of an empty file: making a
// file's name and metadata costs about as much as writing this many bytes.
constexpr double kBytesPerEmptyCopy = 64 * 1024;
// The rate is measured over this long at least, and
// over this many copies a worker at least.
constexpr std::chrono::milliseconds kMeasureSpan(30);
constexpr int kMeasureCopiesPerWorker = 4;

} // namespace

int CopyPool::LocalWorkers() {
    // 100,000 files of up to 8 KiB in 5,000 folders, ext4 on a virtual disk
    // of 15 cores: at once 4 copies take 0.30 of the time of one, 8 0.19,
    // 16 0.13-0.17; more only wait for the file system's locks.
    return 16;
}

int CopyPool::DefaultWorkers() {
    // Most of a copy on a share is waiting for answers. Measured on sshfs at
    // a 10 ms round trip, 500 files of up to 4 KiB in 10 folders (medians
    // of 3): one at a time 40.1 s, 4 workers 17.1 s, 8 11.4 s, 16 6.0 s,
    // 32 4.8 s, 64 5.0 s; with no delay, one at a time 0.52 s, 32 0.20 s.
    return 32;
}

CopyPool::CopyPool(int workers, MessagePump &pump, std::function<bool()> stopRequested,
                   std::function<void(const std::string &what)> notDone,
                   std::function<void(const SideChange &change)> sideChanged,
                   std::optional<PoolSizing> sizing)
    : workerCount_(WorkersWithin(workers, DescriptorBudget())),
      maxFolders_(FoldersWithin(workerCount_, DescriptorBudget())), pump_(pump),
      stopRequested_(std::move(stopRequested)),
      allowed_(sizing ? std::min(sizing->size(), workerCount_) : workerCount_),
      sizing_(std::move(sizing)), notDone_(std::move(notDone)),
      sideChanged_(std::move(sideChanged)) {}

CopyPool::~CopyPool() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closing_ = true;
    }
    workReady_.notify_all();
    for (std::thread &thread : threads_)
        thread.join();
}

void CopyPool::startWorkers() {
    // A system out of threads leaves the pool with fewer workers, or none:
    // the copies then run one after the other.
    try {
        while (int(threads_.size()) < workerCount_)
            threads_.emplace_back([this] { workerLoop(); });
    } catch (const std::system_error &) {
    }
}

void CopyPool::workerLoop() {
    while (true) {
        std::shared_ptr<Job> job;
        bool more = false;
        bool awaited = false;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            workReady_.wait(lock, [&] { return closing_ || (job = takeWaiting()); });
            if (!job)
                return;
            ++busy_[job->folder];
            ++busyTotal_;
        }
        // A termination signal stops the walk: a copy not yet begun is not
        // made, nor one whose folders moved. The work keeps its own
        // outcome, which says failed until the work said otherwise: a copy
        // that threw is reported as not done.
        bool stopped = TerminationSignalReceived() != 0 || job->abandon;
        try {
            const CopyAbandonScope scope(job->abandon);
            stopped = stopped || !WorkInPlace(job->folders, job->work);
        } catch (...) {
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            job->done = true;
            job->dropped = stopped;
            if (--busy_[job->folder] == 0)
                busy_.erase(job->folder);
            const int allowedBefore = allowed_;
            measureRate(stopped ? 0 : job->bytes);
            --busyTotal_;
            more = allowed_ > allowedBefore;
            awaited = awaited_ == job.get();
        }
        // The walk waits for its oldest copy alone.
        if (awaited)
            jobDone_.notify_all();
        // A copy that waits for this folder, or for a worker, is taken by
        // this worker as it looks again; only more allowed workers need
        // others woken (waking all for every copy keeps them busy waking).
        if (more)
            workReady_.notify_all();
    }
}

void CopyPool::measureRate(std::uint64_t bytes) {
    if (!sizing_)
        return;
    const auto now = std::chrono::steady_clock::now();
    // The first span begins as the first copy ends: the walk's start is
    // no copy's time.
    if (spanStart_ == std::chrono::steady_clock::time_point{})
        spanStart_ = now;
    spanWork_ += 1 + double(bytes) / kBytesPerEmptyCopy;
    ++spanCopies_;
    if (now - spanStart_ < kMeasureSpan || spanCopies_ < kMeasureCopiesPerWorker * allowed_)
        return;
    const double seconds = std::chrono::duration<double>(now - spanStart_).count();
    allowed_ = std::min(sizing_->measured(spanWork_ / seconds), workerCount_);
    spanStart_ = now;
    spanWork_ = 0;
    spanCopies_ = 0;
}

std::shared_ptr<CopyPool::Job> CopyPool::takeWaiting() {
    if (busyTotal_ >= allowed_)
        return nullptr;
    for (auto it = waiting_.begin(); it != waiting_.end(); ++it) {
        const auto busy = busy_.find((*it)->folder);
        if (busy != busy_.end() && busy->second >= busyPerFolder_)
            continue;
        std::shared_ptr<Job> job = std::move(*it);
        waiting_.erase(it);
        return job;
    }
    return nullptr;
}

bool CopyPool::tooFarAhead(const std::string &folder) const {
    return inFlight_.size() >= kMaxInFlight ||
           (inFlightByFolder_.size() >= maxFolders_ && !inFlightByFolder_.count(folder));
}

void CopyPool::handOut(const std::string &what, const std::string &folder, std::uint64_t bytes,
                       CopyFolders folders, std::function<void(CopyFolders &)> work,
                       std::function<void()> report) {
    if (threads_.empty())
        startWorkers();
    if (threads_.empty()) {
        const bool begun = WorkInPlace(folders, work);
        if (folders.moved())
            sideChanged_(*folders.moved());
        if (begun)
            report();
        else
            notDone_(what);
        return;
    }
    reportDone();
    while (!reporting_ && !inFlight_.empty() && tooFarAhead(folder)) {
        awaitOldest();
        reportDone();
    }
    auto job = std::make_shared<Job>();
    job->what = what;
    job->folder = folder;
    ++inFlightByFolder_[folder];
    job->bytes = bytes;
    job->folders = std::move(folders);
    job->work = std::move(work);
    job->report = std::move(report);
    inFlight_.push_back(job);
    heldBytes_ += bytes;
    // A stop that came while the walk waited for room: this copy is one
    // not begun, and is not made.
    if (stopRequested_()) {
        job->done = job->dropped = true;
        return;
    }
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        waiting_.push_back(std::move(job));
        // A worker woken for every copy costs the walk more than the copy
        // when copies are quick (a local disk): the busy workers take the
        // next ones as they end, and an idle one is woken for some at once,
        // or once the walk waits. A copy to a share waits long: it is begun
        // at once.
        wake = busyTotal_ == 0 ||
               (busyTotal_ < allowed_ && (!sizing_ || waiting_.size() >= kWakeBatch));
    }
    if (wake)
        workReady_.notify_one();
}

void CopyPool::afterCopies(std::function<void()> step) {
    if (inFlight_.empty() && !reporting_) {
        step();
        return;
    }
    auto job = std::make_shared<Job>();
    job->report = std::move(step);
    job->done = true; // nothing for a worker: only its turn is awaited
    inFlight_.push_back(std::move(job));
}

void CopyPool::dropWaiting() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const std::shared_ptr<Job> &job : waiting_)
            job->done = job->dropped = true;
        waiting_.clear();
        for (const std::shared_ptr<Job> &job : inFlight_)
            job->abandon = true;
    }
    jobDone_.notify_all();
}

void CopyPool::drain() {
    while (!reporting_ && !inFlight_.empty()) {
        awaitOldest();
        reportDone();
    }
}

void CopyPool::awaitOldest() {
    // Held here: a line written while the window has its turn may report
    // this copy meanwhile.
    const std::shared_ptr<Job> oldest = inFlight_.front();
    std::unique_lock<std::mutex> lock(mutex_);
    if (oldest->done)
        return;
    awaited_ = oldest.get();
    // The copies held back for a batch are wanted now.
    if (!waiting_.empty() && busyTotal_ < allowed_) {
        lock.unlock();
        workReady_.notify_all();
        lock.lock();
    }
    while (!oldest->done) {
        if (jobDone_.wait_for(lock, kWaitSlice, [&] { return oldest->done; }))
            break;
        lock.unlock();
        pump_.letMessagesRun();
        if (stopRequested_())
            dropWaiting();
        lock.lock();
    }
}

void CopyPool::reportDone() {
    if (reporting_)
        return;
    reporting_ = true;
    while (!inFlight_.empty()) {
        const std::shared_ptr<Job> job = inFlight_.front();
        bool dropped = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!job->done)
                break;
            dropped = job->dropped;
        }
        inFlight_.pop_front();
        heldBytes_ -= job->bytes;
        if (job->work && --inFlightByFolder_[job->folder] == 0)
            inFlightByFolder_.erase(job->folder);
        if (job->folders.moved())
            sideChanged_(*job->folders.moved());
        if (!dropped)
            job->report();
        else
            notDone_(job->what);
    }
    reporting_ = false;
}

CopyPoolScope::CopyPoolScope(EngineContext &ctx, const std::string &source,
                             const std::string &target, const char *stopLine)
    : ctx_(ctx), stopLine_(stopLine) {
    if (ctx.dryRun || ctx.copyPool)
        return;
    int workers = ctx.copyPoolWorkers;
    // Local disks differ in how many copies they take at once: the pool
    // finds it out as it copies.
    std::optional<PoolSizing> sizing;
    // A server that takes many requests at once makes many new names in a
    // folder together too.
    const int atOnce =
        std::max(SideAt(source).copiesAtOnce(source), SideAt(target).copiesAtOnce(target));
    if (workers == 0 && atOnce > 0)
        workers = atOnce;
    else if (workers == 0 && (OnNetworkOrFuse(source) || OnNetworkOrFuse(target)))
        workers = CopyPool::DefaultWorkers();
    else if (workers == 0) {
        workers = CopyPool::LocalWorkers();
        sizing.emplace(workers);
    }
    if (workers < 2)
        return;
    // A side that changed stops the walk as a Stop does, and is looked at
    // also while the walk waits for its copies. (Each copy looks at its own
    // folders as it begins: RunCopy.)
    pool_.emplace(
        workers, ctx.pump, [&ctx] { return SideChangeNoticed(ctx) || ctx.state.StopTaskRequested; },
        [&ctx](const std::string &what) { NoteNotDone(ctx, what); },
        [&ctx](const SideChange &change) { TellCopySideChange(ctx, change); }, std::move(sizing));
    if (atOnce > 0)
        pool_->setBusyPerFolder(atOnce);
    ctx.copyPool = &*pool_;
}

CopyPoolScope::~CopyPoolScope() {
    if (pool_) {
        pool_->drain();
        ctx_.copyPool = nullptr;
    }
    // Copies not made for a stop that no stop line of the walk has told
    // (the walk had no entry left, or met only a signal): it says so now.
    if (!ctx_.state.firstNotDone.empty()) {
        TerminationSignalNoticed(ctx_);
        AddStopLine(ctx_, stopLine_, "");
    }
}

void DrainCopies(EngineContext &ctx) {
    if (ctx.copyPool)
        ctx.copyPool->drain();
}

void AfterCopies(EngineContext &ctx, std::function<void()> step) {
    // What waits for the copies is done by path; once a side changed, its
    // paths lead out of the task's trees.
    auto inPlace = [&ctx, step = std::move(step)] {
        if (!SideChanged(ctx))
            step();
    };
    if (ctx.copyPool)
        ctx.copyPool->afterCopies(std::move(inPlace));
    else
        inPlace();
}

void AddStopLine(EngineContext &ctx, const char *stopLine, const std::string &entry) {
    // The copies begun end first, and say what became of them before the
    // line that names the first copy not made.
    if (ctx.copyPool) {
        ctx.copyPool->dropWaiting();
        ctx.copyPool->drain();
    }
    // What changed, before where the walk stopped for it.
    TellSideChange(ctx);
    const std::string notDone = TakeNotDone(ctx);
    AddStatusLine(ctx, StopLine(ctx.state, stopLine) + (notDone.empty() ? entry : notDone),
                  kImageInformation);
}

void NoteNotDone(EngineContext &ctx, const std::string &what) {
    if (ctx.state.firstNotDone.empty())
        ctx.state.firstNotDone = what;
}

std::string TakeNotDone(EngineContext &ctx) {
    return std::exchange(ctx.state.firstNotDone, std::string());
}

void RunCopyWork(EngineContext &ctx, std::uint64_t bytes, const std::function<void()> &work) {
    if (IsLongCopy(bytes))
        RunWhileTheWindowAnswers(ctx.pump, work, [&ctx] {
            return SideChangeNoticed(ctx) || ctx.state.StopTaskRequested;
        });
    else
        work();
}

bool CopyRunsOffTheWalk(const EngineContext &ctx, std::uint64_t bytes) {
    return ctx.copyPool || IsLongCopy(bytes);
}

void RunCopy(EngineContext &ctx, const std::string &what, const std::string &folder,
             std::uint64_t bytes, CopyReach reach, std::function<void(CopyFolders &folders)> work,
             std::function<void()> report) {
    CopyFolders folders;
    if (!FoldersOfCopy(ctx, what, folder, reach, folders)) {
        NoteNotDone(ctx, what);
        return;
    }
    if (ctx.copyPool) {
        // The copies into a folder ask once whether it gives new files its
        // ACLs, also those that run once the walk has left the folder: each
        // holds the answer from its hand-out until it is reported.
        auto held = std::make_shared<HeldFolderAclAnswer>(folder);
        ctx.copyPool->handOut(
            what, folder, bytes, std::move(folders),
            [held = std::move(held), work = std::move(work)](CopyFolders &in) { work(in); },
            std::move(report));
        return;
    }
    // A copy that threw says with its own outcome that it failed.
    bool begun = true;
    RunCopyWork(ctx, bytes, [&] { begun = WorkInPlace(folders, work); });
    if (folders.moved())
        TellCopySideChange(ctx, *folders.moved());
    if (begun)
        report();
    else
        NoteNotDone(ctx, what);
}

} // namespace tf
