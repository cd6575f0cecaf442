/*
 * Lists the stored versions of one task, newest first, one tab-separated line each. It finds the
 * task's version folders, one for the target and with the Mut option one for the source, collects
 * the versions of the wanted path from each, then sorts them together. A folder part that cannot
 * be read is reported on err and makes the status 1, but the versions found are still printed.
 */
#include "cli/versions_command.h"

#include "cli/printed_fields.h"
#include "engine/version_listing.h"
#include "platform/directory.h"
#include "tasks/version_keeping.h"
#include "tasks/volume_prefix.h"

#include <algorithm>
#include <string>
#include <vector>

namespace tf {
namespace {

// "2027-01-03 061500" as "2027-01-03 06:15:00".
std::string DateText(const VersionTime &time) {
    // The stamp is cut by position: 13 characters up to the hour, then two for minutes and two for
    // seconds. A much shorter stamp would make substr throw.
    std::string text =
        time.stamp.substr(0, 13) + ":" + time.stamp.substr(13, 2) + ":" + time.stamp.substr(15, 2);
    // Sequence 2 appends " (2)"; sequence 1 is left unmarked.
    if (time.sequence > 1)
        text += " (" + std::to_string(time.sequence) + ")";
    return text;
}

// A path given as it lies in the task's tree, or relative to its side.
std::string RelativeTo(const std::string &path, const std::string &side) {
    // The trailing slash keeps side "/data/a" from matching "/data/ab/x". With that side,
    // "/data/a/docs/" becomes "docs", and "docs" stays as it is.
    const std::string root = WithTrailingSlash(side);
    std::string relative =
        path.compare(0, root.size(), root) == 0 ? path.substr(root.size()) : path;
    while (!relative.empty() && relative.back() == '/')
        relative.pop_back();
    return relative;
}

struct Side {
    std::string root;
    std::string folder;
};

} // namespace

int RunVersionsCommand(const TaskList &rows, const CliArguments &args, std::FILE *out,
                       std::FILE *err) {
    if (args.taskNumber > int(rows.size())) {
        std::fprintf(err, "tandemfold-cli: there is no task %d in %s\n", args.taskNumber,
                     args.listPath.c_str());
        return 2;
    }
    const TaskRow &task = rows[std::size_t(args.taskNumber - 1)];
    const std::optional<VersionKeeping> keeping = VersionKeepingOf(task.options);
    if (!keeping) {
        std::fprintf(err,
                     "tandemfold-cli: task %d keeps no versions: its old versions go as the "
                     "Settings say\n",
                     args.taskNumber);
        return 2;
    }
    const std::string source = StripVolumePrefix(task.source);
    std::vector<Side> sides{{StripVolumePrefix(task.target), keeping->folder}};
    // Without a source folder of its own in the options, the one beside the source is used.
    if (HasOption(task.options, code::Mut))
        sides.push_back({source, keeping->sourceFolder.empty() ? VersionsFolderBeside(source)
                                                               : keeping->sourceFolder});
    int status = 0;
    std::vector<StoredVersion> found;
    for (const Side &side : sides) {
        // No run has kept anything there yet.
        if (!DirectoryExists(side.folder))
            continue;
        const VersionListing listing = ListVersions(side.folder, keeping->naming);
        for (const std::string &unreadable : listing.unreadable) {
            std::fprintf(err, "tandemfold-cli: %s\n", unreadable.c_str());
            status = 1;
        }
        // The path is made relative per side, as a full path lies under one root and not the
        // other.
        const std::vector<StoredVersion> ofPath =
            VersionsOf(listing, RelativeTo(args.versionPath, side.root));
        found.insert(found.end(), ofPath.begin(), ofPath.end());
    }
    // Stable, so versions of equal time keep the order of collection, target before source.
    std::stable_sort(
        found.begin(), found.end(),
        [](const StoredVersion &a, const StoredVersion &b) { return a.time.newerThan(b.time); });
    for (const StoredVersion &version : found) {
        const std::string date = DateText(version.time);
        const std::string size = std::to_string(version.bytes);
        const std::string original = Escaped(version.original);
        const std::string path = Escaped(version.path);
        PrintFields(out, {&date, &size, &original, &path});
    }
    return status;
}

} // namespace tf
