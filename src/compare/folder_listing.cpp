/*
 * Reads a folder through the platform's reader into one vector, then answers look-ups by name from
 * memory. The overload of Read that takes a folder opens a reader and passes it to the other,
 * which does the work. find builds its indexes on demand inside a const method, so threads sharing
 * a listing must not make first look-ups at once.
 */
#include "compare/folder_listing.h"

#include "engine/name_case.h"
#include "platform/side_file_system.h"

#include <algorithm>

namespace tf {

FolderListing FolderListing::Read(const std::string &folder,
                                  const std::function<bool()> &keepReading) {
    return Read(*SideAt(folder).listFolder(folder), keepReading);
}

FolderListing FolderListing::Read(FolderReading &reader, const std::function<bool()> &keepReading) {
    FolderListing listing;
    listing.listed_ = reader.isOpen();
    DirEntry entry;
    while (reader.next(entry)) {
        listing.entries_.push_back(std::move(entry));
        if (!keepReading())
            break;
    }
    listing.error_ = reader.error();
    listing.placed_ = reader.place(listing.place_);
    return listing;
}

const DirEntry *FolderListing::find(const std::string &name, bool foldCase) const {
    if (foldCase) {
        // try_emplace keeps the first index when two names fold alike: with README at 0 and readme
        // at 3, either spelling finds 0.
        if (byFoldedName_.empty())
            for (std::uint32_t i = 0; i < entries_.size(); ++i)
                byFoldedName_.try_emplace(FoldedName(entries_[i].name), i);
        const auto found = byFoldedName_.find(FoldedName(name));
        return found == byFoldedName_.end() ? nullptr : &entries_[found->second];
    }
    if (byName_.size() != entries_.size()) {
        byName_.resize(entries_.size());
        for (std::uint32_t i = 0; i < byName_.size(); ++i)
            byName_[i] = i;
        std::sort(byName_.begin(), byName_.end(), [this](std::uint32_t a, std::uint32_t b) {
            return entries_[a].name < entries_[b].name;
        });
    }
    const auto at = std::lower_bound(
        byName_.begin(), byName_.end(), name,
        [this](std::uint32_t index, const std::string &n) { return entries_[index].name < n; });
    // lower_bound stops at the first name not less than the one sought: for b among a and c it
    // stops at c, which only this test rejects.
    if (at == byName_.end() || entries_[*at].name != name)
        return nullptr;
    return &entries_[*at];
}

} // namespace tf
