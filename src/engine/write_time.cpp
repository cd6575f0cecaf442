#include "engine/write_time.h"

#include "engine/options.h"
#include "platform/directory.h"
#include "platform/side_file_system.h"

#include <algorithm>
#include <utility>

namespace tf {

namespace {

bool IsFatName(const std::string &fileSystemName) {
    return fileSystemName.compare(0, 3, "FAT") == 0;
}

struct DaySecond {
    int day, hour, minute, second;
    bool operator==(const DaySecond &) const = default;
};

// Windows rounds a time up to the FAT grid when it writes a FAT copy, always
// moving a time with a non-zero second or fraction on, even one already on the
// grid; the day does not carry into the month.
DaySecond RoundedUpToGrid(const CalendarFields &t) {
    DaySecond r{t.day, t.hour, t.minute, t.second};
    if (t.millisecond != 0 || t.second != 0)
        r.second += (t.second % 2 != 0) ? 1 : 2;
    if (r.second > 59) {
        r.second = 0;
        ++r.minute;
    }
    if (r.minute > 59) {
        r.minute = 0;
        ++r.hour;
    }
    if (r.hour > 23) {
        r.hour = 0;
        ++r.day;
    }
    return r;
}

// Linux FAT drivers round down instead.
DaySecond RoundedDownToGrid(const CalendarFields &t) {
    return {t.day, t.hour, t.minute, t.second - t.second % 2};
}

bool SameOnFatGrid(FileTime source, FileTime fatCopy) {
    const CalendarFields a = LocalCalendarFields(source);
    const CalendarFields b = LocalCalendarFields(fatCopy);
    if (a.year != b.year || a.month != b.month)
        return false;
    const DaySecond copied{b.day, b.hour, b.minute, b.second};
    return copied == RoundedUpToGrid(a) || copied == RoundedDownToGrid(a);
}

constexpr FileTime kHour = 60 * 60 * kTicksPerSecond;

} // namespace

FatHourShift FatHourShiftOf(const Options &options) {
    return options.fatHourShiftIsSameTime() ? FatHourShift::SameTime : FatHourShift::Differs;
}

std::string FileSystemName(const std::string &path) {
    return SideAt(path).fileSystemType(path);
}

TimeKeeping TimeKeepingOf(const std::string &folder, bool mayWrite) {
    TimeKeeping k;
    k.fileSystem = FileSystemName(folder);
    k.resolution = SideAt(folder).timeGrid(folder, k.fileSystem, mayWrite);
    return k;
}

bool SameWriteTimeOn(const TimeKeeping &a, FileTime timeA, const TimeKeeping &b, FileTime timeB,
                     FatHourShift fatHours) {
    // Identical times are equal on any pair of volumes; this also spares the
    // walks the volume query for every unchanged file.
    if (timeA == timeB)
        return true;
    const bool fatA = IsFatName(a.fileSystem), fatB = IsFatName(b.fileSystem);
    if (!fatA && !fatB) {
        const FileTime apart = timeA > timeB ? timeA - timeB : timeB - timeA;
        return apart < std::max(a.resolution, b.resolution);
    }
    const auto same = [&](FileTime shiftedA) {
        return shiftedA == timeB || (fatB && !fatA && SameOnFatGrid(shiftedA, timeB));
    };
    if (same(timeA))
        return true;
    if (fatHours == FatHourShift::Differs)
        return false;
    for (const FileTime shift : {kHour, 2 * kHour})
        if (same(timeA + shift) || same(timeA - shift))
            return true;
    return false;
}

bool SameWriteTime(const std::string &pathA, FileTime timeA, const std::string &pathB,
                   FileTime timeB, bool inOrder, FatHourShift fatHours) {
    if (!inOrder)
        return SameWriteTime(pathB, timeB, pathA, timeA, true, fatHours);
    if (timeA == timeB)
        return true;
    return SameWriteTimeOn(TimeKeepingOf(ParentFolder(pathA), false), timeA,
                           TimeKeepingOf(ParentFolder(pathB), true), timeB, fatHours);
}

const MetadataHeld &FolderFileSystems::targetHolds() {
    // By type alone: telling it by a probe would write into the target.
    if (!targetHolds_)
        targetHolds_ =
            MetadataHeldBy(target_ ? target_->fileSystem : FileSystemName(targetFolder_));
    return *targetHolds_;
}

bool FolderFileSystems::sameWriteTime(FileTime sourceTime, FileTime targetTime) {
    if (sourceTime == targetTime)
        return true;
    if (!source_)
        source_ = TimeKeepingOf(sourceFolder_, sourceWritten_);
    if (!target_)
        target_ = TimeKeepingOf(targetFolder_, targetWritten_);
    return SameWriteTimeOn(*source_, sourceTime, *target_, targetTime, fatHours_);
}

} // namespace tf
