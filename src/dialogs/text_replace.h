#pragma once
// Text replacement as the dialogs' tidying steps define it.

#include <string>

namespace tf {

// One pass, left to right: what a replacement joins up is not looked at again.
std::string ReplaceEvery(const std::string &text, const std::string &from, const std::string &to);

} // namespace tf
