/*
 * Copies and moves files, folders and links between two sides through SideFileSystem calls alone,
 * streaming the bytes where a rename cannot do the work. Files and links are filled as a
 * PendingEntry, get their metadata from finish and their name last, from commit. Folders are made
 * first, with full owner rights, then filled, and get their own metadata at the end. A move tries
 * a rename within one side; otherwise it copies entry by entry and removes a source only while it
 * still matches what was copied, listing files that changed in changedSources.
 */
#include "platform/streamed_copy.h"

#include "platform/file_metadata.h"
#include "platform/file_operation_steps.h"
#include "platform/symbolic_link.h"

#include <cerrno>
#include <set>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace tf {

namespace {

// One buffer per copy in flight, large enough that a share answers few
// requests per file.
constexpr std::size_t kChunk = 1024 * 1024;

using FolderIds = std::set<std::pair<std::uint64_t, std::uint64_t>>;

CopiedSource CopiedFrom(const DirEntry &entry) {
    return {entry.device, entry.inode, std::int64_t(entry.size),
            TimespecFromFileTime(entry.lastWrite)};
}

// The last-write time is compared as a FileTime, the form a DirEntry holds, so the finer timespec
// in copied is converted first. Comparing the other way round could find a difference that is only
// lost precision.
bool StillCopied(const DirEntry &now, const CopiedSource &copied) {
    return now.device == copied.device && now.inode == copied.inode &&
           std::int64_t(now.size) == copied.size &&
           now.lastWrite == FileTimeFromTimespec(copied.lastWrite);
}

// Makes the folders above path that are missing on side: 0 or errno.
int MakeParents(SideFileSystem &side, const std::string &path) {
    return side.makeFolderPath(ParentFolder(path));
}

OpResult PlacedAt(OpResult result, const std::string &path) {
    result.finalPath = path;
    return result;
}

// A file streamed and given its name under collision.
OpResult StreamFileTo(SideFileSystem &from, const std::string &source, SideFileSystem &to,
                      const std::string &destination, OnCollision collision,
                      CopiedSource *copied = nullptr) {
    std::unique_ptr<PendingEntry> pending;
    OpResult written = StreamFile(from, source, to, destination, pending, copied);
    if (!written)
        return written;
    OpResult placed = pending->commit(destination, collision);
    // commit returns a result of its own, so what finish found out about extended attributes has
    // to be carried over or the caller would not hear of it.
    placed.extendedAttributesNotKept = written.extendedAttributesNotKept;
    return placed;
}

// Copies source to destination, recursing into folders and merging with a folder already there.
// One entry's failure does not end the loop: it is added to the folder's result and the next entry
// is tried. Only an interruption stops it early. onPath holds the folders from the top of the copy
// down to this one, and must be the same set for the whole recursion.
OpResult CopyTree(SideFileSystem &from, const std::string &source, SideFileSystem &to,
                  const std::string &destination, FolderIds &onPath, FolderLinks links) {
    DirEntry entry;
    if (const int err = from.lookUp(source, entry))
        return OpResult::Failed(err);
    if (!entry.isFolder())
        return StreamFileTo(from, source, to, destination, OnCollision::Overwrite);
    // A link back to a folder we are already inside would copy for ever.
    const std::pair<std::uint64_t, std::uint64_t> id{entry.device, entry.inode};
    if (onPath.count(id))
        return OpResult::Failed(ELOOP);
    // Its state before its contents are copied, which may change it.
    EntryMetadata state;
    if (const int err = from.readMetadata(source, state, Links::Followed))
        return OpResult::Failed(err);
    DirEntry there;
    // The destination is looked at unfollowed so that a link is seen as a link. When the look
    // fails, the folder is made; the owner's rwx bits are added because a source of mode 0555
    // would otherwise give a folder that its owner cannot fill. It starts as 0755 here, and the
    // real mode comes with StreamedFolderMetadata below.
    if (to.lookUp(destination, there, Links::NotFollowed) == 0) {
        // Merging into a link would fill whatever folder it points to.
        if (there.isLink())
            return OpResult::Failed(kErrDestinationIsLink);
        if (!there.isFolder())
            return OpResult::Failed(ENOTDIR);
    } else if (const int err = to.makeFolder(destination, (state.mode & 07777) | S_IRWXU)) {
        return OpResult::Failed(err);
    }
    onPath.insert(id);
    OpResult result;
    {
        const std::unique_ptr<FolderReading> reading = from.listFolder(source);
        if (!reading->isOpen())
            result = OpResult::Failed(reading->error());
        DirEntry e;
        while (reading->next(e)) {
            if (const int why = CopyInterruption()) {
                result = OpResult::Failed(why);
                break;
            }
            if (e.special)
                continue; // pipes and devices are never opened
            const std::string inner = JoinPath(source, e.name);
            const std::string innerTarget = JoinPath(destination, e.name);
            if (e.isFolder() && e.isLink() && links == FolderLinks::Refused)
                AddEntryResult(result, OpResult::Failed(kErrFolderLinkRefused));
            else if (e.isFolder())
                AddEntryResult(result, CopyTree(from, inner, to, innerTarget, onPath, links));
            else
                AddEntryResult(result,
                               StreamFileTo(from, inner, to, innerTarget, OnCollision::Overwrite));
        }
        // A listing cut short copied part of the folder: that is no copy.
        if (result && reading->error() != 0)
            result = OpResult::Failed(reading->error());
    }
    // Only ancestors stay in the set. Two sibling links to one folder are therefore both copied,
    // while a link back to an ancestor ends in ELOOP. The returns above all lie before the insert,
    // so insert and erase stay paired.
    onPath.erase(id);
    // Given after the contents, because each entry made in the folder would change its last-write
    // time again.
    AddEntryResult(result, StreamedFolderMetadata(source, state, destination));
    return PlacedAt(std::move(result), destination);
}

// A link counts as taken even when it leads nowhere, since its name is in use all the same.
bool Taken(SideFileSystem &side, const std::string &path) {
    DirEntry entry;
    return side.lookUp(path, entry, Links::NotFollowed) == 0;
}

// Moves each entry of source into target, a folder that must exist already. StreamedMove does the
// work for each entry and calls back here for a folder that is already there, so whole trees merge
// level by level. The changed sources are gathered apart from result, because a failure replaces
// result with a new object, and are put in at the end.
OpResult MoveFolderInto(SideFileSystem &from, const std::string &source,
                        const std::string &target) {
    OpResult result;
    std::vector<std::string> changed;
    {
        const std::unique_ptr<FolderReading> reading = from.listFolder(source);
        if (!reading->isOpen())
            return OpResult::Failed(reading->error());
        DirEntry e;
        while (reading->next(e)) {
            if (const int why = CopyInterruption()) {
                result = OpResult::Failed(why);
                break;
            }
            OpResult r = StreamedMove(JoinPath(source, e.name), JoinPath(target, e.name),
                                      OnCollision::Overwrite);
            changed.insert(changed.end(), r.changedSources.begin(), r.changedSources.end());
            AddEntryResult(result, r);
        }
        if (result && reading->error() != 0)
            result = OpResult::Failed(reading->error());
    }
    // The source folder goes only when every entry was moved and none was kept for having changed.
    // The listing above has been closed by the end of its block before the folder is removed.
    if (result && changed.empty())
        if (const int err = from.removeEmptyFolder(source))
            result = OpResult::Failed(err);
    result.changedSources = std::move(changed);
    return PlacedAt(std::move(result), target);
}

// A move to another side: each file is copied and then let go of on its
// own, so a folder keeps every entry that changed while the tree was moved,
// and only an emptied folder goes.
OpResult MoveToOtherSide(SideFileSystem &from, const std::string &source, SideFileSystem &to,
                         const std::string &target, const DirEntry &entry) {
    if (!entry.isFolder()) {
        // Filled from the file as it was opened, not from the earlier look in entry: a file that
        // took the name between the two is judged by what was really read.
        CopiedSource copied;
        OpResult result = StreamFileTo(from, source, to, target, OnCollision::Overwrite, &copied);
        if (!result)
            return result;
        result.movedSource = copied;
        RemoveStreamedSource(source, copied, result);
        return result;
    }
    EntryMetadata state;
    if (const int err = from.readMetadata(source, state, Links::NotFollowed, true))
        return OpResult::Failed(err);
    // Fails when target exists. StreamedMove has already sent a folder found there to
    // MoveFolderInto, so this is a fresh folder, made with owner rights so that it can be filled.
    if (const int err = to.makeFolder(target, (state.mode & 07777) | S_IRWXU))
        return OpResult::Failed(err);
    OpResult result = MoveFolderInto(from, source, target);
    // What the folder kept is given once its contents are in: an emptied
    // source folder is gone by then.
    AddEntryResult(result, to.applyMetadata(target, state));
    return result;
}

} // namespace

