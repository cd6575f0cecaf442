/*
 * Forks a child that locks the file, reports the outcome as one byte through one pipe and then
 * waits on another until the parent closes its end. The constructor blocks on that byte, so the
 * outcome is settled when it returns.
 */
#include "support/lock_holder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tf::test {

LockHolder::LockHolder(const std::string &path) {
    int ready[2], stop[2];
    if (pipe2(ready, O_CLOEXEC) != 0)
        return;
    if (pipe2(stop, O_CLOEXEC) != 0) {
        close(ready[0]);
        close(ready[1]);
        return;
    }
    child_ = fork();
    if (child_ == 0) {
        // Only calls that are safe after a fork in a process with threads.
        close(ready[0]);
        // With its own copy of the write end open, the child would never see the end of the stop
        // pipe.
        close(stop[1]);
        const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK, 0600);
        const char ok = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 ? 'y' : 'n';
        if (write(ready[1], &ok, 1) != 1)
            _exit(1);
        char any;
        while (read(stop[0], &any, 1) > 0) {
        }
        _exit(0);
    }
    // If the child dies without answering, the read below then meets the end of the pipe instead
    // of waiting forever.
    close(ready[1]);
    close(stop[0]);
    stop_ = stop[1];
    char answer = 'n';
    holds_ = child_ > 0 && read(ready[0], &answer, 1) == 1 && answer == 'y';
    close(ready[0]);
}

LockHolder::~LockHolder() {
    release();
}

void LockHolder::release() {
    // This must come before waitpid, as the child does not exit until the pipe is closed.
    if (stop_ >= 0)
        close(stop_);
    stop_ = -1;
    if (child_ > 0)
        waitpid(child_, nullptr, 0);
    child_ = -1;
    holds_ = false;
}

} // namespace tf::test
