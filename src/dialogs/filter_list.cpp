/*
 * Brings a typed filter list into one plain form: items parted by semicolons, without blanks
 * around the separators or dots in front of the items. The passes build on each other, so their
 * order matters: " .txt , .doc" ends as "txt;doc".
 */
#include "dialogs/filter_list.h"

#include "dialogs/text_replace.h"

namespace tf {
namespace {

// Blanks and control characters.
bool IsTrimmed(unsigned char c) {
    return c <= ' ';
}

// Repeats the pass while the text still holds from; to is always shorter.
std::string ReplaceWhilePresent(std::string text, const std::string &from, const std::string &to) {
    // One pass can leave a new match behind, as when "...." shrinks to ".." first.
    while (text.find(from) != std::string::npos)
        text = ReplaceEvery(text, from, to);
    return text;
}

} // namespace

std::string NormalizeFilterList(const std::string &text) {
    if (text.empty())
        return text;
    std::size_t first = 0, last = text.size();
    while (first < last && IsTrimmed(text[first]))
        ++first;
    while (last > first && IsTrimmed(text[last - 1]))
        --last;
    std::string result = text.substr(first, last - first);

    result = ReplaceWhilePresent(result, "..", ".");
    // Runs of dots are already collapsed, so removing one is enough; a lone dot leaves an empty
    // list.
    if (!result.empty() && result[0] == '.') {
        if (result.size() == 1)
            return "";
        result.erase(0, 1);
    }
    result = ReplaceEvery(result, ",", ";");
    result = ReplaceWhilePresent(result, ";;", ";");
    result = ReplaceWhilePresent(result, " ;", ";");
    result = ReplaceWhilePresent(result, "; ", ";");
    result = ReplaceWhilePresent(result, ".;", ";");
    // Comes after the blanks are gone: in "txt; .doc" the dot only then touches the semicolon.
    result = ReplaceWhilePresent(result, ";.", ";");
    result = ReplaceWhilePresent(result, "**", "*");
    return result;
}

bool FilterListHasBracket(const std::string &text) {
    return text.find_first_of("[]") != std::string::npos;
}

} // namespace tf
