#include "engine/files_within.h"

#include "engine/walk_steps.h"
#include "platform/side_file_system.h"

#include <vector>

namespace tf {

namespace {

bool Stopped(const std::atomic<bool> *stop) {
    return stop && stop->load(std::memory_order_relaxed);
}

void CountBelow(const std::string &folder, const std::atomic<bool> *stop, FilesWithin &within) {
    std::vector<DirEntry> entries;
    const std::unique_ptr<FolderReading> reader =
        SideAt(folder).listFolder(folder, EntryDetail::FilesByName);
    DirEntry entry;
    // A stop must not wait for the rest of a large folder on a slow share.
    while (!Stopped(stop) && reader->next(entry))
        entries.push_back(std::move(entry));
    if (Stopped(stop) || reader->error() != 0)
        within.complete = false;
    if (Stopped(stop))
        return;
    const bool systemEntries = HoldsVolumeSystemEntries(folder, entries);
    for (const DirEntry &inside : entries) {
        if (NotWalked(inside.name, systemEntries))
            continue;
        if (inside.isFolder() && !inside.isLink())
            CountBelow(folder + inside.name + "/", stop, within);
        else
            ++within.files;
    }
}

} // namespace

FilesWithin FilesTakenBy(const std::string &path, const DirEntry &entry,
                         const std::atomic<bool> *stop) {
    if (!entry.isFolder() || entry.isLink())
        return {1, true};
    return FilesInFolder(path, stop);
}

FilesWithin FilesInFolder(const std::string &path, const std::atomic<bool> *stop) {
    FilesWithin within;
    // A folder that holds a mount stays whole: none of its files go.
    if (!SideAt(path).mountsKeptOut(path))
        return within;
    CountBelow(WithTrailingSlash(path), stop, within);
    return within;
}

} // namespace tf
