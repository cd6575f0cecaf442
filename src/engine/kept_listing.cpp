/*
 * Replays a folder's listing from memory: the constructor takes the entries and asks the still
 * open reading where the folder lies, next() hands the entries out in order, and stillAt() looks
 * the path up again and compares device and inode.
 */
#include "engine/kept_listing.h"

#include <utility>

namespace tf {

KeptListing::KeptListing(std::vector<DirEntry> entries, const FolderReading &reading)
    : entries_(std::move(entries)), listedAt_(std::chrono::steady_clock::now()) {
    placed_ = reading.place(place_);
    std::size_t names = 0;
    for (const DirEntry &entry : entries_)
        names += NameBytes(entry);
    bytes_ = BytesFor(entries_.capacity(), names);
}

bool KeptListing::next(DirEntry &entry) {
    if (next_ == entries_.size())
        return false;
    // Moved out, so the listing can be read only once; bytes_ keeps its figure from construction.
    entry = std::move(entries_[next_++]);
    return true;
}

bool KeptListing::place(FolderPlace &where) const {
    where = place_;
    return placed_;
}

bool KeptListing::stillAt(const std::string &folder) const {
    if (!placed_)
        return true;
    DirEntry now;
    return SideAt(folder).lookUp(folder, now) == 0 && now.isFolder() &&
           FolderPlace{now.device, now.inode} == place_;
}

std::size_t KeptListing::BytesFor(std::size_t capacity, std::size_t nameBytes) {
    return sizeof(KeptListing) + capacity * sizeof(DirEntry) + nameBytes;
}

std::size_t KeptListing::NameBytes(const DirEntry &entry) {
    // A short name lives inside the entry itself.
    const std::size_t inside = std::string().capacity();
    // The 1 is for the terminating NUL.
    return entry.name.capacity() > inside ? entry.name.capacity() + 1 : 0;
}

} // namespace tf
