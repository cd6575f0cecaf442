#pragma once
// A side whose file system changes under a task. A disk unmounted, or a
// share that drops, in the middle of a walk leaves its path showing the
// folder beneath it; a folder renamed away and made anew leaves another
// folder under the same name. What a walk reads there afterwards is not the
// task's tree: taken for it, every entry "missing" there would be removed
// from the other side. The watch knows where both trees lay as the task
// began, and which of their folders are mount points of their own as the
// listings showed them, and tells when a folder the walk lists, or the
// folders it is in, no longer lie there.

#include "platform/side_file_system.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tf {

struct EngineContext;
class OpenFolder;

enum class TreeSide { Source, Target };

// What changed: on which side, the folder found elsewhere, and why.
struct SideChange {
    TreeSide side = TreeSide::Source;
    std::string folder;
    std::string why;
};

// How a copy reaches its folders: through descriptors of the folders the
// walk holds open, which reach the folders it met wherever they lie now (a
// disk let go of lazily is read and written through them as before), or by
// their paths, which lead beneath the mount point once a disk went away:
// only those are looked at folder by folder.
enum class CopyReach { HeldFolders, Paths };

// Where the folders of one copy lay as it was handed out: the one it reads
// from and the one it writes into, held until it is done (for a tree that
// holds neither, its root). Looked at again on the thread that makes the
// copy, which must not touch the watch of the walk, as it begins and before
// each later step of a replacement: a copy waits for a worker long enough
// for a disk to go away meanwhile, and a path looked up then leads beneath
// its mount point. A path that still leads to the folder held leads through
// its root as it lay, too.
class CopyFolders {
  public:
    // Both folders still lie where they did; false once one did not, and
    // moved() says where and how.
    bool inPlace();
    const std::optional<SideChange> &moved() const { return moved_; }

  private:
    friend class SideWatch;
    struct Folder {
        TreeSide side = TreeSide::Source;
        std::string path; // ends with "/"
        std::string root; // of its tree, ends with "/"
        // Only where it may number its folders anew while they are not
        // held (a share); elsewhere a look at its path is enough.
        std::shared_ptr<const FolderHold> hold;
        FolderPlace place;
        // Its file system gives folders numbers of its own, which a look by
        // path may find changed (a FUSE volume even while the folder is
        // held, FAT whenever the kernel read the folder in again): there only
        // the file system it lies on tells, below the root.
        bool numbersMayChange = false;
    };
    using Folders = std::vector<Folder>;
    // The folder, or, where it is not there, the nearest one above it that
    // is: one removed meanwhile leaves that on the same file system.
    bool folderInPlace(const Folder &folder);

    // Shared by the copies between the same two folders.
    std::shared_ptr<const Folders> folders_;
    std::optional<SideChange> moved_;
};

class SideWatch {
  public:
    // Taken as the task begins, before anything is counted or asked: where
    // its folders lie then is where the walk must find them.
    SideWatch(const std::string &source, const std::string &target);

    // Where a folder of side that reader has listed lies: the device that its
    // listing found a file of it on (the look was made already), or what its
    // descriptor tells (for a root, whose inode counts too, a folder without
    // files, and one whose file lies elsewhere than the folder should).
    // False when neither can tell.
    // Without askDescriptor, a folder without files is not asked.
    bool placeOf(TreeSide side, const std::string &folder, const FolderReading &reader,
                 const std::vector<DirEntry> &entries, FolderPlace &place,
                 bool askDescriptor = true);
    // A folder of side, just listed through a descriptor that showed place.
    // False when that is not where the tree lies (change() tells how);
    // otherwise the mount points among its entries are noted, and it is the
    // folder of that side that the later looks check.
    bool listed(TreeSide side, const std::string &folder, const FolderPlace &place,
                const std::vector<DirEntry> &entries);
    // Both roots, and the folders last listed on both sides, looked at again
    // by path. With whenDue, only when the last look is a while ago: a walk
    // asks at every entry, and on a share a look may cost a round trip.
    bool inPlace(bool whenDue);
    // The root of side, and folder on it, looked at now: before something in
    // folder is removed or replaced by its path.
    bool inPlaceBefore(TreeSide side, const std::string &folder);

