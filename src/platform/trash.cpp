#include "platform/trash.h"

#include "platform/app_data_folder.h"
#include "platform/directory.h"
#include "platform/volume.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace tf {

namespace {

std::string AbsolutePath(const std::string &path) {
    if (!path.empty() && path[0] == '/')
        return path;
    char buf[4096];
    if (!getcwd(buf, sizeof buf))
        return path;
    return JoinPath(buf, path);
}

bool EnsureFolder(const std::string &path, mode_t mode) {
    if (mkdir(path.c_str(), mode) == 0)
        return true;
    struct stat st;
    return errno == EEXIST && lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool PrepareTrash(const std::string &trash) {
    return EnsureFolder(trash, 0700) && EnsureFolder(trash + "/files", 0700) &&
           EnsureFolder(trash + "/info", 0700);
}

// What this process learned of the trash folders of volumes: a run that
// trashes many entries on a share asks for a trash's folders, and for its
// shared trash, once instead of for every entry (a round trip each). A trash
// that went meanwhile is made again when an entry's own calls find it
// missing.
struct TrashKnowledge {
    std::mutex mutex;
    std::set<std::string> prepared;          // trash folders with files/ and info/
    std::map<std::string, bool> sharedTrash; // by volume top: whether .Trash serves
    // Where the folder that trashed last really lies, and the top of its
    // volume: a run trashes folder by folder.
    std::string lastFolder, lastRealFolder, lastTop;
};

TrashKnowledge &Known() {
    static TrashKnowledge known;
    return known;
}

bool KnownPrepared(const std::string &trash) {
    std::lock_guard<std::mutex> lock(Known().mutex);
    return Known().prepared.count(trash) > 0;
}

void NotePrepared(const std::string &trash, bool prepared) {
    std::lock_guard<std::mutex> lock(Known().mutex);
    if (prepared)
        Known().prepared.insert(trash);
    else
        Known().prepared.erase(trash);
}

// Whether top/.Trash is a shared trash (a folder with the sticky bit).
bool ServesAsSharedTrash(const std::string &top, const std::string &shared) {
    {
        std::lock_guard<std::mutex> lock(Known().mutex);
        auto it = Known().sharedTrash.find(top);
        if (it != Known().sharedTrash.end())
            return it->second;
    }
    struct stat sh;
    const bool serves =
        lstat(shared.c_str(), &sh) == 0 && S_ISDIR(sh.st_mode) && (sh.st_mode & S_ISVTX);
    std::lock_guard<std::mutex> lock(Known().mutex);
    Known().sharedTrash[top] = serves;
    return serves;
}

struct VolumeTop {
    std::string realFolder; // the folder, links resolved
    // The top directory of the file system that holds it, as far as a
    // rename reaches from there: the mount point, which for a folder bound
    // from elsewhere is that of the bind, or below it the top of a btrfs
    // subvolume, whose device is its own and which no rename crosses either.
    std::string top;
};

// The top for folder; an empty top when folder cannot be resolved.
VolumeTop TopOfVolume(const std::string &folder) {
    {
        std::lock_guard<std::mutex> lock(Known().mutex);
        if (!Known().lastFolder.empty() && Known().lastFolder == folder)
            return {Known().lastRealFolder, Known().lastTop};
    }
    VolumeTop found;
    if (char *resolved = realpath(folder.c_str(), nullptr)) {
        found.realFolder = resolved;
        free(resolved);
        found.top = VolumeRoot(found.realFolder);
    }
    struct stat here, at;
    if (!found.top.empty() && stat(found.realFolder.c_str(), &here) == 0 &&
        stat(found.top.c_str(), &at) == 0 && at.st_dev != here.st_dev) {
        std::string below = found.realFolder;
        for (std::string parent = ParentFolder(below); below != found.top;
             below = parent, parent = ParentFolder(below)) {
            if (stat(parent.c_str(), &at) != 0 || at.st_dev != here.st_dev)
                break;
        }
        found.top = below;
    }
    std::lock_guard<std::mutex> lock(Known().mutex);
    Known().lastFolder = found.top.empty() ? "" : folder;
    Known().lastRealFolder = found.realFolder;
    Known().lastTop = found.top;
    return found;
}

// Records the entry in trash/info as recordedPath (its path as that trash
// tells it) and renames it into trash/files; 0 or errno.
int MoveInto(const std::string &trash, const std::string &path, const std::string &recordedPath) {
    const bool knownPrepared = KnownPrepared(trash);
    if (!knownPrepared) {
        if (!PrepareTrash(trash))
            return errno ? errno : EACCES;
        NotePrepared(trash, true);
    }
    std::string base = BaseName(path);
    const std::string info = TrashInfoRecord(recordedPath, std::time(nullptr));
    for (int n = 1; n < 10000; ++n) {
        std::string name = n == 1 ? base : base + "." + std::to_string(n);
        std::string infoPath = trash + "/info/" + name + ".trashinfo";
        // The info file is the claim on the name: created exclusively, first.
        int fd = open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            if (errno == ENOENT && knownPrepared) {
                NotePrepared(trash, false); // removed meanwhile: made again
                return MoveInto(trash, path, recordedPath);
            }
            return errno;
        }
        bool written = write(fd, info.data(), info.size()) == ssize_t(info.size());
        bool closed = close(fd) == 0;
        if (!written || !closed) {
            unlink(infoPath.c_str());
            return EIO;
        }
        std::string filesPath = trash + "/files/" + name;
        struct stat st;
        if (lstat(filesPath.c_str(), &st) == 0) {
            unlink(infoPath.c_str()); // a stray entry without info: leave it alone
            continue;
        }
        if (rename(path.c_str(), filesPath.c_str()) != 0) {
            int err = errno;
            unlink(infoPath.c_str());
            if (err == ENOENT && knownPrepared) {
                NotePrepared(trash, false); // files/ removed meanwhile: made again
                return MoveInto(trash, path, recordedPath);
            }
            return err;
        }
        return 0;
    }
    return EEXIST;
}

// The trash at the top of the file system that holds path: the shared
// .Trash/<uid> where an administrator made .Trash a sticky folder (and not a
// link), else .Trash-<uid>. Either records the entry relative to the top, so
// that it restores wherever the volume is mounted.
OpResult MoveToTopTrash(const std::string &path) {
    const VolumeTop volume = TopOfVolume(ParentFolder(AbsolutePath(path)));
    const std::string &top = volume.top;
    if (top.empty())
        return OpResult::Failed(ENOENT);
    const std::string real = JoinPath(volume.realFolder, BaseName(path));
    const std::string recorded = top == "/" ? real.substr(1) : real.substr(top.size() + 1);
    const std::string uid = std::to_string(getuid());
    const std::string shared = JoinPath(top, ".Trash");
    if (ServesAsSharedTrash(top, shared) && MoveInto(shared + "/" + uid, path, recorded) == 0)
        return OpResult();
    const int err = MoveInto(JoinPath(top, ".Trash-" + uid), path, recorded);
    return err == 0 ? OpResult() : OpResult::Failed(err);
}

} // namespace

