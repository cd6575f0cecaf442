#pragma once
// What the task wizard reads from a task row and what its Done writes: one
// row for every pair of one source and one target.

#include "dialogs/copy_codes.h"
#include "tasks/monitor_options.h"
#include "tasks/task_row.h"
#include "tasks/version_keeping.h"

#include <optional>
#include <string>
#include <vector>

namespace tf {

struct WizardSource {
    std::string path;
    std::string attribute; // "[FD]" and the filter codes, or "[FL]"
    bool operator==(const WizardSource &) const = default;
};

// The second page when Done is pressed; both lists in the order shown.
struct WizardChoice {
    std::string pendingCopyCodes;
    std::string name;
    bool nameFromSource = true; // "Use folder or file name as task name"
    bool volumePrefix = false;  // "Add disk volume name "
    std::vector<WizardSource> sources;
    std::vector<std::string> targets;
    // The "Realtime" group: written after every other code.
    MonitorOptions monitor;
    // Where the old versions go; nullopt: as the Settings say. An empty
    // folder is the one beside each target.
    std::optional<VersionKeeping> versions;
};

// The rows Done writes, source by source and within each source target by
// target: "new", checked, never run. With the volume prefix, the labels are
// read now.
TaskList WizardRows(const WizardChoice &choice);

// The text after the last "/" (trailing ones ignored); "" for the root.
std::string LastPathComponent(const std::string &path);

// The task name a source gives: its last component, or "/" for the root.
std::string TaskNameFromPath(const std::string &path);

// A name box text fit for one line of a list file: line breaks become blanks.
std::string SingleLineName(const std::string &name);

// "" when the path can be a source or target of a task; otherwise the warning
// that tells why not. Each field of a list file is one line of UTF-8 text.
std::string UnstorablePathWarning(const std::string &path);

// What the wizard shows for a task row when it is opened to edit or duplicate
// it. A field without a value leaves the wizard's control as it was.
struct RowInWizard {
    std::string name;
    std::optional<CopyType> copyType;
    bool removeUnmatched = false;
    bool remember = false;
    std::optional<bool> copyRename;
    std::optional<bool> moveRename;
    std::string sourcePath; // without its volume prefix
    std::string sourceAttribute;
    std::string targetPath; // without its volume prefix
    bool volumePrefix = false;
    MonitorOptions monitor;
    std::optional<VersionKeeping> versions;
    bool operator==(const RowInWizard &) const = default;
};

RowInWizard ReadRowForWizard(const TaskRow &row);

} // namespace tf
