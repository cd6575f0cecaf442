#include "platform/file_operation_steps.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <memory>
#include <stdio.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tf {

namespace {

// Plain read/write of [offset, end), for file systems where the kernel will
// not copy for us.
bool CopyByReadWrite(int in, int out, off_t offset, off_t end, int &err) {
    if (offset >= end)
        return true;
    constexpr off_t kBlock = 1 << 20;
    std::unique_ptr<char[]> buffer(new char[kBlock]); // no need to clear it first
    while (offset < end) {
        if (const int why = CopyInterruption()) {
            err = why;
            return false;
        }
        ssize_t n = pread(in, buffer.get(), size_t(std::min(kBlock, end - offset)), offset);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            err = errno;
            return false;
        }
        if (n == 0)
            break; // shrank while we read: caught by the caller's size check
        for (ssize_t done = 0; done < n;) {
            ssize_t w = pwrite(out, buffer.get() + done, size_t(n - done), offset + done);
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                err = errno;
                return false;
            }
            done += w;
        }
        offset += n;
    }
    return true;
}

// Copies [offset, end) to the same place in out: copy_file_range, else
// read/write from where the kernel stopped.
bool CopyRange(int in, int out, off_t offset, off_t end, int &err) {
    // A signal ends the copy between two chunks; a chunk is small enough to
    // take no more than a second or two even on a slow disk.
    constexpr off_t kChunk = off_t(16) << 20;
    while (offset < end) {
        if (const int why = CopyInterruption()) {
            err = why;
            return false;
        }
        loff_t inOff = offset, outOff = offset;
        size_t chunk = size_t(std::min<off_t>(end - offset, kChunk));
        ssize_t n = copy_file_range(in, &inOff, out, &outOff, chunk, 0);
        if (n > 0) {
            offset += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EXDEV && errno != EOPNOTSUPP && errno != EINVAL && errno != ENOSYS) {
            err = errno;
            return false;
        }
        break; // refused, or 0 before the end: finish by hand
    }
    return CopyByReadWrite(in, out, offset, end, err);
}

// How a file system that cannot leave a gap in a file (FAT through FUSE)
// refuses a length beyond the end of the file.
bool RefusesGaps(int err) {
    return err == EPERM || err == EINVAL || err == EOPNOTSUPP || err == ENOSYS;
}

// Copies only the data extents of a sparse file and leaves its holes as
// holes, so a disk image of a few megabytes of data takes a few megabytes.
// Each hole is made by extending the copy's length before the next extent is
// written: a file system that cannot keep holes refuses that cleanly, where
// some (fusefat) fail a write beyond the end and are left confused.
bool CopyDataExtents(int in, int out, off_t size, int &err) {
    off_t written = 0;
    while (written < size) {
        off_t data = lseek(in, written, SEEK_DATA);
        if (data < 0 && errno != ENXIO) {
            err = errno;
            return false;
        }
        if (data < 0 || data > size)
            data = size; // nothing but a hole up to the end
        if (data > written && ftruncate(out, data) != 0) {
            if (!RefusesGaps(errno)) {
                err = errno;
                return false;
            }
            // The target cannot keep holes: write the zeros out too.
            return CopyRange(in, out, written, size, err);
        }
        if (data == size)
            return true;
        off_t hole = lseek(in, data, SEEK_HOLE);
        if (hole < 0) {
            err = errno;
            return false;
        }
        hole = std::min(hole, size);
        if (!CopyRange(in, out, data, hole, err))
            return false;
        written = hole;
    }
    return true;
}

} // namespace

bool CopyFileData(int in, int out, const struct stat &st, int &err) {
    const off_t size = st.st_size;
    if (size == 0)
        return true;
    // Small files are not worth the extra call; copy_file_range shares
    // blocks by itself on the file systems that can.
    if (size >= (off_t(1) << 20) && ioctl(out, FICLONE, in) == 0)
        return true;
    // A file with a block for every byte has no hole worth keeping; for the
    // others one probe tells a file without holes (or a file system that
    // cannot tell) from a sparse one.
    if (off_t(st.st_blocks) * 512 >= size)
        return CopyRange(in, out, 0, size, err);
    const off_t firstHole = lseek(in, 0, SEEK_HOLE);
    if (firstHole < 0 || firstHole >= size)
        return CopyRange(in, out, 0, size, err);
    return CopyDataExtents(in, out, size, err);
}

} // namespace tf
