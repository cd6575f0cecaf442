/*
 * Packs each folder's record into a run of bytes and unpacks it again by number. keep encodes the
 * flags, the places that are known, the error and the two entry counts, then copies the outcomes
 * behind them; at must take them back in that same order. Records lie one after another in heap
 * blocks, and records_ holds a view of each.
 */
#include "compare/recorded_folders.h"

#include "compare/compact_bytes.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace tf {

namespace {

// Bits of a record's first number: 3 means both places follow, 2 only the counterpart's, 0
// neither.
constexpr unsigned kFolderPlaced = 1;
constexpr unsigned kCounterpartPlaced = 2;

void AppendPlace(std::string &bytes, const FolderPlace &place) {
    AppendNumber(bytes, place.device);
    AppendNumber(bytes, place.inode);
}

bool TakePlace(std::string_view &bytes, FolderPlace &place) {
    return TakeNumber(bytes, place.device) && TakeNumber(bytes, place.inode);
}

} // namespace

std::optional<std::uint32_t> RecordedFolders::keep(const RecordedFolder &folder) {
    std::string bytes;
    AppendNumber(bytes, (folder.folderPlaced ? kFolderPlaced : 0) |
                            (folder.counterpartPlaced ? kCounterpartPlaced : 0));
    if (folder.folderPlaced)
        AppendPlace(bytes, folder.folderPlace);
    if (folder.counterpartPlaced)
        AppendPlace(bytes, folder.counterpartPlace);
    AppendNumber(bytes, static_cast<std::uint64_t>(folder.error));
    AppendNumber(bytes, folder.folderEntries);
    AppendNumber(bytes, folder.counterpartEntries);
    const std::size_t size = bytes.size() + folder.outcomes.size();
    // Checked before anything is stored, so a refusal leaves the store as it was and a smaller
    // record may still fit later.
    if (bytes_ + size > kMaxBytes || records_.size() > UINT32_MAX)
        return std::nullopt;
    // With 65,000 bytes used of a 65,536-byte block, a 600-byte record opens a new block and the
    // last 536 bytes stay unused.
    if (blocks_.empty() || blockUsed_ + size > blockSize_) {
        // A record larger than a block gets one of its own size.
        blockSize_ = std::max(size, kBlockSize);
        blocks_.push_back(std::make_unique_for_overwrite<char[]>(blockSize_));
        blockUsed_ = 0;
    }
    char *at = blocks_.back().get() + blockUsed_;
    std::memcpy(at, bytes.data(), bytes.size());
    std::memcpy(at + bytes.size(), folder.outcomes.data(), folder.outcomes.size());
    blockUsed_ += size;
    bytes_ += size;
    records_.emplace_back(at, size);
    return static_cast<std::uint32_t>(records_.size() - 1);
}

RecordedFolder RecordedFolders::at(std::uint32_t number) const {
    RecordedFolder folder;
    std::string_view bytes = records_.at(number);
    std::uint64_t flags = 0, error = 0;
    TakeNumber(bytes, flags);
    folder.folderPlaced = flags & kFolderPlaced;
    folder.counterpartPlaced = flags & kCounterpartPlaced;
    if (folder.folderPlaced)
        TakePlace(bytes, folder.folderPlace);
    if (folder.counterpartPlaced)
        TakePlace(bytes, folder.counterpartPlace);
    TakeNumber(bytes, error);
    folder.error = static_cast<int>(error);
    TakeNumber(bytes, folder.folderEntries);
    TakeNumber(bytes, folder.counterpartEntries);
    // Whatever the numbers leave over is the outcomes, so these need no length of their own but
    // must come last.
    folder.outcomes = bytes;
    return folder;
}

void RecordedFolders::clear() {
    records_.clear();
    blocks_.clear();
    blockUsed_ = blockSize_ = 0;
    bytes_ = 0;
}

} // namespace tf
