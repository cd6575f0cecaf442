#pragma once
// A task's source filters: names, types and subfolders, each as an include
// and an exclude list, and the attribute exclusions; and whether the source's
// symbolic links are taken as links.
//
// The name matching is deliberately loose (a pattern is looked for anywhere
// in the name, "?" is an ordinary character): task lists written over the
// years rely on exactly these results.

#include <string>

namespace tf {

struct NameFilter {
    bool active = false;
    bool wholeName = false; // plain equality, no wildcards
    std::string list;       // items separated by ";"
};

struct TypeFilter {
    bool active = false;
    std::string list; // extensions without the dot, separated by ";"
};

struct TaskFilters {
    NameFilter includeNames;
    NameFilter excludeNames;
    TypeFilter includeTypes;
    TypeFilter excludeTypes;
    NameFilter includeSubfolders;
    NameFilter excludeSubfolders;
    bool excludeSystem = false;
    bool excludeHidden = false;
    bool excludeReadOnly = false;
    // A link is copied as a link, never entered or read through; the filters
    // still judge it by what it leads to.
    bool linksAsLinks = false;
};

// The filters of a task's option string.
TaskFilters TaskFiltersFromOptions(const std::string &options);

// True when the entry (a name without folder) is taken.
bool PassesFilters(const std::string &name, bool isFile, const TaskFilters &filters);

bool MatchNameList(const std::string &list, const std::string &name, bool isFile, bool wholeName);
bool MatchName(const std::string &pattern, const std::string &name, bool isFile, bool wholeName);
bool MatchWildcard(const std::string &pattern, const std::string &text, bool wholeName);

// The text before its last "."; unchanged when it has none.
std::string StripExtension(const std::string &text);

// The text from its last "." on, dot included; "" when it has none.
std::string ExtractFileExt(const std::string &text);

} // namespace tf
