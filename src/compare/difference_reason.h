#pragma once
// Why a file is in a side's list of differing files, and how that reads in a
// few words: a file that only one side holds must not look like one that
// changed.

#include <string>

namespace tf {

enum class DifferenceReason {
    OnlyInSource,
    OnlyInTarget,
    // The other side has a folder of that name.
    FolderInSource,
    FolderInTarget,
    DifferentSize,
    NewerInSource,
    NewerInTarget,
    // A single source file is listed whatever it is found to be.
    Identical,
};

// "only in source", "newer in target", "different size", ...
std::string DifferenceReasonText(DifferenceReason reason);

} // namespace tf
