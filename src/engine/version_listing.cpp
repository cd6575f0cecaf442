/*
 * Walks a versions folder depth first and turns what lies in it into a flat list of versions, each
 * with its original relative path, its place and its time. The naming picks the walk: one takes
 * the time from the run's folder and hands it down, the other parses it from each entry's own
 * name. Both append to one shared listing, where read failures gather beside the versions found.
 * Selecting and sorting by original path works on that finished list without touching the disk.
 */
#include "engine/version_listing.h"

#include "platform/directory.h"
#include "platform/side_file_system.h"

#include <algorithm>
#include <cstring>

namespace tf {
namespace {

struct Reading {
    VersionListing &listing;
    VersionNaming naming;
    EntryDetail detail;
};

std::string Joined(const std::string &relative, const std::string &name) {
    return relative.empty() ? name : relative + "/" + name;
}

// Reads folder; false, with the folder named, when the listing is incomplete.
bool ReadEntries(Reading &reading, const std::string &folder, std::vector<DirEntry> &entries) {
    const std::unique_ptr<FolderReading> reader = SideAt(folder).listFolder(folder, reading.detail);
    DirEntry entry;
    // The loop ends alike at the last entry and on a failure, so only the error checked afterwards
    // tells them apart. Entries read before a failure stay in the list and are still used.
    while (reader->next(entry))
        entries.push_back(entry);
    if (reader->error() == 0)
        return true;
    reading.listing.unreadable.push_back("Can not read versions folder " + folder + ": " +
                                         std::strerror(reader->error()));
    return false;
}

// A folder kept whole is measured in full, whatever the listing's detail.
std::uint64_t BytesBelow(Reading &reading, const std::string &folder) {
    // Shares the caller's listing, so a folder that fails to read while being measured is reported
    // too; its bytes are then a lower bound.
    Reading measuring{reading.listing, reading.naming, EntryDetail::Full};
    std::vector<DirEntry> entries;
    ReadEntries(measuring, folder, entries);
    std::uint64_t bytes = 0;
    for (const DirEntry &entry : entries)
        bytes += entry.isFolder() && !entry.isLink()
                     ? BytesBelow(reading, JoinPath(folder, entry.name))
                     : entry.size;
    return bytes;
}

// Inside a run's folder: each file and link is a version, and so is a folder
// with nothing in it, one removed empty.
void ReadRunFolder(Reading &reading, const std::string &folder, const std::string &relative,
                   const VersionTime &time) {
    std::vector<DirEntry> entries;
    const bool complete = ReadEntries(reading, folder, entries);
    // An unreadable folder also yields no entries, so it must not count as one removed empty. An
    // empty relative path is the run's folder itself, which is no version.
    if (complete && entries.empty() && !relative.empty())
        reading.listing.versions.push_back({relative, folder, time, 0, true});
    for (const DirEntry &entry : entries) {
        const std::string path = JoinPath(folder, entry.name);
        if (entry.isFolder() && !entry.isLink())
            ReadRunFolder(reading, path, Joined(relative, entry.name), time);
        else
            reading.listing.versions.push_back(
                {Joined(relative, entry.name), path, time, entry.size, false});
    }
}

// In "docs", the file "a 2027-01-03 061500-2.txt" becomes a version of "docs/a.txt" with sequence
// 2. A stamped folder is one version and is not searched for more; files without a stamp are
// passed over.
void ReadStampedFolder(Reading &reading, const std::string &folder, const std::string &relative) {
    std::vector<DirEntry> entries;
    ReadEntries(reading, folder, entries);
    for (const DirEntry &entry : entries) {
        const std::string path = JoinPath(folder, entry.name);
        const bool isFolder = entry.isFolder() && !entry.isLink();
        if (const auto stamped = ParseStampedName(entry.name)) {
            reading.listing.versions.push_back(
                {Joined(relative, stamped->name), path, stamped->time,
                 isFolder ? BytesBelow(reading, path) : entry.size, isFolder});
        } else if (isFolder) {
            ReadStampedFolder(reading, path, Joined(relative, entry.name));
        }
    }
}

} // namespace

VersionListing ListVersions(const std::string &folder, VersionNaming naming, EntryDetail detail) {
    VersionListing listing;
    Reading reading{listing, naming, detail};
    if (naming == VersionNaming::StampPerFile) {
        ReadStampedFolder(reading, folder, "");
        return listing;
    }
    std::vector<DirEntry> entries;
    ReadEntries(reading, folder, entries);
    // Only a run's folder holds versions: anything else here is not ours.
    for (const DirEntry &entry : entries)
        if (entry.isFolder() && !entry.isLink())
            if (const auto time = RunFolderTime(entry.name))
                ReadRunFolder(reading, JoinPath(folder, entry.name), "", *time);
    return listing;
}

std::vector<StoredVersion> VersionsOf(const VersionListing &listing, const std::string &original) {
    std::vector<StoredVersion> found;
    // The added slash keeps siblings out: "docs" takes "docs/a.txt" but not "docs2/a.txt".
    for (const StoredVersion &version : listing.versions)
        if (original.empty() || version.original == original ||
            version.original.compare(0, original.size() + 1, original + "/") == 0)
            found.push_back(version);
    std::stable_sort(
        found.begin(), found.end(),
        [](const StoredVersion &a, const StoredVersion &b) { return a.time.newerThan(b.time); });
    return found;
}

} // namespace tf
