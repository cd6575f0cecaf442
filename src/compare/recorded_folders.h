#pragma once
// The target side's walk of the folders that the source side's walk listed
// together with their counterparts, recorded by it while it held both
// listings: the target side then lists neither again, and nothing but a few
// bytes a file is kept from one side to the other.

#include "platform/directory.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace tf {

// One target folder, as its listing and that of its source counterpart
// showed them.
struct RecordedFolder {
    // Where each lay, where the listing could tell.
    bool folderPlaced = false;
    FolderPlace folderPlace;
    bool counterpartPlaced = false;
    FolderPlace counterpartPlace;
    // 0, or the errno that kept the target folder from being read whole.
    int error = 0;
    std::uint64_t folderEntries = 0;
    std::uint64_t counterpartEntries = 0;
    // Its entries in the order of its listing (EntryOutcome).
    std::string_view outcomes;
};

class RecordedFolders {
  public:
    // Keeps no more than this in all (some ten million files); a larger tree
    // has the rest of its target folders listed again on the target side.
    static constexpr std::size_t kMaxBytes = std::size_t(32) << 20;

    // The number folder is kept under; nullopt when there is no room left.
    std::optional<std::uint32_t> keep(const RecordedFolder &folder);
    // A folder kept; its outcomes point into the store until it is cleared.
    RecordedFolder at(std::uint32_t number) const;
    void clear();

  private:
    static constexpr std::size_t kBlockSize = std::size_t(64) << 10;

    // Blocks of the records' bytes, never moved: the records point into them.
    std::vector<std::unique_ptr<char[]>> blocks_;
    std::size_t blockSize_ = 0; // of the last block
    std::size_t blockUsed_ = 0; // of the last block
    std::deque<std::string_view> records_;
    std::size_t bytes_ = 0;
};

} // namespace tf
