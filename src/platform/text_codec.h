#pragma once
// The encodings of the program's own line files, decoded to UTF-8 and encoded
// back piece by piece, so that a file of any size passes through a small
// buffer. A piece may end anywhere, even inside a character: the coders keep
// what belongs to the next piece.

#include <cstddef>
#include <string>
#include <string_view>

namespace tf {

enum class TextEncoding {
    Utf8,        // no mark, whatever the locale
    Windows1252, // read without a valid UTF-8 text (marked or not); written as Utf8
    Utf8Bom,
    Utf16LE, // with mark
    Utf16BE, // with mark
};

// The encoding a byte-order mark at the start of bytes selects, and the
// mark's length; Utf8 and 0 when there is none.
TextEncoding EncodingOfMark(std::string_view start, std::size_t &markLength);

// Valid UTF-8 seen piece by piece: a character may be split across pieces.
class Utf8Validator {
  public:
    void add(std::string_view piece);
    // True when everything added is valid UTF-8 and no character is left open.
    bool valid() const { return valid_ && pending_.empty(); }

  private:
    bool valid_ = true;
    std::string pending_;
};

bool IsValidUtf8(std::string_view bytes);

// The bytes of a file (after its mark) to UTF-8. Valid UTF-8 passes as it is.
class TextDecoder {
  public:
    explicit TextDecoder(TextEncoding encoding) : encoding_(encoding) {}
    // Appends the UTF-8 of piece to out.
    void decode(std::string_view piece, std::string &out);
    // Appends what a final incomplete character stands for.
    void finish(std::string &out);

  private:
    TextEncoding encoding_;
    std::string pendingByte_;  // half a UTF-16 unit
    char16_t pendingHigh_ = 0; // a high surrogate waiting for its low half
};

// UTF-8 to the bytes of a file in an encoding. A file without a mark is
// written in UTF-8 whatever the locale, so that the next read, which takes
// valid UTF-8 as UTF-8, gives the same text back; a file read as Windows-1252
// is written that way too.
class TextEncoder {
  public:
    explicit TextEncoder(TextEncoding encoding) : encoding_(encoding) {}

    // The byte-order mark that starts a file in this encoding ("" for none).
    std::string mark() const;
    // Appends the encoding of piece to out.
    void encode(std::string_view piece, std::string &out);
    // Appends what an incomplete character at the very end stands for.
    void finish(std::string &out);

  private:
    bool isUtf16() const;

    TextEncoding encoding_;
    std::string pending_; // the start of a character split across pieces
};

} // namespace tf
