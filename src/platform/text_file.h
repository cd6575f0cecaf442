#pragma once
// The program's own line files (settings, task lists, the log).
//
// Reading: a byte-order mark selects UTF-8, UTF-16 LE or UTF-16 BE; without
// one, valid UTF-8 is read as UTF-8 and anything else as Windows-1252 (lists
// written on Windows load). CR LF, LF and CR end a line; a final line break
// adds no empty line. Lines come back as UTF-8.
//
// A file marked UTF-8 whose bytes are not UTF-8 is read like an unmarked one
// that is not: as Windows-1252 (after the mark). A save writes UTF-8 then, and
// the next load reads the same text back.
//
// Writing: CR LF after every line, in UTF-8 without a mark whatever the
// locale, or with the mark a file was read with. The file is replaced
// atomically: a temporary file beside it, then a rename.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tf {

enum class TextEncoding {
    Utf8,        // no mark
    Windows1252, // read without a valid UTF-8 text; written as Utf8
    Utf8Bom,
    Utf16LE, // with mark
    Utf16BE, // with mark
};

enum class ReadResult { Ok, Missing, Unreadable, TooLarge };

struct TextFile {
    std::vector<std::string> lines;
    TextEncoding encoding = TextEncoding::Utf8;
};

// A file's whole text, as UTF-8, before it is cut into lines.
struct DecodedText {
    std::string text;
    TextEncoding encoding = TextEncoding::Utf8;
};

// Files larger than maxBytes are refused with TooLarge, unread.
ReadResult ReadTextFile(const std::string &path, TextFile &out,
                        std::uint64_t maxBytes = std::uint64_t(1) << 30);
// The same without cutting the text into lines, for files whose lines are
// too many to hold one string each.
ReadResult ReadDecodedText(const std::string &path, DecodedText &out, std::uint64_t maxBytes);

// Decoding of a whole file's bytes, for callers that already hold them.
DecodedText DecodeText(std::string bytes);
TextFile DecodeTextBytes(const std::string &bytes);

// Hands out the lines of a text one by one; CR LF, LF and CR end a line, and
// a final line break adds no empty line. The text must outlive the reader.
class LineReader {
  public:
    explicit LineReader(const std::string &text) : text_(text) {}
    bool next(std::string_view &line);

  private:
    const std::string &text_;
    std::size_t at_ = 0;
};

// Writes the lines with CR LF after each. Utf8 and Windows1252 both write
// UTF-8 without a mark.
bool WriteTextFile(const std::string &path, const std::vector<std::string> &lines,
                   TextEncoding encoding = TextEncoding::Utf8);

// Replaces path atomically with the given bytes (temporary file beside, fsync,
// rename). The folder must exist.
bool WriteFileAtomically(const std::string &path, const std::string &bytes);

bool IsValidUtf8(const std::string &bytes);

} // namespace tf
