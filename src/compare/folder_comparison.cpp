#include "compare/folder_comparison.h"

#include "platform/size_and_time_text.h"
#include "engine/walk_steps.h"
#include "engine/write_time.h"
#include "tasks/volume_prefix.h"

#include <algorithm>
#include <chrono>
#include <unordered_set>

namespace tf {

namespace {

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
    listings_.clear();
    caseRule_ = TargetCaseRule(true); // the disk may have changed since

    const std::string src = StripVolumePrefix(sourceText);
    const std::string dst = StripVolumePrefix(targetText);
    sides_.emplace(src, dst);
    ComparisonResult result;

    if (!VolumeMatches(sourceText)) {
        result.source = AbsentSide(kTypeWrongVolume);
    } else if (DirectoryExists(src)) {
        // The source side lists both trees; the target side mostly finds
        // them kept, and is read ahead on its own (for what was not kept).
        readAhead_ = std::make_unique<MetadataReadAhead>(std::vector<std::string>{src, dst},
                                                         MetadataReadAhead::DefaultThreads());
        CompareFolder(src, dst, true, DirectoryExists(dst));
        readAhead_.reset();
        result.source = CountedSide(kTypeFolder, Counters.DifferentCount > 0);
    } else if (FileExists(src)) {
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
    } else if (DirectoryExists(dst)) {
        readAhead_ = std::make_unique<MetadataReadAhead>(std::vector<std::string>{dst, src},
                                                         MetadataReadAhead::DefaultThreads());
        CompareFolder(dst, src, false, !SingleFileSource && DirectoryExists(src));
        readAhead_.reset();
        if (SingleFileSource)
            Counters.DifferentCount = std::max<std::int64_t>(
                0, Counters.FileCount - Counters.IdenticalCount); // a stop may count fewer
        result.target = CountedSide(kTypeFolder, !SingleFileSource && Counters.DifferentCount > 0);
    } else {
        result.target = AbsentSide(kTypeNotFound);
    }
    listings_.clear();
    sides_.reset();
    return result;
}

void FolderComparison::CompareFolder(const std::string &folderPath, const std::string &otherPath,
                                     bool sourceSide, bool otherListed) {
    if (StopCompare)
        return;
    const std::string folder = WithTrailingSlash(folderPath);
    const std::string other = WithTrailingSlash(otherPath);
    // A folder of many thousand entries must not hold the window up while it
    // is read, nor keep a Stop waiting.
    const auto keepReading = [this] {
        pump_.letMessagesRun();
        return !StopCompare;
    };
    FolderListing here = take(folder, keepReading);
    if (!InPlace(sourceSide, folder, here))
        return;
    if (here.error())
        NoteUnreadable(folderPath, here.error());
    // The other side's folders count where that side's walk reads them.
    FolderListing there = otherListed ? take(other, keepReading) : FolderListing();
    if (otherListed && !InPlace(!sourceSide, other, there))
        return;
    FolderFileSystems fileSystems = sourceSide ? FolderFileSystems(folder, other, fatHours)
                                               : FolderFileSystems(other, folder, fatHours);
    const bool volumeSystemEntriesHere = HoldsVolumeSystemEntries(folder, here.entries());
    // On a target that ignores case, "photo.jpg" there is the source's
    // "Photo.jpg", and a second source name that differs only in case has no
    // counterpart it could ever have (a run does not copy it).
    const bool foldCase = caseRule_.ignoresCase(sourceSide ? other : folder);
    std::unordered_set<std::string> claimedNames;

    for (const DirEntry &entry : here.entries()) {
        if (StopCompare)
            return;
        host_.stepProgress();
        pump_.letMessagesRun();
        if (!sides_->inPlace(true)) {
            StopForChange();
            return;
        }
        if (NotWalked(entry.name, volumeSystemEntriesHere))
            continue;
        const bool caseVariant =
            foldCase && sourceSide && !claimedNames.insert(FoldedName(entry.name)).second;
        const DirEntry *counterpart = caseVariant ? nullptr : there.find(entry.name, foldCase);
        // A pipe, socket or device counts as a file of its size: the listing
        // looked at it, nothing opens it.
        if (!entry.isFolder()) {
            CompareFile(folder, entry, counterpart, fileSystems, sourceSide);
            continue;
        }
        ++Counters.FolderCount;
        if (EntersSubfolder(folder, entry))
            CompareFolder(folder + entry.name,
                          other + (counterpart ? counterpart->name : entry.name), sourceSide,
                          !SingleFileSource && counterpart && counterpart->isFolder());
    }
    if (sourceSide) {
        listings_.keep(folder, std::move(here));
        listings_.keep(other, std::move(there));
    }
}

void FolderComparison::CompareFile(const std::string &folder, const DirEntry &file,
                                   const DirEntry *counterpart, FolderFileSystems &fileSystems,
                                   bool sourceSide) {
    ++Counters.FileCount;
    Counters.TotalSize += file.size;
    if (SingleFileSource)
        return;
    const std::optional<DifferenceReason> reason =
        Difference(file, counterpart, fileSystems, sourceSide);
    if (!reason) {
        ++Counters.IdenticalCount;
        return;
    }
    ++Counters.DifferentCount;
    DifferenceList &list = sourceSide ? SourceDifferences : TargetDifferences;
    list.push_front({folder + file.name, file.lastWrite, file.size, *reason});
}

FolderListing FolderComparison::take(const std::string &folder,
                                     const std::function<bool()> &keepReading) {
    const auto started = std::chrono::steady_clock::now();
    FolderListing listing = listings_.take(folder, keepReading);
    if (readAhead_)
        readAhead_->folderWalked(std::chrono::steady_clock::now() - started,
                                 listing.entries().size());
    return listing;
}

bool FolderComparison::EntersSubfolder(const std::string &folder, const DirEntry &subfolder) const {
    // A link is walked like a folder on either side (a comparison only
    // reads), unless it leads back to a folder of the walk in progress: that
    // walk would never end.
    return !subfolder.isLink() || !IsSameOrInside(folder, folder + subfolder.name);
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
    FindEntry(sourceFile, file);
    const std::string targetFolder = WithTrailingSlash(StripVolumePrefix(targetText));
    DirEntry counterpart;
    const bool found = FindEntry(targetFolder + BaseName(sourceFile), counterpart);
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
    const TreeSide side = sourceSide ? TreeSide::Source : TreeSide::Target;
    FolderPlace place;
    const bool inPlace = listing.listed() && listing.place(place)
                             ? sides_->listed(side, folder, place, listing.entries())
                             : sides_->inPlaceBefore(side, folder);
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
