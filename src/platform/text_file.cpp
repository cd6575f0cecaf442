#include "platform/text_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tf {

namespace {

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

// Length of the valid UTF-8 sequence at s[i], 0 when it is not one.
size_t Utf8SequenceLength(const std::string &s, size_t i) {
    unsigned char c = s[i];
    if (c < 0x80)
        return 1;
    size_t len;
    char32_t cp;
    if ((c & 0xE0) == 0xC0) {
        len = 2;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        len = 3;
        cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        len = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    if (i + len > s.size())
        return 0;
    for (size_t k = 1; k < len; ++k) {
        unsigned char cc = s[i + k];
        if ((cc & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (cc & 0x3F);
    }
    static const char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

char32_t DecodeUtf8At(const std::string &s, size_t i, size_t len) {
    if (len == 1)
        return (unsigned char)s[i];
    static const unsigned char kMask[] = {0, 0, 0x1F, 0x0F, 0x07};
    char32_t cp = (unsigned char)s[i] & kMask[len];
    for (size_t k = 1; k < len; ++k)
        cp = (cp << 6) | ((unsigned char)s[i + k] & 0x3F);
    return cp;
}

std::string DecodeUtf16(const std::string &bytes, size_t start, bool bigEndian) {
    std::string out;
    out.reserve(bytes.size());
    auto unit = [&](size_t i) -> char16_t {
        unsigned char a = bytes[i], b = bytes[i + 1];
        return bigEndian ? char16_t((a << 8) | b) : char16_t((b << 8) | a);
    };
    for (size_t i = start; i + 1 < bytes.size(); i += 2) {
        char16_t u = unit(i);
        if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
            char16_t low = unit(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                AppendUtf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        AppendUtf8(out, (u >= 0xD800 && u <= 0xDFFF) ? char32_t(0xFFFD) : char32_t(u));
    }
    return out;
}

std::string DecodeWindows1252(const std::string &bytes) {
    // 0x80-0x9F differ from Latin-1; the five unassigned ones map to themselves.
    static const char16_t kHigh[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 4);
    for (unsigned char c : bytes) {
        if (c >= 0x80 && c < 0xA0)
            AppendUtf8(out, kHigh[c - 0x80]);
        else
            AppendUtf8(out, c);
    }
    return out;
}

std::string EncodeUtf16(const std::string &utf8, bool bigEndian) {
    std::string out;
    out.reserve(utf8.size() * 2);
    auto put = [&](char16_t u) {
        if (bigEndian) {
            out += char(u >> 8);
            out += char(u & 0xFF);
        } else {
            out += char(u & 0xFF);
            out += char(u >> 8);
        }
    };
    for (size_t i = 0; i < utf8.size();) {
        size_t len = Utf8SequenceLength(utf8, i);
        char32_t cp = len ? DecodeUtf8At(utf8, i, len) : char32_t(0xFFFD);
        i += len ? len : 1;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            put(char16_t(0xD800 + (cp >> 10)));
            put(char16_t(0xDC00 + (cp & 0x3FF)));
        } else {
            put(char16_t(cp));
        }
    }
    return out;
}

bool WriteAll(int fd, const std::string &bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += size_t(n);
    }
    return true;
}

ReadResult ReadFileBytes(const std::string &path, std::string &bytes, std::uint64_t maxBytes) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? ReadResult::Missing : ReadResult::Unreadable;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return ReadResult::Unreadable;
    }
    if (std::uint64_t(st.st_size) > maxBytes) {
        close(fd);
        return ReadResult::TooLarge;
    }
    // One byte more than the file holds, so that reaching its end needs no
    // larger buffer (and no copy of the whole file).
    bytes.resize(size_t(st.st_size) + 1);
    size_t done = 0;
    for (;;) {
        if (done == bytes.size())
            bytes.resize(bytes.size() + 65536); // the file may have grown
        ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            close(fd);
            return ReadResult::Unreadable;
        }
        if (n == 0)
            break;
        done += size_t(n);
        if (done > maxBytes) {
            close(fd);
            return ReadResult::TooLarge;
        }
    }
    close(fd);
    bytes.resize(done);
    return ReadResult::Ok;
}

} // namespace

bool IsValidUtf8(const std::string &bytes) {
    for (size_t i = 0; i < bytes.size();) {
        size_t len = Utf8SequenceLength(bytes, i);
        if (!len)
            return false;
        i += len;
    }
    return true;
}

