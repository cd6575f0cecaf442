#include "platform/text_codec.h"

namespace tf {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

void AppendUtf8(std::string &out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

bool IsContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// The length a lead byte announces; 0 for a byte that cannot start a character.
std::size_t LeadLength(unsigned char c) {
    if (c < 0x80)
        return 1;
    if ((c & 0xE0) == 0xC0)
        return 2;
    if ((c & 0xF0) == 0xE0)
        return 3;
    if ((c & 0xF8) == 0xF0)
        return 4;
    return 0;
}

// Length of the valid UTF-8 sequence at s[i], 0 when it is not one; the
// character it holds goes to *cp.
std::size_t Utf8SequenceLength(std::string_view s, std::size_t i, char32_t *cp = nullptr) {
    const std::size_t len = LeadLength(s[i]);
    if (len == 0 || i + len > s.size())
        return 0;
    static const unsigned char kMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    char32_t c = (unsigned char)s[i] & kMask[len];
    for (std::size_t k = 1; k < len; ++k) {
        const unsigned char cc = s[i + k];
        if (!IsContinuation(cc))
            return 0;
        c = (c << 6) | (cc & 0x3F);
    }
    static const char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kMin[len] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    if (cp)
        *cp = c;
    return len;
}

// Length of a character at the end of s that its lead byte says goes on
// beyond s (at most 3 bytes); 0 when s ends on a character boundary or on
// bytes that start no character.
std::size_t IncompleteTail(std::string_view s) {
    for (std::size_t back = 1; back <= 3 && back <= s.size(); ++back) {
        const unsigned char c = s[s.size() - back];
        if (IsContinuation(c))
            continue;
        return LeadLength(c) > back ? back : 0;
    }
    return 0;
}

// Hands piece to whole() cut at character boundaries: a character that runs
// on beyond the piece waits in pending for the rest of its bytes. Only
// continuation bytes join a waiting character, so a broken one reaches
// whole() as the same bytes that the whole text would show there.
template <typename Whole>
void ByWholeCharacters(std::string &pending, std::string_view piece, Whole whole) {
    if (!pending.empty()) {
        const std::size_t wanted = LeadLength(pending[0]);
        while (pending.size() < wanted && !piece.empty() && IsContinuation(piece[0])) {
            pending += piece[0];
            piece.remove_prefix(1);
        }
        if (pending.size() < wanted && piece.empty())
            return;
        whole(std::string_view(pending));
        pending.clear();
    }
    const std::size_t tail = IncompleteTail(piece);
    whole(piece.substr(0, piece.size() - tail));
    pending.assign(piece.substr(piece.size() - tail));
}

void AppendUtf16(std::string &out, char16_t u, bool bigEndian) {
    if (bigEndian) {
        out += char(u >> 8);
        out += char(u & 0xFF);
    } else {
        out += char(u & 0xFF);
        out += char(u >> 8);
    }
}

// Text that is not valid UTF-8 has each stray byte replaced.
void EncodeUtf16(std::string_view utf8, bool bigEndian, std::string &out) {
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t cp = kReplacement;
        const std::size_t len = Utf8SequenceLength(utf8, i, &cp);
        i += len ? len : 1;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            AppendUtf16(out, char16_t(0xD800 + (cp >> 10)), bigEndian);
            AppendUtf16(out, char16_t(0xDC00 + (cp & 0x3FF)), bigEndian);
        } else {
            AppendUtf16(out, char16_t(cp), bigEndian);
        }
    }
}

void AppendWindows1252(std::string &out, std::string_view bytes) {
    // 0x80-0x9F differ from Latin-1; the five unassigned ones map to themselves.
    static const char16_t kHigh[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    for (unsigned char c : bytes) {
        if (c >= 0x80 && c < 0xA0)
            AppendUtf8(out, kHigh[c - 0x80]);
        else
            AppendUtf8(out, c);
    }
}

} // namespace

