#include "remote/sftp_address.h"
#include "remote/ssh_process.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>

namespace tf {
namespace {

struct Accepted {
    std::string text;
    SftpAddress expected;
    std::string formatted; // "" when the same as text
};

TEST(SftpAddress, ReadsEachFormAndWritesItBack) {
    const std::string odd = "/srv/a b/'q\"/line\nbreak/\xff\xfe/100%20";
    const std::vector<Accepted> cases = {
        {"sftp://host/srv/backup", {"", "host", 0, false, "/srv/backup"}, ""},
        {"sftp://me@nas.local:2222/data/", {"me", "nas.local", 2222, false, "/data/"}, ""},
        {"SFTP://h_1-x.example/", {"", "h_1-x.example", 0, false, "/"}, "sftp://h_1-x.example/"},
        {"sftp://host", {"", "host", 0, true, ""}, "sftp://host/~"},
        {"sftp://host/~", {"", "host", 0, true, ""}, ""},
        {"sftp://host/~/backup/x", {"", "host", 0, true, "backup/x"}, ""},
        {"sftp://host//~/x", {"", "host", 0, false, "/~/x"}, ""},
        {"sftp://host/~user", {"", "host", 0, false, "/~user"}, ""},
        {"sftp://u@[::1]:22/p", {"u", "::1", 22, false, "/p"}, ""},
        {"sftp://[fe80::1]/p", {"", "fe80::1", 0, false, "/p"}, ""},
        {"sftp://host" + odd, {"", "host", 0, false, odd}, ""},
        {"sftp://j\xc3\xb6rg@host/x", {"j\xc3\xb6rg", "host", 0, false, "/x"}, ""},
    };
    for (const Accepted &c : cases) {
        SCOPED_TRACE(c.text);
        SftpAddress address;
        std::string why;
        ASSERT_TRUE(ParseSftpAddress(c.text, address, &why)) << why;
        EXPECT_EQ(address, c.expected);
        const std::string formatted = FormatSftpAddress(address);
        EXPECT_EQ(formatted, c.formatted.empty() ? c.text : c.formatted);
        SftpAddress again;
        ASSERT_TRUE(ParseSftpAddress(formatted, again));
        EXPECT_EQ(again, address);
    }
}

TEST(SftpAddress, TheServerTakesRelativePathsFromTheLoginFolder) {
    SftpAddress address;
    ASSERT_TRUE(ParseSftpAddress("sftp://host/~", address));
    EXPECT_EQ(address.serverPath(), ".");
    ASSERT_TRUE(ParseSftpAddress("sftp://host/~/a/b", address));
    EXPECT_EQ(address.serverPath(), "a/b");
    ASSERT_TRUE(ParseSftpAddress("sftp://host/a/b", address));
    EXPECT_EQ(address.serverPath(), "/a/b");
}

TEST(SftpAddress, RefusesWhatSshWouldReadAsAnOptionOrWhatNoHostHas) {
    const std::vector<std::string> refused = {
        "http://host/x",     "sftp:///x",           "sftp://-oProxyCommand=touch%20x/p",
        "sftp://-host/p",    "sftp://-l@host/p",    "sftp://@host/p",
        "sftp://a b@host/p", "sftp://a\tb@host/p",  "sftp://a\nb@host/p",
        "sftp://a:b@host/p", "sftp://a@b@host/p",   "sftp://ho st/p",
        "sftp://host;rm/p",  "sftp://ho%st/p",      "sftp://h\xc3\xb6st/p",
        "sftp://host:0/p",   "sftp://host:65536/p", "sftp://host:99999999999999999999/p",
        "sftp://host:/p",    "sftp://host:22x/p",   "sftp://host:-1/p",
        "sftp://[::1/p",     "sftp://[host]/p",     "sftp://[::1]x/p",
        "sftp://[::1;]/p",   "sftp://ho[st/p",
    };
    for (const std::string &text : refused) {
        SCOPED_TRACE(text);
        SftpAddress address;
        address.host = "untouched";
        std::string why;
        EXPECT_FALSE(ParseSftpAddress(text, address, &why));
        EXPECT_FALSE(why.empty());
        EXPECT_EQ(address.host, "untouched");
    }
}

// A list written by hand may hold one; the program never takes it, and
// never shows it.
TEST(SftpAddress, APasswordIsRefusedAsSuchAndNeverShown) {
    SftpAddress address;
    std::string why;
    EXPECT_FALSE(ParseSftpAddress("sftp://ann:s3cret@nas/x", address, &why));
    EXPECT_NE(why.find("holds a password"), std::string::npos) << why;
    EXPECT_EQ(why.find("s3cret"), std::string::npos);
    const std::pair<std::string, std::string> shown[] = {
        {"sftp://ann:s3cret@nas/x", "sftp://ann:***@nas/x"},
        {"SFTP://ann:s3:cr@t@nas:22/a:b@c", "SFTP://ann:***@nas:22/a:b@c"},
        {"sftp://:s3cret@nas", "sftp://:***@nas"},
        {"sftp://ann@nas:22/a:b@c", "sftp://ann@nas:22/a:b@c"},
        {"sftp://ann@[::1]:22/x", "sftp://ann@[::1]:22/x"},
        {"/home/ann:x@y", "/home/ann:x@y"},
    };
    for (const auto &[text, expected] : shown)
        EXPECT_EQ(WithoutPassword(text), expected) << text;
}

TEST(SshProcess, HandsSshTheAddressAsArgumentsOfTheirOwnAfterTheOptions) {
    SftpAddress address{"me", "nas", 2200, false, "/x"};
    SshOptions options;
    options.batchMode = true;
    options.extraOptions = {"IdentityFile=/k"};
    const std::vector<std::string> args = SshProcess::Arguments(address, options);
    ASSERT_GE(args.size(), 4u);
    EXPECT_EQ(args.front(), "ssh");
    // The host after "--", then the subsystem; nothing of the address is
    // glued to an option.
    EXPECT_EQ(std::vector<std::string>(args.end() - 4, args.end()),
              (std::vector<std::string>{"-s", "--", "nas", "sftp"}));
    auto after = [&](const std::string &flag) {
        auto at = std::find(args.begin(), args.end(), flag);
        return at == args.end() || at + 1 == args.end() ? std::string() : *(at + 1);
    };
    EXPECT_EQ(after("-p"), "2200");
    EXPECT_EQ(after("-l"), "me");
    EXPECT_NE(std::find(args.begin(), args.end(), "BatchMode=yes"), args.end());
    EXPECT_NE(std::find(args.begin(), args.end(), "IdentityFile=/k"), args.end());
    for (const std::string &arg : args)
        EXPECT_EQ(arg.find("StrictHostKeyChecking"), std::string::npos);
}

// A stand-in for ssh that leaves a mark when it is started at all.
TEST(SshProcess, RefusesAHostOrUserThatSshWouldTakeForAnOptionBeforeStartingIt) {
    test::TempDir dir;
    const std::string fake = dir / "ssh", mark = dir / "started";
    test::WriteFile(fake, "#!/bin/sh\ntouch '" + mark + "'\n");
    chmod(fake.c_str(), 0755);
    SshOptions options;
    options.program = fake;
    for (const SftpAddress &address :
         {SftpAddress{"", "-oProxyCommand=touch /tmp/x", 0, false, "/"},
          SftpAddress{"-oProxyCommand=x", "host", 0, false, "/"},
          SftpAddress{"", "ho st", 0, false, "/"}}) {
        SshProcess ssh;
        std::string why;
        EXPECT_EQ(ssh.start(address, options, &why), EINVAL) << address.host;
        EXPECT_FALSE(why.empty());
    }
    EXPECT_FALSE(std::filesystem::exists(mark));
    // The same stand-in does run for a sound address: the check above is
    // what kept it from starting.
    SshProcess ssh;
    ASSERT_EQ(ssh.start({"", "host", 0, false, "/"}, options, nullptr), 0);
    ssh.waitForEnd(std::chrono::seconds(10));
    EXPECT_TRUE(std::filesystem::exists(mark));
}

TEST(SshProcess, SaysSoWhenThereIsNoSshProgram) {
    SshOptions options;
    options.program = "tandemfold-no-such-ssh";
    SshProcess ssh;
    std::string why;
    EXPECT_EQ(ssh.start({"", "host", 0, false, "/"}, options, &why), ENOENT);
    EXPECT_NE(why.find("no ssh program"), std::string::npos) << why;
}

} // namespace
} // namespace tf
