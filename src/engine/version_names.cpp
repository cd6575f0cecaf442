#include "engine/version_names.h"

#include <cctype>
#include <charconv>

namespace tf {
namespace {

constexpr std::size_t kStampLength = 17; // "2027-01-03 061500"

bool IsStamp(const std::string &text, std::size_t at) {
    if (at + kStampLength > text.size())
        return false;
    static const char kShape[] = "dddd-dd-dd dddddd";
    for (std::size_t i = 0; i < kStampLength; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[at + i]);
        if (kShape[i] == 'd' ? !std::isdigit(c) : c != static_cast<unsigned char>(kShape[i]))
            return false;
    }
    return true;
}

// The "-2" after a stamp that ends at `at`: its number, and where it ends.
// 1 and `at` where there is none.
int SequenceAt(const std::string &text, std::size_t &at) {
    if (at >= text.size() || text[at] != '-')
        return 1;
    std::size_t end = at + 1;
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])))
        ++end;
    int sequence = 0;
    const auto [last, error] = std::from_chars(text.data() + at + 1, text.data() + end, sequence);
    if (error != std::errc() || last == text.data() + at + 1 || sequence < 2)
        return 1;
    at = end;
    return sequence;
}

std::string WithSequence(const VersionTime &time) {
    return time.sequence > 1 ? time.stamp + "-" + std::to_string(time.sequence) : time.stamp;
}

// Where the last extension begins, or npos: a leading dot begins none.
std::size_t ExtensionAt(const std::string &name) {
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? std::string::npos : dot;
}

} // namespace

std::string VersionStamp(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H%M%S", &local);
    return text;
}

bool VersionTime::newerThan(const VersionTime &other) const {
    return stamp != other.stamp ? stamp > other.stamp : sequence > other.sequence;
}

std::string RunFolderName(const VersionTime &time) {
    return WithSequence(time);
}

std::optional<VersionTime> RunFolderTime(const std::string &name) {
    if (!IsStamp(name, 0))
        return std::nullopt;
    std::size_t end = kStampLength;
    VersionTime time{name.substr(0, kStampLength), SequenceAt(name, end)};
    if (end != name.size())
        return std::nullopt;
    return time;
}

std::string StampedName(const std::string &name, const VersionTime &time) {
    const std::size_t ext = ExtensionAt(name);
    if (ext == std::string::npos)
        return name + " " + WithSequence(time);
    return name.substr(0, ext) + " " + WithSequence(time) + name.substr(ext);
}

std::optional<StampedVersion> ParseStampedName(const std::string &name) {
    // The last stamp in the name is the one the version got: the name it had
    // may hold a stamp of its own.
    if (name.size() < kStampLength + 2)
        return std::nullopt;
    for (std::size_t at = name.size() - kStampLength; at >= 2; --at) {
        if (name[at - 1] != ' ' || !IsStamp(name, at))
            continue;
        std::size_t end = at + kStampLength;
        StampedVersion version;
        version.time.stamp = name.substr(at, kStampLength);
        version.time.sequence = SequenceAt(name, end);
        const std::string rest = name.substr(end);
        // What follows the stamp is the extension: a dot and no further dot.
        if (!rest.empty() && (rest[0] != '.' || rest.find('.', 1) != std::string::npos))
            return std::nullopt;
        version.name = name.substr(0, at - 1) + rest;
        return version;
    }
    return std::nullopt;
}

} // namespace tf
