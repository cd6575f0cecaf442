// The connection against stand-ins for ssh: scripts that answer as a broken
// or hostile server would, or fail as ssh does.
#include "remote/sftp_client.h"
#include "remote/sftp_connection.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace tf {
namespace {

// The INIT is 9 bytes; VERSION 3 with no extensions answers it.
constexpr const char *kAnswerVersion = "head -c 9 >/dev/null\n"
                                       "printf '\\000\\000\\000\\005\\002\\000\\000\\000\\003'\n";

class StandInSsh : public ::testing::Test {
  protected:
    SshOptions options(const std::string &script) {
        const std::string path = dir_ / "ssh";
        test::WriteFile(path, "#!/bin/sh\n" + script);
        chmod(path.c_str(), 0755);
        SshOptions options;
        options.program = path;
        return options;
    }
    test::TempDir dir_;
    const SftpAddress address_{"me", "example.org", 0, false, "/"};
};

TEST_F(StandInSsh, ALoginThatFailsSaysSshsOwnLastMessage) {
    SftpError error;
    auto connection = SftpConnection::Open(
        address_,
        options(
            "echo 'debug noise' >&2\necho 'me@example.org: Permission denied (publickey).' >&2\n"
            "exit 255\n"),
        error);
    EXPECT_EQ(connection, nullptr);
    EXPECT_NE(error.message.find("example.org"), std::string::npos) << error.message;
    EXPECT_NE(error.message.find("Permission denied (publickey)."), std::string::npos)
        << error.message;
}

TEST_F(StandInSsh, AServerThatDoesNotSpeakSftpIsRefused) {
    SftpError error;
    auto connection = SftpConnection::Open(
        address_, options("head -c 9 >/dev/null\nprintf '\\000\\000\\000\\005\\150ello'\n"), error);
    EXPECT_EQ(connection, nullptr);
    EXPECT_EQ(error.code, EPROTO) << error.message;
}

TEST_F(StandInSsh, AnAbsurdPacketLengthFailsTheConnectionInsteadOfBeingAllocated) {
    SftpError error;
    auto connection = SftpConnection::Open(
        address_,
        options(std::string(kAnswerVersion) + "printf '\\377\\377\\377\\377'\nsleep 30\n"), error);
    ASSERT_NE(connection, nullptr) << error.message;
    SftpClient client(*connection);
    const SftpResult<SftpAttributes> answer = client.stat("/");
    EXPECT_EQ(answer.error.code, EPROTO) << answer.error.message;
    // Every later request fails the same way, at once.
    EXPECT_EQ(client.remove("/x").code, EPROTO);
}

TEST_F(StandInSsh, ExtensionsTheServerDoesNotOfferFailWithoutBeingSent) {
    SftpError error;
    auto connection =
        SftpConnection::Open(address_, options(std::string(kAnswerVersion) + "sleep 30\n"), error);
    ASSERT_NE(connection, nullptr) << error.message;
    SftpClient client(*connection);
    SftpAttributes mode;
    mode.flags = sftp::kAttrPermissions;
    // Without lsetstat the link's attributes are not set through setstat,
    // which would follow it; without posix-rename nothing is replaced.
    EXPECT_EQ(client.lsetstat("/link", mode).code, EOPNOTSUPP);
    EXPECT_EQ(client.posixRename("/a", "/b").code, EOPNOTSUPP);
    EXPECT_EQ(client.hardlink("/a", "/b").code, EOPNOTSUPP);
    EXPECT_EQ(client.fsync("h").code, EOPNOTSUPP);
    EXPECT_EQ(client.statvfs("/").error.code, EOPNOTSUPP);
    // The defaults every server takes.
    EXPECT_EQ(connection->limits().maxRead, 32768u);
    EXPECT_EQ(connection->limits().maxWrite, 32768u);
}

} // namespace
} // namespace tf
