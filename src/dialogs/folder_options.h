#pragma once
// The filters and attribute exclusions of one folder source, as the folder
// options window shows them, read from and written to the source's attribute:
// the source kind marker followed by the filter codes of the option string.

#include <string>

namespace tf {

struct FolderOptions {
    std::string nameInclude; // "[Li]", or "[Liw]" when whole names only
    bool nameIncludeWhole = false;
    std::string nameExclude; // "[Le]" / "[Lew]"
    bool nameExcludeWhole = false;
    std::string typeInclude;   // "[Ti]"
    std::string typeExclude;   // "[Te]"
    std::string folderInclude; // "[Di]" / "[Diw]"
    bool folderIncludeWhole = false;
    std::string folderExclude; // "[De]" / "[Dew]"
    bool folderExcludeWhole = false;
    bool excludeSystem = false;   // "[Es]"
    bool excludeHidden = false;   // "[Eh]"
    bool excludeReadOnly = false; // "[Er]"
    bool linksAsLinks = false;    // "[Ln]"

    bool operator==(const FolderOptions &) const = default;
};

// What the window loads from a source row's attribute; absent codes give empty
// lists and unchecked boxes.
FolderOptions FolderOptionsFromAttribute(const std::string &attribute);

// Each of the six lists passed through NormalizeFilterList; line breaks inside
// a list separate items like ";".
void NormalizeFolderOptions(FolderOptions &options);

// True when one of the six lists holds a "[" or "]".
bool FolderOptionsHaveBracket(const FolderOptions &options);

// The new attribute: "[FD]" when the current one holds it, else "[FL]", then
// a code with its list for every list that is not empty, then the exclusions,
// then the code that copies symbolic links as links.
std::string SourceAttributeFor(const std::string &currentAttribute, const FolderOptions &options);

} // namespace tf
