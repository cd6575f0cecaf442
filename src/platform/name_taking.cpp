/*
 * Gives an entry its final name by renaming it, and settles a taken name by the collision rule:
 * replace, fail, or look for a free one.
 */
#include "platform/name_taking.h"

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>

namespace tf {

int TakeName(const std::string &from, const std::string &destination, OnCollision collision,
             std::string &used) {
    used = destination;
    if (collision == OnCollision::Overwrite)
        return ::rename(from.c_str(), used.c_str()) == 0 ? 0 : errno;
    if (collision == OnCollision::KeepExisting)
        return RenameNoReplace(from, used);
    for (int attempt = 0;; ++attempt) {
        struct stat st;
        // The search starts from destination again, so a lost race gives "a (3)", not "a (2) (2)".
        if (lstat(used.c_str(), &st) == 0)
            used = FreeNameFor(destination);
        const int err = RenameNoReplace(from, used);
        if (err != EEXIST || attempt >= 100)
            return err;
    }
}

} // namespace tf
