/*
 * Keeps the running totals of a dry run and words them as one line at its end. Each copy,
 * replacement or move is measured on disk as it is tallied, which for a folder means listing its
 * whole tree. The removal and version counts are added to the tally by the code that reports those
 * steps, and are only read here. The caller owns the tally, so the summary holds just what was
 * tallied before it is asked for.
 */
#include "engine/dry_run_tally.h"

#include "engine/walk_steps.h"
#include "platform/directory.h"
#include "platform/side_file_system.h"
#include "platform/size_and_time_text.h"

#include <utility>
#include <vector>

namespace tf {

namespace {

// The bytes of the files in a tree, as a folder copied whole writes them.
// Links to folders are not entered: a folder copied whole never follows them.
std::uint64_t BytesBelow(const std::string &folder) {
    std::uint64_t bytes = 0;
    // Pending paths end in a slash, so a name can be appended as it is; the list replaces
    // recursion, however deep the tree.
    std::vector<std::string> pending{WithTrailingSlash(folder)};
    while (!pending.empty()) {
        // Taken out before the loop below, whose push_back may move the list's storage.
        const std::string current = std::move(pending.back());
        pending.pop_back();
        const std::unique_ptr<FolderReading> reader = SideAt(current).listFolder(current);
        DirEntry entry;
        while (reader->next(entry)) {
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

// A source that cannot be looked up gives 0. A link to a folder gives its entry's own size, though
// one met inside a tree adds nothing.
std::uint64_t BytesOf(const std::string &source) {
    DirEntry entry;
    if (SideAt(source).lookUp(source, entry) != 0)
        return 0;
    return entry.isFolder() && !entry.isLink() ? BytesBelow(source) : entry.size;
}

// With 3 to the trash alone: "3 to remove (to the trash)". With 2 more to the versions folder: "5
// to remove (3 to the trash, 2 to the versions folder)". With none: "0 to remove".
std::string RemovalText(const DryRunTally &tally) {
    const std::pair<std::int64_t, const char *> kinds[] = {
        {tally.removalsToTrash, "to the trash"},
        {tally.removalsForGood, "deleted for good"},
        {tally.removalsToVersions, "to the versions folder"},
    };
    std::int64_t total = 0;
    int kindsThere = 0;
    for (const auto &[count, where] : kinds) {
        total += count;
        kindsThere += count > 0;
    }
    std::string text = std::to_string(total) + " to remove";
    if (kindsThere == 1) {
        for (const auto &[count, where] : kinds)
            if (count > 0)
                text += std::string(" (") + where + ")";
    } else if (kindsThere > 1) {
        std::string parts;
        for (const auto &[count, where] : kinds)
            if (count > 0)
                parts += (parts.empty() ? "" : ", ") + std::to_string(count) + " " + where;
        text += " (" + parts + ")";
    }
    // Replaced files count here too, so this can exceed the removals: 2 removed and 3 replaced
    // give 5.
    if (tally.versionsKept > 0)
        text += ", " + std::to_string(tally.versionsKept) + " old versions to keep";
    return text;
}

} // namespace

void TallyDryCopy(DryRunTally &tally, DryCopyKind kind, const std::string &source) {
    // The entry is counted even when its size comes back as 0.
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
    // Each part brings its own trailing comma, so leaving this one out leaves no gap.
    if (tally.moves > 0)
        text += std::to_string(tally.moves) + " to move (" + SizeText(tally.moveBytes) + "), ";
    return text + RemovalText(tally);
}

} // namespace tf
