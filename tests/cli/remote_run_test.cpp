// tandemfold-cli with a side on a server reached over SFTP: an sshd of the
// test's own on 127.0.0.1 (through the delay relay where a run must last a
// while), logged in to with its own key through an ssh on the PATH. The
// server is this machine, so what it made is looked at directly.
#include "cli_process.h"
#include "platform/directory.h"
#include "support/ssh_server.h"
#include "support/temp_dir.h"
#include "support/tree_checker.h"
#include "tasks/task_list_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <regex>
#include <signal.h>
#include <sys/wait.h>
#include <thread>

namespace tf {
namespace {

using test::CliResult;
using test::TempDir;

TaskRow Task(const std::string &name, const std::string &source, const std::string &target,
             const std::string &options) {
    TaskRow row;
    row.name = name;
    row.source = source;
    row.target = target;
    row.options = options;
    row.checked = true;
    return row;
}

int Matching(const std::vector<std::string> &lines, const std::string &pattern) {
    const std::regex re(pattern);
    int count = 0;
    for (const std::string &line : lines)
        count += std::regex_search(line, re) ? 1 : 0;
    return count;
}

class RemoteRun : public ::testing::Test {
  protected:
    void start(double roundTripMs = 0) {
        server_ = std::make_unique<test::SshServer>(roundTripMs);
        if (!server_->ok())
            GTEST_SKIP() << "needs an sshd of the test's own: " << server_->whyNot();
        test::MakeFolders(dir / "bin");
        test::MakeFolders(dir / "data");
        ASSERT_TRUE(server_->writeSshProgram(dir / "bin"));
        oldPath_ = std::getenv("PATH") ? std::getenv("PATH") : "";
        setenv("PATH", (dir / "bin:" + oldPath_).c_str(), 1);
    }
    void TearDown() override {
        if (!oldPath_.empty())
            setenv("PATH", oldPath_.c_str(), 1);
    }
    std::string address(const std::string &path) const {
        return "sftp://root@127.0.0.1:" + std::to_string(server_->port()) + path;
    }
    CliResult run() { return test::RunCli({"run", list, "--data-folder", dir / "data"}, dir); }

