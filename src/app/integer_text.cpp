/*
 * Converts text to an int strictly: a leading plus is skipped, then std::from_chars must use up
 * all the rest.
 */
#include "app/integer_text.h"

#include <charconv>

namespace tf {

std::optional<int> ParseInteger(const std::string &text) {
    const char *begin = text.data();
    const char *end = begin + text.size();
    // from_chars takes a "-" but not a "+".
    if (begin != end && *begin == '+' && end - begin > 1 && begin[1] != '-')
        ++begin;
    int value = 0;
    const auto [stop, error] = std::from_chars(begin, end, value);
    // For "12x" from_chars reports no error but stops at the x, so only the stop check refuses it.
    if (begin == end || error != std::errc() || stop != end)
        return std::nullopt;
    return value;
}

} // namespace tf
