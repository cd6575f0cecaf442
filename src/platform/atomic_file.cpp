#include "platform/atomic_file.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tf {

namespace {

// Large enough that a long file costs few system calls, small enough not to
// matter beside the program's own memory.
constexpr std::size_t kBufferBytes = 256 * 1024;

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(std::size_t(n));
    }
    return true;
}

} // namespace

AtomicFileWriter::~AtomicFileWriter() {
    discard();
}

bool AtomicFileWriter::open(const std::string &path) {
    discard();
    target_ = path;
    struct stat st;
    bool exists = lstat(path.c_str(), &st) == 0;
    if (exists && S_ISLNK(st.st_mode)) {
        if (char *real = realpath(path.c_str(), nullptr)) {
            target_ = real;
            free(real);
        }
        exists = stat(target_.c_str(), &st) == 0;
    }
    if (exists && !S_ISREG(st.st_mode))
        return false;
    const std::string pattern = target_ + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    fd_ = mkostemp(name.data(), O_CLOEXEC);
    if (fd_ < 0)
        return false;
    temporary_ = name.data();
    if (exists) {
        fchmod(fd_, st.st_mode & 07777);
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        fchmod(fd_, 0666 & ~mask);
    }
    buffer_.reserve(kBufferBytes);
    size_ = 0;
    failed_ = false;
    return true;
}

void AtomicFileWriter::write(std::string_view bytes) {
    size_ += bytes.size();
    if (failed_)
        return;
    if (buffer_.size() + bytes.size() > kBufferBytes)
        flush();
    if (bytes.size() >= kBufferBytes)
        failed_ = failed_ || !WriteAll(fd_, bytes);
    else
        buffer_.append(bytes);
}

void AtomicFileWriter::flush() {
    if (fd_ >= 0 && !failed_)
        failed_ = !WriteAll(fd_, buffer_);
    buffer_.clear();
}

void AtomicFileWriter::truncate(std::uint64_t size) {
    if (size >= size_)
        return;
    flush();
    if (!failed_)
        failed_ = ftruncate(fd_, off_t(size)) != 0 || lseek(fd_, off_t(size), SEEK_SET) < 0;
    size_ = size;
}

bool AtomicFileWriter::commit() {
    if (fd_ < 0)
        return false;
    flush();
    bool ok = !failed_ && fsync(fd_) == 0;
    ok = close(fd_) == 0 && ok;
    fd_ = -1;
    if (ok && rename(temporary_.c_str(), target_.c_str()) == 0) {
        temporary_.clear();
        return true;
    }
    discard();
    return false;
}

void AtomicFileWriter::discard() {
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
    if (!temporary_.empty())
        unlink(temporary_.c_str());
    temporary_.clear();
    buffer_.clear();
}

bool WriteFileAtomically(const std::string &path, std::string_view bytes) {
    AtomicFileWriter file;
    if (!file.open(path))
        return false;
    file.write(bytes);
    return file.commit();
}

} // namespace tf
