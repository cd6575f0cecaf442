/*
 * Converts between the wizard's choices and task rows. WizardRows joins the option string from the
 * copy codes, the source's attribute, the version codes and the monitor codes; ReadRowForWizard
 * finds them again by searching that string. A code that has a field of its own must not stay in
 * the source attribute too, or writing an edited row would add it twice.
 */
#include "dialogs/wizard_rows.h"

#include "dialogs/text_replace.h"
#include "platform/text_file.h"
#include "remote/sftp_address.h"
#include "tasks/monitor_options.h"
#include "tasks/volume_prefix.h"

namespace tf {
namespace {

// A source kept as stored: its kind marker and filters, without the copy part.
std::string SourceAttributeOf(const std::string &options) {
    // With this code the attribute is the code alone; anything else in the options is left out.
    if (HasOption(options, code::FL))
        return code::FL;
    std::string attribute = WithoutVersionCodes(WithoutMonitorCodes(options));
    for (const char *copyCode :
         {code::Syn, code::Rem, code::Cop, code::Ren, code::Mov, code::Mut, code::Mem})
        attribute = ReplaceEvery(attribute, copyCode, "");
    return attribute;
}

// A remote folder is on no disk of this machine whose name a prefix could hold.
std::string WithPrefixIfLocal(bool volumePrefix, const std::string &path) {
    return volumePrefix && !IsSftpAddress(path) ? WithVolumePrefix(path) : path;
}

} // namespace

TaskList WizardRows(const WizardChoice &choice) {
    TaskList rows;
    // Two sources and three targets give six rows; if either list is empty, there are none.
    rows.reserve(choice.sources.size() * choice.targets.size());
    const std::string name = SingleLineName(choice.name);
    for (const WizardSource &source : choice.sources) {
        for (const std::string &target : choice.targets) {
            TaskRow row;
            row.name = choice.nameFromSource ? TaskNameFromPath(source.path) : name;
            row.source = WithPrefixIfLocal(choice.volumePrefix, source.path);
            row.target = WithPrefixIfLocal(choice.volumePrefix, target);
            row.options = choice.pendingCopyCodes + source.attribute;
            if (choice.versions) {
                // A fresh copy for each pair, since an empty folder is filled in from this row's
                // target. It is taken from the plain target, before any volume prefix.
                VersionKeeping keeping = *choice.versions;
                if (keeping.folder.empty())
                    keeping.folder = VersionsFolderBeside(target);
                if (!HasOption(choice.pendingCopyCodes, code::Mut))
                    keeping.sourceFolder.clear();
                row.options += VersionCodes(keeping);
            }
            row.options += MonitorCodes(choice.monitor);
            row.checked = true;
            row.state = kTaskNew;
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

// For "/home/docs/" end is 9 and slash 5, so the four characters from 6 are returned: "docs". An
// empty path and one of slashes alone both give "".
std::string LastPathComponent(const std::string &path) {
    const std::size_t end = path.find_last_not_of('/');
    if (end == std::string::npos)
        return "";
    const std::size_t slash = path.rfind('/', end);
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    return path.substr(start, end + 1 - start);
}

std::string TaskNameFromPath(const std::string &path) {
    // A remote folder's name, or its server's for the login or root folder.
    if (SftpAddress address; ParseSftpAddress(path, address)) {
        const std::string name = LastPathComponent(address.path);
        return name.empty() ? address.host : name;
    }
    // The first character stands in when there is no component: "/" for the root, and "" for an
    // empty path.
    const std::string component = LastPathComponent(path);
    return component.empty() ? path.substr(0, 1) : component;
}

std::string SingleLineName(const std::string &name) {
    std::string line = name;
    // Each character is replaced by itself, so a "\r\n" becomes two blanks and the length stays.
    for (char &c : line)
        if (c == '\r' || c == '\n')
            c = ' ';
    return line;
}

std::string UnstorablePathWarning(const std::string &path) {
    if (path.find_first_of("\r\n") != std::string::npos)
        return "The path contains a line break and can not be stored in a task list: " + path;
    if (!IsValidUtf8(path))
        return "The path is not UTF-8 text and can not be stored in a task list: " + path;
    return "";
}

RowInWizard ReadRowForWizard(const TaskRow &row) {
    const std::string &o = row.options;
    RowInWizard shown;
    shown.name = row.name;
    // The first code found in this order decides the type; with none of them copyType stays empty.
    // Ren is shared by Copy and Move, so its meaning depends on the branch.
    if (HasOption(o, code::Syn)) {
        shown.copyType = CopyType::Synchronize;
        shown.removeUnmatched = HasOption(o, code::Rem);
    } else if (HasOption(o, code::Cop)) {
        shown.copyType = CopyType::Copy;
        shown.copyRename = HasOption(o, code::Ren);
    } else if (HasOption(o, code::Mov)) {
        shown.copyType = CopyType::Move;
        shown.moveRename = HasOption(o, code::Ren);
    } else if (HasOption(o, code::Mut)) {
        shown.copyType = CopyType::Mutual;
        shown.remember = HasOption(o, code::Mem);
    }
    shown.sourcePath = StripVolumePrefix(row.source);
    shown.volumePrefix = !row.source.empty() && row.source[0] == '[';
    shown.sourceAttribute = SourceAttributeOf(o);
    shown.targetPath = StripVolumePrefix(row.target);
    shown.monitor = MonitorOptionsOf(o);
    shown.versions = VersionKeepingOf(o);
    return shown;
}

} // namespace tf
