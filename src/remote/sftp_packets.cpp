/*
 * Packs and unpacks SFTP packets in one growing string and one shrinking view. A writer starts
 * with a gap for the length and the type byte, its methods append fields in wire order, and take
 * closes the packet by filling the gap. A reader cuts each field off the front of its view and
 * returns false when the bytes do not suffice, so callers must check each read before they use the
 * value.
 */
#include "remote/sftp_packets.h"

#include <sys/stat.h>

namespace tf {

// S_ISDIR looks at the type bits only: 0040755 is a directory, while a bare 0755 is none of the
// three types asked for here.
bool SftpAttributes::isDirectory() const {
    return has(sftp::kAttrPermissions) && S_ISDIR(permissions);
}

bool SftpAttributes::isRegularFile() const {
    return has(sftp::kAttrPermissions) && S_ISREG(permissions);
}

bool SftpAttributes::isSymbolicLink() const {
    return has(sftp::kAttrPermissions) && S_ISLNK(permissions);
}

PacketWriter::PacketWriter(std::uint8_t type) {
    bytes_.reserve(64);
    // Four bytes held free for the length, which is known only in take.
    bytes_.assign(4, '\0');
    bytes_.push_back(static_cast<char>(type));
}

PacketWriter PacketWriter::Request(std::uint8_t type) {
    PacketWriter writer(type);
    // Holds the place of the id until setId overwrites it.
    writer.u32(0);
    return writer;
}

PacketWriter PacketWriter::Hello(std::uint8_t type, std::uint32_t version) {
    PacketWriter writer(type);
    writer.u32(version);
    return writer;
}

PacketWriter &PacketWriter::u8(std::uint8_t value) {
    bytes_.push_back(static_cast<char>(value));
    return *this;
}

PacketWriter &PacketWriter::u32(std::uint32_t value) {
    // Highest byte first: 258 goes out as 0, 0, 1, 2.
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes_.push_back(static_cast<char>((value >> shift) & 0xff));
    return *this;
}

PacketWriter &PacketWriter::u64(std::uint64_t value) {
    u32(static_cast<std::uint32_t>(value >> 32));
    return u32(static_cast<std::uint32_t>(value));
}

PacketWriter &PacketWriter::string(std::string_view bytes) {
    u32(static_cast<std::uint32_t>(bytes.size()));
    bytes_.append(bytes);
    return *this;
}

PacketWriter &PacketWriter::attributes(const SftpAttributes &a) {
    // Extended pairs go out only with their flag, and the flag only with
    // pairs to send.
    const std::uint32_t flags =
        a.extended.empty() ? a.flags & ~sftp::kAttrExtended : a.flags | sftp::kAttrExtended;
    // The flags tell the reader which fields follow, so the blocks below must keep this fixed
    // order.
    u32(flags);
    if (flags & sftp::kAttrSize)
        u64(a.size);
    if (flags & sftp::kAttrUidGid)
        u32(a.uid).u32(a.gid);
    if (flags & sftp::kAttrPermissions)
        u32(a.permissions);
    if (flags & sftp::kAttrTimes)
        u32(a.atime).u32(a.mtime);
    if (flags & sftp::kAttrExtended) {
        u32(static_cast<std::uint32_t>(a.extended.size()));
        for (const auto &[type, data] : a.extended)
            string(type).string(data);
    }
    return *this;
}

void PacketWriter::setId(std::uint32_t id) {
    // The id starts at byte 5, after four of length and one of type; this fits packets made by
    // Request, and must happen before take.
    for (int i = 0; i < 4; ++i)
        bytes_[5 + i] = static_cast<char>((id >> (24 - 8 * i)) & 0xff);
}

std::string PacketWriter::take() {
    // The length does not count its own four bytes: a request with no fields is 9 bytes long and
    // says 5. The string is moved out, so take comes last and once.
    const auto length = static_cast<std::uint32_t>(bytes_.size() - 4);
    for (int i = 0; i < 4; ++i)
        bytes_[i] = static_cast<char>((length >> (24 - 8 * i)) & 0xff);
    return std::move(bytes_);
}

bool PacketReader::u8(std::uint8_t &value) {
    if (rest_.empty())
        return false;
    value = static_cast<std::uint8_t>(rest_[0]);
    rest_.remove_prefix(1);
    return true;
}

bool PacketReader::u32(std::uint32_t &value) {
    if (rest_.size() < 4)
        return false;
    value = 0;
    for (int i = 0; i < 4; ++i)
        value = (value << 8) | static_cast<std::uint8_t>(rest_[i]);
    rest_.remove_prefix(4);
    return true;
}

bool PacketReader::u64(std::uint64_t &value) {
    std::uint32_t high, low;
    // Checks for all 8 bytes first, so that a failed read does not use up the high half.
    if (rest_.size() < 8 || !u32(high) || !u32(low))
        return false;
    value = (static_cast<std::uint64_t>(high) << 32) | low;
    return true;
}

bool PacketReader::stringView(std::string_view &bytes) {
    std::string_view before = rest_;
    std::uint32_t length;
    if (!u32(length) || length > rest_.size()) {
        // Puts the length back, so that a failed read leaves the reader where it was.
        rest_ = before;
        return false;
    }
    bytes = rest_.substr(0, length);
    rest_.remove_prefix(length);
    return true;
}

bool PacketReader::string(std::string &bytes) {
    std::string_view view;
    if (!stringView(view))
        return false;
    bytes.assign(view);
    return true;
}

bool PacketReader::attributes(SftpAttributes &a) {
    // Starts from an empty record, so fields without their flag stay zero. On failure, a may be
    // partly filled and the bytes read so far are gone.
    a = SftpAttributes();
    if (!u32(a.flags))
        return false;
    if ((a.flags & sftp::kAttrSize) && !u64(a.size))
        return false;
    if ((a.flags & sftp::kAttrUidGid) && (!u32(a.uid) || !u32(a.gid)))
        return false;
    if ((a.flags & sftp::kAttrPermissions) && !u32(a.permissions))
        return false;
    if ((a.flags & sftp::kAttrTimes) && (!u32(a.atime) || !u32(a.mtime)))
        return false;
    if (a.flags & sftp::kAttrExtended) {
        std::uint32_t count;
        if (!u32(count))
            return false;
        // Each pair takes at least 8 bytes: a count beyond what is left
        // fails at once instead of after a long loop.
        if (count > rest_.size() / 8)
            return false;
        // The check above is only a lower bound, so each string is still checked against what is
        // left.
        for (std::uint32_t i = 0; i < count; ++i) {
            std::string type, data;
            if (!string(type) || !string(data))
                return false;
            a.extended.emplace_back(std::move(type), std::move(data));
        }
    }
    return true;
}

} // namespace tf