TextEncoding EncodingOfMark(std::string_view start, std::size_t &markLength) {
    if (start.starts_with("\xEF\xBB\xBF")) {
        markLength = 3;
        return TextEncoding::Utf8Bom;
    }
    if (start.starts_with("\xFF\xFE")) {
        markLength = 2;
        return TextEncoding::Utf16LE;
    }
    if (start.starts_with("\xFE\xFF")) {
        markLength = 2;
        return TextEncoding::Utf16BE;
    }
    markLength = 0;
    return TextEncoding::Utf8;
}

bool IsValidUtf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t len = Utf8SequenceLength(bytes, i);
        if (!len)
            return false;
        i += len;
    }
    return true;
}

void Utf8Validator::add(std::string_view piece) {
    if (valid_)
        ByWholeCharacters(pending_, piece, [this](std::string_view whole) {
            valid_ = valid_ && IsValidUtf8(whole);
        });
}

void TextDecoder::decode(std::string_view piece, std::string &out) {
    switch (encoding_) {
    case TextEncoding::Utf8:
    case TextEncoding::Utf8Bom:
        out.append(piece);
        return;
    case TextEncoding::Windows1252:
        AppendWindows1252(out, piece);
        return;
    case TextEncoding::Utf16LE:
    case TextEncoding::Utf16BE:
        break;
    }
    const bool bigEndian = encoding_ == TextEncoding::Utf16BE;
    auto unit = [&](unsigned char a, unsigned char b) {
        const char16_t u = bigEndian ? char16_t((a << 8) | b) : char16_t((b << 8) | a);
        if (pendingHigh_) {
            const char16_t high = pendingHigh_;
            pendingHigh_ = 0;
            if (u >= 0xDC00 && u <= 0xDFFF) {
                AppendUtf8(out, 0x10000 + ((char32_t(high) - 0xD800) << 10) + (u - 0xDC00));
                return;
            }
            AppendUtf8(out, kReplacement);
        }
        if (u >= 0xD800 && u <= 0xDBFF)
            pendingHigh_ = u;
        else
            AppendUtf8(out, (u >= 0xDC00 && u <= 0xDFFF) ? kReplacement : char32_t(u));
    };
    std::size_t i = 0;
    if (!pendingByte_.empty() && !piece.empty()) {
        unit(pendingByte_[0], piece[0]);
        pendingByte_.clear();
        i = 1;
    }
    for (; i + 1 < piece.size(); i += 2)
        unit(piece[i], piece[i + 1]);
    if (i < piece.size())
        pendingByte_.assign(1, piece[i]);
}

void TextDecoder::finish(std::string &out) {
    // A high surrogate without its low half stands for nothing; an odd last
    // byte is half a character and is dropped.
    if (pendingHigh_)
        AppendUtf8(out, kReplacement);
    pendingHigh_ = 0;
    pendingByte_.clear();
}

std::string TextEncoder::mark() const {
    switch (encoding_) {
    case TextEncoding::Utf8Bom:
        return "\xEF\xBB\xBF";
    case TextEncoding::Utf16LE:
        return "\xFF\xFE";
    case TextEncoding::Utf16BE:
        return "\xFE\xFF";
    case TextEncoding::Utf8:
    case TextEncoding::Windows1252:
        break;
    }
    return "";
}

bool TextEncoder::isUtf16() const {
    return encoding_ == TextEncoding::Utf16LE || encoding_ == TextEncoding::Utf16BE;
}

void TextEncoder::encode(std::string_view piece, std::string &out) {
    if (!isUtf16()) {
        out.append(piece);
        return;
    }
    ByWholeCharacters(pending_, piece, [&](std::string_view whole) {
        EncodeUtf16(whole, encoding_ == TextEncoding::Utf16BE, out);
    });
}

void TextEncoder::finish(std::string &out) {
    if (isUtf16())
        EncodeUtf16(pending_, encoding_ == TextEncoding::Utf16BE, out);
    pending_.clear();
}

} // namespace tf
