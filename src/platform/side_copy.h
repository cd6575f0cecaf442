#pragma once
// Copies and moves between the sides of a task. Between two folder trees of
// this machine they take the platform's own copy (unnamed files,
// copy_file_range and reflinks, holes, descriptors of folders held open);
// between any other two sides a read stream of the source side fills a
// pending entry of the target side, which takes its name only once it is
// complete: the streamed copy. Both keep the same rules (the collision rules,
// nothing half-written under a final name, a stop between two chunks, a move
// that lets go only of a source that is still what was copied).

#include "platform/made_file.h"
#include "platform/metadata_update.h"
#include "platform/name_collision.h"
#include "platform/op_result.h"
#include "platform/open_folder.h"
#include "platform/path_copy.h"
#include "platform/pending_copy.h"
#include "platform/side_file_system.h"

#include <memory>
#include <string>

namespace tf {

// Whether a copy from source to destination streams (the two sides are not
// both of this machine, or a test asked for it).
bool CopyStreams(const std::string &source, const std::string &destination);

// For tests: every copy streams, also between two folders of this machine,
// so that the streamed copy is proven by every test of the walks.
void SetStreamedCopiesForTest(bool streamed);

// CopyPath between sides.
OpResult CopyAcross(const std::string &source, const std::string &destination,
                    OnCollision collision, FolderLinks links = FolderLinks::Followed);

// MovePath between sides: a rename on one side where it can, otherwise a
// copy and then the removal of each source entry that is still what was
// copied.
OpResult MoveAcross(const std::string &source, const std::string &destination,
                    OnCollision collision);

// CopyFileBetween of two folders held open, or its streamed copy.
OpResult CopyHeldFileAcross(OpenFolder &sourceFolder, OpenFolder &targetFolder,
                            const std::string &name, OnCollision collision);

// CopyLink and MoveLink between sides.
OpResult CopyLinkAcross(const std::string &source, const std::string &destination,
                        OnCollision collision);
OpResult MoveLinkAcross(const std::string &source, const std::string &destination,
                        OnCollision collision);

// PendingLink between sides: the link source copied beside destination,
// given its name by commit (nullptr with result when it could not be made).
std::unique_ptr<PendingEntry> PendingLinkAcross(const std::string &source,
                                                const std::string &destination, OpResult &result);

// CopyFolderMetadata between sides: sourceState was read as the folder's
// walk began; its extended attributes are read now.
OpResult CopyFolderMetadataAcross(const std::string &source, const EntryMetadata &sourceState,
                                  const std::string &target);
// SetFolderTimes on the target's side.
bool SetFolderTimesAcross(const std::string &target, const EntryMetadata &sourceState);

// UpdateFileMetadata between sides.
MetadataUpdate UpdateMetadataAcross(const std::string &source, const std::string &target,
                                    bool dryRun, const MetadataHeld &held);

// RemoveSourceMovedAsLink on the source's side.
void RemoveSourceMovedAsLinkAcross(const std::string &source, const CopiedSource &copied,
                                   OpResult &result);

// PendingCopy between sides: the copy of source written beside
// destination, the old version put away by the caller, then placed.
class PendingCopyAcross {
  public:
    PendingCopyAcross() = default;
    PendingCopyAcross(const PendingCopyAcross &) = delete;
    PendingCopyAcross &operator=(const PendingCopyAcross &) = delete;

    OpResult write(const std::string &source, const std::string &destination);
    OpResult link(const MadeFile &made, const std::string &destination);
    OpResult place(const std::string &destination);

  private:
    PendingCopy local_;
    std::unique_ptr<PendingEntry> streamed_;
};

} // namespace tf
