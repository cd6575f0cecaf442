#include "platform/case_sensitivity.h"

#include "platform/directory.h"
#include "platform/temporary_file.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace tf {

namespace {

// Types whose drivers fold case whatever the disk holds. (SMB shares fold
// case unless the server was set up otherwise, which the probe cannot tell
// from a share that merely looks that way; the common case is taken.)
const std::set<std::string> &FoldingTypes() {
    static const std::set<std::string> types = {"FAT",   "FAT32",   "VFAT", "MSDOS", "EXFAT",
                                                "CIFS",  "SMB3",    "SMBFS", "HFS",  "HFSPLUS",
                                                "APFS",  "FUSE.APFS"};
    return types;
}

// Types that tell case apart (ext4's per-folder folding is rare and needs a
// flag set on purpose; it is not looked for).
const std::set<std::string> &CaseSensitiveTypes() {
    static const std::set<std::string> types = {
        "EXT2", "EXT3",    "EXT4",  "BTRFS", "XFS",      "TMPFS",   "RAMFS", "F2FS",
        "ZFS",  "BCACHEFS", "NILFS2", "OVERLAY", "REISERFS", "JFS", "UDF", "ISO9660"};
    return types;
}

// Makes a temporary file, whose name holds lower-case letters, and looks it
// up by the same name in upper case. 1 folds, 0 does not, -1 unknown.
int ProbedFolding(const std::string &folder) {
    std::string temp;
    const int fd = CreateTemporaryFile(folder, 0600, temp);
    if (fd < 0)
        return -1;
    close(fd);
    const std::string name = BaseName(temp);
    std::string upper = name;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return char(std::toupper(c)); });
    // The made name is random: its upper-case form can only be found when
    // the file system finds it by the made one. (Inode numbers cannot tell:
    // FUSE file systems without stable ones give each name its own.)
    struct stat st;
    int answer = -1;
    if (lstat(temp.c_str(), &st) == 0)
        answer = lstat(JoinPath(folder, upper).c_str(), &st) == 0;
    DiscardTemporary(temp);
    return answer;
}

bool ProbedFoldingOfVolume(const std::string &folder) {
    static std::map<dev_t, bool> probed;
    struct stat st;
    if (stat(folder.c_str(), &st) != 0)
        return false;
    if (auto known = probed.find(st.st_dev); known != probed.end())
        return known->second;
    const int answer = ProbedFolding(folder);
    if (answer < 0)
        return false; // asked again next time: the folder may become writable
    probed.emplace(st.st_dev, answer == 1);
    return answer == 1;
}

} // namespace

bool IgnoresCase(const std::string &folder, const std::string &type, bool mayWrite) {
    if (FoldingTypes().count(type))
        return true;
    if (CaseSensitiveTypes().count(type) || type.empty() || !mayWrite)
        return false;
    return ProbedFoldingOfVolume(folder);
}

} // namespace tf
