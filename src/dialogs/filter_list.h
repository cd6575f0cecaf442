#pragma once
// Tidying of what the user typed into one filter box of the folder options.

#include <string>

namespace tf {

// Trims blanks and control characters, folds runs of dots, "**" and ";;",
// takes the dot off extensions and the blanks off separators; "," separates
// like ";". A leading or trailing ";" stays.
std::string NormalizeFilterList(const std::string &text);

// A list value ends at the next "[" when the option string is read again, so a
// typed bracket would silently change what the task filters.
bool FilterListHasBracket(const std::string &text);

} // namespace tf
