#pragma once
// A source tree that holds what a faithful copy must keep beyond content:
// extended attributes, POSIX ACLs, a file of another user, a set-user-ID
// program with a file capability, and folders with old times.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <sys/types.h>

namespace tf::test {

constexpr uid_t kNobody = 65534;
constexpr long long kOldTime = 946684800; // 2000-01-01

// A POSIX ACL as the kernel keeps it in system.posix_acl_*: a version, then
// (tag, permissions, id) entries sorted by tag and id.
std::string AclBytes(std::initializer_list<std::array<std::uint32_t, 3>> entries);

constexpr std::uint32_t kAclUserObj = 0x01, kAclUser = 0x02, kAclGroupObj = 0x04, kAclMask = 0x10,
                        kAclOther = 0x20, kNoId = 0xffffffff;

// rw- for the owner, r-- for nobody and the group, nothing for others.
std::string FileAcl();
// rwx for the owner, r-x for nobody, the group and others.
std::string DefaultAcl();

// A file capability (cap_net_bind_service, permitted and effective), in the
// kernel's version 2 layout.
std::string CapabilityBytes();

// Sets (or, with on false, clears) the immutable flag of path, which even
// root cannot write through or remove. False where the file system or the
// process (CAP_LINUX_IMMUTABLE) does not allow it.
bool SetImmutable(const std::string &path, bool on);

// Sets an extended attribute on path itself (a link is not followed).
bool SetAttribute(const std::string &path, const std::string &name, const std::string &value);

// Builds the tree under root: tagged.txt (user.* attributes and an ACL),
// shared/ (a default ACL) with inner.txt, owned.txt (nobody's), prog
// (nobody's, set-user-ID, a capability), old/deep/note.txt (folders with an
// old time). "" when done; otherwise why the file system here refuses part
// of it. Needs root.
std::string BuildMetadataTree(const std::string &root);

} // namespace tf::test