// Reads source into a new entry without a name and hands it over in pending, complete but not
// committed. pending is set only on success; on any failure it is empty, and the half-written
// entry is discarded with made. The caller decides when and under which collision rule it gets its
// name.
OpResult StreamFile(SideFileSystem &from, const std::string &source, SideFileSystem &to,
                    const std::string &destination, std::unique_ptr<PendingEntry> &pending,
                    CopiedSource *copied) {
    pending.reset();
    int err = 0;
    const std::unique_ptr<ReadStream> in = from.openRead(source, err);
    if (!in)
        return OpResult::Failed(err == EINVAL ? kErrNotRegularFile : err);
    EntryMetadata state;
    // Read from the open stream, not by path, so that metadata and bytes belong to the same file
    // even when the name is taken over meanwhile.
    if ((err = in->readMetadata(state, true)))
        return OpResult::Failed(err);
    std::unique_ptr<PendingEntry> made = to.newFile(destination, state.mode, err);
    // Missing parents are made only after newFile has failed with ENOENT, and then it is tried
    // once more. If they cannot be made, err still holds that ENOENT.
    if (!made && err == ENOENT && MakeParents(to, destination) == 0)
        made = to.newFile(destination, state.mode, err);
    if (!made)
        return OpResult::Failed(err);
    std::vector<char> buffer(kChunk);
    // A stop ends the copy between two chunks: a file of one chunk, or the
    // look for the end after the last, is copied whole.
    for (std::uint64_t read = 0;;) {
        // With a file of 2.5 MiB read in full chunks, the question is asked at 1 MiB and 2 MiB,
        // but not before the first read nor at 2.5 MiB, where only the end is left to find.
        if (read > 0 && read < state.size)
            if (const int why = CopyInterruption())
                return OpResult::Failed(why);
        const std::ptrdiff_t got = in->read(buffer.data(), buffer.size());
        if (got < 0)
            return OpResult::Failed(in->error());
        if (got == 0)
            break;
        if ((err = made->write(buffer.data(), std::size_t(got))))
            return OpResult::Failed(err);
        read += std::uint64_t(got);
    }
    // A file written to while it was read holds neither version.
    EntryMetadata after;
    if ((err = in->readMetadata(after, false)))
        return OpResult::Failed(err);
    // Size and last-write time are compared to the nanosecond with the state read before the first
    // byte. Nothing has its final name yet, so a failure here leaves the destination as it was.
    if (after.size != state.size || after.lastWrite.tv_sec != state.lastWrite.tv_sec ||
        after.lastWrite.tv_nsec != state.lastWrite.tv_nsec)
        return OpResult::Failed(kErrSourceChanged);
    OpResult finished = made->finish(state);
    if (!finished)
        return finished;
    if (copied)
        *copied = in->opened();
    pending = std::move(made);
    return finished;
}

