/*
 * Substring replacement that scans the input once and appends to a separate result.
 */
#include "dialogs/text_replace.h"

namespace tf {

std::string ReplaceEvery(const std::string &text, const std::string &from, const std::string &to) {
    // An empty from matches without advancing at, so the loop would never end.
    if (from.empty())
        return text;
    std::string result;
    std::size_t at = 0;
    for (std::size_t found; (found = text.find(from, at)) != std::string::npos;
         at = found + from.size())
        result.append(text, at, found - at).append(to);
    return result.append(text, at, std::string::npos);
}

} // namespace tf
