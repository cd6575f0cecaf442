/*
 * Tells whether a temporary file on a network or FUSE file system may still be in use by another
 * machine. A hash of this machine's ID, made once per process, marks names as its own; for other
 * names, recent activity decides.
 */
#include "platform/temporary_on_share.h"

#include "platform/directory.h"
#include "platform/volume.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <cstdint>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace tf {

namespace {

std::string MakeMachineTag() {
    std::string id;
    if (std::FILE *file = std::fopen("/etc/machine-id", "re")) {
        char line[64] = {};
        if (std::fgets(line, sizeof line, file))
            id = line;
        std::fclose(file);
    }
    while (!id.empty() && (id.back() == '\n' || id.back() == ' '))
        id.pop_back();
    // The host name stands in for a missing machine ID; with neither, the tag is empty and no name
    // counts as this machine's.
    if (id.empty()) {
        char host[256] = {};
        if (gethostname(host, sizeof host - 1) == 0)
            id = host;
    }
    if (id.empty())
        return "";
    std::uint32_t hash = 2166136261u; // FNV-1a
    for (const unsigned char c : id)
        hash = (hash ^ c) * 16777619u;
    char tag[9];
    std::snprintf(tag, sizeof tag, "%08x", unsigned(hash));
    return tag;
}

} // namespace

const std::string &ThisMachineTag() {
    static const std::string tag = MakeMachineTag();
    return tag;
}

bool MayBeCopyInProgressElsewhere(const std::string &path) {
    if (!IsNetworkOrFuseFileSystem(FileSystemTypeName(path)))
        return false;
    const std::string &tag = ThisMachineTag();
    if (!tag.empty() && BaseName(path).find("-" + tag + ".") != std::string::npos)
        return false;
    // A failure other than ENOENT leaves the question open, so the answer is yes.
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return errno != ENOENT; // gone meanwhile: nothing of anyone's is left
    // Setting the copy's times at its end changes the status time.
    const std::time_t lastActive = std::max(st.st_mtim.tv_sec, st.st_ctim.tv_sec);
    // A time ahead of the local clock gives a negative age, which counts as active.
    return std::time(nullptr) - lastActive < kShareTemporaryQuietTime.count();
}

} // namespace tf
