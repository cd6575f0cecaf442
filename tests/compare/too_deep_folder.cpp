#include "compare/too_deep_folder.h"

#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace tf::test {

namespace {

const std::string kLevelName(200, 'd');

// Removes the tree `name` in the folder held open as parentFd, one level at a
// time through open folders.
void RemoveTreeAt(int parentFd, const char *name) {
    const int fd = openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        if (DIR *dir = fdopendir(fd)) {
            while (const dirent *entry = readdir(dir)) {
                const std::string n = entry->d_name;
                if (n == "." || n == "..")
                    continue;
                if (entry->d_type == DT_DIR)
                    RemoveTreeAt(fd, n.c_str());
                else
                    unlinkat(fd, n.c_str(), 0);
            }
            closedir(dir);
        } else {
            close(fd);
        }
    }
    unlinkat(parentFd, name, AT_REMOVEDIR);
}

} // namespace

TooDeepFolder::TooDeepFolder(const std::string &base) : base_(base), path_(base) {
    mkdir(base.c_str(), 0755);
    int fd = open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Two levels beyond the limit, so that the bottom lies past it whether a
    // path is written with a trailing "/" or not.
    while (fd >= 0 && path_.size() < PATH_MAX + 2 * kLevelName.size()) {
        const int parent = fd;
        fd = mkdirat(parent, kLevelName.c_str(), 0755) == 0
                 ? openat(parent, kLevelName.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                 : -1;
        close(parent);
        path_ += "/" + kLevelName;
    }
    if (fd < 0)
        throw std::runtime_error("cannot make a folder chain below " + base);
    const int file = openat(fd, "f", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (file >= 0)
        close(file);
    close(fd);
}

TooDeepFolder::~TooDeepFolder() {
    const int fd = open(base_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    RemoveTreeAt(fd, kLevelName.c_str());
    close(fd);
}

} // namespace tf::test
