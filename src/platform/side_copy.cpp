/*
 * Sends each copy, move, link or metadata operation either to the platform's own routine or to its
 * streamed counterpart, so callers need not know where a path lies. Operations on two paths decide
 * through CopyStreams, while those that touch a single side ask SideAt about that side alone.
 * Replacements that wait for their name are kept as a PendingEntry or a PendingCopy, and the
 * choice made when they were written also decides how they are placed.
 */
#include "platform/side_copy.h"

#include "platform/folder_metadata_copy.h"
#include "platform/local_file_system.h"
#include "platform/path_move.h"
#include "platform/streamed_copy.h"
#include "platform/symbolic_link.h"

#include <atomic>

namespace tf {

namespace {

// Atomic, so one thread can switch the setting while others are asking CopyStreams. It starts as
// false, which leaves the choice to the sides.
std::atomic<bool> &StreamedForTest() {
    static std::atomic<bool> streamed{false};
    return streamed;
}

// The platform's own link copy, as a pending entry.
class LocalLinkCopy final : public PendingEntry {
  public:
    // A link has no content to fill in, so a chunk offered here is answered with an error. The
    // link itself was already written by PendingLinkAcross before the entry was handed out.
    int write(const void *, std::size_t) override { return EISDIR; }
    // Nothing is left to complete before commit, so this succeeds and ignores the metadata.
    OpResult finish(const EntryMetadata &) override { return OpResult(); }
    OpResult commit(const std::string &destination, OnCollision collision) override {
        return link.place(destination, collision);
    }
    // Public because PendingLinkAcross writes through it while it still knows the concrete type;
    // later callers see only PendingEntry.
    PendingLink link;
};

} // namespace

// One side that is not local is enough: local to local gives false, local to remote and remote to
// local give true. The test setting is looked at first and overrides both sides.
bool CopyStreams(const std::string &source, const std::string &destination) {
    return StreamedForTest() || !SideAt(source).isLocal() || !SideAt(destination).isLocal();
}

void SetStreamedCopiesForTest(bool streamed) {
    StreamedForTest() = streamed;
}

OpResult CopyAcross(const std::string &source, const std::string &destination,
                    OnCollision collision, FolderLinks links) {
    if (CopyStreams(source, destination))
        return StreamedCopy(source, destination, collision, links);
    return CopyPath(source, destination, collision, links);
}

OpResult MoveAcross(const std::string &source, const std::string &destination,
                    OnCollision collision) {
    if (CopyStreams(source, destination))
        return StreamedMove(source, destination, collision);
    return MovePath(source, destination, collision);
}

OpResult CopyHeldFileAcross(OpenFolder &sourceFolder, OpenFolder &targetFolder,
                            const std::string &name, OnCollision collision) {
    // The joined paths serve the choice and the streamed copy, which works by path. The platform's
    // copy gets the open folders and the bare name instead.
    const std::string source = JoinPath(sourceFolder.path(), name);
    const std::string destination = JoinPath(targetFolder.path(), name);
    if (CopyStreams(source, destination))
        return StreamedCopy(source, destination, collision, FolderLinks::Followed);
    return CopyFileBetween(sourceFolder, targetFolder, name, collision);
}

OpResult CopyLinkAcross(const std::string &source, const std::string &destination,
                        OnCollision collision) {
    if (CopyStreams(source, destination))
        return StreamedLinkCopy(source, destination, collision);
    return CopyLink(source, destination, collision);
}

OpResult MoveLinkAcross(const std::string &source, const std::string &destination,
                        OnCollision collision) {
    if (CopyStreams(source, destination))
        return StreamedLinkMove(source, destination, collision);
    return MoveLink(source, destination, collision);
}

std::unique_ptr<PendingEntry> PendingLinkAcross(const std::string &source,
                                                const std::string &destination, OpResult &result) {
    if (CopyStreams(source, destination))
        return StreamLink(source, destination, result);
    auto copy = std::make_unique<LocalLinkCopy>();
    // The assignment inside the condition is intended: result receives the outcome in both cases,
    // and a null return always comes with the failure stored there.
    if (!(result = copy->link.write(source, destination)))
        return nullptr;
    return copy;
}

OpResult CopyFolderMetadataAcross(const std::string &source, const EntryMetadata &sourceState,
                                  const std::string &target) {
    if (CopyStreams(source, target))
        return StreamedFolderMetadata(source, sourceState, target);
    return CopyFolderMetadata(source, AsStat(sourceState), target);
}

// Only the target is written, so only its side counts. The test setting is not consulted: a local
// target takes SetFolderTimes even while copies are made to stream.
bool SetFolderTimesAcross(const std::string &target, const EntryMetadata &sourceState) {
    SideFileSystem &side = SideAt(target);
    if (side.isLocal())
        return SetFolderTimes(target, AsStat(sourceState));
    // The side answers with an error code, where 0 means success, hence the comparison. Of
    // sourceState only the last write time is passed on.
    return side.setLastWrite(target, sourceState.lastWrite) == 0;
}

MetadataUpdate UpdateMetadataAcross(const std::string &source, const std::string &target,
                                    bool dryRun, const MetadataHeld &held) {
    if (CopyStreams(source, target))
        return StreamedMetadataUpdate(source, target, dryRun, held);
    return UpdateFileMetadata(source, target, dryRun, held);
}

void RemoveSourceMovedAsLinkAcross(const std::string &source, const CopiedSource &copied,
                                   OpResult &result) {
    // The destination plays no part in letting go of a source, so CopyStreams, which needs two
    // paths, is not used. The test setting still counts here, so a local source can take the
    // streamed removal too.
    if (SideAt(source).isLocal() && !StreamedForTest())
        RemoveSourceMovedAsLink(source, copied, result);
    else
        RemoveStreamedSource(source, copied, result);
}

// The local branch leaves streamed_ null, and that is how place later recognises which of the two
// members holds the copy.
OpResult PendingCopyAcross::write(const std::string &source, const std::string &destination) {
    if (!CopyStreams(source, destination))
        return local_.write(source, destination);
    return StreamFile(SideAt(source), source, SideAt(destination), destination, streamed_);
}

// Only the destination's side is asked, because the new name is made there from a file described
// by made, with no source path involved.
OpResult PendingCopyAcross::link(const MadeFile &made, const std::string &destination) {
    if (SideAt(destination).isLocal() && !StreamedForTest())
        return local_.link(made, destination);
    OpResult result;
    streamed_ = SideAt(destination).newName(made, destination, result);
    return result;
}

// Call this only after write or link succeeded: a null streamed_ is taken to mean that local_
// holds the copy, not that nothing was prepared.
OpResult PendingCopyAcross::place(const std::string &destination) {
    if (!streamed_)
        return local_.place(destination);
    OpResult placed = streamed_->commit(destination, OnCollision::Overwrite);
    // The entry is let go only once it has its name; after a failed commit it stays held until the
    // object itself goes.
    if (placed)
        streamed_.reset();
    return placed;
}

} // namespace tf
