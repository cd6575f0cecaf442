/*
 * Turns one folder's remembered entries into a single byte string and back. The encoder writes the
 * entries one after another with no count and no end mark, so the decoder reads until the bytes
 * run out. Each read goes through a bounds-checked cursor, and the first one that fails ends the
 * decoding. Both directions must agree on field order and widths, since nothing in the bytes names
 * a version.
 */
#include "engine/remembered_folder_bytes.h"

#include <cstdint>
#include <tuple>
#include <utility>

namespace tf {

namespace {

// These values are stored, so renumbering them would misread existing bytes. The decoder rejects a
// kind above kLink, which must therefore stay the highest.
enum Kind : unsigned char { kFile = 0, kFolder = 1, kLink = 2 };

void PutNumber(std::string &out, std::uint64_t value) {
    for (int byte = 0; byte < 8; ++byte)
        out.push_back(char((value >> (8 * byte)) & 0xff));
}

class Reader {
  public:
    Reader(const unsigned char *bytes, std::size_t size) : at_(bytes), end_(bytes + size) {}
    bool done() const { return at_ == end_; }
    bool byte(unsigned char &value) {
        if (at_ == end_)
            return false;
        value = *at_++;
        return true;
    }
    // Puts the length together from 7-bit groups, lowest first: 0xAC 0x02 gives 44 + (2 << 7) =
    // 300. It fails when the bytes end early or when a tenth byte still announces another.
    bool length(std::size_t &value) {
        value = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            unsigned char next;
            if (!byte(next))
                return false;
            value |= std::size_t(next & 0x7f) << shift;
            if (next < 0x80)
                return true;
        }
        return false;
    }
    bool number(std::uint64_t &value) {
        if (end_ - at_ < 8)
            return false;
        value = 0;
        for (int byte = 0; byte < 8; ++byte)
            value |= std::uint64_t(at_[byte]) << (8 * byte);
        at_ += 8;
        return true;
    }
    // Compares against what remains instead of advancing first, so a huge length cannot carry the
    // pointer past the end. The start points into the caller's buffer, with no terminating zero.
    bool text(std::size_t size, const char *&start) {
        if (std::size_t(end_ - at_) < size)
            return false;
        start = reinterpret_cast<const char *>(at_);
        at_ += size;
        return true;
    }

  private:
    const unsigned char *at_;
    const unsigned char *end_;
};

} // namespace

std::string EncodeRememberedFolder(const RememberedFolder &rows) {
    std::string out;
    for (const auto &[name, entry] : rows) {
        out.push_back(char(entry.folder ? kFolder : entry.link ? kLink : kFile));
        // The test comes after the write, so an empty name still gets its one zero length byte. A
        // length of 300 writes 0xAC, then 0x02.
        for (std::size_t length = name.size();; length >>= 7) {
            out.push_back(char((length & 0x7f) | (length >= 0x80 ? 0x80 : 0)));
            if (length < 0x80)
                break;
        }
        out.append(name);
        if (entry.folder)
            continue;
        PutNumber(out, entry.size);
        PutNumber(out, std::uint64_t(entry.sourceTime));
        PutNumber(out, std::uint64_t(entry.targetTime));
    }
    return out;
}

bool DecodeRememberedFolder(const unsigned char *bytes, std::size_t size, RememberedFolder &rows) {
    Reader reader(bytes, size);
    while (!reader.done()) {
        unsigned char kind;
        std::size_t length;
        const char *name;
        if (!reader.byte(kind) || kind > kLink || !reader.length(length) ||
            !reader.text(length, name))
            return false;
        RememberedEntry entry;
        entry.folder = kind == kFolder;
        entry.link = kind == kLink;
        std::uint64_t sourceTime = 0, targetTime = 0;
        // A folder has no numbers after its name; reading them here would swallow the next entry.
        // Its times stay zero.
        if (!entry.folder && (!reader.number(entry.size) || !reader.number(sourceTime) ||
                              !reader.number(targetTime)))
            return false;
        entry.sourceTime = FileTime(sourceTime);
        entry.targetTime = FileTime(targetTime);
        // Written in name order: each one goes at the end.
        rows.emplace_hint(rows.end(), std::piecewise_construct, std::forward_as_tuple(name, length),
                          std::forward_as_tuple(entry));
    }
    return true;
}

} // namespace tf
