#pragma once
// The names old versions take in a versions folder, and what a name tells
// of the version it holds: a run's folder "2027-01-03 061500" or a file's
// "name 2027-01-03 061500.ext", with "-2", "-3", ... after the stamp where
// two runs of one second would meet.

#include <ctime>
#include <optional>
#include <string>

namespace tf {

// "2027-01-03 061500": when, in local time.
std::string VersionStamp(std::time_t when);

// A stamp, and the number that parts two of the same second (1: none).
struct VersionTime {
    std::string stamp;
    int sequence = 1;
    // Newer first: by stamp, then by sequence.
    bool newerThan(const VersionTime &other) const;
};

// "2027-01-03 061500" or "2027-01-03 061500-2" for a run's folder.
std::string RunFolderName(const VersionTime &time);
std::optional<VersionTime> RunFolderTime(const std::string &name);

// "name 2027-01-03 061500.ext" for the file "name.ext"; the stamp goes
// before the last extension (none for ".name" or a name without a dot).
std::string StampedName(const std::string &name, const VersionTime &time);

// What a stamped name holds: the name the version had, and when.
struct StampedVersion {
    std::string name;
    VersionTime time;
};
std::optional<StampedVersion> ParseStampedName(const std::string &name);

} // namespace tf
