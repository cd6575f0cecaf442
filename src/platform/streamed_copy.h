#pragma once
// The copy between any two sides: what side_copy.h does where the two sides
// are not both folders of this machine, through the file-system interface
// alone. For side_copy.cpp.

#include "platform/made_file.h"
#include "platform/metadata_update.h"
#include "platform/name_collision.h"
#include "platform/op_result.h"
#include "platform/path_copy.h"
#include "platform/pending_copy.h"
#include "platform/side_file_system.h"

#include <memory>
#include <string>

namespace tf {

// Streams the file source into a new pending entry for destination, with
// the source's metadata given; not yet under a name. A stop ends it between
// two chunks (abandoned). copied, when given, receives what was read.
OpResult StreamFile(SideFileSystem &from, const std::string &source, SideFileSystem &to,
                    const std::string &destination, std::unique_ptr<PendingEntry> &pending,
                    CopiedSource *copied = nullptr);

OpResult StreamedCopy(const std::string &source, const std::string &destination,
                      OnCollision collision, FolderLinks links);
OpResult StreamedMove(const std::string &source, const std::string &destination,
                      OnCollision collision);
// The link source made beside destination, not yet under its name.
std::unique_ptr<PendingEntry> StreamLink(const std::string &source, const std::string &destination,
                                         OpResult &result);
OpResult StreamedLinkCopy(const std::string &source, const std::string &destination,
                          OnCollision collision);
OpResult StreamedLinkMove(const std::string &source, const std::string &destination,
                          OnCollision collision);
OpResult StreamedFolderMetadata(const std::string &source, const EntryMetadata &sourceState,
                                const std::string &target);
MetadataUpdate StreamedMetadataUpdate(const std::string &source, const std::string &target,
                                      bool dryRun, const MetadataHeld &held);
// Lets go of a moved source while it is still the entry that was copied,
// else names it in result.changedSources.
void RemoveStreamedSource(const std::string &source, const CopiedSource &copied, OpResult &result);

} // namespace tf
