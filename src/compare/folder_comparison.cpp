#include "compare/folder_comparison.h"

#include "compare/entry_outcomes.h"
#include "engine/walk_steps.h"
#include "engine/write_time.h"
#include "platform/side_file_system.h"
#include "platform/size_and_time_text.h"
#include "tasks/volume_prefix.h"

#include <algorithm>
#include <chrono>
#include <unordered_set>

namespace tf {

namespace {

// The roots of either side's read-ahead: the folders the side's walk is in,
// then their counterparts.
constexpr std::size_t kHere = 0;
constexpr std::size_t kThere = 1;

// How many entries are decided between two looks at the window's messages.
constexpr std::size_t kEntriesPerTurn = 256;

// A side that was not there to compare: its type and "0" in every other row.
SideSummary AbsentSide(const char *type) {
    SideSummary side;
    side.texts[0] = type;
    return side;
}

} // namespace

ComparisonResult FolderComparison::RunComparison(const std::string &sourceText,
                                                 const std::string &targetText) {
    StopCompare = false;
    SingleFileSource = false;
    Counters = {};
    SourceDifferences.clear();
    TargetDifferences.clear();
    UnreadableFolders.clear();
    ChangedSide.reset();
    unreadableNoted_.clear();
    recorded_.clear();
    caseRule_ = TargetCaseRule(true); // the disk may have changed since

    const std::string src = StripVolumePrefix(sourceText);
    const std::string dst = StripVolumePrefix(targetText);
    sides_.emplace(src, dst);
    ComparisonResult result;
    std::optional<std::uint32_t> targetRoot; // the target side's walk, recorded

    if (!VolumeMatches(sourceText)) {
        result.source = AbsentSide(kTypeWrongVolume);
    } else if (SideAt(src).folderExists(src)) {
        // The source side lists both trees, with the helpers from the start;
        // the target side has only what was not recorded to list, and is
        // read ahead once that is slow.
        readAhead_ = std::make_unique<MetadataReadAhead>(std::vector<std::string>{src, dst},
                                                         ReadAheadThreads, true);
        targetRoot = CompareFolder(src, dst, true, SideAt(dst).folderExists(dst));
        readAhead_.reset();
        result.source = CountedSide(kTypeFolder, Counters.DifferentCount > 0);
    } else if (SideAt(src).fileExists(src)) {
        SingleFileSource = true;
        CompareSingleFile(src, targetText);
        result.source = CountedSide(kTypeFile, false);
        result.source.texts[1] = SizeText(SourceDifferences.front().size);
        result.source.texts[2] = "0";
        result.source.texts[3] = "1";
    } else {
        result.source = AbsentSide(kTypeNotFound);
    }
    host_.sourceSideReady(result.source);
    host_.processEvents();

    // A single source file carries its identical count over to the target.
    const std::int64_t identical = SingleFileSource ? Counters.IdenticalCount : 0;
    Counters = {};
    Counters.IdenticalCount = identical;

    if (!VolumeMatches(targetText)) {
        result.target = AbsentSide(kTypeWrongVolume);
    } else if (SideAt(dst).folderExists(dst)) {
        readAhead_ = std::make_unique<MetadataReadAhead>(std::vector<std::string>{dst, src},
                                                         ReadAheadThreads);
        const bool sourceListed = !SingleFileSource && SideAt(src).folderExists(src);
        if (targetRoot && sourceListed)
            CompareRecordedFolder(*targetRoot, dst, src);
        else
            CompareFolder(dst, src, false, sourceListed);
        readAhead_.reset();
        if (SingleFileSource)
            Counters.DifferentCount = std::max<std::int64_t>(
                0, Counters.FileCount - Counters.IdenticalCount); // a stop may count fewer
        result.target = CountedSide(kTypeFolder, !SingleFileSource && Counters.DifferentCount > 0);
    } else {
        result.target = AbsentSide(kTypeNotFound);
    }
    recorded_.clear();
    sides_.reset();
    return result;
}

std::optional<std::uint32_t> FolderComparison::CompareFolder(const std::string &folderPath,
                                                             const std::string &otherPath,
                                                             bool sourceSide, bool otherListed) {
    if (StopCompare)
        return std::nullopt;
    const std::string folder = WithTrailingSlash(folderPath);
    const std::string other = WithTrailingSlash(otherPath);
    // A folder of many thousand entries must not hold the window up while it
    // is read, nor keep a Stop waiting.
    const auto keepReading = [this] {
        pump_.letMessagesRun();
        return !StopCompare;
    };
    const FolderListing here = read(kHere, folder, keepReading);
    if (!InPlace(sourceSide, folder, here))
        return std::nullopt;
    if (here.error())
        NoteUnreadable(folderPath, here.error());
    // The other side's folders count where that side's walk reads them.
    const FolderListing there = otherListed ? read(kThere, other, keepReading) : FolderListing();
    if (otherListed && !InPlace(!sourceSide, other, there))
        return std::nullopt;
    FolderFileSystems fileSystems = sourceSide ? FolderFileSystems(folder, other, fatHours)
                                               : FolderFileSystems(other, folder, fatHours);
    // On a target that ignores case, "photo.jpg" there is the source's
    // "Photo.jpg", and a second source name that differs only in case has no
    // counterpart it could ever have (a run does not copy it).
    const bool foldCase = caseRule_.ignoresCase(sourceSide ? other : folder);
    Recorded recorded;
    {
        std::string outcomes;
        DecideEntries(folder, here, there, sourceSide, fileSystems, foldCase, nullptr, outcomes);
        WalkEntries(outcomes, folder, other, sourceSide, sourceSide ? &recorded : nullptr);
    }
    // The target side would read both folders again; what its walk does in
    // the target folder is decided now instead, from the same listings.
    if (!sourceSide || !otherListed || !here.listed() || !there.listed() || StopCompare)
        return std::nullopt;
    RecordedFolder target;
    target.folderPlaced = there.place(target.folderPlace);
    target.counterpartPlaced = here.place(target.counterpartPlace);
    target.error = there.error();
    target.folderEntries = there.entries().size();
    target.counterpartEntries = here.entries().size();
    std::string outcomes;
    DecideEntries(other, there, here, false, fileSystems, foldCase, &recorded, outcomes);
    if (StopCompare)
        return std::nullopt;
    target.outcomes = outcomes;
    return recorded_.keep(target);
}

void FolderComparison::CompareRecordedFolder(std::uint32_t record, const std::string &folderPath,
                                             const std::string &otherPath) {
    if (StopCompare)
        return;
    const std::string folder = WithTrailingSlash(folderPath);
    const std::string other = WithTrailingSlash(otherPath);
    const RecordedFolder recorded = recorded_.at(record);
    // Both listings are at hand, as they were read.
    if (readAhead_)
        readAhead_->folderWalked(kHere, folder, {}, false);
    if (!InPlace(false, folder, recorded.folderPlaced, recorded.folderPlace, {}))
        return;
    if (recorded.error)
        NoteUnreadable(folderPath, recorded.error);
    if (readAhead_)
        readAhead_->folderWalked(kThere, other, {}, false);
    if (!InPlace(true, other, recorded.counterpartPlaced, recorded.counterpartPlace, {}))
        return;
    WalkEntries(recorded.outcomes, folder, other, false, nullptr);
}

void FolderComparison::DecideEntries(const std::string &folder, const FolderListing &here,
                                     const FolderListing &there, bool sourceSide,
                                     FolderFileSystems &fileSystems, bool foldCase,
                                     const Recorded *recorded, std::string &outcomes) {
    const bool volumeSystemEntriesHere = HoldsVolumeSystemEntries(folder, here.entries());
    std::unordered_set<std::string> claimedNames;
    std::size_t decided = 0;
    for (const DirEntry &entry : here.entries()) {
        // Deciding for a large folder takes a while too.
        if (++decided % kEntriesPerTurn == 0) {
            pump_.letMessagesRun();
            if (StopCompare)
                return;
        }
        EntryOutcome outcome;
        if (NotWalked(entry.name, volumeSystemEntriesHere)) {
            AppendOutcome(outcomes, outcome);
            continue;
        }
        const bool caseVariant =
            foldCase && sourceSide && !claimedNames.insert(FoldedName(entry.name)).second;
        const DirEntry *counterpart = caseVariant ? nullptr : there.find(entry.name, foldCase);
        // A pipe, socket or device counts as a file of its size: the listing
        // looked at it, nothing opens it.
        if (!entry.isFolder()) {
            outcome.size = entry.size;
            outcome.kind = EntryOutcome::Kind::CountedFile;
            if (!SingleFileSource) {
                const std::optional<DifferenceReason> reason =
                    Difference(entry, counterpart, fileSystems, sourceSide);
                outcome.kind =
                    reason ? EntryOutcome::Kind::DifferentFile : EntryOutcome::Kind::IdenticalFile;
                if (reason) {
                    outcome.reason = *reason;
                    outcome.lastWrite = entry.lastWrite;
                    outcome.name = entry.name;
                }
            }
            AppendOutcome(outcomes, outcome);
            continue;
        }
        outcome.kind = EntryOutcome::Kind::Folder;
        outcome.name = entry.name;
        outcome.entered = EntersSubfolder(folder, entry);
        outcome.partnerName = counterpart ? counterpart->name : entry.name;
        outcome.partnerListed = !SingleFileSource && counterpart && counterpart->isFolder();
        // Only a walk of this very pair of folders will do.
        if (recorded && outcome.entered && outcome.partnerListed) {
            const auto made = recorded->find(entry.name);
            if (made != recorded->end() && made->second.first == counterpart->name)
                outcome.record = made->second.second;
        }
        AppendOutcome(outcomes, outcome);
    }
}

void FolderComparison::WalkEntries(std::string_view outcomes, const std::string &folder,
                                   const std::string &other, bool sourceSide, Recorded *recorded) {
    DifferenceList &differences = sourceSide ? SourceDifferences : TargetDifferences;
    OutcomeReader reader(outcomes);
    for (EntryOutcome entry; reader.next(entry);) {
        if (StopCompare)
            return;
        host_.stepProgress();
        pump_.letMessagesRun();
        if (!sides_->inPlace(true)) {
            StopForChange();
            return;
        }
        switch (entry.kind) {
        case EntryOutcome::Kind::PassedOver:
            break;
        case EntryOutcome::Kind::CountedFile:
        case EntryOutcome::Kind::IdenticalFile:
        case EntryOutcome::Kind::DifferentFile:
            ++Counters.FileCount;
            Counters.TotalSize += entry.size;
            if (entry.kind == EntryOutcome::Kind::IdenticalFile) {
                ++Counters.IdenticalCount;
            } else if (entry.kind == EntryOutcome::Kind::DifferentFile) {
                ++Counters.DifferentCount;
                differences.push_front(
                    {folder + std::string(entry.name), entry.lastWrite, entry.size, entry.reason});
            }
            break;
        case EntryOutcome::Kind::Folder: {
            ++Counters.FolderCount;
            if (!entry.entered)
                break;
            const std::string subfolder = folder + std::string(entry.name);
            const std::string partner = other + std::string(entry.partnerName);
            if (entry.record) {
                CompareRecordedFolder(*entry.record, subfolder, partner);
                break;
            }
            const std::optional<std::uint32_t> made =
                CompareFolder(subfolder, partner, sourceSide, entry.partnerListed);
            if (recorded && made)
                recorded->try_emplace(std::string(entry.partnerName), std::string(entry.name),
                                      *made);
            break;
        }
        }
    }
}

FolderListing FolderComparison::read(std::size_t root, const std::string &folder,
                                     const std::function<bool()> &keepReading) {
    if (!readAhead_)
        return FolderListing::Read(folder, keepReading);
    std::unique_ptr<FolderReading> reader = readAhead_->take(root, folder, keepReading);
    const bool listedByWalk = !reader;
    const auto started = std::chrono::steady_clock::now();
    if (listedByWalk)
        reader = SideAt(folder).listFolder(folder);
    FolderListing listing = FolderListing::Read(*reader, keepReading);
    readAhead_->folderWalked(root, folder, listing.entries(), listedByWalk,
                             std::chrono::steady_clock::now() - started);
    return listing;
}

bool FolderComparison::EntersSubfolder(const std::string &folder, const DirEntry &subfolder) const {
    // A link is walked like a folder on either side (a comparison only
    // reads), unless it leads back to a folder of the walk in progress: that
    // walk would never end.
    return !subfolder.isLink() || !SideAt(folder).isSameOrInside(folder, folder + subfolder.name);
}

std::optional<DifferenceReason> FolderComparison::Difference(const DirEntry &file,
                                                             const DirEntry *counterpart,
                                                             FolderFileSystems &fileSystems,
                                                             bool sourceSide) {
    // A folder of that name is no counterpart. Attributes play no part: the
    // copy engine, too, leaves a file of equal size and time where it is.
    if (!counterpart)
        return sourceSide ? DifferenceReason::OnlyInSource : DifferenceReason::OnlyInTarget;
    if (counterpart->isFolder())
        return sourceSide ? DifferenceReason::FolderInTarget : DifferenceReason::FolderInSource;
    if (counterpart->size != file.size)
        return DifferenceReason::DifferentSize;
    const FileTime source = sourceSide ? file.lastWrite : counterpart->lastWrite;
    const FileTime target = sourceSide ? counterpart->lastWrite : file.lastWrite;
    if (fileSystems.sameWriteTime(source, target))
        return std::nullopt;
    return source > target ? DifferenceReason::NewerInSource : DifferenceReason::NewerInTarget;
}

void FolderComparison::CompareSingleFile(const std::string &sourceFile,
                                         const std::string &targetText) {
    DirEntry file;
    SideAt(sourceFile).lookUp(sourceFile, file);
    const std::string targetFolder = WithTrailingSlash(StripVolumePrefix(targetText));
    DirEntry counterpart;
    const std::string targetFile = targetFolder + BaseName(sourceFile);
    const bool found = SideAt(targetFile).lookUp(targetFile, counterpart) == 0;
    FolderFileSystems fileSystems(ParentFolder(sourceFile), targetFolder, fatHours);
    const std::optional<DifferenceReason> reason =
        Difference(file, found ? &counterpart : nullptr, fileSystems, true);
    if (reason)
        ++Counters.DifferentCount;
    else
        ++Counters.IdenticalCount;
    // Listed whatever the result: the source side's size is taken from here.
    SourceDifferences.push_front(
        {sourceFile, file.lastWrite, file.size, reason.value_or(DifferenceReason::Identical)});
}

bool FolderComparison::InPlace(bool sourceSide, const std::string &folder,
                               const FolderListing &listing) {
    FolderPlace place;
    const bool placed = listing.listed() && listing.place(place);
    return InPlace(sourceSide, folder, placed, place, listing.entries());
}

bool FolderComparison::InPlace(bool sourceSide, const std::string &folder, bool placed,
                               const FolderPlace &place, const std::vector<DirEntry> &entries) {
    const TreeSide side = sourceSide ? TreeSide::Source : TreeSide::Target;
    const bool inPlace =
        placed ? sides_->listed(side, folder, place, entries) : sides_->inPlaceBefore(side, folder);
    if (!inPlace)
        StopForChange();
    return inPlace;
}

void FolderComparison::StopForChange() {
    ChangedSide = sides_->change();
    StopCompare = true;
}

void FolderComparison::NoteUnreadable(const std::string &folder, int error) {
    if (unreadableNoted_.insert(folder).second)
        UnreadableFolders.push_back({folder, error});
}

SideSummary FolderComparison::CountedSide(const char *type, bool listViewable) const {
    SideSummary side;
    side.texts = {type,
                  SizeText(Counters.TotalSize),
                  std::to_string(Counters.FolderCount),
                  std::to_string(Counters.FileCount),
                  std::to_string(Counters.IdenticalCount),
                  std::to_string(Counters.DifferentCount)};
    side.listViewable = listViewable;
    return side;
}

} // namespace tf
