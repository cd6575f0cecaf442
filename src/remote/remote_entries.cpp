/*
 * Translates between the attributes an SFTP server sends and the program's own entry and metadata
 * records, in both directions. Listings and look-ups fill records from attributes; copies turn
 * metadata back into attributes, split into owner and mode with times so that each can be set by
 * its own request. The functions keep no state and ask the server nothing.
 */
#include "remote/remote_entries.h"

#include <algorithm>
#include <sys/stat.h>

namespace tf {

namespace {

bool IsSpecial(std::uint32_t mode) {
    return S_ISFIFO(mode) || S_ISSOCK(mode) || S_ISCHR(mode) || S_ISBLK(mode);
}

timespec Seconds(std::uint32_t seconds) {
    return {std::time_t(seconds), 0};
}

} // namespace

std::uint64_t StableHash(std::string_view bytes) {
    std::uint64_t hash = 1469598103934665603ull;
    for (const char c : bytes) {
        // The cast keeps bytes above 127 from being sign-extended, so a path in UTF-8 hashes the
        // same wherever char is signed or not.
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash == 0 ? 1 : hash;
}

void FillRemoteEntry(DirEntry &entry, const SftpAttributes &attrs, bool isLink, bool dangling,
                     std::uint64_t device, const std::string &canonicalPath) {
    const std::uint32_t mode = attrs.permissions;
    const bool folder = attrs.isDirectory();
    std::uint32_t a = folder ? kAttrDirectory : kAttrArchive;
    // Without permissions in the answer the mode tells nothing, so the entry is not taken for
    // read-only.
    if (attrs.has(sftp::kAttrPermissions) && (mode & S_IWUSR) == 0)
        a |= kAttrReadOnly;
    // Reads entry.name, which the caller must have set before.
    if (!entry.name.empty() && entry.name[0] == '.')
        a |= kAttrHidden;
    if (isLink)
        a |= kAttrReparsePoint;
    entry.attributes = a;
    entry.special = IsSpecial(mode);
    entry.size = folder || entry.special ? 0 : attrs.size;
    // The server tells no blocks: a copy takes the whole size.
    entry.allocated = entry.size;
    entry.lastWrite = FileTimeFromTimespec(Seconds(attrs.mtime));
    entry.dangling = dangling;
    entry.device = device;
    entry.inode = StableHash(canonicalPath);
    entry.links = 1;
    // Version 3 tells no status-change time.
    entry.metadataChanged = DirEntry::kMetadataChangeUnknown;
}

void FillRemoteMetadata(EntryMetadata &metadata, const SftpAttributes &attrs) {
    metadata.mode = attrs.permissions;
    metadata.owner = attrs.uid;
    metadata.group = attrs.gid;
    metadata.lastWrite = Seconds(attrs.mtime);
    metadata.lastAccess = Seconds(attrs.atime);
    metadata.size = attrs.size;
    metadata.links = 1;
    // Unset rather than empty, as nothing was read; applyMetadata then reports none as lost.
    metadata.extendedAttributes.reset();
}

SftpAttributes ModeAndTimes(const EntryMetadata &metadata) {
    SftpAttributes attrs;
    attrs.flags = sftp::kAttrPermissions | sftp::kAttrTimes;
    attrs.permissions = metadata.mode & 07777;
    // Whole seconds: the time rules take two times less than the coarser
    // grid of the two sides apart for the same.
    attrs.atime = std::uint32_t(std::max<std::time_t>(0, metadata.lastAccess.tv_sec));
    attrs.mtime = std::uint32_t(std::max<std::time_t>(0, metadata.lastWrite.tv_sec));
    return attrs;
}

SftpAttributes OwnerOf(const EntryMetadata &metadata) {
    SftpAttributes attrs;
    attrs.flags = sftp::kAttrUidGid;
    attrs.uid = metadata.owner;
    attrs.gid = metadata.group;
    return attrs;
}

std::string ServerChild(const std::string &folder, const std::string &name) {
    // An empty folder or "." adds no prefix, so the path stays relative. Otherwise exactly one
    // slash joins the two: "/" and "a" give "/a", "/srv" and "a" give "/srv/a".
    if (folder.empty() || folder == ".")
        return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

} // namespace tf