    // A folder of side held open (through a descriptor that showed place)
    // to copy into or out of: false when it does not lie where the tree does.
    bool heldInPlace(TreeSide side, const std::string &folder, const FolderPlace &place);
    // A subfolder of folder on side, met by a look at it rather than by a
    // listing of folder: noted as a mount point where it lies on a file
    // system of its own.
    void met(TreeSide side, const std::string &folder, const DirEntry &subfolder);

    // A change found by another look at the same trees (a count ahead of
    // the walk): taken as this watch's own, unless it found one first.
    void adopt(const SideChange &change);

    // The folders that a copy of the file from into the folder into goes
    // between by their paths, held where they lie now, if that is where
    // their trees lie, and the root of a tree that holds neither; for a copy
    // through held folders, the roots alone. False when not, and change()
    // tells how.
    bool foldersOf(const std::string &from, const std::string &into, CopyReach reach,
                   CopyFolders &folders);

    // The first change found; nullopt while there is none.
    const std::optional<SideChange> &change() const { return change_; }
    // True once for a change found: its line is still to be told.
    bool takeUntold();

  private:
    struct Tree {
        std::string root;   // ends with "/"
        bool known = false; // the root was there as the task began
        FolderPlace place;
        std::shared_ptr<const FolderHold> hold;
        bool onShare = false;   // on a network or FUSE volume
        bool renumbers = false; // its folders' numbers may change (a share, FAT)
        // Folders inside the tree on a file system of their own, as the
        // listing of the folder that holds them showed them: path (ending
        // with "/") and device.
        std::map<std::string, std::uint64_t> mountPoints;
        // The disks mounted in the tree as the task began (paths ending
        // with "/"): one that is no longer mounted leaves its empty mount
        // point, which must not read as a folder emptied.
        std::set<std::string> mountedAtStart;
        std::string lastFolder; // the folder last listed, ending with "/"
    };

    // What the tree's volume tells of its folders' numbers (onShare, renumbers).
    static void NoteNumbering(Tree &t);
    Tree &tree(TreeSide side) { return trees_[side == TreeSide::Source ? 0 : 1]; }
    const Tree &tree(TreeSide side) const { return trees_[side == TreeSide::Source ? 0 : 1]; }
    // The device a folder of the tree lies on: that of the innermost mount
    // point noted above it, else the root's.
    std::uint64_t expectedDevice(const Tree &tree, const std::string &folder) const;
    bool rootInPlace(TreeSide side);
    // The roots of the known trees and the folders of them given (""
    // where none), looked at all at once: a look at each after the other
    // would wait a round trip each on a server. The looks that follow take
    // these answers until forgetLooks().
    void lookTogether(const std::string &sourceFolder, const std::string &targetFolder);
    void forgetLooks() { answered_.clear(); }
    // Where the entry at path lies now: the answer of lookTogether, else a
    // look made now.
    bool look(const std::string &path, FolderPlace &place, int &error);
    // The tree that holds path (ending with "/"), the innermost where one
    // lies inside the other; nullptr for neither.
    Tree *treeOf(const std::string &path);
    // Where folder (ending with "/") of side lies, or the nearest folder
    // above it that is there, held where it may need to be, if that is
    // where the tree lies. False when not; nothing where it cannot be
    // looked at, and a look by path finds it in place.
    bool holdWhereItLies(TreeSide side, const std::string &folder,
                         std::optional<CopyFolders::Folder> &held);
    // A folder that cannot be looked at is judged by the nearest folder
    // above it that can: the walk may have removed it, and an operation in
    // it fails on its own, unless the disk it lay on went away.
    bool folderInPlace(TreeSide side, const std::string &folder);
    // Whether a folder of the tree that its first listing found on another
    // device than expected is the top of a file system of its own, mounted
    // on a folder that lies where the tree does; then it is noted as a mount
    // point. The listing of the folder that holds it may have shown that
    // folder's device: an automounted folder (a share's submount) shows it
    // until it is entered, and a disk may be mounted meanwhile on a folder
    // the walk has not come to. What the walk meets in it is then what the
    // tree holds. A folder the walk has met already that changes so is a
    // change.
    bool mountedOnTree(Tree &t, const std::string &folder, const FolderPlace &place);
    // Whether a folder of a tree that was there as the task began (ending
    // with "/") lies at place where the tree does; if not, found() says how.
    // With firstListing, place is that of the folder's first listing.
    bool placeInPlace(TreeSide side, const std::string &folder, const FolderPlace &place,
                      bool firstListing = false);
    void found(TreeSide side, const std::string &folder, std::string why);

