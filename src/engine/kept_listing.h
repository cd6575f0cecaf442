#pragma once
// A folder listed whole ahead of the walk by a helper of the read-ahead,
// handed to the walk as a listing of its own: the walk reads its entries in
// the order they were listed, and asks where the folder lay as the listing's
// descriptor told it then.

#include "platform/side_file_system.h"

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace tf {

class KeptListing final : public FolderReading {
  public:
    // What reading gave, read to its end without an error; reading is still
    // open, and tells where the folder lies.
    KeptListing(std::vector<DirEntry> entries, const FolderReading &reading);

    bool isOpen() const override { return true; }
    bool next(DirEntry &entry) override;
    int error() const override { return 0; }
    bool place(FolderPlace &where) const override;

    // Whether the path folder still leads to the folder that was listed. A
    // listing made a moment before a disk was unmounted, or before another
    // folder took the name, holds what that path no longer shows: the walk
    // must not decide from it. Where the side could not tell where the
    // folder lay, nothing tells it apart: it is taken as the side's own
    // listings are, and the walk's checks on them judge it.
    bool stillAt(const std::string &folder) const;

    std::chrono::steady_clock::time_point listedAt() const { return listedAt_; }
    // What it holds in memory, roughly.
    std::size_t bytes() const { return bytes_; }
    // The same for a listing of room for so many entries, whose names take
    // so many bytes beside them.
    static std::size_t BytesFor(std::size_t capacity, std::size_t nameBytes);
    // What the name of entry takes beside the entry.
    static std::size_t NameBytes(const DirEntry &entry);

  private:
    std::vector<DirEntry> entries_;
    std::size_t next_ = 0;
    bool placed_ = false;
    FolderPlace place_;
    std::chrono::steady_clock::time_point listedAt_;
    std::size_t bytes_ = 0;
};

} // namespace tf
