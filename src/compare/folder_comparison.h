#pragma once
// Compares a task's source with its target without changing anything on
// disk: walks the source, then the target, counts what each side holds,
// decides for every file whether the other side has the same file (same
// relative path, size and last-write time), and lists the files that differ.
// Each side is walked in its own order, but the disk is read once: the source
// side lists every folder together with its counterpart, and records there
// what the target side's walk will do in the counterpart, a few bytes a file.

#include "compare/compare_host.h"
#include "compare/difference_reason.h"
#include "compare/folder_listing.h"
#include "compare/recorded_folders.h"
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
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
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
    // Helper threads that list the trees ahead of the walk (0: none).
    int ReadAheadThreads = MetadataReadAhead::DefaultThreads();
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
    // The target subfolders whose walks the source side recorded in one
    // folder, by their names: the name of the source subfolder each was
    // walked with, and the record's number.
    using Recorded = std::unordered_map<std::string, std::pair<std::string, std::uint32_t>>;

    // Walks folder, listed now, and tests each file against the same name in
    // otherFolder, whose listing is read only when otherListed (it is a
    // folder that this side may look into). On the source side, the target
    // side's walk of otherFolder is recorded too: its number, if it was.
    std::optional<std::uint32_t> CompareFolder(const std::string &folder,
                                               const std::string &otherFolder, bool sourceSide,
                                               bool otherListed);
    // The target side's walk of folder as the source side recorded it.
    void CompareRecordedFolder(std::uint32_t record, const std::string &folder,
                               const std::string &otherFolder);
    // What the walk of folder does at each entry of here, tested against
    // there (the listing of otherFolder, empty when not listed), appended to
    // outcomes. Recorded tells which of the subfolders' walks are recorded
    // already.
    void DecideEntries(const std::string &folder, const FolderListing &here,
                       const FolderListing &there, bool sourceSide, FolderFileSystems &fileSystems,
                       bool foldCase, const Recorded *recorded, std::string &outcomes);
    // The walk itself: counts, lists and steps into subfolders. On the source
    // side, the target folders recorded on the way are added to recorded.
    void WalkEntries(std::string_view outcomes, const std::string &folder,
                     const std::string &otherFolder, bool sourceSide, Recorded *recorded);
    // The listing of folder (below the read-ahead's root of that number):
    // a helper's, or read now.
    FolderListing read(std::size_t root, const std::string &folder,
                       const std::function<bool()> &keepReading);
    bool EntersSubfolder(const std::string &folder, const DirEntry &subfolder) const;
    // How file differs from its counterpart; none when that is a file of the
    // same size and write time.
    static std::optional<DifferenceReason> Difference(const DirEntry &file,
                                                      const DirEntry *counterpart,
                                                      FolderFileSystems &fileSystems,
                                                      bool sourceSide);
    void CompareSingleFile(const std::string &sourceFile, const std::string &targetText);
    void NoteUnreadable(const std::string &folder, int error);
    // Whether folder of side, listed (or, as recorded, at place when placed),
    // lies where the side's tree does; when not, the change is kept and the
    // comparison stops.
    bool InPlace(bool sourceSide, const std::string &folder, const FolderListing &listing);
    bool InPlace(bool sourceSide, const std::string &folder, bool placed, const FolderPlace &place,
                 const std::vector<DirEntry> &entries);
    void StopForChange();
    // The counters as the six texts of a side.
    SideSummary CountedSide(const char *type, bool listViewable) const;

    CompareHost &host_;
    MessagePump pump_;
    RecordedFolders recorded_; // from the source side's walk to the target's
    TargetCaseRule caseRule_{true};
    std::unique_ptr<MetadataReadAhead> readAhead_; // while a side is walked
    std::optional<SideWatch> sides_;               // while a comparison runs
    // A target inside the source is walked by both sides.
    std::unordered_set<std::string> unreadableNoted_;
};

} // namespace tf
