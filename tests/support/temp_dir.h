#pragma once
// A real temporary folder for a test, removed with everything in it at the end.

#include "platform/file_time.h"

#include <string>

namespace tf::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::string &path() const { return path_; }
    std::string operator/(const std::string &name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Small file helpers for building fixtures.
void WriteFile(const std::string &path, const std::string &content); // creates parent folders
std::string ReadFile(const std::string &path);                        // "" when missing
void MakeFolders(const std::string &path);
// Sets the last-write time, in seconds and nanoseconds since the Unix epoch.
void SetWriteTime(const std::string &path, long long seconds, long nanoseconds = 0);
// A sorted listing of a tree: one line per entry, "d path" or "f path size".
std::string TreeListing(const std::string &root);
// True when a copy's temporary file lies in folder (one level).
bool HasTemporaryIn(const std::string &folder);
// The file time of a calendar time in UTC.
FileTime UtcTime(int year, int month, int day, int hour, int minute, int second);

} // namespace tf::test
