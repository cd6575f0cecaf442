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

std::vector<DescriptionRow> TaskDescription(const TaskRow &row);

} // namespace tf
