#pragma once
// What a copy, move or removal of an entry reports, and how a run that was
// stopped ends the copies under way on a thread.

#include <atomic>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace tf {

// A source file as its copy read it: which file it is, and the size and
// last-write time the copy holds.
struct CopiedSource {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    timespec lastWrite{};
};

// Outcome of a file operation: ok, or the errno of the step that failed.
struct OpResult {
    bool ok = true;
    int error = 0;
    std::string finalPath; // where a copy or move ended up (after a rename on collision)
    // Sources of a move that changed after they were copied, and so stayed.
    std::vector<std::string> changedSources;
    // The target's file system could not hold an extended attribute of a
    // copy; the copy is complete otherwise.
    bool extendedAttributesNotKept = false;
    // A file moved to another file system: its source as the copy read it.
    std::optional<CopiedSource> movedSource;
    // Why it failed, where no error code tells it (errorText gives it).
    std::string reason;
    // The files and links a removal for good took, also when it failed.
    std::int64_t removedFiles = 0;

    explicit operator bool() const { return ok; }
    std::string errorText() const;
    // The copy was abandoned for a stop of the run (CopyAbandonScope): not
    // made, and nothing of it left.
    bool abandoned() const;
    // A removal for good was stopped between two entries (CopyAbandonScope):
    // removedFiles went, the rest stays.
    bool removalStopped() const;
    static OpResult Failed(int err);
};

// While one of these is held on a thread, the copies that thread makes end
// between two chunks of a file, or two entries of a folder, once abandon is
// true: the run was stopped. What they leave is what a termination signal
// leaves, nothing half-written; their result is abandoned(). A removal for
// good ends between two entries (removalStopped()).
class CopyAbandonScope {
  public:
    explicit CopyAbandonScope(const std::atomic<bool> &abandon);
    ~CopyAbandonScope();
    CopyAbandonScope(const CopyAbandonScope &) = delete;
    CopyAbandonScope &operator=(const CopyAbandonScope &) = delete;

  private:
    const std::atomic<bool> *outer_;
};

} // namespace tf
