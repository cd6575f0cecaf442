#pragma once
// Compares a task's source with its target without changing anything on
// disk: walks the source, then the target, counts what each side holds,
// decides for every file whether the other side has the same file (same
// relative path, size and last-write time), and lists the files that differ.

#include "compare/compare_host.h"
#include "compare/difference_reason.h"
#include "compare/folder_listing.h"
#include "compare/side_summary.h"
#include "engine/message_pump.h"
#include "engine/metadata_read_ahead.h"
#include "engine/name_case.h"
#include "engine/side_watch.h"
#include "engine/write_time.h"
#include "platform/directory.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace tf {

// Counts of the side being compared. 64-bit: a tree of more than 2^31 files
// must not wrap.
struct CompareCounters {
    std::uint64_t TotalSize = 0;
    std::int64_t FolderCount = 0;
    std::int64_t FileCount = 0;
    std::int64_t IdenticalCount = 0;
    std::int64_t DifferentCount = 0;
};

struct DifferentFile {
    std::string path;
    FileTime lastWrite = 0;
    std::uint64_t size = 0;
    DifferenceReason reason = DifferenceReason::OnlyInSource;
};

// The file found last comes first.
using DifferenceList = std::deque<DifferentFile>;

// A folder of either side whose entries could not all be read: what it holds
// is left out of the counts, so the sides may differ more than they show.
struct UnreadableFolder {
    std::string path;
    int error = 0; // errno
};

struct ComparisonResult {
    SideSummary source;
    SideSummary target;
};

class FolderComparison {
  public:
    explicit FolderComparison(CompareHost &host) : host_(host), pump_(host) {}

    // The whole comparison of one task. The texts are the task's source and
    // target as the task holds them, volume prefix included. The host hears
    // of the source side before the target side is walked.
    ComparisonResult RunComparison(const std::string &sourceText, const std::string &targetText);

    // Set by the window's Stop: the walk ends at its next entry, and the rest
    // of the comparison finds no further entries. Cleared when a comparison
    // starts.
    bool StopCompare = false;
    // The source is one file: the target side only counts.
    bool SingleFileSource = false;
    // The setting a run compares FAT times with, so that the comparison
    // lists what a run would copy.
    FatHourShift fatHours = FatHourShift::SameTime;
    CompareCounters Counters;
    DifferenceList SourceDifferences;
    DifferenceList TargetDifferences;
    // Of both sides, each once, in the order met.
    std::vector<UnreadableFolder> UnreadableFolders;
    // A side whose file system changed under the comparison (a disk
    // unmounted, another folder in a root's place): the comparison stopped
    // there, since what it would read next is not the task's tree.
    std::optional<SideChange> ChangedSide;

  private:
    // Walks folder and tests each file against the same name in otherFolder,
    // whose listing is read only when otherListed (it is a folder that this
    // side may look into).
    void CompareFolder(const std::string &folder, const std::string &otherFolder, bool sourceSide,
                       bool otherListed);
    // A listing from the kept ones or the disk, timed for the read-ahead.
    FolderListing take(const std::string &folder, const std::function<bool()> &keepReading);
    void CompareFile(const std::string &folder, const DirEntry &file, const DirEntry *counterpart,
                     FolderFileSystems &fileSystems, bool sourceSide);
    bool EntersSubfolder(const std::string &folder, const DirEntry &subfolder) const;
    // How file differs from its counterpart; none when that is a file of the
    // same size and write time.
    static std::optional<DifferenceReason> Difference(const DirEntry &file,
                                                      const DirEntry *counterpart,
                                                      FolderFileSystems &fileSystems,
                                                      bool sourceSide);
    void CompareSingleFile(const std::string &sourceFile, const std::string &targetText);
    void NoteUnreadable(const std::string &folder, int error);
    // Whether a listing of folder on side lies where the side's tree does;
    // when not, the change is kept and the comparison stops.
    bool InPlace(bool sourceSide, const std::string &folder, const FolderListing &listing);
    void StopForChange();
    // The counters as the six texts of a side.
    SideSummary CountedSide(const char *type, bool listViewable) const;

    CompareHost &host_;
    MessagePump pump_;
    ListingCache listings_;
    TargetCaseRule caseRule_{true};
    std::unique_ptr<MetadataReadAhead> readAhead_; // while a side is walked
    std::optional<SideWatch> sides_;               // while a comparison runs
    // A target inside the source is walked by both sides.
    std::unordered_set<std::string> unreadableNoted_;
};

} // namespace tf
