#include "engine/version_folder.h"

#include "engine/version_names.h"
#include "platform/directory.h"
#include "platform/folder_metadata_copy.h"
#include "platform/name_collision.h"
#include "platform/op_result.h"
#include "platform/path_move.h"
#include "platform/path_removal.h"
#include "platform/symbolic_link.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace tf {
namespace {

KeptVersion Refused(int error, std::string why = "") {
    KeptVersion kept;
    kept.error = error;
    kept.why = why.empty() ? std::strerror(error) : std::move(why);
    return kept;
}

KeptVersion KeptAt(const std::string &where) {
    KeptVersion kept;
    kept.ok = true;
    kept.where = where;
    return kept;
}

KeptVersion FromMove(const OpResult &moved, const std::string &where) {
    if (!moved.changedSources.empty())
        return Refused(EAGAIN, "it changed while it was copied to the versions folder");
    if (!moved)
        return Refused(moved.error, moved.errorText());
    return KeptAt(where);
}

KeptVersion MoveToOtherVolume(const std::string &path, const std::string &where,
                              const struct stat &st, CopiedLinks &links);

// Moves path to where, which must be free (EEXIST when it is taken).
KeptVersion MoveVersion(const std::string &path, const std::string &where, CopiedLinks &links) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return Refused(errno);
    const int renamed = RenameNoReplace(path, where);
    if (renamed == 0)
        return KeptAt(where);
    if (renamed != EXDEV)
        return Refused(renamed);
    struct stat taken;
    if (lstat(where.c_str(), &taken) == 0)
        return Refused(EEXIST);
    return MoveToOtherVolume(path, where, st, links);
}

bool SameFileAsBefore(const struct stat &now, const struct stat &before) {
    return now.st_dev == before.st_dev && now.st_ino == before.st_ino &&
           now.st_size == before.st_size && now.st_mtim.tv_sec == before.st_mtim.tv_sec &&
           now.st_mtim.tv_nsec == before.st_mtim.tv_nsec;
}

// A later name of a file whose copy is in the versions folder already
// becomes one more name of that copy; the name on the side goes only while
// it is still that file. nullopt where a copy must stand in.
std::optional<KeptVersion> LinkToEarlierCopy(const std::string &path, const std::string &where,
                                             const struct stat &st, CopiedLinks &links) {
    const std::string copy = links.copyOf(st);
    if (copy.empty() || link(copy.c_str(), where.c_str()) != 0)
        return std::nullopt;
    struct stat now;
    if (lstat(path.c_str(), &now) != 0 || !SameFileAsBefore(now, st)) {
        unlink(where.c_str());
        return Refused(EAGAIN, "it changed while it was copied to the versions folder");
    }
    if (unlink(path.c_str()) != 0) {
        const int why = errno;
        unlink(where.c_str());
        return Refused(why);
    }
    return KeptAt(where);
}

KeptVersion MoveToOtherVolume(const std::string &path, const std::string &where,
                              const struct stat &st, CopiedLinks &links) {
    if (S_ISLNK(st.st_mode))
        return FromMove(MoveLink(path, where, OnCollision::KeepExisting), where);
    if (S_ISREG(st.st_mode)) {
        // Its earlier names are gone from the side by now: its count of
        // names no longer tells.
        if (const std::optional<KeptVersion> linked = LinkToEarlierCopy(path, where, st, links))
            return *linked;
        const KeptVersion kept = FromMove(MovePath(path, where, OnCollision::Overwrite), where);
        if (kept.ok && st.st_nlink > 1)
            links.remember(st, where);
        return kept;
    }
    if (!S_ISDIR(st.st_mode))
        // A pipe or a device holds nothing a copy could take, and opening
        // one to copy it may block.
        return Refused(ENOTSUP, "a special file can not be copied to another volume");
    if (mkdir(where.c_str(), S_IRWXU) != 0)
        return Refused(errno);
    std::vector<std::string> names;
    if (const int error = ListNames(path, names))
        return Refused(error);
    for (const std::string &name : names) {
        if (const KeptVersion inner =
                MoveVersion(JoinPath(path, name), JoinPath(where, name), links);
            !inner.ok)
            return Refused(inner.error, JoinPath(path, name) + ": " + inner.why);
    }
    // Only once all it held is in the versions folder does the folder go.
    // Its own attributes are kept where the volume can hold them: what a
    // version is for is what the folder held.
    CopyFolderMetadata(path, st, where);
    if (rmdir(path.c_str()) != 0)
        return Refused(errno);
    return KeptAt(where);
}

} // namespace