    TempDir dir;
    std::string list = dir / "list.tsk";
    std::unique_ptr<test::SshServer> server_;
    std::string oldPath_;
};

} // namespace

// Names are bytes: blanks, quotes, a newline, a leading "-", a percent
// sign and bytes that are no UTF-8 reach the server and come back as they
// are, in both directions; a second run finds nothing to copy.
TEST_F(RemoteRun, EveryNameIsCopiedExactlyBothWays) {
    start();
    const std::vector<std::string> names = {"with space.txt",
                                            "it's \"quoted\"",
                                            "new\nline",
                                            "-looks-like-an-option",
                                            "%20 is no escape",
                                            std::string("\xff\xfe bytes", 8),
                                            "sub folder/inner $HOME `x`"};
    for (std::size_t i = 0; i < names.size(); ++i)
        test::WriteFile(dir / "src/" + names[i], "content " + std::to_string(i));
    ASSERT_TRUE(
        WriteTaskListFile(list, {Task("up", dir / "src", address(dir / "dst"), "[Syn]"),
                                 Task("down", address(dir / "dst"), dir / "back", "[Syn]")}));
    const CliResult first = run();
    EXPECT_EQ(first.status, 0) << first.out << first.err;
    EXPECT_EQ(test::TreeListing(dir / "dst"), test::TreeListing(dir / "src"));
    EXPECT_EQ(test::TreeListing(dir / "back"), test::TreeListing(dir / "src"));
    for (const std::string &name : names) {
        EXPECT_EQ(test::ReadFile(dir / "dst/" + name), test::ReadFile(dir / "src/" + name));
        EXPECT_EQ(test::ReadFile(dir / "back/" + name), test::ReadFile(dir / "src/" + name));
    }
    EXPECT_EQ(
        Matching(first.lines(), "Begin Synchronize .* To " +
                                    std::regex_replace(address(""), std::regex("[.]"), "[.]")),
        1)
        << "the line shows the address: " << first.out;

    const CliResult second = run();
    EXPECT_EQ(second.status, 0) << second.out << second.err;
    EXPECT_EQ(Matching(second.lines(), "^Copied file: 0$"), 1) << second.out;
}

// A host that ssh would read as an option never reaches ssh: the task stops
// with why, and the next one runs.
TEST_F(RemoteRun, AnAddressReadAsAnOptionNeverStartsSsh) {
    start();
    test::WriteFile(dir / "bin/ssh", "#!/bin/sh\ntouch \"$0.called\"\n");
    test::WriteFile(dir / "src/a.txt", "a");
    const std::string bad = "sftp://-oProxyCommand=touch%20" + dir / "hit" + "/dst";
    ASSERT_TRUE(WriteTaskListFile(list, {Task("bad", dir / "src", bad, "[Syn]"),
                                         Task("next", dir / "src", dir / "dst", "[Syn]")}));
    const CliResult r = run();
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_EQ(Matching(r.lines(), "Stopped for can NOT reach target: .* \\(a server name may not "
                                  "begin with \"-\"\\)$"),
              1)
        << r.out;
    EXPECT_FALSE(FileExists(dir / "bin/ssh.called"));
    EXPECT_FALSE(FileExists(dir / "hit"));
    EXPECT_EQ(test::ReadFile(dir / "dst/a.txt"), "a");
}

// A server that goes away in the middle of a mirror stops the task with one
// line that names it and says ssh's reason, within a bound: from the server,
// the listings that failed remove nothing; to it, the copies in flight that
// failed leave nothing half-written and are no lines of their own. The next
// run takes what they left.
TEST_F(RemoteRun, AServerThatGoesAwayStopsTheTaskAndRemovesNothing) {
    start(20);
    struct Case {
        bool fromServer;
        const char *side;
    };
    for (const Case &c : {Case{true, "source"}, Case{false, "target"}}) {
        SCOPED_TRACE(c.side);
        const std::string src = dir / (std::string("src-") + c.side);
        const std::string dst = dir / (std::string("dst-") + c.side);
        for (int i = 0; i < 600; ++i) {
            const std::string name = "/d" + std::to_string(i % 60) + "/f" + std::to_string(i);
            test::WriteFile(src + name, std::string(2000, char('a' + i % 26)));
            // Every folder of the target but the first few is as the
            // source has it.
            if (i % 60 >= 6) {
                test::WriteFile(dst + name, std::string(2000, char('a' + i % 26)));
                test::SetWriteTime(dst + name, 1700000000);
                test::SetWriteTime(src + name, 1700000000);
            }
        }
        const std::string source = test::TreeListing(src);
        ASSERT_TRUE(WriteTaskListFile(
            list, {Task("mirror", c.fromServer ? address(src) : src,
                        c.fromServer ? dst : address(dst), "[Syn][Rem][FD]")}));
        const pid_t pid = test::StartCli({"run", list, "--data-folder", dir / "data"},
                                         {"/dev/null", dir / "cli.out", dir / "cli.err"});
        ASSERT_GT(pid, 0);
        for (int turn = 0; turn < 30000 && test::FilesBelow(dst + "/d0").size() < 2; ++turn)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Its sessions end at once, and so does the connection to them.
        ASSERT_TRUE(server_->kill());
        server_->cutConnection();
        int status = -1;
        for (int turn = 0; turn < 1200 && waitpid(pid, &status, WNOHANG) == 0; ++turn)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (kill(pid, 0) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            FAIL() << "the run hung once its server went away";
        }
        CliResult r;
        r.out = test::ReadFile(dir / "cli.out");
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << r.out;
        EXPECT_EQ(Matching(r.lines(), "^Errors: 1$"), 1) << r.out;
        EXPECT_EQ(Matching(r.lines(), std::string("Stopped because the ") + c.side +
                                          " changed under the run: .*the connection to "
                                          "root@127[.]0[.]0[.]1:[0-9]+ ended: .+\\)$"),
                  1)
            << r.out;
        EXPECT_EQ(Matching(r.lines(), "^Removed: 0$"), 1) << r.out;
        EXPECT_EQ(test::TreeListing(src), source);
        EXPECT_EQ(test::PartialCopies(src, dst).find("partial "), std::string::npos);

        // With the server back, the next run takes the temporaries the
        // cut left there, and completes.
        server_ = std::make_unique<test::SshServer>();
        ASSERT_TRUE(server_->ok()) << server_->whyNot();
        ASSERT_TRUE(server_->writeSshProgram(dir / "bin"));
        ASSERT_TRUE(WriteTaskListFile(
            list, {Task("mirror", c.fromServer ? address(src) : src,
                        c.fromServer ? dst : address(dst), "[Syn][Rem][FD]")}));
        const CliResult next = run();
        EXPECT_EQ(next.status, 0) << next.out << next.err;
        EXPECT_EQ(test::PartialCopies(src, dst), "") << next.out;
        EXPECT_EQ(test::TreeListing(dst), source);
    }
}

} // namespace tf
