#pragma once
// The lines tandemfold-cli prints for other programs to read: fields
// separated by tabs, paths escaped so that none splits a line or a field.

#include <cstdio>
#include <initializer_list>
#include <string>

namespace tf {

// A name may hold a tab or a line break, which would split its line or its
// field: those and the backslash itself are written as escapes. Paths are
// bytes otherwise; a name that is not UTF-8 is printed as it is.
std::string Escaped(const std::string &path);

// One line of the fields, separated by tabs.
void PrintFields(std::FILE *out, std::initializer_list<const std::string *> fields);

} // namespace tf