std::string CopiedLinks::copyOf(const struct stat &st) {
    const std::lock_guard lock(mutex_);
    const auto found = copies_.find({st.st_dev, st.st_ino});
    if (found == copies_.end() || found->second.size != st.st_size ||
        found->second.lastWrite.tv_sec != st.st_mtim.tv_sec ||
        found->second.lastWrite.tv_nsec != st.st_mtim.tv_nsec)
        return "";
    return found->second.path;
}

void CopiedLinks::remember(const struct stat &st, const std::string &copy) {
    const std::lock_guard lock(mutex_);
    copies_[{st.st_dev, st.st_ino}] = {copy, st.st_size, st.st_mtim};
}

VersionFolder::VersionFolder(std::string sideRoot, std::string folder, VersionNaming naming,
                             std::string stamp)
    : root_(WithTrailingSlash(sideRoot)), folder_(std::move(folder)), naming_(naming),
      stamp_(std::move(stamp)) {}

bool VersionFolder::holds(const std::string &path) const {
    return path.size() > root_.size() && path.compare(0, root_.size(), root_) == 0;
}

std::string VersionFolder::relativePath(const std::string &path) const {
    std::string relative = path.substr(root_.size());
    while (!relative.empty() && relative.back() == '/')
        relative.pop_back();
    return relative;
}

std::string VersionFolder::runFolder(int sequence) {
    const std::lock_guard lock(mutex_);
    if (firstRunSequence_ == 0) {
        if (!CreateFolderPath(folder_))
            return "";
        // A run of the same second before this one has its folder: this run
        // takes the next free one, never a share of it.
        for (int next = 1;; ++next) {
            const std::string candidate = JoinPath(folder_, RunFolderName({stamp_, next}));
            if (mkdir(candidate.c_str(), 0777) == 0) {
                firstRunSequence_ = next;
                break;
            }
            if (errno != EEXIST || next > 10000)
                return "";
        }
    }
    const std::string path =
        JoinPath(folder_, RunFolderName({stamp_, firstRunSequence_ + sequence - 1}));
    if (sequence > 1 && mkdir(path.c_str(), 0777) != 0 && errno != EEXIST)
        return "";
    return path;
}

std::string VersionFolder::placeFor(const std::string &relative, int sequence) {
    if (naming_ == VersionNaming::FolderPerRun) {
        const std::string run = runFolder(sequence);
        return run.empty() ? "" : JoinPath(run, relative);
    }
    const std::string parent = ParentFolder(relative);
    const std::string name = StampedName(BaseName(relative), {stamp_, sequence});
    return JoinPath(parent.empty() ? folder_ : JoinPath(folder_, parent), name);
}

KeptVersion VersionFolder::keep(const std::string &path) {
    const std::string relative = relativePath(path);
    if (relative.empty())
        return Refused(EINVAL, "it is the root of its side");
    if (const OpResult refused = MountsKeptOut(path); !refused)
        return Refused(EBUSY, refused.errorText());
    for (int sequence = 1; sequence <= 1000; ++sequence) {
        const std::string where = placeFor(relative, sequence);
        if (where.empty() || !CreateFolderPath(ParentFolder(where)))
            return Refused(errno, "the versions folder " + folder_ +
                                      " can not take it: " + std::strerror(errno));
        const KeptVersion kept = MoveVersion(path, where, copiedLinks_);
        // Kept once already in this run's second: the next name.
        if (!kept.ok && kept.error == EEXIST)
            continue;
        return kept;
    }
    return Refused(EEXIST);
}

} // namespace tf
