#include "platform/trash.h"

#include "platform/app_data_folder.h"
#include "platform/directory.h"
#include "platform/volume.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace tf {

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
    // The top of the volume of the folder that trashed last: a run trashes
    // folder by folder.
    std::string lastFolder, lastTop;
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

// VolumeRoot of folder.
std::string TopOfVolume(const std::string &folder) {
    {
        std::lock_guard<std::mutex> lock(Known().mutex);
        if (!Known().lastFolder.empty() && Known().lastFolder == folder)
            return Known().lastTop;
    }
    const std::string top = VolumeRoot(folder);
    std::lock_guard<std::mutex> lock(Known().mutex);
    Known().lastFolder = top.empty() ? "" : folder;
    Known().lastTop = top;
    return top;
}

// Records the entry in trash/info and renames it into trash/files; 0 or errno.
int MoveInto(const std::string &trash, const std::string &path) {
    const bool knownPrepared = KnownPrepared(trash);
    if (!knownPrepared) {
        if (!PrepareTrash(trash))
            return errno ? errno : EACCES;
        NotePrepared(trash, true);
    }
    std::string base = BaseName(path);
    char date[32];
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    std::string info = "[Trash Info]\nPath=" + PercentEncodePath(AbsolutePath(path)) +
                       "\nDeletionDate=" + date + "\n";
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
                return MoveInto(trash, path);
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
                return MoveInto(trash, path);
            }
            return err;
        }
        return 0;
    }
    return EEXIST;
}

} // namespace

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
        int err = MoveInto(dataHome + "/Trash", path);
        return err == 0 ? OpResult() : OpResult::Failed(err);
    }
    // Another file system: its own top-level trash, as the desktop expects.
    std::string top = TopOfVolume(ParentFolder(AbsolutePath(path)));
    if (top.empty())
        return OpResult::Failed(ENOENT);
    std::string uid = std::to_string(getuid());
    std::string shared = JoinPath(top, ".Trash");
    if (ServesAsSharedTrash(top, shared)) {
        if (MoveInto(shared + "/" + uid, path) == 0)
            return OpResult();
    }
    int err = MoveInto(JoinPath(top, ".Trash-" + uid), path);
    return err == 0 ? OpResult() : OpResult::Failed(err);
}

} // namespace tf