DecodedText DecodeText(std::string bytes) {
    DecodedText out;
    auto startsWith = [&](const char *mark, size_t n) {
        return bytes.size() >= n && std::memcmp(bytes.data(), mark, n) == 0;
    };
    if (startsWith("\xFF\xFE", 2)) {
        out.encoding = TextEncoding::Utf16LE;
        out.text = DecodeUtf16(bytes, 2, false);
        return out;
    }
    if (startsWith("\xFE\xFF", 2)) {
        out.encoding = TextEncoding::Utf16BE;
        out.text = DecodeUtf16(bytes, 2, true);
        return out;
    }
    const bool marked = startsWith("\xEF\xBB\xBF", 3);
    if (marked)
        bytes.erase(0, 3);
    if (IsValidUtf8(bytes)) {
        out.encoding = marked ? TextEncoding::Utf8Bom : TextEncoding::Utf8;
        out.text = std::move(bytes);
    } else {
        // Passing such bytes on would make the next save write a file that
        // the load after it reads differently.
        out.encoding = TextEncoding::Windows1252;
        out.text = DecodeWindows1252(bytes);
    }
    return out;
}

bool LineReader::next(std::string_view &line) {
    if (at_ >= text_.size())
        return false;
    const std::size_t end = text_.find_first_of("\r\n", at_);
    if (end == std::string::npos) {
        line = std::string_view(text_).substr(at_);
        at_ = text_.size();
        return true;
    }
    line = std::string_view(text_).substr(at_, end - at_);
    at_ = end + 1;
    if (text_[end] == '\r' && at_ < text_.size() && text_[at_] == '\n')
        ++at_;
    return true;
}

TextFile DecodeTextBytes(const std::string &bytes) {
    const DecodedText decoded = DecodeText(bytes);
    TextFile out;
    out.encoding = decoded.encoding;
    LineReader reader(decoded.text);
    for (std::string_view line; reader.next(line);)
        out.lines.emplace_back(line);
    return out;
}

ReadResult ReadTextFile(const std::string &path, TextFile &out, std::uint64_t maxBytes) {
    std::string bytes;
    const ReadResult result = ReadFileBytes(path, bytes, maxBytes);
    if (result == ReadResult::Ok)
        out = DecodeTextBytes(bytes);
    return result;
}

ReadResult ReadDecodedText(const std::string &path, DecodedText &out, std::uint64_t maxBytes) {
    std::string bytes;
    const ReadResult result = ReadFileBytes(path, bytes, maxBytes);
    if (result == ReadResult::Ok)
        out = DecodeText(std::move(bytes));
    return result;
}

bool WriteTextFile(const std::string &path, const std::vector<std::string> &lines,
                   TextEncoding encoding) {
    std::string text;
    for (const auto &line : lines) {
        text += line;
        text += "\r\n";
    }
    std::string bytes;
    switch (encoding) {
    case TextEncoding::Utf8Bom:
        bytes = "\xEF\xBB\xBF" + text;
        break;
    case TextEncoding::Utf16LE:
        bytes = "\xFF\xFE" + EncodeUtf16(text, false);
        break;
    case TextEncoding::Utf16BE:
        bytes = "\xFE\xFF" + EncodeUtf16(text, true);
        break;
    case TextEncoding::Utf8:
    case TextEncoding::Windows1252:
        bytes = std::move(text);
        break;
    }
    return WriteFileAtomically(path, bytes);
}

bool WriteFileAtomically(const std::string &path, const std::string &bytes) {
    // Write through a link to the file it names, as an editor would.
    std::string target = path;
    struct stat st;
    bool exists = lstat(path.c_str(), &st) == 0;
    if (exists && S_ISLNK(st.st_mode)) {
        if (char *real = realpath(path.c_str(), nullptr)) {
            target = real;
            free(real);
        }
        exists = stat(target.c_str(), &st) == 0;
    }
    if (exists && !S_ISREG(st.st_mode))
        return false;
    std::string pattern = target + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    if (exists) {
        fchmod(fd, st.st_mode & 07777);
    } else {
        mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, 0666 & ~mask);
    }
    bool ok = WriteAll(fd, bytes) && fsync(fd) == 0;
    ok = (close(fd) == 0) && ok;
    if (ok && rename(name.data(), target.c_str()) == 0)
        return true;
    unlink(name.data());
    return false;
}

} // namespace tf
