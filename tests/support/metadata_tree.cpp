/*
 * Builds a tree whose files and folders carry metadata that a plain copy of the content would
 * lose: extended attributes, ACLs, owners, a capability, modes and old times. The byte builders
 * produce raw attribute values, SetAttribute stores them, and BuildMetadataTree applies everything
 * in an order where no later step undoes an earlier one.
 */
#include "support/metadata_tree.h"

#include "support/temp_dir.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace tf::test {

// Each entry is a tag, its permissions and an id, stored in 2, 2 and 4 bytes after a 4-byte
// header. Five entries thus make 44 bytes.
std::string AclBytes(std::initializer_list<std::array<std::uint32_t, 3>> entries) {
    std::string bytes;
    // The lowest byte goes first on any machine: 0x0102 in two bytes becomes 02 01.
    const auto put = [&](std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i)
            bytes.push_back(char((value >> (8 * i)) & 0xff));
    };
    put(2, 4);
    for (const auto &e : entries) {
        put(e[0], 2);
        put(e[1], 2);
        put(e[2], 4);
    }
    return bytes;
}

// Owner 6, mask 4 and other 0 agree with the mode 0640 that tagged.txt is given. With a mask
// present, the group bits of the mode show the mask, so the ACL leaves the mode as it was.
std::string FileAcl() {
    return AclBytes({{kAclUserObj, 6, kNoId},
                     {kAclUser, 4, kNobody},
                     {kAclGroupObj, 4, kNoId},
                     {kAclMask, 4, kNoId},
                     {kAclOther, 0, kNoId}});
}

std::string DefaultAcl() {
    return AclBytes({{kAclUserObj, 7, kNoId},
                     {kAclUser, 5, kNobody},
                     {kAclGroupObj, 5, kNoId},
                     {kAclMask, 5, kNoId},
                     {kAclOther, 5, kNoId}});
}

std::string CapabilityBytes() {
    std::string bytes(20, '\0');
    // The words are stored lowest byte first as well, so 1u << 10 becomes 00 04 00 00.
    const std::uint32_t words[5] = {0x02000001, 1u << 10, 0, 0, 0};
    for (int w = 0; w < 5; ++w)
        for (int i = 0; i < 4; ++i)
            bytes[std::size_t(w * 4 + i)] = char((words[w] >> (8 * i)) & 0xff);
    return bytes;
}

bool SetImmutable(const std::string &path, bool on) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    // The current flags are read first so that the others survive the change. If that fails,
    // nothing is written, because flags would then be 0 and would clear them.
    bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    done = done && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    close(fd);
    return done;
}

bool SetAttribute(const std::string &path, const std::string &name, const std::string &value) {
    // A symbolic link is changed itself, not its target. The value goes in with its size, so zeros
    // inside it are kept, and an attribute that exists is replaced.
    return lsetxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0) == 0;
}

// Returns an empty string on success, or else the reason why the tree can not be made here; what
// was built up to then stays.
std::string BuildMetadataTree(const std::string &root) {
    WriteFile(root + "/tagged.txt", "tags and an ACL");
    WriteFile(root + "/shared/inner.txt", "inside a folder with a default ACL");
    WriteFile(root + "/owned.txt", "nobody's");
    WriteFile(root + "/prog", "#!/bin/sh\n");
    WriteFile(root + "/old/deep/note.txt", "old folders");
    if (!SetAttribute(root + "/tagged.txt", "user.xdg.tags", "red,blue") ||
        !SetAttribute(root + "/tagged.txt", "user.checksum", std::string("\0\x01\xff", 3)))
        return "no user.* extended attributes here";
    chmod((root + "/tagged.txt").c_str(), 0640);
    if (!SetAttribute(root + "/tagged.txt", "system.posix_acl_access", FileAcl()) ||
        !SetAttribute(root + "/shared", "system.posix_acl_default", DefaultAcl()) ||
        !SetAttribute(root + "/shared", "user.purpose", "shared"))
        return "no POSIX ACLs here";
    if (chown((root + "/owned.txt").c_str(), kNobody, 0) != 0)
        return "can not give a file away";
    // Given away first: a change of owner clears the set-user-ID bit and the
    // capability, and so must come first in the copy too.
    if (chown((root + "/prog").c_str(), kNobody, kNobody) != 0)
        return "can not give a file away";
    chmod((root + "/prog").c_str(), 04755);
    if (!SetAttribute(root + "/prog", "security.capability", CapabilityBytes()))
        return "can not set a file capability";
    chmod((root + "/old").c_str(), 0750);
    // Times come after all content is written, since a write would renew them. Files get a time
    // one hour later than the folders, so the two can not be mixed up unnoticed.
    for (const char *file :
         {"/tagged.txt", "/shared/inner.txt", "/owned.txt", "/prog", "/old/deep/note.txt"})
        SetWriteTime(root + file, kOldTime + 3600, 123456789);
    // Folders last, innermost first: their entries are complete.
    for (const char *folder : {"/old/deep", "/old", "/shared"})
        SetWriteTime(root + folder, kOldTime, 987654321);
    return "";
}

} // namespace tf::test