// Copies a file or a whole folder, following source when it is a link. For a folder, the name is
// settled here under the collision rule, and CopyTree then fills it.
OpResult StreamedCopy(const std::string &source, const std::string &destination,
                      OnCollision collision, FolderLinks links) {
    SideFileSystem &from = SideAt(source), &to = SideAt(destination);
    DirEntry entry;
    if (const int err = from.lookUp(source, entry))
        return OpResult::Failed(err);
    const bool folder = entry.isFolder();
    // A file makes the folders above it only where they are missing: on a
    // server each look is a round trip.
    if (!folder)
        return StreamFileTo(from, source, to, destination, collision);
    // The parent is tested because destination itself may not exist yet. Copying /a to /a/b/c
    // climbs from /a/b to /a and is refused; otherwise the copy would meet its own output while
    // listing /a.
    if (&from == &to && to.isSameOrInside(ParentFolder(destination), source))
        return OpResult::Failed(kErrIntoItself);
    if (const int err = MakeParents(to, destination))
        return OpResult::Failed(err);
    EntryMetadata state;
    if (const int err = from.readMetadata(source, state, Links::Followed))
        return OpResult::Failed(err);
    const mode_t mode = (state.mode & 07777) | S_IRWXU;
    std::string target = destination;
    if (collision == OnCollision::RenameNew) {
        for (int attempt = 0;; ++attempt) {
            if (Taken(to, target))
                target = to.freeNameFor(target);
            // makeFolder decides who owns the name: when somebody takes it after the look, EEXIST
            // leads to another round with a new free name. The failure is returned at attempt 100,
            // which is the 101st try.
            const int err = to.makeFolder(target, mode);
            if (err == 0)
                break;
            if (err != EEXIST || attempt >= 100)
                return OpResult::Failed(err);
        }
    } else if (collision == OnCollision::KeepExisting) {
        // No look comes first: makeFolder fails on a taken name, so testing and claiming are one
        // step.
        if (const int err = to.makeFolder(target, mode))
            return NameTakenSince(OpResult::Failed(err));
    }
    FolderIds onPath;
    // After RenameNew or KeepExisting the target was made just above, so CopyTree finds a folder
    // there and merges into it. Under Overwrite it makes the folder itself or merges with the one
    // present.
    return CopyTree(from, source, to, target, onPath, links);
}

