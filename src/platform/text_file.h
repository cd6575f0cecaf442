#pragma once
// The program's own line files (settings, task lists, the log).
//
// Reading: a byte-order mark selects UTF-8, UTF-16 LE or UTF-16 BE; without
// one, valid UTF-8 is read as UTF-8 and anything else as Windows-1252 (lists
// written on Windows load). CR LF, LF and CR end a line; a final line break
// adds no empty line. Lines come back as UTF-8.
//
// Writing: CR LF after every line, in the locale's encoding without a mark, or
// in the encoding (and mark) a file was read with. The file is replaced
// atomically: a temporary file beside it, then a rename.

#include <cstdint>
#include <string>
#include <vector>

namespace tf {

enum class TextEncoding {
    Locale,     // the locale's 8-bit encoding, no mark (UTF-8 on UTF-8 locales)
    Windows1252,// read without a mark and not valid UTF-8
    Utf8Bom,
    Utf16LE,    // with mark
    Utf16BE,    // with mark
};

enum class ReadResult { Ok, Missing, Unreadable, TooLarge };

struct TextFile {
    std::vector<std::string> lines;
    TextEncoding encoding = TextEncoding::Locale;
};

// Files larger than maxBytes are refused with TooLarge, unread.
ReadResult ReadTextFile(const std::string &path, TextFile &out,
                        std::uint64_t maxBytes = std::uint64_t(1) << 30);

// Decoding of a whole file's bytes, for callers that already hold them.
TextFile DecodeTextBytes(const std::string &bytes);

// Writes the lines with CR LF after each. With TextEncoding::Windows1252 the
// file is written in the locale's encoding (a file read that way is rewritten
// in the system's encoding, as a file without a mark always is).
bool WriteTextFile(const std::string &path, const std::vector<std::string> &lines,
                   TextEncoding encoding = TextEncoding::Locale);

// Replaces path atomically with the given bytes (temporary file beside, fsync,
// rename). The folder must exist.
bool WriteFileAtomically(const std::string &path, const std::string &bytes);

bool IsValidUtf8(const std::string &bytes);

} // namespace tf
