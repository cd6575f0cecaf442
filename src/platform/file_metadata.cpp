#include "platform/file_metadata.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/capability.h>
#include <mutex>
#include <pthread.h>
#include <string>
#include <sys/syscall.h>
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

// The list of attribute names that list(buffer, size) gives (flistxattr or
// listxattr), NUL-separated; empty when none.
template <class List> int ListNamesWith(List list, std::vector<char> &names) {
    for (;;) {
        const ssize_t size = list(nullptr, 0);
        if (size <= 0) {
            names.clear();
            // A source file system without extended attributes has none to copy.
            if (size == 0 || errno == ENOTSUP || errno == ENOSYS)
                return 0;
            return errno;
        }
        names.resize(std::size_t(size));
        const ssize_t got = list(names.data(), names.size());
        if (got >= 0) {
            names.resize(std::size_t(got));
            return 0;
        }
        if (errno != ERANGE) // grown meanwhile: ask again
            return errno;
    }
}

int ListNames(int from, std::vector<char> &names) {
    return ListNamesWith(
        [from](char *buffer, std::size_t size) { return flistxattr(from, buffer, size); }, names);
}

// The value of one attribute as get(name, buffer, size) gives it (fgetxattr
// or getxattr); ENODATA when it went meanwhile.
template <class Get> int ReadValueWith(Get get, const char *name, std::vector<char> &value) {
    value.resize(256);
    for (;;) {
        const ssize_t got = get(name, value.data(), value.size());
        if (got >= 0) {
            value.resize(std::size_t(got));
            return 0;
        }
        if (errno != ERANGE)
            return errno;
        const ssize_t size = get(name, nullptr, 0);
        if (size < 0)
            return errno;
        value.resize(std::size_t(size) + 1);
    }
}

int ReadValue(int from, const char *name, std::vector<char> &value) {
    return ReadValueWith(
        [from](const char *attribute, void *buffer, std::size_t size) {
            return fgetxattr(from, attribute, buffer, size);
        },
        name, value);
}

// Who this process is, and whether it may give files away (CAP_CHOWN, which
// root has). Asked again in a child process, which may have become another user.
struct Identity {
    bool known = false;
    uid_t user = 0;
    gid_t group = 0;
    bool mayChangeOwner = false;
};

Identity &KnownIdentity() {
    static Identity identity;
    return identity;
}

bool HasChownCapability() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capget, &header, data) != 0)
        return geteuid() == 0;
    return (data[CAP_CHOWN / 32].effective & (1u << (CAP_CHOWN % 32))) != 0;
}

// Copies on several threads ask at once: the first one fills it in.
Identity ThisProcess() {
    static std::mutex mutex;
    [[maybe_unused]] static const int forgetInChild =
        pthread_atfork(nullptr, nullptr, [] { KnownIdentity().known = false; });
    std::lock_guard<std::mutex> lock(mutex);
    Identity &identity = KnownIdentity();
    if (!identity.known)
        identity = {true, geteuid(), getegid(), HasChownCapability()};
    return identity;
}

bool Listed(const std::vector<char> &names, const char *name) {
    for (std::size_t at = 0; at < names.size(); at += std::strlen(names.data() + at) + 1)
        if (std::strcmp(names.data() + at, name) == 0)
            return true;
    return false;
}

// The ACLs that a new entry takes over from its folder's default ACL.
const char *const kAclNames[] = {"system.posix_acl_access", "system.posix_acl_default"};

} // namespace

bool FolderGivesAcls(const std::string &folder) {
    return getxattr(folder.empty() ? "." : folder.c_str(), kAclNames[1], nullptr, 0) > 0;
}

void KeepOwner(int to, const struct stat &st, bool madeHere) {
    const Identity &self = ThisProcess();
    if (!self.mayChangeOwner)
        return;
    // A file this process made belongs to its user and group, asked once: a
    // look at each new file would cost a call per file.
    struct stat now {};
    now.st_uid = self.user;
    now.st_gid = self.group;
    if ((!madeHere && fstat(to, &now) != 0) || (st.st_uid == now.st_uid && st.st_gid == now.st_gid))
        return;
    // A target that keeps no owners (FAT) leaves the copy the user's own.
    fchown(to, st.st_uid, st.st_gid);
}

void KeepLinkOwner(int dir, const std::string &name, const struct stat &st) {
    const Identity &self = ThisProcess();
    if (!self.mayChangeOwner || (st.st_uid == self.user && st.st_gid == self.group))
        return;
    fchownat(dir, name.c_str(), st.st_uid, st.st_gid, AT_SYMLINK_NOFOLLOW);
}

int CopyExtendedAttributes(int from, int to, bool dropInheritedAcls, bool &notKept) {
    // Most files have none: one call tells, and nothing else is done.
    std::vector<char> names;
    if (int err = ListNames(from, names))
        return err;
    if (dropInheritedAcls)
        for (const char *acl : kAclNames)
            if (!Listed(names, acl))
                fremovexattr(to, acl); // none there, or none possible: as wanted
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
        if (int err = AttributeSetFailure(name, errno, notKept))
            return err;
    }
    return 0;
}

int AttributeSetFailure(const char *name, int err, bool &notKept) {
    if (PrivilegedNamespace(name) && (err == EPERM || err == EACCES))
        return 0;
    if (!TargetCannotHold(err))
        return err;
    notKept = true;
    return 0;
}

bool MayChangeOwner() {
    return ThisProcess().mayChangeOwner;
}

int ReadExtendedAttributes(const std::string &path, ExtendedAttributes &attributes) {
    attributes.clear();
    std::vector<char> names;
    if (int err = ListNamesWith(
            [&path](char *buffer, std::size_t size) {
                return listxattr(path.c_str(), buffer, size);
            },
            names))
        return err;
    const auto get = [&path](const char *name, void *buffer, std::size_t size) {
        return getxattr(path.c_str(), name, buffer, size);
    };
    std::vector<char> value;
    for (std::size_t at = 0; at < names.size(); at += std::strlen(names.data() + at) + 1) {
        const char *name = names.data() + at;
        if (*name == 0)
            continue;
        if (int err = ReadValueWith(get, name, value)) {
            // Gone meanwhile, or one that only root may read: not there for us.
            if (err == ENODATA || (PrivilegedNamespace(name) && (err == EPERM || err == EACCES)))
                continue;
            return err;
        }
        attributes.emplace(name, std::string(value.begin(), value.end()));
    }
    return 0;
}

// Removes the attributes that only the target has and sets those that it
// lacks or holds with another value. 0 or errno.
int MatchAttributes(const std::string &target, const ExtendedAttributes &wanted,
                    const ExtendedAttributes &present, bool &notKept) {
    for (const auto &[name, value] : present) {
        if (wanted.count(name) || removexattr(target.c_str(), name.c_str()) == 0 ||
            errno == ENODATA)
            continue;
        if (int err = AttributeSetFailure(name.c_str(), errno, notKept))
            return err;
    }
    for (const auto &[name, value] : wanted) {
        const auto found = present.find(name);
        if ((found != present.end() && found->second == value) ||
            setxattr(target.c_str(), name.c_str(), value.data(), value.size(), 0) == 0)
            continue;
        if (int err = AttributeSetFailure(name.c_str(), errno, notKept))
            return err;
    }
    return 0;
}

} // namespace tf
