#pragma once
// The selected task in words: the rows of label and value that the "Task
// Settings" page lists.

#include "tasks/task_row.h"

#include <string>
#include <vector>

namespace tf {

struct DescriptionRow {
    std::string label;
    std::string value;
    bool operator==(const DescriptionRow &) const = default;
};

// What "[Mem]" does, in the words of the wizard's box and of the "Options" row.
inline constexpr const char *kRememberLastSyncText =
    "Remember the last synchronization: carry deletions over, keep both versions of a file "
    "changed on both sides";

std::vector<DescriptionRow> TaskDescription(const TaskRow &row);

} // namespace tf
