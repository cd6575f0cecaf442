#pragma once
// Whole numbers as the settings file and the days box hold them.

#include <optional>
#include <string>

namespace tf {

// An optional "+" or "-" followed by decimal digits, within the range of int;
// nullopt for anything else, the empty text included.
std::optional<int> ParseInteger(const std::string &text);

} // namespace tf
