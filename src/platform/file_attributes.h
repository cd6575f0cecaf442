#pragma once
// Attribute bits with their Windows values, which the option string and the
// exclusion rules are written against. On Linux:
//   ReadOnly  - the owner has no write permission
//   Hidden    - the name begins with "."
//   System    - never set
//   Directory - a folder (a symbolic link to a folder counts as one)
//   ReparsePoint - the entry itself is a symbolic link

#include <cstdint>
#include <string>

namespace tf {

enum FileAttribute : std::uint32_t {
    kAttrReadOnly = 0x1,
    kAttrHidden = 0x2,
    kAttrSystem = 0x4,
    kAttrDirectory = 0x10,
    kAttrArchive = 0x20,
    kAttrNormal = 0x80,
    kAttrReparsePoint = 0x400,
};

inline constexpr std::uint32_t kInvalidAttributes = 0xFFFFFFFFu;

// Attributes of a path (links followed); kInvalidAttributes when it does not exist.
std::uint32_t GetAttributes(const std::string &path);

// Sets what Linux can carry: kAttrReadOnly clears every write bit, its absence
// (kAttrNormal included) gives the owner write permission back. Hidden and
// System cannot be set and are ignored. A symbolic link is left as it is:
// nothing is ever changed through one.
bool SetAttributes(const std::string &path, std::uint32_t attributes);

} // namespace tf
