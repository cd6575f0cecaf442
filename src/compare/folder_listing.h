#pragma once
// Whole-folder listings for the comparison. Each side of a comparison looks
// up the counterpart of every entry in the other side's folder; listing that
// folder once and looking the names up in memory costs one stat per entry
// instead of two.

#include "platform/directory.h"
#include "platform/side_file_system.h"

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tf {

class FolderListing {
  public:
    FolderListing() = default;
    // Reads folder to its end; keepReading is asked after every entry and
    // ends the listing early when it returns false.
    static FolderListing Read(const std::string &folder, const std::function<bool()> &keepReading);
    // The same from reader, a listing of a folder being read or read before.
    static FolderListing Read(FolderReading &reader, const std::function<bool()> &keepReading);

    // False when the folder could not be opened (missing, no access, not a
    // folder).
    bool listed() const { return listed_; }
    // 0 when the listing is complete (or was ended by keepReading); else the
    // errno that kept the folder, or some of its entries, from being read.
    int error() const { return error_; }
    // Where the folder listed lies, as the listing's descriptor told; false
    // when that could not be told.
    bool place(FolderPlace &where) const {
        where = place_;
        return placed_;
    }
    // In the order the file system returned them.
    const std::vector<DirEntry> &entries() const { return entries_; }
    // The entry of that name; nullptr when there is none. With foldCase, the
    // first entry whose name differs from it at most in case.
    const DirEntry *find(const std::string &name, bool foldCase = false) const;

  private:
    bool listed_ = false;
    int error_ = 0;
    bool placed_ = false;
    FolderPlace place_;
    std::vector<DirEntry> entries_;
    // Indexes into entries_ sorted by name, made on the first look-up.
    mutable std::vector<std::uint32_t> byName_;
    // Indexes by folded name, made on the first look-up that folds case.
    mutable std::unordered_map<std::string, std::uint32_t> byFoldedName_;
};

} // namespace tf