    Tree trees_[2];
    struct Answer {
        int error = 0;
        FolderPlace place;
    };
    std::map<std::string, Answer> answered_;
    std::optional<SideChange> change_;
    bool told_ = false;
    // The folders copies were last handed out between (ending with "/"),
    // and where those copies look at them.
    std::string copiedFrom_, copiedInto_;
    std::shared_ptr<const CopyFolders::Folders> copyFolders_;
    std::shared_ptr<const CopyFolders::Folders> roots_; // the roots alone
    std::chrono::steady_clock::time_point nextLook_{};
    // Asks since the clock was last read: a walk asks at every entry.
    int asksUnread_ = 0;
};

// The watch of the task in progress: the run controller's, taken as the
// task began, or else the walk's own, taken as it begins. Tells a change
// found at the last moment as the walk ends.
class SideWatchScope {
  public:
    SideWatchScope(EngineContext &ctx, const std::string &source, const std::string &target);
    ~SideWatchScope();
    SideWatchScope(const SideWatchScope &) = delete;
    SideWatchScope &operator=(const SideWatchScope &) = delete;

  private:
    EngineContext &ctx_;
    std::optional<SideWatch> own_;
};

// Looks at both sides when a look is due. Once a change is found the task
// stops as a failed one: the copies not begun are not made, those begun are
// abandoned, nothing more is removed or replaced; and true. Writes no line
// (it may be asked while copies are waited for): TellSideChange does.
bool SideChangeNoticed(EngineContext &ctx);

// For tests: hook runs on a copy's thread before each look at the folders
// of the copy, the first as it begins. An empty function removes it.
void SetBeforeCopyFoldersLookForTest(std::function<void()> hook);

// Where the folders that a copy of the entry from into the folder into
// goes between lie now, for the copy to look at as it goes; false, with the
// task stopped and its line, when they do not lie where their trees do.
bool FoldersOfCopy(EngineContext &ctx, const std::string &from, const std::string &into,
                   CopyReach reach, CopyFolders &folders);
// A change that a copy found: the task stops for that side's change, with
// its line.
void TellCopySideChange(EngineContext &ctx, const SideChange &change);

// The same look, now, at side and the folder something is about to be
// removed from or replaced in by path; false, with the task stopped and its
// line, when it changed.
bool SideInPlaceBefore(EngineContext &ctx, TreeSide side, const std::string &folder);
// SideInPlaceBefore on both sides: a replacement reads the one and writes
// the other.
bool SidesInPlaceBefore(EngineContext &ctx, const std::string &sourceFolder,
                        const std::string &targetFolder);

// The folders a level of a walk copies between, held open: each time they
// are opened again, where they lie is looked at before a copy goes through
// them, since a path opened after a disk was unmounted leads beneath it.
class HeldFolders {
  public:
    HeldFolders(OpenFolder &source, OpenFolder &target) : source_(source), target_(target) {}
    // False, with the task stopped and its line, when one of them does not
    // lie where its tree does.
    bool inPlace(EngineContext &ctx);
    // Lets go of both (a walk going deeper keeps no descriptor per level).
    void release();
    OpenFolder &source() { return source_; }
    OpenFolder &target() { return target_; }

  private:
    OpenFolder &source_;
    OpenFolder &target_;
    bool looked_ = false;
};

// A target subfolder the walk is about to enter, as a look at it found it
// (not a listing of the folder that holds it): where the target's root and
// that folder are in place, noted as a mount point if it is one. False, with
// the task stopped and its line, when the target changed.
bool TargetFolderMet(EngineContext &ctx, const std::string &targetFolder, const DirEntry *entry);

// Whether the listing of folder that reader made lies where side's tree
// does; false, with the task stopped and its line, when not.
bool ListingInPlace(EngineContext &ctx, TreeSide side, const std::string &folder,
                    const FolderReading &reader, const std::vector<DirEntry> &entries);

// The error line of a change found, once: "Stopped because the source
// changed under the run: " + the folder + why.
void TellSideChange(EngineContext &ctx);

// A change was found in the task in progress.
bool SideChanged(const EngineContext &ctx);

} // namespace tf
