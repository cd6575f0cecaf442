/*
 * Compares two files in blocks of 256 KiB until a difference, a failure or the common end decides.
 * Each file sits in an owner that closes its descriptor on every return.
 */
#include "platform/file_contents.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tf {

namespace {

class ReadOnlyFile {
  public:
    explicit ReadOnlyFile(const std::string &path)
        // O_NONBLOCK: a name that became a pipe or device since it was
        // listed must not hold the walk up.
        : fd_(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)) {
        struct stat st;
        // The type is checked on the open descriptor, so what was checked is also what gets read,
        // even if the name is replaced meanwhile.
        if (fd_ >= 0 && (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))) {
            close(fd_);
            fd_ = -1;
        }
    }
    ~ReadOnlyFile() {
        if (fd_ >= 0)
            close(fd_);
    }
    ReadOnlyFile(const ReadOnlyFile &) = delete;
    ReadOnlyFile &operator=(const ReadOnlyFile &) = delete;
    bool isOpen() const { return fd_ >= 0; }

    // Fills buffer as far as the file goes; -1 on a read error.
    ssize_t fill(std::vector<char> &buffer) {
        // read may deliver less than asked for. Filling up to the end of the file keeps both sides
        // in step; otherwise a short read on one side would pass for a difference.
        std::size_t got = 0;
        while (got < buffer.size()) {
            const ssize_t n = read(fd_, buffer.data() + got, buffer.size() - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return -1;
            if (n == 0)
                break;
            got += std::size_t(n);
        }
        return ssize_t(got);
    }

  private:
    int fd_;
};

} // namespace

ContentsVerdict CompareContents(const std::string &pathA, const std::string &pathB) {
    ReadOnlyFile a(pathA), b(pathB);
    if (!a.isOpen() || !b.isOpen())
        return ContentsVerdict::Unknown;
    std::vector<char> bufferA(256 * 1024), bufferB(256 * 1024);
    for (;;) {
        const ssize_t gotA = a.fill(bufferA);
        const ssize_t gotB = b.fill(bufferB);
        if (gotA < 0 || gotB < 0)
            return ContentsVerdict::Unknown;
        // The counts are compared first, so memcmp sees only bytes that both reads filled. Files
        // of 300 KiB take rounds of 256 KiB, 44 KiB and 0, the last giving Same.
        if (gotA != gotB || std::memcmp(bufferA.data(), bufferB.data(), std::size_t(gotA)) != 0)
            return ContentsVerdict::Different;
        if (gotA == 0)
            return ContentsVerdict::Same;
    }
}

} // namespace tf
