// The client against a real sshd on 127.0.0.1 (the test support's), some
// through the delay relay; what the server did is checked on its folder.
#include "remote/sftp_client.h"
#include "remote/sftp_file_transfer.h"
#include "remote/sftp_folder_listing.h"
#include "remote/sftp_new_file.h"
#include "support/ssh_server.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <map>
#include <random>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace tf {
namespace {

std::string RandomBytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char &c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

WriteSource FromMemory(std::shared_ptr<const std::string> data) {
    return [data](std::uint64_t offset, std::size_t length, std::string &piece) {
        piece = data->substr(offset, length);
        return 0;
    };
}

// Waits, a bounded time, until count callbacks have come.
class Countdown {
  public:
    explicit Countdown(int count) : left_(count) {}
    void done() {
        std::lock_guard lock(mutex_);
        if (--left_ == 0)
            zero_.notify_all();
    }
    bool wait(std::chrono::seconds bound) {
        std::unique_lock lock(mutex_);
        return zero_.wait_for(lock, bound, [this] { return left_ == 0; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable zero_;
    int left_;
};

// Generous: no test here measures time, but none may hang either.
constexpr std::chrono::seconds kBound{120};

class SftpClientTest : public ::testing::Test {
  protected:
    void start(double roundTripMs = 0) {
        server_ = std::make_unique<test::SshServer>(roundTripMs);
        if (!server_->ok())
            GTEST_SKIP() << "needs an sshd of the test's own: " << server_->whyNot();
        SftpError error;
        connection_ = SftpConnection::Open(address(), options(), error);
        ASSERT_NE(connection_, nullptr) << error.message << "; sshd: " << server_->logTail();
        client_ = std::make_unique<SftpClient>(*connection_);
    }
    SftpAddress address() const {
        return {"root", "127.0.0.1", server_->port(), false, server_->folder()};
    }
    SshOptions options() const {
        SshOptions options;
        options.batchMode = true;
        options.extraOptions = server_->sshOptions();
        return options;
    }
    std::string remote(const std::string &name) const { return server_->folder() + "/" + name; }

    std::string readBack(const std::string &path, std::uint64_t expectedSize = UINT64_MAX) {
        SftpResult<std::string> handle = client_->open(path, sftp::kOpenRead, {});
        EXPECT_TRUE(handle.ok()) << handle.error.message;
        std::promise<SftpResult<std::uint64_t>> finished;
        std::string content;
        ReadFile(
            *client_, handle.value,
            [&](std::string_view piece) {
                content.append(piece);
                return true;
            },
            [&](SftpResult<std::uint64_t> r) { finished.set_value(r); }, expectedSize);
        const SftpResult<std::uint64_t> read = finished.get_future().get();
        EXPECT_TRUE(read.ok()) << read.error.message;
        EXPECT_EQ(read.value, content.size());
        EXPECT_TRUE(client_->close(handle.value).ok());
        return content;
    }

    std::unique_ptr<test::SshServer> server_;
    std::unique_ptr<SftpConnection> connection_;
    std::unique_ptr<SftpClient> client_;
};

TEST_F(SftpClientTest, ConnectsAndListsAFolderWithTheServersExtensionsAndLimits) {
    start();
    if (HasFatalFailure() || IsSkipped())
        return;
    test::WriteFile(remote("a.txt"), "12345");
    test::MakeFolders(remote("sub"));
    fs::create_symlink("a.txt", remote("link"));
    for (int i = 0; i < 250; ++i) // more than one READDIR's answer
        test::WriteFile(remote("many/f" + std::to_string(i)), "");

    SftpResult<std::vector<SftpDirEntry>> listing = ListFolder(*client_, server_->folder());
    ASSERT_TRUE(listing.ok()) << listing.error.message;
    std::map<std::string, SftpAttributes> byName;
    for (const SftpDirEntry &entry : listing.value)
        byName[entry.name] = entry.attributes;
    ASSERT_EQ(byName.size(), 4u);
    EXPECT_TRUE(byName["a.txt"].isRegularFile());
    EXPECT_EQ(byName["a.txt"].size, 5u);
    EXPECT_TRUE(byName["sub"].isDirectory());
    EXPECT_TRUE(byName["link"].isSymbolicLink()); // as lstat sees it

    listing = ListFolder(*client_, remote("many"));
    ASSERT_TRUE(listing.ok()) << listing.error.message;
    std::set<std::string> names;
    for (const SftpDirEntry &entry : listing.value)
        names.insert(entry.name);
    EXPECT_EQ(names.size(), 250u);

    EXPECT_EQ(ListFolder(*client_, remote("missing")).error.code, ENOENT);

    for (const char *extension : {"posix-rename@openssh.com", "hardlink@openssh.com",
                                  "fsync@openssh.com", "lsetstat@openssh.com"})
        EXPECT_TRUE(connection_->offers(extension, "1")) << extension;
    EXPECT_TRUE(connection_->offers("statvfs@openssh.com", "2"));
    EXPECT_GT(connection_->limits().maxWrite, 32768u);
    EXPECT_LT(connection_->limits().maxWrite, connection_->limits().maxPacket);
}

TEST_F(SftpClientTest, WritesAndReadsBackALargeFileAndManySmallOnesWithRequestsInFlight) {
    start(10);
    if (HasFatalFailure() || IsSkipped())
        return;
    // A large file of many pieces, made with its mode and given its times.
    auto large = std::make_shared<const std::string>(RandomBytes(6 * 1024 * 1024 + 123, 1));
    SftpAttributes times;
    times.flags = sftp::kAttrTimes;
    times.atime = 1500000000;
    times.mtime = 1600000000;
    SftpError put =
        PutNewFile(*client_, {remote("large.bin"), 0640, large->size(), FromMemory(large), times});
    ASSERT_TRUE(put.ok()) << put.message;
    EXPECT_EQ(test::ReadFile(remote("large.bin")), *large);
    struct stat st;
    ASSERT_EQ(stat(remote("large.bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_mtime, 1600000000);
    EXPECT_EQ(readBack(remote("large.bin")), *large);
    EXPECT_EQ(readBack(remote("large.bin"), large->size()), *large);

    // Many small files in 10 folders, all in flight at once over the one
    // connection, each one's OPEN while others' WRITEs and CLOSEs are out.
    std::map<std::string, std::shared_ptr<const std::string>> small;
    for (int i = 0; i < 300; ++i) {
        const std::string folder = "d" + std::to_string(i % 10);
        test::MakeFolders(remote(folder));
        small[folder + "/f" + std::to_string(i)] =
            std::make_shared<const std::string>(RandomBytes(200 + (i * 37) % 3900, i));
    }
    Countdown written(static_cast<int>(small.size()));
    std::mutex failuresMutex;
    std::vector<std::string> failures;
    for (const auto &[name, content] : small) {
        PutNewFile(*client_, {remote(name), 0644, content->size(), FromMemory(content), times},
                   [&, name = name](SftpError e) {
                       if (!e.ok()) {
                           std::lock_guard lock(failuresMutex);
                           failures.push_back(name + ": " + e.message);
                       }
                       written.done();
                   });
    }
    ASSERT_TRUE(written.wait(kBound));
    EXPECT_TRUE(failures.empty()) << failures.front();
    int readBackCount = 0;
    for (const auto &[name, content] : small) {
        EXPECT_EQ(test::ReadFile(remote(name)), *content) << name;
        // A sample read back through the client, one after the other.
        if (readBackCount++ % 10 == 0) {
            EXPECT_EQ(readBack(remote(name), content->size()), *content) << name;
        }
    }
    // An empty file: no WRITE at all.
    ASSERT_TRUE(PutNewFile(*client_, {remote("empty"), 0600, 0, FromMemory(large), {}}).ok());
    EXPECT_TRUE(fs::is_regular_file(remote("empty")));
    EXPECT_EQ(readBack(remote("empty")), "");
    // A new file never goes over an existing one.
    EXPECT_FALSE(PutNewFile(*client_, {remote("empty"), 0600, 3, FromMemory(large), {}}).ok());
    EXPECT_EQ(fs::file_size(remote("empty")), 0u);
}

TEST_F(SftpClientTest, NamesWithSpacesQuotesNewlinesAndNonUtf8BytesAreTakenExactly) {
    start();
    if (HasFatalFailure() || IsSkipped())
        return;
    const std::vector<std::string> names = {
        "two  spaces ",       "it's \"quoted\"",   "line\nbreak",
        "\xff\xfe not utf-8", "-starts-with-dash", "$(touch x)",
        "back\\slash",        "*?[glob]",          " lead"};
    SftpAttributes folderMode;
    folderMode.flags = sftp::kAttrPermissions;
    folderMode.permissions = 0755;
    for (const std::string &name : names) {
        SCOPED_TRACE(name);
        const std::string folder = remote(name);
        ASSERT_TRUE(client_->mkdir(folder, folderMode).ok());
        auto content = std::make_shared<const std::string>("content of " + name);
        ASSERT_TRUE(
            PutNewFile(*client_,
                       {folder + "/" + name, 0644, content->size(), FromMemory(content), {}})
                .ok());
        ASSERT_TRUE(client_->symlink(name, folder + "/link").ok());
        EXPECT_EQ(test::ReadFile(folder + "/" + name), *content);
        EXPECT_EQ(fs::read_symlink(folder + "/link").string(), name);
        EXPECT_EQ(client_->readlink(folder + "/link").value, name);
        SftpResult<std::vector<SftpDirEntry>> listing = ListFolder(*client_, folder);
        ASSERT_TRUE(listing.ok());
        std::set<std::string> listed;
        for (const SftpDirEntry &entry : listing.value)
            listed.insert(entry.name);
        EXPECT_EQ(listed, (std::set<std::string>{name, "link"}));
    }
    EXPECT_FALSE(fs::exists(server_->folder() + "/x"));
    EXPECT_FALSE(fs::exists("x"));
}

TEST_F(SftpClientTest, EachRequestDoesWhatItsNameSaysAndNoMore) {
    start();
    if (HasFatalFailure() || IsSkipped())
        return;
    test::WriteFile(remote("target"), "target");
    test::WriteFile(remote("other"), "other");
    fs::create_symlink("target", remote("link"));
    test::SetWriteTime(remote("target"), 1400000000);

    EXPECT_TRUE(client_->stat(remote("link")).value.isRegularFile());
    EXPECT_TRUE(client_->lstat(remote("link")).value.isSymbolicLink());
    EXPECT_EQ(client_->stat(remote("missing")).error.code, ENOENT);

    // Times and mode on the link itself: the file it leads to keeps its own.
    SftpAttributes times;
    times.flags = sftp::kAttrTimes;
    times.atime = times.mtime = 1300000000;
    ASSERT_TRUE(client_->lsetstat(remote("link"), times).ok());
    struct stat st;
    ASSERT_EQ(lstat(remote("link").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, 1300000000);
    ASSERT_EQ(stat(remote("target").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, 1400000000);

    SftpAttributes mode;
    mode.flags = sftp::kAttrPermissions;
    mode.permissions = 0600;
    ASSERT_TRUE(client_->setstat(remote("other"), mode).ok());
    ASSERT_EQ(stat(remote("other").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    // rename never replaces; posix-rename does.
    EXPECT_FALSE(client_->rename(remote("other"), remote("target")).ok());
    EXPECT_EQ(test::ReadFile(remote("target")), "target");
    EXPECT_EQ(test::ReadFile(remote("other")), "other");
    ASSERT_TRUE(client_->rename(remote("other"), remote("moved")).ok());
    ASSERT_TRUE(client_->posixRename(remote("moved"), remote("target")).ok());
    EXPECT_EQ(test::ReadFile(remote("target")), "other");
    EXPECT_FALSE(fs::exists(remote("moved")));

    ASSERT_TRUE(client_->hardlink(remote("target"), remote("hard")).ok());
    struct stat a, b;
    ASSERT_EQ(stat(remote("target").c_str(), &a), 0);
    ASSERT_EQ(stat(remote("hard").c_str(), &b), 0);
    EXPECT_EQ(a.st_ino, b.st_ino);

    SftpResult<std::string> handle = client_->open(remote("target"), sftp::kOpenRead, {});
    ASSERT_TRUE(handle.ok());
    EXPECT_EQ(client_->fstat(handle.value).value.size, 5u);
    EXPECT_TRUE(client_->fsync(handle.value).ok() ||
                client_->fsync(handle.value).code == EOPNOTSUPP);
    EXPECT_EQ(client_->read(handle.value, 1, 100).value, "ther");
    EXPECT_EQ(client_->read(handle.value, 5, 100).value, ""); // the end
    EXPECT_TRUE(client_->close(handle.value).ok());
    EXPECT_FALSE(client_->close(handle.value).ok()); // a handle goes once

    SftpResult<SftpFileSystemStats> space = client_->statvfs(server_->folder());
    ASSERT_TRUE(space.ok()) << space.error.message;
    EXPECT_GT(space.value.bytesAvailable(), 0u);
    EXPECT_GT(space.value.nameMax, 0u);

    EXPECT_EQ(client_->realpath(remote("sub/..")).error.code, ENOENT);
    test::MakeFolders(remote("sub/deeper"));
    EXPECT_EQ(client_->realpath(remote("sub/..")).value, fs::canonical(server_->folder()).string());
    EXPECT_FALSE(client_->rmdir(remote("sub")).ok()); // not empty
    EXPECT_TRUE(client_->rmdir(remote("sub/deeper")).ok());
    EXPECT_TRUE(client_->rmdir(remote("sub")).ok());
    EXPECT_TRUE(client_->remove(remote("link")).ok());
    EXPECT_TRUE(fs::exists(remote("target"))); // the link went, not what it led to
    EXPECT_EQ(client_->remove(remote("link")).code, ENOENT);
}

TEST_F(SftpClientTest, BatchModeWithoutAUsableKeyOrKnownHostFailsWithSshsOwnMessage) {
    start();
    if (HasFatalFailure() || IsSkipped())
        return;
    test::TempDir dir;
    ASSERT_EQ(
        std::system(("ssh-keygen -q -t ed25519 -N '' -f '" + (dir / "stranger") + "'").c_str()), 0);
    struct Case {
        std::string replaced, by, expected;
    };
    for (const Case &c :
         {Case{"IdentityFile=", "IdentityFile=" + (dir / "stranger"), "Permission denied"},
          Case{"UserKnownHostsFile=", "UserKnownHostsFile=" + (dir / "none"),
               "Host key verification failed"}}) {
        SshOptions options = this->options();
        for (std::string &option : options.extraOptions) {
            if (option.starts_with(c.replaced))
                option = c.by;
        }
        SftpError error;
        EXPECT_EQ(SftpConnection::Open(address(), options, error), nullptr);
        EXPECT_NE(error.message.find(c.expected), std::string::npos) << error.message;
        EXPECT_NE(error.message.find("127.0.0.1"), std::string::npos) << error.message;
    }
}

TEST_F(SftpClientTest, AConnectionThatDropsMidTransferFailsEveryWaiterWithOneReason) {
    for (const bool killServer : {true, false}) {
        SCOPED_TRACE(killServer ? "server killed" : "network cut");
        start(10);
        if (HasFatalFailure() || IsSkipped())
            return;
        auto content = std::make_shared<const std::string>(RandomBytes(1024 * 1024, 3));
        constexpr int kFiles = 40;
        Countdown finished(kFiles);
        std::atomic<int> started{0};
        std::mutex mutex;
        std::set<std::string> reasons;
        int succeeded = 0;
        for (int i = 0; i < kFiles; ++i) {
            WriteSource slowStart = [&, source = FromMemory(content)](std::uint64_t offset,
                                                                      std::size_t length,
                                                                      std::string &piece) {
                ++started;
                return source(offset, length, piece);
            };
            PutNewFile(*client_,
                       {remote("f" + std::to_string(i)), 0644, content->size(), slowStart, {}},
                       [&](SftpError e) {
                           {
                               std::lock_guard lock(mutex);
                               if (e.ok())
                                   ++succeeded;
                               else
                                   reasons.insert(e.message);
                           }
                           finished.done();
                       });
        }
        // Mid-transfer: some data is on its way.
        while (started < 20)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(killServer ? server_->kill() : server_->cutConnection());
        ASSERT_TRUE(finished.wait(kBound)) << "a waiter was never answered";
        EXPECT_LT(succeeded, kFiles);
        ASSERT_EQ(reasons.size(), 1u) << *reasons.begin();
        const std::string reason = *reasons.begin();
        EXPECT_NE(reason.find("127.0.0.1"), std::string::npos) << reason;
        EXPECT_TRUE(connection_->failure().connectionLost);
        // A later request fails at once, for the same reason.
        EXPECT_EQ(client_->stat(server_->folder()).error.message, reason);
        client_.reset();
        connection_.reset();
        server_.reset();
    }
}

} // namespace
} // namespace tf