// Moves by rename where both paths lie on one side, and by copying and removing where they do not
// or where the rename reports EXDEV. An existing folder receives a moved folder's entries one by
// one.
OpResult StreamedMove(const std::string &source, const std::string &destination,
                      OnCollision collision) {
    SideFileSystem &from = SideAt(source), &to = SideAt(destination);
    DirEntry entry;
    if (const int err = from.lookUp(source, entry, Links::NotFollowed))
        return OpResult::Failed(err);
    if (entry.isLink()) {
        // Moving through a link would empty what it points to: what it leads
        // to is copied, then only the link itself goes.
        OpResult copied = StreamedCopy(source, destination, collision, FolderLinks::Followed);
        // entry was looked up unfollowed, so this describes the link itself. RemoveStreamedSource
        // also looks unfollowed, and so removes that link and not what it leads to.
        if (copied)
            RemoveStreamedSource(source, CopiedFrom(entry), copied);
        return copied;
    }
    const bool folder = entry.isFolder();
    // SideAt gives one object per side, so equal addresses mean that a rename can be tried.
    const bool sameSide = &from == &to;
    if (folder && sameSide && to.isSameOrInside(ParentFolder(destination), source))
        return OpResult::Failed(kErrIntoItself);
    if (const int err = MakeParents(to, destination))
        return OpResult::Failed(err);
    std::string target = destination;
    if (collision == OnCollision::RenameNew) {
        for (int attempt = 0;; ++attempt) {
            if (Taken(to, target))
                target = to.freeNameFor(target);
            // Between two sides there is nothing to rename, so the loop only picks a free name and
            // leaves the rest to MoveToOtherSide.
            if (!sameSide)
                break;
            // Renaming without replacing makes a name taken since the look fail with EEXIST, which
            // starts another round, up to 100 times. EXDEV leaves the loop and falls through to
            // the copy.
            const int err = to.renameEntry(source, target, false);
            if (err == 0)
                return PlacedAt(OpResult(), target);
            if (err == EEXIST && attempt < 100)
                continue;
            if (err != EXDEV)
                return OpResult::Failed(err);
            break;
        }
    } else {
        DirEntry there;
        const bool exists = to.lookUp(target, there, Links::NotFollowed) == 0;
        if (exists && there.isLink() && folder)
            return OpResult::Failed(kErrDestinationIsLink);
        // Moving a folder onto a folder merges the two, entry by entry.
        if (exists && there.isFolder() && !there.isLink() && folder)
            return MoveFolderInto(from, source, target);
        // A folder moved onto a file gives ENOTDIR, a file moved onto a folder EISDIR; neither is
        // replaced by the other kind.
        if (exists && there.isFolder() != folder)
            return OpResult::Failed(folder ? ENOTDIR : EISDIR);
        if (sameSide) {
            const int err = to.renameEntry(source, target, true);
            if (err == 0)
                return PlacedAt(OpResult(), target);
            if (err != EXDEV)
                return OpResult::Failed(err);
        }
    }
    // Also reached within a single side, when source and target lie on different volumes and the
    // rename gave EXDEV.
    return MoveToOtherSide(from, source, to, target, entry);
}

