/*
 * Writes tab-separated output lines and escapes the characters that would break them.
 */
#include "cli/printed_fields.h"

namespace tf {

std::string Escaped(const std::string &path) {
    std::string text;
    text.reserve(path.size());
    for (const char c : path) {
        switch (c) {
        // Doubled, so that a name holding a backslash followed by t reads differently from one
        // holding a tab.
        case '\\':
            text += "\\\\";
            break;
        case '\t':
            text += "\\t";
            break;
        case '\n':
            text += "\\n";
            break;
        case '\r':
            text += "\\r";
            break;
        default:
            text += c;
        }
    }
    return text;
}

void PrintFields(std::FILE *out, std::initializer_list<const std::string *> fields) {
    bool first = true;
    for (const std::string *field : fields) {
        if (!first)
            std::fputc('\t', out);
        // Written by length, so the bytes pass through unformatted.
        std::fwrite(field->data(), 1, field->size(), out);
        first = false;
    }
    std::fputc('\n', out);
}

} // namespace tf
