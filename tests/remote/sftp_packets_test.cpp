/*
 * Round-trips and truncates SFTP packets in memory, with no connection involved. One sample
 * attribute set feeds both the direct attribute round trip and a two-entry name list, which a
 * small parser walks field by field. The same parser then gets every shorter prefix of that list,
 * so each read has to check its bounds. The last test covers how status codes become errno values
 * and messages.
 */
#include "remote/sftp_error.h"
#include "remote/sftp_packets.h"

#include <gtest/gtest.h>

namespace tf {
namespace {

SftpAttributes Full() {
    SftpAttributes a;
    a.flags = sftp::kAttrSize | sftp::kAttrUidGid | sftp::kAttrPermissions | sftp::kAttrTimes |
              sftp::kAttrExtended;
    // Eight different bytes, so a swapped or dropped one shows in the comparison.
    a.size = 0x0102030405060708ull;
    a.uid = 1000;
    a.gid = 100;
    a.permissions = 0100644;
    a.atime = 0x7fffffff;
    // Above the signed 32-bit maximum: read as signed, it would come back negative.
    a.mtime = 0xfffffffe;
    // The explicit length 4 keeps the leading NUL; without it the string would be empty.
    a.extended = {{"x@example", std::string("\0bin", 4)}};
    return a;
}

// A NAME answer as a server sends it, without its length.
std::string NameBody() {
    PacketWriter name = PacketWriter::Request(sftp::Name);
    name.setId(7);
    name.u32(2).string("a b").string("longname").attributes(Full());
    // The second name is not valid UTF-8 and holds a newline. It also follows the first entry's
    // attributes directly, so those must consume exactly their own bytes.
    name.string("\xff\n").string("").attributes(SftpAttributes{});
    return name.take().substr(4);
}

bool ReadName(std::string_view body) {
    PacketReader reader(body);
    std::uint8_t type;
    std::uint32_t id, count;
    if (!reader.u8(type) || !reader.u32(id) || !reader.u32(count))
        return false;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string name, longName;
        SftpAttributes attributes;
        if (!reader.string(name) || !reader.string(longName) || !reader.attributes(attributes))
            return false;
    }
    // Bytes left over mean that some field was read too short.
    return reader.atEnd();
}

TEST(SftpPackets, WritesAndReadsEveryFieldBigEndianWithTheLengthFirst) {
    PacketWriter writer = PacketWriter::Request(sftp::Open);
    writer.setId(0x01020304);
    writer.string("p").u32(sftp::kOpenWrite);
    const std::string packet = writer.take();
    // The length 0x0e counts what follows it: type 1, id 4, string length 4, "p" 1 and flags 4
    // make 14, or 18 bytes in all.
    EXPECT_EQ(packet, std::string("\0\0\0\x0e\x03\x01\x02\x03\x04\0\0\0\x01p\0\0\0\x02", 18));

    PacketWriter attrs = PacketWriter::Hello(sftp::Attrs, 0);
    attrs.attributes(Full());
    // Drops length (4), type (1) and the number given to Hello (4).
    const std::string body = attrs.take().substr(9);
    PacketReader reader(body);
    SftpAttributes read;
    ASSERT_TRUE(reader.attributes(read));
    EXPECT_EQ(read, Full());
    EXPECT_TRUE(reader.atEnd());
}

TEST(SftpPackets, ExtendedPairsGoOutOnlyWithTheirFlag) {
    SftpAttributes a;
    // The extended bit is set but the list of pairs is empty, so only permissions may come back.
    a.flags = sftp::kAttrExtended | sftp::kAttrPermissions;
    a.permissions = 0755;
    PacketWriter writer = PacketWriter::Hello(sftp::Attrs, 0);
    writer.attributes(a);
    const std::string body = writer.take().substr(9);
    PacketReader reader(body);
    SftpAttributes read;
    ASSERT_TRUE(reader.attributes(read));
    EXPECT_EQ(read.flags, sftp::kAttrPermissions);
    EXPECT_TRUE(reader.atEnd());
}

TEST(SftpPackets, APacketCutShortAnywhereFailsToReadInsteadOfReadingPastIt) {
    const std::string body = NameBody();
    ASSERT_TRUE(ReadName(body));
    for (std::size_t cut = 0; cut < body.size(); ++cut)
        EXPECT_FALSE(ReadName(std::string_view(body).substr(0, cut))) << "cut at " << cut;
}

TEST(SftpPackets, LengthsAndCountsBeyondThePacketFail) {
    // A string that claims 4 GiB.
    const std::string claim("\xff\xff\xff\xffxyz", 7);
    // In 32 bits, 4 + 0xffffffff wraps to 3, so a bounds check on that sum would wrongly pass.
    PacketReader huge(claim);
    std::string s;
    EXPECT_FALSE(huge.string(s));
    // Extended pairs that claim more than the packet can hold.
    PacketWriter writer = PacketWriter::Hello(sftp::Attrs, 0);
    writer.u32(sftp::kAttrExtended).u32(0xffffffff).string("a").string("b");
    const std::string body = writer.take().substr(9);
    PacketReader pairs(body);
    SftpAttributes a;
    EXPECT_FALSE(pairs.attributes(a));
}

TEST(SftpError, StatusCodesMapToErrnoAndKeepTheServersMessage) {
    const std::vector<std::pair<std::uint32_t, int>> cases = {
        {sftp::Ok, 0},
        {sftp::Eof, ENODATA},
        {sftp::NoSuchFile, ENOENT},
        {sftp::PermissionDenied, EACCES},
        {sftp::Failure, EIO},
        {sftp::BadMessage, EBADMSG},
        {sftp::NoConnection, ENOTCONN},
        {sftp::ConnectionLost, ECONNRESET},
        {sftp::OpUnsupported, EOPNOTSUPP},
        {42, EIO},
    };
    // 42 has no named status here and falls back to EIO, as Failure does.
    for (const auto &[status, code] : cases) {
        EXPECT_EQ(ErrnoForStatus(status), code) << status;
        EXPECT_EQ(SftpError::FromStatus(status, "said so").message, "said so");
        // An error without server text still needs a message; Ok is exempt.
        if (status != 0) {
            EXPECT_FALSE(SftpError::FromStatus(status, "").message.empty()) << status;
        }
    }
}

} // namespace
} // namespace tf