// Makes a copy of the link source, complete with its metadata but without a name, for the caller
// to commit. On failure it returns nullptr and result says why; on success result is what finish
// returned.
std::unique_ptr<PendingEntry> StreamLink(const std::string &source, const std::string &destination,
                                         OpResult &result) {
    SideFileSystem &from = SideAt(source), &to = SideAt(destination);
    const auto failed = [&result](int err) {
        result = OpResult::Failed(err);
        return nullptr;
    };
    EntryMetadata state;
    if (const int err = from.readMetadata(source, state, Links::NotFollowed))
        return failed(err);
    std::string text;
    if (!S_ISLNK(state.mode))
        return failed(kErrNoLongerLink);
    // EINVAL is what reading a link's text gives for an entry that is no link, so something else
    // took the name after the check above.
    if (const int err = from.readLink(source, text))
        return failed(err == EINVAL ? kErrNoLongerLink : err);
    if (const int err = MakeParents(to, destination))
        return failed(err);
    int err = 0;
    std::unique_ptr<PendingEntry> link = to.newLink(destination, text, err);
    if (!link)
        return failed(err);
    // When finish fails, link goes out of scope uncommitted and is discarded.
    if (!(result = link->finish(state)))
        return nullptr;
    return link;
}

OpResult StreamedLinkCopy(const std::string &source, const std::string &destination,
                          OnCollision collision) {
    OpResult made;
    const std::unique_ptr<PendingEntry> link = StreamLink(source, destination, made);
    return link ? link->commit(destination, collision) : made;
}

// Moves a link as a link, never what it leads to. Its identity and text are read before anything
// is done, so that after a copy the source can be compared with them.
OpResult StreamedLinkMove(const std::string &source, const std::string &destination,
                          OnCollision collision) {
    SideFileSystem &from = SideAt(source), &to = SideAt(destination);
    DirEntry before;
    if (const int err = from.lookUp(source, before, Links::NotFollowed))
        return OpResult::Failed(err);
    if (!before.isLink())
        return OpResult::Failed(kErrNoLongerLink);
    std::string text;
    if (const int err = from.readLink(source, text))
        return OpResult::Failed(err);
    // RenameNew skips the rename and goes through the copy, whose commit finds the free name.
    if (&from == &to && collision != OnCollision::RenameNew) {
        if (const int err = MakeParents(to, destination))
            return OpResult::Failed(err);
        const int err = to.renameEntry(source, destination, collision == OnCollision::Overwrite);
        if (err == 0)
            return PlacedAt(OpResult(), destination);
        if (err != EXDEV)
            return NameTakenSince(OpResult::Failed(err), collision);
    }
    OpResult copied = StreamedLinkCopy(source, destination, collision);
    if (!copied)
        return copied;
    // Only the link that was copied goes: one made anew meanwhile stays.
    DirEntry now;
    std::string textNow;
    // A source that is gone already leaves nothing to remove, so the move counts as done.
    if (const int err = from.lookUp(source, now, Links::NotFollowed))
        return err == ENOENT ? copied : OpResult::Failed(err);
    // The text is compared besides identity, size and time: a link remade to another target of
    // equal length has the same size, and a freed inode number can be used again.
    if (!now.isLink() || from.readLink(source, textNow) != 0 ||
        !StillCopied(now, CopiedFrom(before)) || textNow != text) {
        OpResult changed = OpResult::Failed(kErrChangedWhileMoved);
        // The copy stays where it was placed, so the failure still tells its path.
        changed.finalPath = copied.finalPath;
        return changed;
    }
    if (const int err = from.removeFile(source))
        return OpResult::Failed(err);
    return copied;
}

// Gives target the mode, owner and times that sourceState recorded before the contents were
// copied, together with the extended attributes as they are now. CopyTree reads its state without
// attributes, so they are fetched here. If that fails, whatever sourceState holds is used, and an
// empty optional sets none.
OpResult StreamedFolderMetadata(const std::string &source, const EntryMetadata &sourceState,
                                const std::string &target) {
    EntryMetadata kept = sourceState;
    EntryMetadata now;
    if (SideAt(source).readMetadata(source, now, Links::Followed, true) == 0)
        kept.extendedAttributes = std::move(now.extendedAttributes);
    return SideAt(target).applyMetadata(target, kept);
}

