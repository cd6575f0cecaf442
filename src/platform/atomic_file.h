#pragma once
// Replacing one of the program's own files so that a reader, a crash or a
// full disk never sees it half written: the new content goes to a temporary
// file beside the old one, which is synced and then renamed over it. Until
// then the old file stays as it was.
//
// Replacements of one file take turns through its lock (file_lock.h). The
// writer also holds a lock on its temporary while it writes, so that a
// temporary nobody holds is known to be left over from a writer that ended
// before its rename; such temporaries are removed at the next replacement of
// that file, whatever their age.

#include "platform/file_lock.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace tf {

class AtomicFileWriter {
  public:
    AtomicFileWriter() = default;
    // Removes the temporary file unless it was committed.
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter &) = delete;
    AtomicFileWriter &operator=(const AtomicFileWriter &) = delete;

    // Takes the turn to replace path, waiting as wait says, and keeps it until
    // commit() or the end of the writer. A caller that reads the file and
    // carries its content on calls this before reading, so that no other
    // replacement comes between its read and its write. open() takes the turn
    // itself otherwise, waiting at most kLockPatience.
    void lock(const std::string &path, const LockWait &wait);

    // Starts the replacement of path; the folder must exist. A link is
    // followed, as an editor would, and the file it names is replaced. False
    // when path names something other than a file or nothing can be created
    // beside it.
    bool open(const std::string &path);

    // Writes go through a small buffer; a failure is kept and reported by commit().
    void write(std::string_view bytes);
    // Bytes written so far.
    std::uint64_t size() const { return size_; }
    // Drops everything written from size on.
    void truncate(std::uint64_t size);

    // Makes the written bytes the file's content. False, with the old file
    // unchanged, when anything on the way failed.
    bool commit();

  private:
    void flush();
    void discard();

    OwnFileLock lock_;
    std::string lockedFile_; // the file whose turn lock_ is, once taken
    int fd_ = -1;
    std::string target_;
    std::string temporary_;
    std::string buffer_;
    std::uint64_t size_ = 0;
    bool failed_ = false;
};

// Replaces path with the given bytes.
bool WriteFileAtomically(const std::string &path, std::string_view bytes);

// Whether path names a temporary that a replacement of file makes beside it.
bool IsTemporaryOf(const std::string &file, const std::string &path);

} // namespace tf
