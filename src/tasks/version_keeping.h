#pragma once
// Where a task's replaced and removed files go: as the Settings say (the
// trash, or for good), or into a versions folder of the task's own, by date,
// kept for a number of days and counts. Stored in the option string as
// "[Ver]" (style, days, at least, at most, folder) and, for a mutual task
// whose source side has a folder of its own, "[Vsr]" (that folder).

#include <optional>
#include <string>

namespace tf {

namespace code {
inline constexpr const char *Ver = "[Ver]";
inline constexpr const char *Vsr = "[Vsr]";
} // namespace code

enum class VersionNaming {
    FolderPerRun, // "2027-01-03 061500/<relative path>"
    StampPerFile, // "<relative folder>/name 2027-01-03 061500.ext"
};

struct VersionKeeping {
    std::string folder;       // the target side's versions folder
    std::string sourceFolder; // a mutual task's source side ("": beside the source)
    VersionNaming naming = VersionNaming::FolderPerRun;
    int days = 0;        // versions older than this go (0: never)
    int keepAtLeast = 1; // the newest of each file that always stay
    int keepAtMost = 0;  // versions of one file at most (0: no limit)
    bool operator==(const VersionKeeping &) const = default;
};

// The task's choice; nullopt when its old versions go as the Settings say.
std::optional<VersionKeeping> VersionKeepingOf(const std::string &options);

// The codes that store keeping, to follow the option string's other codes.
std::string VersionCodes(const VersionKeeping &keeping);

// The options without the version codes.
std::string WithoutVersionCodes(const std::string &options);

// The folder a side's versions go to by default: "<side> versions" beside it.
std::string VersionsFolderBeside(const std::string &side);

// "/media/usb/Backup versions, a folder per run, kept 30 days, at least 3 of
// each file", for one folder.
std::string VersionKeepingText(const VersionKeeping &keeping, const std::string &folder);

// "" when folder can keep the versions of a task between source and
// target; otherwise why not, in words for the user.
std::string VersionsFolderRefusal(const std::string &folder, const std::string &source,
                                  const std::string &target);

} // namespace tf
