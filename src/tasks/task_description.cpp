/*
 * Turns a task row into the label and value pairs shown for it, reading nearly everything from the
 * codes in its option string. TaskDescription first settles the copy type, since the wording of
 * the options and of the monitor row depends on it, then lists six fixed rows and appends further
 * ones only when their codes call for them. For the filters, ListValue reads one list,
 * IncludeExclude joins a pair of them, and AddFilterRows drops the rows that stay empty.
 */
#include "tasks/task_description.h"

#include "remote/sftp_address.h"
#include "tasks/monitor_options.h"
#include "tasks/version_keeping.h"
#include "tasks/volume_prefix.h"

#include <optional>
#include <utility>

namespace tf {
namespace {

const char *const kRemoveText =
    "Remove target  files or folder if no same filename in source folder";
const char *const kRenameText = " Rename automatically if a filename is existing";
const char *const kWholeName = "(whole name only)";

// The copy type found first in this order, with the words the wizard shows.
struct CopyTypeText {
    const char *code;
    const char *text;
};
const CopyTypeText kCopyTypes[] = {
    {code::Syn, "Synchronize target with source"},
    {code::Cop, " Copy source file or folder to target  folder"},
    {code::Mov, "Move source file or folder to target folder"},
    {code::Mut, " Mutual synchronize"},
};

std::string NameWithState(const TaskRow &row) {
    const std::string word = TaskStateWord(row.state);
    return word.empty() ? row.name : row.name + " (" + word + ")";
}

// "include: a; exclude: b", "include: a", "exclude: b" or "". A part is
// there when its code is, even with an empty value.
std::string IncludeExclude(const std::optional<std::string> &include,
                           const std::optional<std::string> &exclude) {
    std::string text;
    if (include)
        text = "include: " + *include;
    // The "; " is needed only after an include part; text is empty here exactly when there was
    // none.
    if (exclude)
        text += (text.empty() ? "exclude: " : "; exclude: ") + *exclude;
    return text;
}

// The value of the first of the two codes present; with the whole-name mark
// when it was the whole-name code and marked is set.
struct ListCode {
    // Null for a list that has no whole-name code, as with the file types; ListValue tests for it
    // before looking the code up.
    const char *whole;
    const char *part;
    bool marked;
};
std::optional<std::string> ListValue(const std::string &options, const ListCode &codes) {
    // The whole-name code wins when both are present. A code without a value still gives a string,
    // and nullopt is kept for a missing code, so that IncludeExclude can tell the two apart.
    if (codes.whole && HasOption(options, codes.whole))
        return OptionValue(options, codes.whole) + (codes.marked ? kWholeName : "");
    if (HasOption(options, codes.part))
        return OptionValue(options, codes.part);
    return std::nullopt;
}

// Joins the words in the fixed order of the table, not in that of the option string: code::Er and
// code::Es together give "System; Readonly".
std::string Exclusions(const std::string &options) {
    std::string text;
    for (const auto &[option, word] :
         {std::pair{code::Es, "System"}, {code::Eh, "Hidden"}, {code::Er, "Readonly"}}) {
        if (HasOption(options, option))
            text += (text.empty() ? "" : "; ") + std::string(word);
    }
    return text;
}

void AddFilterRows(const std::string &o, std::vector<DescriptionRow> &rows) {
    // The subfolder include is the one list whose whole-name code carries no mark.
    const DescriptionRow filters[] = {
        {"File name filter", IncludeExclude(ListValue(o, {code::Liw, code::Li, true}),
                                            ListValue(o, {code::Lew, code::Le, true}))},
        {"File type filter", IncludeExclude(ListValue(o, {nullptr, code::Ti, false}),
                                            ListValue(o, {nullptr, code::Te, false}))},
        {"Subfolder filter", IncludeExclude(ListValue(o, {code::Diw, code::Di, false}),
                                            ListValue(o, {code::Dew, code::De, true}))},
        {"Exclude file or folder", Exclusions(o)},
        {"Symbolic links", HasOption(o, code::Ln) ? "copied as links" : ""},
    };
    // A list whose code is there with an empty value still gets its row, because its text is
    // "include: " and not empty.
    for (const DescriptionRow &row : filters)
        if (!row.value.empty())
            rows.push_back(row);
}

} // namespace

std::vector<DescriptionRow> TaskDescription(const TaskRow &row) {
    const std::string &o = row.options;
    const CopyTypeText *type = nullptr;
    // type stays null when the string holds none of the four codes, so every later use has to test
    // it first.
    for (const CopyTypeText &candidate : kCopyTypes)
        if (HasOption(o, candidate.code)) {
            type = &candidate;
            break;
        }
    std::string option = "no special option";
    // At most one option text is chosen, and only when it fits the copy type: code::Ren beside
    // code::Mut leaves "no special option". The type->code tests compare pointers, not characters,
    // which works because kCopyTypes is filled from these same constants. code::Syn can be looked
    // up directly since it is first in that table and so decides the type whenever present.
    if (HasOption(o, code::Syn) && HasOption(o, code::Rem))
        option = kRemoveText;
    else if (type && (type->code == code::Cop || type->code == code::Mov) &&
             HasOption(o, code::Ren))
        option = kRenameText;
    else if (type && type->code == code::Mut && HasOption(o, code::Mem))
        option = kRememberLastSyncText;

    // Both paths go through WithoutPassword before they are put into a row, so any new row that
    // shows a path should do the same.
    std::vector<DescriptionRow> rows = {
        {"Task Name  ", NameWithState(row)},
        {HasOption(o, code::FL) ? "Source File " : "Source Folder ", WithoutPassword(row.source)},
        {"Target Folder ", WithoutPassword(row.target)},
        {"Last run time ", row.lastRan},
        {"Copy Type", type ? type->text : ""},
        {"Options", option},
    };
    // Filter codes have no effect on the description unless code::FD is there too.
    if (HasOption(o, code::FD))
        AddFilterRows(o, rows);
    // The words are empty for a task that is not monitored, which then gets no row.
    if (const std::string runs =
            MonitorDescription(MonitorOptionsOf(o), type && type->code == code::Mut);
        !runs.empty())
        rows.push_back({"Runs by itself", runs});
    if (const std::optional<VersionKeeping> keeping = VersionKeepingOf(o)) {
        // A mutual task gets a second row for the source side. When no folder is set for that
        // side, the one named is derived from the source path, with its volume prefix taken off
        // first.
        rows.push_back({"Old versions", VersionKeepingText(*keeping, keeping->folder)});
        if (HasOption(o, code::Mut))
            rows.push_back({"Source's old versions",
                            VersionKeepingText(
                                *keeping, keeping->sourceFolder.empty()
                                              ? VersionsFolderBeside(StripVolumePrefix(row.source))
                                              : keeping->sourceFolder)});
    }
    return rows;
}

} // namespace tf
