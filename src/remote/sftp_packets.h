#pragma once
// SFTP version 3 on the wire: packet types, flags, the ATTRS record, and a
// writer and a reader of packets. Every number is big-endian; a string is a
// uint32 length and that many bytes.
//
// The reader checks every read against what the packet holds: a server that
// sends too little, a length beyond the end or a count it does not fill makes
// a read fail, never a read past the packet.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tf {

namespace sftp {

inline constexpr std::uint32_t kVersion = 3;

enum PacketType : std::uint8_t {
    Init = 1,
    Version = 2,
    Open = 3,
    Close = 4,
    Read = 5,
    Write = 6,
    Lstat = 7,
    Fstat = 8,
    Setstat = 9,
    Fsetstat = 10,
    Opendir = 11,
    Readdir = 12,
    Remove = 13,
    Mkdir = 14,
    Rmdir = 15,
    Realpath = 16,
    Stat = 17,
    Rename = 18,
    Readlink = 19,
    Symlink = 20,
    Status = 101,
    Handle = 102,
    Data = 103,
    Name = 104,
    Attrs = 105,
    Extended = 200,
    ExtendedReply = 201,
};

// Flags of Open.
inline constexpr std::uint32_t kOpenRead = 0x01;
inline constexpr std::uint32_t kOpenWrite = 0x02;
inline constexpr std::uint32_t kOpenAppend = 0x04;
inline constexpr std::uint32_t kOpenCreate = 0x08;
inline constexpr std::uint32_t kOpenTruncate = 0x10;
inline constexpr std::uint32_t kOpenExclusive = 0x20;

// Which fields of an ATTRS record are present.
inline constexpr std::uint32_t kAttrSize = 0x01;
inline constexpr std::uint32_t kAttrUidGid = 0x02;
inline constexpr std::uint32_t kAttrPermissions = 0x04;
inline constexpr std::uint32_t kAttrTimes = 0x08; // access and modification time together
inline constexpr std::uint32_t kAttrExtended = 0x80000000;

// The largest packet taken from a server. Servers send far less (a READ's
// answer holds at most what was asked for); a length beyond this is a broken
// or hostile stream, never a reason to allocate.
inline constexpr std::uint32_t kMaxIncomingPacket = 4u << 20;

} // namespace sftp

// The attributes of an entry. Only the fields named in flags hold anything;
// times are whole seconds since 1970 (UTC), as version 3 keeps them.
struct SftpAttributes {
    std::uint32_t flags = 0;
    std::uint64_t size = 0;
    std::uint32_t uid = 0, gid = 0;
    std::uint32_t permissions = 0; // st_mode: type and permission bits
    std::uint32_t atime = 0, mtime = 0;
    std::vector<std::pair<std::string, std::string>> extended;

    bool has(std::uint32_t flag) const { return (flags & flag) == flag; }
    // The type from the permissions' type bits; false when they are missing.
    bool isDirectory() const;
    bool isRegularFile() const;
    bool isSymbolicLink() const;
    bool operator==(const SftpAttributes &) const = default;
};

// Builds one packet: the length is filled in by take().
class PacketWriter {
  public:
    // A request: its id follows the type and is set by the connection.
    static PacketWriter Request(std::uint8_t type);
    // INIT and VERSION carry a version where others carry an id.
    static PacketWriter Hello(std::uint8_t type, std::uint32_t version);

    PacketWriter &u8(std::uint8_t value);
    PacketWriter &u32(std::uint32_t value);
    PacketWriter &u64(std::uint64_t value);
    PacketWriter &string(std::string_view bytes);
    PacketWriter &attributes(const SftpAttributes &attributes);

    void setId(std::uint32_t id); // a request's id
    std::uint8_t type() const { return static_cast<std::uint8_t>(bytes_[4]); }
    std::size_t size() const { return bytes_.size(); }
    std::string take(); // the whole packet, length first

  private:
    explicit PacketWriter(std::uint8_t type);
    std::string bytes_;
};

// Reads the fields of one packet's body (after its length).
class PacketReader {
  public:
    explicit PacketReader(std::string_view body) : rest_(body) {}

    bool u8(std::uint8_t &value);
    bool u32(std::uint32_t &value);
    bool u64(std::uint64_t &value);
    bool string(std::string &bytes);
    bool stringView(std::string_view &bytes); // valid while the body is
    bool attributes(SftpAttributes &attributes);
    bool atEnd() const { return rest_.empty(); }

  private:
    std::string_view rest_;
};

} // namespace tf
