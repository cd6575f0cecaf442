/*
 * Translates between a source's attribute string and the FolderOptions struct that the window
 * edits. Reading pulls each list and flag out of the string by its code; writing starts again from
 * the kind marker and appends the codes that apply, so codes outside this set do not survive a
 * round trip. The bracket check belongs before writing, because a "[" inside a list would end that
 * list early on the next read. Normalizing belongs between the check and the write.
 */
#include "dialogs/folder_options.h"

#include "dialogs/filter_list.h"
#include "dialogs/text_replace.h"
#include "tasks/task_row.h"

namespace tf {
namespace {

// A list that has a whole-name form: the whole-name code wins when both occur.
void LoadList(const std::string &attribute, const char *partCode, const char *wholeCode,
              std::string &list, bool &whole) {
    // Only one form is read: "[FD][Liw]readme" sets whole to true and the list to "readme", and a
    // "[Li]" list beside it would be ignored.
    whole = HasOption(attribute, wholeCode);
    list = OptionValue(attribute, whole ? wholeCode : partCode);
}

// An empty list leaves its code out too, so its whole-name flag is not stored and reads back as
// false.
void AppendList(std::string &attribute, const char *listCode, const std::string &list) {
    if (!list.empty())
        attribute.append(listCode).append(list);
}

// Calls f on each of the six lists, in the order of the window's rows.
template <typename Options, typename F> void ForEachList(Options &o, F f) {
    // The loop holds pointers, so f can change the strings in place; with const options the
    // pointers are const and f can only read.
    for (auto *list : {&o.nameInclude, &o.nameExclude, &o.typeInclude, &o.typeExclude,
                       &o.folderInclude, &o.folderExclude})
        f(*list);
}

} // namespace

FolderOptions FolderOptionsFromAttribute(const std::string &attribute) {
    FolderOptions o;
    LoadList(attribute, code::Li, code::Liw, o.nameInclude, o.nameIncludeWhole);
    LoadList(attribute, code::Le, code::Lew, o.nameExclude, o.nameExcludeWhole);
    o.typeInclude = OptionValue(attribute, code::Ti);
    o.typeExclude = OptionValue(attribute, code::Te);
    LoadList(attribute, code::Di, code::Diw, o.folderInclude, o.folderIncludeWhole);
    LoadList(attribute, code::De, code::Dew, o.folderExclude, o.folderExcludeWhole);
    o.excludeSystem = HasOption(attribute, code::Es);
    o.excludeHidden = HasOption(attribute, code::Eh);
    o.excludeReadOnly = HasOption(attribute, code::Er);
    o.linksAsLinks = HasOption(attribute, code::Ln);
    return o;
}

void NormalizeFolderOptions(FolderOptions &options) {
    // The second pass is needed because replacing the breaks makes new double separators: "a\r\nb"
    // becomes "a;;b" and then "a;b".
    ForEachList(options, [](std::string &list) {
        list = NormalizeFilterList(list);
        // A pasted column of names separates its items by line breaks, which a
        // list file could not hold in one field.
        if (list.find_first_of("\r\n") != std::string::npos)
            list = NormalizeFilterList(ReplaceEvery(ReplaceEvery(list, "\r", ";"), "\n", ";"));
    });
}

bool FolderOptionsHaveBracket(const FolderOptions &options) {
    bool found = false;
    ForEachList(options,
                [&](const std::string &list) { found = found || FilterListHasBracket(list); });
    return found;
}

std::string SourceAttributeFor(const std::string &currentAttribute, const FolderOptions &o) {
    // The old attribute supplies just the kind marker; its filters are dropped and rebuilt from o.
    // "[FD][Li]old" with typeInclude "doc;txt" and excludeHidden set becomes
    // "[FD][Ti]doc;txt[Eh]".
    std::string attribute = HasOption(currentAttribute, code::FD) ? code::FD : code::FL;
    AppendList(attribute, o.nameIncludeWhole ? code::Liw : code::Li, o.nameInclude);
    AppendList(attribute, o.nameExcludeWhole ? code::Lew : code::Le, o.nameExclude);
    AppendList(attribute, code::Ti, o.typeInclude);
    AppendList(attribute, code::Te, o.typeExclude);
    AppendList(attribute, o.folderIncludeWhole ? code::Diw : code::Di, o.folderInclude);
    AppendList(attribute, o.folderExcludeWhole ? code::Dew : code::De, o.folderExclude);
    if (o.excludeSystem)
        attribute += code::Es;
    if (o.excludeHidden)
        attribute += code::Eh;
    if (o.excludeReadOnly)
        attribute += code::Er;
    if (o.linksAsLinks)
        attribute += code::Ln;
    return attribute;
}

} // namespace tf