// Brings owner, permissions and extended attributes of target in line with source, as far as held
// names them, without touching the content. With dryRun it stops before writing and only tells
// whether something would change. Both kinds of run use the differs test.
MetadataUpdate StreamedMetadataUpdate(const std::string &source, const std::string &target,
                                      bool dryRun, const MetadataHeld &held) {
    MetadataUpdate result;
    EntryMetadata wanted, was;
    const int readSource = SideAt(source).readMetadata(source, wanted, Links::Followed, true);
    // The target is read only once the source could be, so the error reported is the first one
    // met.
    const int readTarget =
        readSource ? 0 : SideAt(target).readMetadata(target, was, Links::NotFollowed, true);
    if (const int err = readSource ? readSource : readTarget) {
        // Gone meanwhile: nothing left to update.
        result.error = err == ENOENT ? 0 : err;
        return result;
    }
    // What is no regular file is never updated.
    if (!S_ISREG(wanted.mode) || !S_ISREG(was.mode))
        return result;
    const auto permissionsDiffer = [](const EntryMetadata &a, const EntryMetadata &b) {
        // The exclusive or keeps the bits that differ: 0644 against 0755 leaves 0111, so they
        // differ. The mask drops the file type.
        return ((a.mode ^ b.mode) & 07777) != 0;
    };
    // What a run would change, and what it did change: the same test, so
    // that a preview says what the run does.
    const auto differs = [&](const EntryMetadata &a, const EntryMetadata &b) {
        // Another owner counts only where this process may change it; otherwise a preview would
        // announce a change that no run can make.
        return (held.owner && MayChangeOwner() && (a.owner != b.owner || a.group != b.group)) ||
               (held.permissions && permissionsDiffer(a, b)) ||
               (held.extendedAttributes && a.extendedAttributes != b.extendedAttributes);
    };
    result.permissionsAlike = !permissionsDiffer(wanted, was);
    // Told, never tried: a run and its preview say the same.
    result.attributesNotKept =
        !held.extendedAttributes && wanted.extendedAttributes != was.extendedAttributes;
    if (!differs(wanted, was))
        return result;
    if (dryRun) {
        result.changed = true;
        return result;
    }
    // Its data and its times stay: only what differs is given.
    EntryMetadata given = was;
    if (held.owner) {
        given.owner = wanted.owner;
        given.group = wanted.group;
    }
    if (held.permissions)
        given.mode = (was.mode & ~mode_t(07777)) | (wanted.mode & 07777);
    // An empty optional tells applyMetadata to leave the attributes alone, whereas an empty map
    // would remove them all.
    given.extendedAttributes = held.extendedAttributes ? wanted.extendedAttributes : std::nullopt;
    SideFileSystem &side = SideAt(target);
    const OpResult applied = side.applyMetadata(target, given);
    result.attributesNotKept = result.attributesNotKept || applied.extendedAttributesNotKept;
    result.error = applied ? 0 : applied.error;
    // What the target's file system cannot hold stays as it was, and is no
    // change.
    EntryMetadata now;
    if (const int err = side.readMetadata(target, now, Links::NotFollowed, true)) {
        // An error from applying comes first; the one from this look is reported only when there
        // was none.
        result.error = result.error ? result.error : err;
        return result;
    }
    // The fresh state is compared with the earlier one, not with the wanted one: if mode 0600 was
    // to become 0644 and still reads 0600, nothing changed.
    result.changed = differs(now, was);
    result.permissionsAlike = !permissionsDiffer(wanted, now);
    return result;
}

// Removes source after a copy, provided it is still the file or link described by copied. A source
// that differs is kept and listed in changedSources without making result a failure, which is how
// MoveFolderInto knows to keep the folder around it.
void RemoveStreamedSource(const std::string &source, const CopiedSource &copied, OpResult &result) {
    // The hook runs before the look, so a change it makes to the source is noticed by the
    // comparison below.
    if (const auto &hook = BeforeMovedSourceRemoved())
        hook(source);
    SideFileSystem &side = SideAt(source);
    DirEntry now;
    if (const int err = side.lookUp(source, now, Links::NotFollowed)) {
        if (err != ENOENT) // gone already is what a move wants
            result = OpResult::Failed(err);
        return;
    }
    if (!StillCopied(now, copied)) {
        result.changedSources.push_back(source);
        return;
    }
    if (const int err = side.removeFile(source)) {
        // Failed gives a new result, so the path is saved and put back: the copy exists there
        // although its source could not be removed.
        const std::string finalPath = result.finalPath;
        result = OpResult::Failed(err);
        result.finalPath = finalPath;
    }
}

} // namespace tf