namespace {

std::string PercentEncodePath(const std::string &path) {
    static const char *hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        // Only ASCII letters and digits stand as themselves: the record must
        // not depend on the locale, and other bytes of a name are escaped.
        const bool alnum =
            (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (alnum || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

} // namespace

std::string TrashInfoRecord(const std::string &recordedPath, std::time_t when) {
    char date[32];
    std::tm local{};
    localtime_r(&when, &local);
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    return "[Trash Info]\nPath=" + PercentEncodePath(recordedPath) + "\nDeletionDate=" + date +
           "\n";
}

OpResult MoveToTrash(const std::string &path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return OpResult::Failed(errno);

    // The home trash serves every entry on the file system that holds it, also
    // before the data folder exists: then it is made, as a desktop would.
    std::string dataHome = AppDataFolder();
    while (dataHome.size() > 1 && dataHome.back() == '/')
        dataHome.pop_back();
    struct stat home;
    if (!dataHome.empty() && stat(NearestExistingAncestor(dataHome).c_str(), &home) == 0 &&
        home.st_dev == st.st_dev) {
        // For the user alone: a home trash is for no one else to read, as the
        // freedesktop.org trash rules say.
        if (!CreateFolderPath(dataHome, 0700))
            return OpResult::Failed(errno ? errno : EACCES);
        const int err = MoveInto(dataHome + "/Trash", path, AbsolutePath(path));
        // A folder bound from elsewhere on the same file system lies behind
        // another mount, which no rename crosses: the trash at the top of
        // that mount takes the entry then, as on another volume.
        if (err != EXDEV)
            return err == 0 ? OpResult() : OpResult::Failed(err);
    }
    return MoveToTopTrash(path);
}

} // namespace tf
