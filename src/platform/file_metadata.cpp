#include "platform/file_metadata.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace tf {

namespace {

bool HasPrefix(const char *name, const char *prefix) {
    return std::strncmp(name, prefix, std::strlen(prefix)) == 0;
}

// Only root may set these (file capabilities, security labels, trusted
// data); anyone else copies a file without them, as any copy by that user.
bool PrivilegedNamespace(const char *name) {
    return HasPrefix(name, "security.") || HasPrefix(name, "trusted.");
}

// The target's file system has no room or no support for the attribute:
// FAT, a FUSE or network file system without extended attributes, a value
// beyond what the file system keeps per file.
bool TargetCannotHold(int err) {
    return err == ENOTSUP || err == EOPNOTSUPP || err == ENOSYS || err == E2BIG || err == ENOSPC ||
           err == ERANGE || err == EPERM || err == EACCES;
}

// The list of attribute names of from, NUL-separated; empty when none.
int ListNames(int from, std::vector<char> &names) {
    for (;;) {
        const ssize_t size = flistxattr(from, nullptr, 0);
        if (size <= 0) {
            names.clear();
            // A source file system without extended attributes has none to copy.
            if (size == 0 || errno == ENOTSUP || errno == ENOSYS)
                return 0;
            return errno;
        }
        names.resize(std::size_t(size));
        const ssize_t got = flistxattr(from, names.data(), names.size());
        if (got >= 0) {
            names.resize(std::size_t(got));
            return 0;
        }
        if (errno != ERANGE) // grown meanwhile: ask again
            return errno;
    }
}

// The value of one attribute; ENODATA when it went meanwhile.
int ReadValue(int from, const char *name, std::vector<char> &value) {
    value.resize(256);
    for (;;) {
        const ssize_t got = fgetxattr(from, name, value.data(), value.size());
        if (got >= 0) {
            value.resize(std::size_t(got));
            return 0;
        }
        if (errno != ERANGE)
            return errno;
        const ssize_t size = fgetxattr(from, name, nullptr, 0);
        if (size < 0)
            return errno;
        value.resize(std::size_t(size) + 1);
    }
}

} // namespace

bool KeepOwner(int to, const struct stat &st) {
    struct stat now;
    if (fstat(to, &now) != 0 || (now.st_uid == st.st_uid && now.st_gid == st.st_gid))
        return false;
    if (fchown(to, st.st_uid, st.st_gid) == 0)
        return true;
    // A user who may not give files away may still keep a group of theirs.
    return now.st_gid != st.st_gid && fchown(to, uid_t(-1), st.st_gid) == 0;
}

int CopyExtendedAttributes(int from, int to, bool &notKept) {
    // Most files have none: one call tells, and nothing else is done.
    std::vector<char> names;
    if (int err = ListNames(from, names))
        return err;
    std::vector<char> value;
    for (std::size_t at = 0; at < names.size(); at += std::strlen(names.data() + at) + 1) {
        const char *name = names.data() + at;
        if (*name == 0)
            continue;
        if (int err = ReadValue(from, name, value)) {
            if (err == ENODATA)
                continue; // removed while we copied
            if (PrivilegedNamespace(name) && (err == EPERM || err == EACCES))
                continue;
            return err;
        }
        if (fsetxattr(to, name, value.data(), value.size(), 0) == 0)
            continue;
        const int err = errno;
        if (PrivilegedNamespace(name) && (err == EPERM || err == EACCES))
            continue;
        if (!TargetCannotHold(err))
            return err;
        notKept = true;
    }
    return 0;
}

} // namespace tf
