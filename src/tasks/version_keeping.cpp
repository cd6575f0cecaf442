/*
 * Converts a task's version keeping between the option string and a VersionKeeping, and words or
 * checks it for the user. VersionKeepingOf parses what VersionCodes writes, so the field order and
 * the folder encoding of the two must change together. Old codes have to be taken out with
 * WithoutVersionCodes before new ones are appended, because parsing reads the first occurrence of
 * a code. The functions share no state and report bad input through their return values.
 */
#include "tasks/version_keeping.h"

#include "platform/directory.h"
#include "remote/sftp_address.h"
#include "tasks/task_row.h"

#include <charconv>
#include <vector>

namespace tf {
namespace {

// An option value ends at the first "[": a folder's "[" and the "%" that
// stands for it are written as "%5B" and "%25".
std::string EncodedFolder(const std::string &folder) {
    std::string text;
    for (const char c : folder) {
        if (c == '%')
            text += "%25";
        else if (c == '[')
            text += "%5B";
        else
            text += c;
    }
    return text;
}

// Undoes EncodedFolder in one pass from left to right, so that a decoded character is not read
// again: "%255B" becomes "%5B", not "[". A "%" that starts neither code is kept as it is.
std::string DecodedFolder(const std::string &text) {
    std::string folder;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Near the end compare takes only what is left, so a trailing "%2" matches neither code
        // and is copied.
        if (text.compare(i, 3, "%25") == 0) {
            folder += '%';
            // The loop's own step passes the third character.
            i += 2;
        } else if (text.compare(i, 3, "%5B") == 0) {
            folder += '[';
            i += 2;
        } else {
            folder += text[i];
        }
    }
    return folder;
}

// Accepts text only when all of it is a number from 0 to the largest int. "", "3x", "-1" and an
// overflow return false and leave value untouched, so that a caller's default stays.
bool ReadCount(const std::string &text, int &value) {
    int read = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), read);
    if (error != std::errc() || end != text.data() + text.size() || read < 0)
        return false;
    value = read;
    return true;
}

std::string CountText(int count, const char *one, const char *many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// Both sides are compared with a slash at the end, so that "/data versions" does not count as
// inside "/data". A folder counts as inside itself.
bool TextuallyInside(const std::string &path, const std::string &folder) {
    const std::string base = WithTrailingSlash(folder);
    return WithTrailingSlash(path).compare(0, base.size(), base) == 0;
}

// Tests both directions, since either folder may hold the other. The comparison as text comes
// first because it also serves server addresses.
bool Overlap(const std::string &a, const std::string &b) {
    if (TextuallyInside(a, b) || TextuallyInside(b, a))
        return true;
    // A server's folder is told by its address: a look there would keep the
    // window waiting for the network.
    if (IsSftpAddress(a) || IsSftpAddress(b))
        return false;
    return IsSameOrInside(a, b) || IsSameOrInside(b, a);
}

} // namespace

std::optional<VersionKeeping> VersionKeepingOf(const std::string &options) {
    if (!HasOption(options, code::Ver))
        return std::nullopt;
    // "R,30,3,0,/media/usb/Backup versions": the folder comes last, as it
    // may hold commas.
    const std::string value = OptionValue(options, code::Ver);
    std::vector<std::string> fields;
    std::size_t start = 0;
    // Splits at the first four commas only. In the example start ends at 9, where the folder
    // begins, and later commas stay part of it.
    for (int i = 0; i < 4; ++i) {
        const std::size_t comma = value.find(',', start);
        if (comma == std::string::npos)
            break;
        fields.push_back(value.substr(start, comma - start));
        start = comma + 1;
    }
    VersionKeeping keeping;
    // With fewer than four commas the defaults stay: a folder per run, 0 days, at least 1, no
    // upper limit and no folder.
    if (fields.size() == 4) {
        keeping.naming =
            fields[0] == "F" ? VersionNaming::StampPerFile : VersionNaming::FolderPerRun;
        // The result is ignored on purpose of the default: in "R,x,3,0,/b" days stays 0 while the
        // other fields are still read.
        ReadCount(fields[1], keeping.days);
        ReadCount(fields[2], keeping.keepAtLeast);
        ReadCount(fields[3], keeping.keepAtMost);
        keeping.folder = DecodedFolder(value.substr(start));
    }
    if (HasOption(options, code::Vsr))
        keeping.sourceFolder = DecodedFolder(OptionValue(options, code::Vsr));
    return keeping;
}

std::string VersionCodes(const VersionKeeping &keeping) {
    std::string codes =
        std::string(code::Ver) + (keeping.naming == VersionNaming::StampPerFile ? "F" : "R") + "," +
        std::to_string(keeping.days) + "," + std::to_string(keeping.keepAtLeast) + "," +
        std::to_string(keeping.keepAtMost) + "," + EncodedFolder(keeping.folder);
    // An empty source folder is stored by leaving the code out, and reads back as "".
    if (!keeping.sourceFolder.empty())
        codes += code::Vsr + EncodedFolder(keeping.sourceFolder);
    return codes;
}

std::string WithoutVersionCodes(const std::string &options) {
    std::string rest = options;
    for (const char *versionCode : {code::Ver, code::Vsr}) {
        const std::size_t at = rest.find(versionCode);
        if (at == std::string::npos)
            continue;
        // The search starts behind the code's own "[". As "[" in a folder is encoded, the next one
        // opens another code: "[Syn][Ver]R,30,3,0,/b[Ln]" becomes "[Syn][Ln]".
        const std::size_t end = rest.find('[', at + 1);
        rest.erase(at, end == std::string::npos ? std::string::npos : end - at);
    }
    return rest;
}

std::string VersionsFolderBeside(const std::string &side) {
    std::string path = side;
    // Trailing slashes would put the folder inside the side instead of beside it: "/data/" gives
    // "/data versions". One character is kept, so "/" survives for the case below.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path == "/" ? "/versions" : path + " versions";
}

std::string VersionKeepingText(const VersionKeeping &keeping, const std::string &folder) {
    std::string text = folder;
    text += keeping.naming == VersionNaming::FolderPerRun ? ", a folder per run"
                                                          : ", a time stamp per file";
    text +=
        keeping.days == 0 ? ", kept for ever" : ", kept " + CountText(keeping.days, "day", "days");
    text += ", at least " + std::to_string(keeping.keepAtLeast) + " of each file";
    // 0 means no limit, so nothing is said about it.
    if (keeping.keepAtMost > 0)
        text += ", at most " + std::to_string(keeping.keepAtMost);
    return text;
}

std::string VersionsFolderRefusal(const std::string &folder, const std::string &source,
                                  const std::string &target) {
    // The empty test comes first because folder[0] is read next.
    if (folder.empty() || (folder[0] != '/' && !IsSftpAddress(folder)))
        return "The versions folder must be a full path: \"" + folder + "\"";
    if (Overlap(folder, source))
        return "The versions folder " + folder + " must not lie inside the source " + source +
               " or hold it";
    if (Overlap(folder, target))
        return "The versions folder " + folder + " must not lie inside the target " + target +
               " or hold it";
    return "";
}

} // namespace tf
