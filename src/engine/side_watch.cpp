#include "engine/side_watch.h"

#include "engine/copy_pool.h"
#include "engine/engine_context.h"
#include "engine/status_lines.h"
#include "platform/open_folder.h"

#include <algorithm>
#include <cerrno>

namespace tf {

namespace {

// How often a walk looks at its sides by path at most. A look that takes
// longer (a round trip to a share) spaces the next ones out, so that the
// looks never take more than a tenth of the walk's time.
constexpr std::chrono::milliseconds kLookInterval(50);
constexpr int kLookShare = 10;
// The clock is read once in so many asks.
constexpr int kAsksPerClockRead = 16;

const char *SideWord(TreeSide side) {
    return side == TreeSide::Source ? "source" : "target";
}

// Where an entry that a look found lies, or why it does not (a link that
// leads nowhere is no entry).
bool LookedAt(int result, const DirEntry &entry, FolderPlace &place, int &error) {
    if (result != 0 || entry.dangling) {
        error = result != 0 ? result : ENOENT;
        return false;
    }
    place = {entry.device, entry.inode};
    return true;
}

// Where the entry at path (a link followed) lies now.
bool Look(const std::string &path, FolderPlace &place, int &error) {
    DirEntry entry;
    return LookedAt(SideAt(path).lookUp(path, entry), entry, place, error);
}

std::function<void()> &BeforeCopyFoldersLook() {
    static std::function<void()> hook;
    return hook;
}

// Whether the file at path lies in folder (ending with "/") itself.
bool DirectlyIn(const std::string &path, const std::string &folder) {
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           path.find('/', folder.size()) == std::string::npos;
}

// Whether folder, with or without its last "/", is withSlash.
bool NamesFolder(const std::string &folder, const std::string &withSlash) {
    const bool slashed = !folder.empty() && folder.back() == '/';
    return folder.size() + (slashed ? 0 : 1) == withSlash.size() &&
           withSlash.compare(0, folder.size(), folder) == 0;
}

// Why a side cannot be looked at: a server's own words where it dropped.
std::string LookFailure(const std::string &path, int error) {
    const std::string unreachable = SideAt(path).unreachable(path);
    return unreachable.empty() ? ErrorReason(error) : unreachable;
}

} // namespace

void SetBeforeCopyFoldersLookForTest(std::function<void()> hook) {
    BeforeCopyFoldersLook() = std::move(hook);
}

bool CopyFolders::inPlace() {
    if (BeforeCopyFoldersLook())
        BeforeCopyFoldersLook()();
    if (moved_)
        return false;
    if (folders_)
        for (const Folder &folder : *folders_)
            if (!folderInPlace(folder))
                return false;
    return true;
}

namespace {

// Whether the tree's volume may give a folder another number: a share, which
// numbers its inodes as it looks them up, and FAT, whose inode numbers are
// made up each time the kernel reads a folder in again.
bool RenumbersFolders(const std::string &root, bool onShare) {
    if (onShare)
        return true;
    const std::string type = SideAt(root).fileSystemType(root);
    return type.compare(0, 3, "FAT") == 0 || type == "EXFAT";
}

} // namespace

void SideWatch::NoteNumbering(Tree &t) {
    t.onShare = SideAt(t.root).isNetworkOrFuse(t.root);
    t.renumbers = RenumbersFolders(t.root, t.onShare);
}

bool CopyFolders::folderInPlace(const Folder &folder) {
    const auto found = [&](const std::string &path, std::string why) {
        moved_ = SideChange{folder.side, path.substr(0, path.size() - 1), std::move(why)};
        return false;
    };
    const auto since = [&](const std::string &path) {
        return path == folder.root ? " than as the task began" : " than when the walk met it";
    };
    FolderPlace now;
    int error = 0;
    if (Look(folder.path, now, error)) {
        // A root held only after the task's look at it may tell its hold's
        // number (a share that numbers its folders anew).
        if (now == folder.place || (folder.hold && folder.hold->holds(now)))
            return true;
        if (folder.numbersMayChange && folder.path != folder.root &&
            now.device == folder.place.device)
            return true;
        return found(folder.path, (now.device != folder.place.device
                                       ? std::string("it now lies on another file system")
                                       : std::string("it is now another folder")) +
                                      since(folder.path));
    }
    if (error != ENOENT && error != ENOTDIR)
        return found(folder.path, "it can not be looked at any more: " + ErrorReason(error));
    std::string above = folder.path;
    while (above.size() > folder.root.size()) {
        above.resize(above.rfind('/', above.size() - 2) + 1);
        if (!Look(above, now, error))
            continue;
        if (now.device == folder.place.device)
            return true;
        return found(above, "it now lies on another file system" + std::string(since(above)));
    }
    return found(folder.root, "it is no longer there");
}

SideWatch::SideWatch(const std::string &source, const std::string &target) {
    for (const auto &[side, path] :
         {std::pair{TreeSide::Source, &source}, {TreeSide::Target, &target}}) {
        Tree &t = tree(side);
        t.root = WithTrailingSlash(*path);
        // Held before the look, so that the look finds the number it keeps.
        t.hold = SideAt(t.root).holdFolder(t.root);
        int error = 0;
        t.known = Look(t.root, t.place, error);
        if (t.known)
            for (std::string &mountPoint : SideAt(t.root).mountPointsBelow(t.root))
                t.mountedAtStart.insert(std::move(mountPoint));
        NoteNumbering(t);
    }
}

bool SideWatch::placeOf(TreeSide side, const std::string &folder, const FolderReading &reader,
                        const std::vector<DirEntry> &entries, FolderPlace &place,
                        bool askDescriptor) {
    const Tree &t = tree(side);
    const std::string path = WithTrailingSlash(folder);
    const bool root = path == t.root;
    if (!root) {
        // A file lies on its folder's file system, as a rule; a folder or a
        // link may lead to another one, and a file given by name alone was
        // not looked at. An overlay's files tell the device of the layer
        // they come from, and a file bound onto a name its own: a file on
        // another device than the folder's is no sign, the descriptor tells.
        for (const DirEntry &entry : entries)
            if (!entry.isFolder() && !entry.isLink() && entry.inode != 0) {
                if (entry.device != expectedDevice(t, path))
                    return reader.place(place);
                place = {entry.device, 0};
                return true;
            }
    }
    return (root || askDescriptor) && reader.place(place);
}

bool SideWatch::listed(TreeSide side, const std::string &folderPath, const FolderPlace &place,
                       const std::vector<DirEntry> &entries) {
    if (change_)
        return false;
    Tree &t = tree(side);
    const std::string folder = WithTrailingSlash(folderPath);
    if (!t.known) {
        // Not there as the task began (a target a preview only pretended to
        // make): what the walk finds first is the tree.
        if (folder != t.root)
            return true;
        t.known = true;
        t.place = place;
        t.hold = SideAt(t.root).holdFolder(t.root);
        roots_.reset();
        NoteNumbering(t);
    } else if (!placeInPlace(side, folder, place, true)) {
        return false;
    }
    for (const DirEntry &entry : entries) {
        if (!entry.isFolder())
            continue;
        const std::string subfolder = folder + entry.name + "/";
        if (entry.device != place.device) {
            t.mountPoints[subfolder] = entry.device;
            continue;
        }
        if (!entry.isLink() && t.mountedAtStart.count(subfolder) != 0) {
            found(side, subfolder, "the disk mounted there as the task began is gone");
            return false;
        }
        if (!t.mountPoints.empty())
            t.mountPoints.erase(subfolder);
    }
    t.lastFolder = folder;
    return true;
}

bool SideWatch::heldInPlace(TreeSide side, const std::string &folderPath,
                            const FolderPlace &place) {
    if (change_)
        return false;
    Tree &t = tree(side);
    const std::string folder = WithTrailingSlash(folderPath);
    return !t.known || placeInPlace(side, folder, place);
}

void SideWatch::met(TreeSide side, const std::string &folder, const DirEntry &subfolder) {
    Tree &t = tree(side);
    const std::string parent = WithTrailingSlash(folder);
    if (t.known && subfolder.device != expectedDevice(t, parent))
        t.mountPoints[parent + subfolder.name + "/"] = subfolder.device;
}

bool SideWatch::inPlace(bool whenDue) {
    if (change_)
        return false;
    if (whenDue && ++asksUnread_ < kAsksPerClockRead)
        return true;
    asksUnread_ = 0;
    const auto started = std::chrono::steady_clock::now();
    if (whenDue && started < nextLook_)
        return true;
    lookTogether(tree(TreeSide::Source).lastFolder, tree(TreeSide::Target).lastFolder);
    const bool inPlace = rootInPlace(TreeSide::Source) && rootInPlace(TreeSide::Target) &&
                         folderInPlace(TreeSide::Source, tree(TreeSide::Source).lastFolder) &&
                         folderInPlace(TreeSide::Target, tree(TreeSide::Target).lastFolder);
    forgetLooks();
    const auto ended = std::chrono::steady_clock::now();
    nextLook_ = ended + std::max<std::chrono::steady_clock::duration>(
                            kLookInterval, (ended - started) * kLookShare);
    return inPlace;
}

bool SideWatch::inPlaceBefore(TreeSide side, const std::string &folderPath) {
    if (change_)
        return false;
    const std::string folder = WithTrailingSlash(folderPath);
    lookTogether(side == TreeSide::Source ? folder : std::string(),
                 side == TreeSide::Target ? folder : std::string());
    const bool inPlace = rootInPlace(side) && folderInPlace(side, folder);
    forgetLooks();
    return inPlace;
}

void SideWatch::lookTogether(const std::string &sourceFolder, const std::string &targetFolder) {
    // Grouped by the side that answers them.
    std::map<SideFileSystem *, std::vector<std::string>> asked;
    for (const auto &[side, folder] :
         {std::pair{TreeSide::Source, &sourceFolder}, {TreeSide::Target, &targetFolder}}) {
        const Tree &t = tree(side);
        if (!t.known)
            continue;
        for (const std::string *path : {&t.root, folder})
            if (!path->empty() && !answered_.count(*path)) {
                answered_[*path].error = -1; // asked: the answer follows
                asked[&SideAt(*path)].push_back(*path);
            }
    }
    std::vector<DirEntry> entries;
    std::vector<int> results;
    for (auto &[sideFileSystem, paths] : asked) {
        sideFileSystem->lookUpTogether(paths, entries, results);
        for (std::size_t i = 0; i < paths.size(); ++i) {
            Answer &answer = answered_[paths[i]];
            answer.error = 0;
            LookedAt(results[i], entries[i], answer.place, answer.error);
        }
    }
}

bool SideWatch::look(const std::string &path, FolderPlace &place, int &error) {
    const auto answered = answered_.find(path);
    if (answered == answered_.end())
        return Look(path, place, error);
    place = answered->second.place;
    error = answered->second.error;
    return error == 0;
}

SideWatch::Tree *SideWatch::treeOf(const std::string &path) {
    Tree *found = nullptr;
    for (Tree &t : trees_)
        if (path.compare(0, t.root.size(), t.root) == 0 &&
            (!found || t.root.size() > found->root.size()))
            found = &t;
    return found;
}

bool SideWatch::holdWhereItLies(TreeSide side, const std::string &folder,
                                std::optional<CopyFolders::Folder> &held) {
    const Tree &t = tree(side);
    std::string path = folder;
    while (true) {
        FolderPlace place;
        int error = 0;
        if (Look(path, place, error)) {
            // A disk of its own inside the tree may be a share.
            std::shared_ptr<const FolderHold> hold;
            if (t.onShare || place.device != t.place.device) {
                hold = SideAt(path).holdFolder(path);
                if (!hold->place(place))
                    break;
            }
            held = CopyFolders::Folder{side, path, t.root, std::move(hold), place, t.renumbers};
            return placeInPlace(side, path, place);
        }
        if ((error != ENOENT && error != ENOTDIR) || path.size() <= t.root.size())
            break;
        path.resize(path.rfind('/', path.size() - 2) + 1);
    }
    held.reset();
    return inPlaceBefore(side, folder);
}

bool SideWatch::foldersOf(const std::string &from, const std::string &into, CopyReach reach,
                          CopyFolders &folders) {
    if (change_)
        return false;
    // The roots of the trees that hold none of the folders of a copy.
    const auto addRoots = [this](CopyFolders::Folders &held) {
        for (const TreeSide side : {TreeSide::Source, TreeSide::Target}) {
            const Tree &t = tree(side);
            if (t.known && std::none_of(held.begin(), held.end(),
                                        [&](const auto &folder) { return folder.side == side; }))
                held.push_back({side, t.root, t.root, t.hold, t.place});
        }
    };
    if (reach == CopyReach::HeldFolders) {
        if (!roots_) {
            auto roots = std::make_shared<CopyFolders::Folders>();
            addRoots(*roots);
            roots_ = std::move(roots);
        }
        folders.folders_ = roots_;
        return true;
    }
    if (!copyFolders_ || !DirectlyIn(from, copiedFrom_) || !NamesFolder(into, copiedInto_)) {
        auto held = std::make_shared<CopyFolders::Folders>();
        for (const std::string &folder :
             {WithTrailingSlash(ParentFolder(from)), WithTrailingSlash(into)}) {
            const Tree *t = treeOf(folder);
            if (!t || !t->known)
                continue;
            std::optional<CopyFolders::Folder> hold;
            if (!holdWhereItLies(t == &trees_[0] ? TreeSide::Source : TreeSide::Target, folder,
                                 hold))
                return false;
            if (hold)
                held->push_back(std::move(*hold));
        }
        addRoots(*held);
        copiedFrom_ = WithTrailingSlash(ParentFolder(from));
        copiedInto_ = WithTrailingSlash(into);
        copyFolders_ = std::move(held);
    }
    folders.folders_ = copyFolders_;
    return true;
}

void SideWatch::adopt(const SideChange &change) {
    if (!change_)
        change_ = change;
}

bool SideWatch::takeUntold() {
    if (!change_ || told_)
        return false;
    told_ = true;
    return true;
}

std::uint64_t SideWatch::expectedDevice(const Tree &t, const std::string &folder) const {
    if (!t.mountPoints.empty()) {
        std::string above = folder;
        while (above.size() > t.root.size()) {
            const auto mountPoint = t.mountPoints.find(above);
            if (mountPoint != t.mountPoints.end())
                return mountPoint->second;
            const auto slash = above.rfind('/', above.size() - 2);
            if (slash == std::string::npos)
                break;
            above.resize(slash + 1);
        }
    }
    return t.place.device;
}

bool SideWatch::rootInPlace(TreeSide side) {
    Tree &t = tree(side);
    if (!t.known)
        return true;
    FolderPlace now;
    int error = 0;
    if (!look(t.root, now, error)) {
        found(side, t.root,
              error == ENOENT || error == ENOTDIR
                  ? std::string("it is no longer there")
                  : "it can not be looked at any more: " + LookFailure(t.root, error));
        return false;
    }
    return placeInPlace(side, t.root, now);
}

bool SideWatch::folderInPlace(TreeSide side, const std::string &folder) {
    const Tree &t = tree(side);
    if (folder.empty() || folder == t.root || !t.known)
        return true;
    FolderPlace now;
    int error = 0;
    if (look(folder, now, error))
        return placeInPlace(side, folder, now);
    // Not there: the walk may have removed it, or a disk mounted above it went
    // away and its mount point shows what lies beneath. The nearest folder
    // above it that is there tells which; the root was looked at already.
    std::string above = folder;
    while (true) {
        const auto slash = above.rfind('/', above.size() - 2);
        if (slash == std::string::npos || slash + 1 <= t.root.size())
            return true;
        above.resize(slash + 1);
        if (Look(above, now, error))
            return placeInPlace(side, above, now);
    }
}

bool SideWatch::mountedOnTree(Tree &t, const std::string &folder, const FolderPlace &place) {
    FolderPlace self, parent;
    int error = 0;
    const auto slash = folder.rfind('/', folder.size() - 2);
    if (slash == std::string::npos || !Look(folder, self, error) ||
        !Look(folder + "..", parent, error) || self.device != place.device ||
        self.device == parent.device ||
        parent.device != expectedDevice(t, folder.substr(0, slash + 1)))
        return false;
    t.mountPoints[folder] = place.device;
    return true;
}

bool SideWatch::placeInPlace(TreeSide side, const std::string &folder, const FolderPlace &place,
                             bool firstListing) {
    Tree &t = tree(side);
    if (folder != t.root) {
        if (place.device == expectedDevice(t, folder) ||
            (firstListing && mountedOnTree(t, folder, place)))
            return true;
        // An automounted folder is listed as the automounter's and entered as
        // the file system it mounts there: a mount point of its own either
        // way. One that went away leaves a folder of the tree around it.
        const auto mountPoint = t.mountPoints.find(folder);
        if (mountPoint != t.mountPoints.end() && SideAt(folder).isVolumeRoot(folder)) {
            mountPoint->second = place.device;
            return true;
        }
        found(side, folder, "it now lies on another file system than when the walk met it");
    } else if (place == t.place || t.hold->holds(place)) {
        return true;
    } else if (place.device != t.place.device) {
        found(side, folder, "it now lies on another file system than as the task began");
    } else {
        found(side, folder, "it is now another folder than as the task began");
    }
    return false;
}

void SideWatch::found(TreeSide side, const std::string &folder, std::string why) {
    if (!change_)
        change_ = SideChange{side, folder.size() > 1 ? folder.substr(0, folder.size() - 1) : folder,
                             std::move(why)};
}

SideWatchScope::SideWatchScope(EngineContext &ctx, const std::string &source,
                               const std::string &target)
    : ctx_(ctx) {
    if (ctx.sides)
        return;
    own_.emplace(source, target);
    ctx.sides = &*own_;
}

SideWatchScope::~SideWatchScope() {
    TellSideChange(ctx_);
    if (own_)
        ctx_.sides = nullptr;
}

namespace {

// Stops the task as a failed one, where a change was found. The copies
// waiting are dropped here and now, before anything waits for them.
bool StoppedForChange(EngineContext &ctx) {
    if (!ctx.sides || !ctx.sides->change())
        return false;
    if (ctx.state.stopCause == StopCause::User)
        ctx.state.stopCause = ctx.sides->change()->side == TreeSide::Source
                                  ? StopCause::SourceChanged
                                  : StopCause::TargetChanged;
    ctx.state.StopTaskRequested = true;
    ctx.state.ErrorOccurred = true;
    if (ctx.copyPool)
        ctx.copyPool->dropWaiting();
    return true;
}

} // namespace

bool SideChangeNoticed(EngineContext &ctx) {
    if (!ctx.sides)
        return false;
    if (ctx.sides->change())
        return true;
    ctx.sides->inPlace(true);
    return StoppedForChange(ctx);
}

bool SideInPlaceBefore(EngineContext &ctx, TreeSide side, const std::string &folder) {
    if (!ctx.sides)
        return true;
    if (ctx.sides->inPlaceBefore(side, folder))
        return true;
    StoppedForChange(ctx);
    TellSideChange(ctx);
    return false;
}

bool SidesInPlaceBefore(EngineContext &ctx, const std::string &sourceFolder,
                        const std::string &targetFolder) {
    return SideInPlaceBefore(ctx, TreeSide::Source, sourceFolder) &&
           SideInPlaceBefore(ctx, TreeSide::Target, targetFolder);
}

bool FoldersOfCopy(EngineContext &ctx, const std::string &from, const std::string &into,
                   CopyReach reach, CopyFolders &folders) {
    if (!ctx.sides || ctx.sides->foldersOf(from, into, reach, folders))
        return true;
    StoppedForChange(ctx);
    TellSideChange(ctx);
    return false;
}

void TellCopySideChange(EngineContext &ctx, const SideChange &change) {
    if (!ctx.sides)
        return;
    ctx.sides->adopt(change);
    StoppedForChange(ctx);
    TellSideChange(ctx);
}

bool ListingInPlace(EngineContext &ctx, TreeSide side, const std::string &folder,
                    const FolderReading &reader, const std::vector<DirEntry> &entries) {
    if (!ctx.sides)
        return true;
    FolderPlace place;
    if (ctx.sides->placeOf(side, folder, reader, entries, place) &&
        ctx.sides->listed(side, folder, place, entries))
        return true;
    // A folder whose descriptor cannot even be looked at is judged by its
    // path.
    if (!ctx.sides->change() && ctx.sides->inPlaceBefore(side, folder))
        return true;
    StoppedForChange(ctx);
    TellSideChange(ctx);
    return false;
}

bool HeldFolders::inPlace(EngineContext &ctx) {
    if (!ctx.sides)
        return true;
    if (looked_)
        return !ctx.sides->change();
    looked_ = true;
    for (const auto &[side, folder] :
         {std::pair{TreeSide::Source, &source_}, {TreeSide::Target, &target_}}) {
        // One that cannot be opened fails its copies on its own, unless it
        // is not there because the disk it lay on went away: a copy by path
        // would make it anew beneath the mount point.
        FolderPlace place;
        const bool inPlace = folder->place(place)
                                 ? ctx.sides->heldInPlace(side, folder->path(), place)
                                 : ctx.sides->inPlaceBefore(side, folder->path());
        if (!inPlace) {
            StoppedForChange(ctx);
            TellSideChange(ctx);
            return false;
        }
    }
    return true;
}

void HeldFolders::release() {
    source_.release();
    target_.release();
    looked_ = false;
}

bool TargetFolderMet(EngineContext &ctx, const std::string &targetFolder, const DirEntry *entry) {
    if (!ctx.sides)
        return true;
    if (!SideInPlaceBefore(ctx, TreeSide::Target, targetFolder))
        return false;
    if (entry && entry->isFolder() && !entry->isLink())
        ctx.sides->met(TreeSide::Target, targetFolder, *entry);
    return true;
}

void TellSideChange(EngineContext &ctx) {
    if (!ctx.sides || !ctx.sides->takeUntold())
        return;
    StoppedForChange(ctx);
    const SideChange &change = *ctx.sides->change();
    AddErrorLine(ctx,
                 std::string("Stopped because the ") + SideWord(change.side) +
                     " changed under the run: " + change.folder,
                 change.why);
}

bool SideChanged(const EngineContext &ctx) {
    return ctx.sides && ctx.sides->change();
}

} // namespace tf
