#include "platform/temporary_on_share.h"

#include "platform/volume.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <sys/stat.h>

namespace tf {

bool MayBeCopyInProgressElsewhere(const std::string &path) {
    if (!IsNetworkOrFuseFileSystem(FileSystemTypeName(path)))
        return false;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return errno != ENOENT; // gone meanwhile: nothing of anyone's is left
    // Setting the copy's times at its end changes the status time.
    const std::time_t lastActive = std::max(st.st_mtim.tv_sec, st.st_ctim.tv_sec);
    return std::time(nullptr) - lastActive < kShareTemporaryQuietTime.count();
}

} // namespace tf
