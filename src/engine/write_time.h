#pragma once
// Equality of two last-write times, with the tolerance that a FAT copy of a
// file needs: FAT keeps times on a two-second grid.

#include "platform/file_time.h"

#include <optional>
#include <string>

namespace tf {

// Upper-case file-system name of the volume that holds path ("EXT4",
// "FAT32", ...); "" when it cannot be told.
std::string FileSystemName(const std::string &path);

// True when the times count as equal. A is the source and B the target; with
// inOrder false the two are swapped first (the comparison window passes its
// sides in either order).
bool SameWriteTime(const std::string &pathA, FileTime timeA, const std::string &pathB,
                   FileTime timeB, bool inOrder);

// The same with the file-system names already known.
bool SameWriteTimeOn(const std::string &fileSystemA, FileTime timeA, const std::string &fileSystemB,
                     FileTime timeB);

// The file-system names of a source folder and its target folder, asked for
// only when a time comparison needs them and then kept for the whole folder:
// a walk over many files must not query the volume for each of them.
class FolderFileSystems {
  public:
    FolderFileSystems(std::string sourceFolder, std::string targetFolder)
        : sourceFolder_(std::move(sourceFolder)), targetFolder_(std::move(targetFolder)) {}
    // SameWriteTime for a source file and a target file of these folders.
    bool sameWriteTime(FileTime sourceTime, FileTime targetTime);

  private:
    std::string sourceFolder_, targetFolder_;
    std::optional<std::string> sourceName_, targetName_;
};

} // namespace tf
