#include "engine/write_time.h"

#include "platform/volume.h"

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

} // namespace

std::string FileSystemName(const std::string &path) {
    return FileSystemTypeName(path);
}

bool SameWriteTimeOn(const std::string &fileSystemA, FileTime timeA, const std::string &fileSystemB,
                     FileTime timeB) {
    // Identical times are equal on any pair of volumes; this also spares the
    // walks the volume query for every unchanged file.
    if (timeA == timeB)
        return true;
    if (IsFatName(fileSystemB) && !IsFatName(fileSystemA))
        return SameOnFatGrid(timeA, timeB);
    return false;
}

bool SameWriteTime(const std::string &pathA, FileTime timeA, const std::string &pathB,
                   FileTime timeB, bool inOrder) {
    if (!inOrder)
        return SameWriteTime(pathB, timeB, pathA, timeA, true);
    if (timeA == timeB)
        return true;
    return SameWriteTimeOn(FileSystemName(pathA), timeA, FileSystemName(pathB), timeB);
}

bool FolderFileSystems::sameWriteTime(FileTime sourceTime, FileTime targetTime) {
    if (sourceTime == targetTime)
        return true;
    if (!sourceName_)
        sourceName_ = FileSystemName(sourceFolder_);
    if (!targetName_)
        targetName_ = FileSystemName(targetFolder_);
    return SameWriteTimeOn(*sourceName_, sourceTime, *targetName_, targetTime);
}

} // namespace tf
