/*
 * Fills a fresh tmpfs while it is still writable and only then remounts it read-only; a failed
 * step leaves its reason in why_.
 */
#include "read_only_folder.h"

#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <unistd.h>

namespace tf::test {

ReadOnlyFolder::ReadOnlyFolder(const std::map<std::string, std::string> &files) {
    if (geteuid() != 0) {
        why_ = "not running as root";
        return;
    }
    MakeFolders(path());
    if (mount("tmpfs", path().c_str(), "tmpfs", 0, "size=256k") != 0) {
        why_ = std::string("cannot mount tmpfs: ") + std::strerror(errno);
        return;
    }
    mounted_ = true;
    for (const auto &[name, content] : files)
        WriteFile(path() + "/" + name, content);
    if (mount("tmpfs", path().c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=256k") != 0) {
        // The reason is taken before umount2, which may overwrite errno.
        why_ = std::string("cannot make the tmpfs read-only: ") + std::strerror(errno);
        umount2(path().c_str(), MNT_DETACH);
        mounted_ = false;
    }
}

ReadOnlyFolder::~ReadOnlyFolder() {
    // Runs before work_ is destroyed; MNT_DETACH detaches the mount even while files in it are
    // open.
    if (mounted_)
        umount2(path().c_str(), MNT_DETACH);
}

} // namespace tf::test
