#include "engine/dry_run_tally.h"

#include "platform/size_and_time_text.h"
#include "engine/walk_steps.h"
#include "platform/directory.h"

#include <vector>

namespace tf {

namespace {

// The bytes of the files in a tree, as a folder copied whole writes them.
// Links to folders are not entered: a folder copied whole never follows them.
std::uint64_t BytesBelow(const std::string &folder) {
    std::uint64_t bytes = 0;
    std::vector<std::string> pending{WithTrailingSlash(folder)};
    while (!pending.empty()) {
        const std::string current = std::move(pending.back());
        pending.pop_back();
        FolderReader reader(current);
        DirEntry entry;
        while (reader.next(entry)) {
            if (PassedOver(entry.name))
                continue;
            if (!entry.isFolder())
                bytes += entry.size;
            else if (!entry.isLink())
                pending.push_back(current + entry.name + "/");
        }
    }
    return bytes;
}

std::uint64_t BytesOf(const std::string &source) {
    DirEntry entry;
    if (!FindEntry(source, entry))
        return 0;
    return entry.isFolder() && !entry.isLink() ? BytesBelow(source) : entry.size;
}

std::string RemovalText(const DryRunTally &tally) {
    const std::int64_t trashed = tally.removalsToTrash;
    const std::int64_t gone = tally.removalsForGood;
    std::string text = std::to_string(trashed + gone) + " to remove";
    if (trashed > 0 && gone == 0)
        text += " (to the trash)";
    else if (trashed == 0 && gone > 0)
        text += " (deleted for good)";
    else if (trashed > 0)
        text += " (" + std::to_string(trashed) + " to the trash, " + std::to_string(gone) +
                " deleted for good)";
    return text;
}

} // namespace

void TallyDryCopy(DryRunTally &tally, DryCopyKind kind, const std::string &source) {
    const std::uint64_t bytes = BytesOf(source);
    switch (kind) {
    case DryCopyKind::Copy:
        ++tally.copies;
        tally.copyBytes += bytes;
        break;
    case DryCopyKind::Replace:
        ++tally.replacements;
        tally.replaceBytes += bytes;
        break;
    case DryCopyKind::Move:
        ++tally.moves;
        tally.moveBytes += bytes;
        break;
    }
}

std::string PreviewSummaryText(const DryRunTally &tally, bool stopped) {
    std::string text = stopped ? "Preview (stopped): " : "Preview: ";
    text += std::to_string(tally.copies) + (tally.copies == 1 ? " file" : " files") + " to copy (" +
            SizeText(tally.copyBytes) + "), " + std::to_string(tally.replacements) +
            " to replace (" + SizeText(tally.replaceBytes) + "), ";
    if (tally.moves > 0)
        text += std::to_string(tally.moves) + " to move (" + SizeText(tally.moveBytes) + "), ";
    return text + RemovalText(tally);
}

} // namespace tf
