#include "engine/copy_pool.h"

#include "engine/engine_context.h"
#include "engine/message_pump.h"
#include "platform/volume.h"

#include <chrono>
#include <system_error>

namespace tf {

namespace {

// How long a wait for a copy goes before the window gets a turn.
constexpr std::chrono::milliseconds kWaitSlice(10);

bool OnNetworkOrFuse(const std::string &path) {
    return IsNetworkOrFuseFileSystem(FileSystemTypeName(path));
}

} // namespace

int CopyPool::DefaultWorkers() {
    return 16;
}

CopyPool::CopyPool(int workers, MessagePump &pump) : workerCount_(workers), pump_(pump) {}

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
        {
            std::unique_lock<std::mutex> lock(mutex_);
            workReady_.wait(lock, [this] { return closing_ || !waiting_.empty(); });
            if (waiting_.empty())
                return;
            job = std::move(waiting_.front());
            waiting_.pop_front();
        }
        // The work keeps its own outcome, which says failed until the work
        // said otherwise: a copy that threw is reported as not done.
        try {
            job->work();
        } catch (...) {
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            job->done = true;
        }
        jobDone_.notify_all();
    }
}

void CopyPool::handOut(std::uint64_t bytes, std::function<void()> work,
                       std::function<void()> report) {
    if (threads_.empty())
        startWorkers();
    if (threads_.empty()) {
        work();
        report();
        return;
    }
    reportDone();
    while (!reporting_ && inFlight_.size() >= std::size_t(workerCount_)) {
        awaitOldest();
        reportDone();
    }
    auto job = std::make_shared<Job>();
    job->bytes = bytes;
    job->work = std::move(work);
    job->report = std::move(report);
    inFlight_.push_back(job);
    heldBytes_ += bytes;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        waiting_.push_back(std::move(job));
    }
    workReady_.notify_one();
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
    while (!oldest->done) {
        if (jobDone_.wait_for(lock, kWaitSlice, [&] { return oldest->done; }))
            break;
        lock.unlock();
        pump_.letMessagesRun();
        lock.lock();
    }
}

void CopyPool::reportDone() {
    if (reporting_)
        return;
    reporting_ = true;
    while (!inFlight_.empty()) {
        const std::shared_ptr<Job> job = inFlight_.front();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!job->done)
                break;
        }
        inFlight_.pop_front();
        heldBytes_ -= job->bytes;
        job->report();
    }
    reporting_ = false;
}

CopyPoolScope::CopyPoolScope(EngineContext &ctx, const std::string &source,
                             const std::string &target)
    : ctx_(ctx) {
    if (ctx.dryRun || ctx.copyPool)
        return;
    int workers = ctx.copyPoolWorkers;
    if (workers == 0 && (OnNetworkOrFuse(source) || OnNetworkOrFuse(target)))
        workers = CopyPool::DefaultWorkers();
    if (workers < 2)
        return;
    pool_.emplace(workers, ctx.pump);
    ctx.copyPool = &*pool_;
}

CopyPoolScope::~CopyPoolScope() {
    if (!pool_)
        return;
    pool_->drain();
    ctx_.copyPool = nullptr;
}

void DrainCopies(EngineContext &ctx) {
    if (ctx.copyPool)
        ctx.copyPool->drain();
}

void RunCopy(EngineContext &ctx, std::uint64_t bytes, std::function<void()> work,
             std::function<void()> report) {
    if (ctx.copyPool) {
        ctx.copyPool->handOut(bytes, std::move(work), std::move(report));
        return;
    }
    work();
    report();
}

} // namespace tf
