#pragma once
// What one side of a comparison yields: the six texts of its column in the
// summary table, and whether its list of differing files may be viewed.

#include <array>
#include <string>

namespace tf {

inline constexpr int kSummaryRows = 6;

// The first cells of the summary table's rows, top to bottom.
inline constexpr std::array<const char *, kSummaryRows> kSummaryCaptions = {
    "Type", "Total Size", "Total Subfolders", "Total Files", "Identical Files", "Different Files"};

// The texts of the "Type" row.
inline constexpr const char *kTypeFolder = "Folder";
inline constexpr const char *kTypeFile = "File";
inline constexpr const char *kTypeNotFound = "Not Found";
inline constexpr const char *kTypeWrongVolume = "Error of disk volume name";

struct SideSummary {
    std::array<std::string, kSummaryRows> texts{"0", "0", "0", "0", "0", "0"};
    bool listViewable = false;

    const std::string &type() const { return texts[0]; }
    // False for a side that was not there to compare ("Not Found", or a disk
    // with another volume label).
    bool compared() const { return type() == kTypeFolder || type() == kTypeFile; }
};

} // namespace tf
