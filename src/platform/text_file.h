#pragma once
// The program's own line files (settings, task lists, the log).
//
// Reading: a byte-order mark selects UTF-8, UTF-16 LE or UTF-16 BE; without
// one, valid UTF-8 is read as UTF-8 and anything else as Windows-1252 (lists
// written on Windows load). A file marked UTF-8 whose bytes are not UTF-8 is
// read as Windows-1252 too: passed on unchecked, its bytes would be saved
// unmarked and read back differently. CR LF, LF and CR end a line; a final
// line break adds no empty line. Lines come back as UTF-8.
//
// Writing: CR LF after every line, in UTF-8 without a mark whatever the
// locale, or with the mark a file was read with. The file is replaced
// atomically: a temporary file beside it, then a rename.

#include "platform/text_codec.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tf {

enum class ReadResult { Ok, Missing, Unreadable, TooLarge };

struct TextFile {
    std::vector<std::string> lines;
    TextEncoding encoding = TextEncoding::Utf8;
};

// Reads a text file piece by piece, decoded to UTF-8, for files too large to
// hold as lines. A file without a mark is read through once beforehand to
// tell UTF-8 from Windows-1252.
class TextFileReader {
  public:
    TextFileReader() = default;
    ~TextFileReader();
    TextFileReader(const TextFileReader &) = delete;
    TextFileReader &operator=(const TextFileReader &) = delete;

    // Files larger than maxBytes are refused with TooLarge, unread. Nothing
    // but a plain file is opened, and the open never waits on a pipe or device.
    // betweenBlocks runs after each block of the read-through, which for a
    // large file takes a while (the window lets its messages run there).
    ReadResult open(const std::string &path, std::uint64_t maxBytes,
                    const std::function<void()> &betweenBlocks = {});
    TextEncoding encoding() const { return encoding_; }

    // Replaces text with the next piece of the file's text; false at the end
    // of the file or when reading failed (see status()).
    bool read(std::string &text);
    // Ok, or why reading stopped early (a file that grew past the limit is TooLarge).
    ReadResult status() const { return status_; }

  private:
    bool readBlock(std::string &bytes);

    int fd_ = -1;
    std::uint64_t maxBytes_ = 0;
    std::uint64_t readBytes_ = 0;
    TextEncoding encoding_ = TextEncoding::Utf8;
    TextDecoder decoder_{TextEncoding::Utf8};
    ReadResult status_ = ReadResult::Ok;
    bool finished_ = false;
};

// Files larger than maxBytes are refused with TooLarge, unread.
ReadResult ReadTextFile(const std::string &path, TextFile &out,
                        std::uint64_t maxBytes = std::uint64_t(1) << 30);

// Decoding of a whole file's bytes, for callers that already hold them.
TextFile DecodeTextBytes(const std::string &bytes);

// Writes the lines with CR LF after each. TextEncoding::Windows1252 writes
// UTF-8 without a mark, as TextEncoding::Utf8 does.
bool WriteTextFile(const std::string &path, const std::vector<std::string> &lines,
                   TextEncoding encoding = TextEncoding::Utf8);

} // namespace tf
