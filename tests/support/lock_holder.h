#pragma once
// Another process that holds a file's advisory lock (flock), as a running
// writer of the program's own files holds its lock file or its temporary:
// the lock is taken before the constructor returns and dropped when the
// holder is released or destroyed, when the other process ends.

#include <string>
#include <sys/types.h>

namespace tf::test {

class LockHolder {
  public:
    // Opens path (making it when missing) and locks it exclusively.
    explicit LockHolder(const std::string &path);
    ~LockHolder();
    LockHolder(const LockHolder &) = delete;
    LockHolder &operator=(const LockHolder &) = delete;

    // True once the other process holds the lock.
    bool holds() const { return holds_; }
    // Ends the other process, which drops the lock.
    void release();

  private:
    pid_t child_ = -1;
    int stop_ = -1; // closed to let the other process end
    bool holds_ = false;
};

} // namespace tf::test
