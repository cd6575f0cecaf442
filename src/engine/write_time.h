#pragma once
// Equality of two last-write times. A copy on a file system with a coarser
// grid than its source's carries the source's time cut to that grid: FAT
// keeps times on a two-second grid (with a rule of its own), others keep
// whole seconds (SFTP shares, ext4 made with 128-byte inodes) or 10 ms
// (exFAT).

#include "platform/file_time.h"
#include "platform/metadata_update.h"

#include <optional>
#include <string>

namespace tf {

class Options;

// Whether two times on a FAT side that lie exactly one or two whole hours
// apart are the same time. FAT keeps local time: a disk written in another
// time zone, or before a change to or from summer time, reads every time an
// hour or two off. Only FAT: on any other volume an hour is a change.
enum class FatHourShift { Differs, SameTime };

// The setting of the general options.
FatHourShift FatHourShiftOf(const Options &options);

// Upper-case file-system name of the volume that holds path ("EXT4",
// "FAT32", ...); "" when it cannot be told.
std::string FileSystemName(const std::string &path);

// What a time comparison needs to know of the volume that holds one side.
struct TimeKeeping {
    std::string fileSystem;  // as FileSystemName gives it
    FileTime resolution = 1; // the grid of its times, in ticks (1: exact)
};

// The time keeping of the volume that holds folder. With mayWrite, a volume
// whose grid depends on the server behind it may be asked by writing a
// temporary file into folder (the target side of a copy, never a source).
TimeKeeping TimeKeepingOf(const std::string &folder, bool mayWrite);

// True when the times count as equal. A is the source and B the target; with
// inOrder false the two are swapped first (the comparison window passes its
// sides in either order).
bool SameWriteTime(const std::string &pathA, FileTime timeA, const std::string &pathB,
                   FileTime timeB, bool inOrder, FatHourShift fatHours);

// The same with the two volumes already known: equal when less than the
// coarser of the two grids apart. A FAT target of a source elsewhere takes
// the FAT rule instead, and any other pair with FAT in it counts as equal
// only when identical; with fatHours SameTime, either also after a shift of
// A's time by one or two whole hours.
bool SameWriteTimeOn(const TimeKeeping &a, FileTime timeA, const TimeKeeping &b, FileTime timeB,
                     FatHourShift fatHours);

// The time keeping of a source folder and its target folder, asked for only
// when a time comparison needs them and then kept for the whole folder: a
// walk over many files must not query the volume for each of them. The
// target's grid may be measured by writing into it; the source's only when
// the walk writes into the source anyway (mutual synchronization copies the
// target's files there, and their times get the source volume's grid). A
// reader that must write nothing passes targetWritten false.
class FolderFileSystems {
  public:
    FolderFileSystems(std::string sourceFolder, std::string targetFolder, FatHourShift fatHours,
                      bool sourceWritten = false, bool targetWritten = true)
        : sourceFolder_(std::move(sourceFolder)), targetFolder_(std::move(targetFolder)),
          fatHours_(fatHours), sourceWritten_(sourceWritten), targetWritten_(targetWritten) {}
    // SameWriteTime for a source file and a target file of these folders.
    bool sameWriteTime(FileTime sourceTime, FileTime targetTime);
    // What the target folder's file system holds of a file's metadata.
    const MetadataHeld &targetHolds();

  private:
    std::string sourceFolder_, targetFolder_;
    FatHourShift fatHours_;
    bool sourceWritten_;
    bool targetWritten_;
    std::optional<TimeKeeping> source_, target_;
    std::optional<MetadataHeld> targetHolds_;
};

} // namespace tf
