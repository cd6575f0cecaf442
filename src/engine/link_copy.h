#pragma once
// The walks' work on symbolic links for a task that copies them as links: a
// link arrives as a link, is compared by its target text, and is never
// entered or read through, whatever it leads to and whether that exists.

#include "engine/file_ops.h"

#include <string>

namespace tf {

struct DirEntry;
struct EngineContext;
struct TaskFilters;

// Whether the walk takes entry as a link of its own.
bool TakenAsLink(const TaskFilters &filters, const DirEntry &entry);

// Copies the link source to destination as a link, or moves the link itself
// when the copy type moves; a file or link of that name goes as CollisionFor
// says. A dry run only tells. A target that holds no links skips it
// (NoteLinksNotKept).
bool CopyLinkEntry(EngineContext &ctx, const std::string &source, const std::string &destination,
                   Destination was = Destination::AsModeSays);

// Brings target in line with the source link: with existing nullptr (nothing
// there) the link is copied; a link with the same target text stays as it
// is; a link with another one, or a file, is replaced by the copy, a file's
// old version going the way removed files go. True when the target now
// holds the source's link.
bool SyncLinkEntry(EngineContext &ctx, const std::string &source, const std::string &target,
                   const DirEntry *existing);

// A link the target cannot hold: one ordinary line per task names the
// target's volume, never a line per link.
void NoteLinksNotKept(EngineContext &ctx, const std::string &destination);

} // namespace tf
