// Copies a local tree to a remote folder with the SFTP client alone, as the
// engine will: every folder made first (one round trip per level), then
// many files in flight over the one connection, each new file OPENed with
// its mode, written, given its times and closed without a wait in between,
// and renamed into place once all of that said OK.
//
//   sftp_probe PORT USER_KEY KNOWN_HOSTS SOURCE REMOTE_FOLDER [FILES_IN_FLIGHT]
//
// The server is root@127.0.0.1:PORT. Prints the seconds it took, the ssh
// connection included.

#include "remote/sftp_client.h"
#include "remote/sftp_new_file.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace tf;

namespace {

// Calls in flight, bounded; waits for room or for all to end.
class InFlight {
  public:
    explicit InFlight(int limit) : limit_(limit) {}
    void enter() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return count_ < limit_; });
        ++count_;
    }
    void leave(const SftpError &error, const std::string &what) {
        std::lock_guard lock(mutex_);
        if (!error.ok() && failure_.empty())
            failure_ = what + ": " + error.message;
        --count_;
        changed_.notify_all();
    }
    std::string drain() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return count_ == 0; });
        return failure_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int limit_, count_ = 0;
    std::string failure_;
};

struct LocalFile {
    std::string relative;
    struct stat st;
};

} // namespace

int main(int argc, char **argv) {
    if (argc < 6) {
        std::fprintf(stderr, "usage: sftp_probe PORT USER_KEY KNOWN_HOSTS SOURCE REMOTE_FOLDER "
                             "[FILES_IN_FLIGHT]\n");
        return 2;
    }
    const auto began = std::chrono::steady_clock::now();
    const std::string source = argv[4], target = argv[5];
    SftpAddress address{"root", "127.0.0.1", std::atoi(argv[1]), false, target};
    SshOptions options;
    options.batchMode = true;
    options.extraOptions = {std::string("IdentityFile=") + argv[2], "IdentitiesOnly=yes",
                            std::string("UserKnownHostsFile=") + argv[3],
                            "GlobalKnownHostsFile=/dev/null", "LogLevel=ERROR"};
    SftpError error;
    auto connection = SftpConnection::Open(address, options, error);
    if (!connection) {
        std::fprintf(stderr, "%s\n", error.message.c_str());
        return 1;
    }
    SftpClient client(*connection);
    int window = argc > 6 ? std::atoi(argv[6]) : 512;
    // Each file in flight holds one handle at most.
    if (const auto handles = connection->limits().maxOpenHandles; handles > 0)
        window = std::min<int>(window, static_cast<int>(handles / 2));

    // The folders, level by level, and the files.
    std::map<int, std::vector<std::string>> foldersByDepth{{0, {""}}};
    std::vector<LocalFile> files;
    for (const auto &entry : fs::recursive_directory_iterator(source)) {
        const std::string relative = fs::relative(entry.path(), source).string();
        if (entry.is_directory()) {
            foldersByDepth[static_cast<int>(std::count(relative.begin(), relative.end(), '/')) + 1]
                .push_back(relative);
        } else if (entry.is_regular_file()) {
            LocalFile file{relative, {}};
            stat(entry.path().c_str(), &file.st);
            files.push_back(file);
        }
    }
    InFlight inFlight(window * 2);
    for (const auto &[depth, folders] : foldersByDepth) {
        for (const std::string &folder : folders) {
            SftpAttributes mode;
            mode.flags = sftp::kAttrPermissions;
            mode.permissions = 0755;
            inFlight.enter();
            const std::string path = folder.empty() ? target : target + "/" + folder;
            client.mkdir(path, mode, [&inFlight, path, depth](SftpError e) {
                // The target's own folder may be there already.
                inFlight.leave(depth == 0 ? SftpError() : e, "mkdir " + path);
            });
        }
        if (std::string failed = inFlight.drain(); !failed.empty()) {
            std::fprintf(stderr, "%s\n", failed.c_str());
            return 1;
        }
    }

    InFlight filesInFlight(window);
    for (const LocalFile &file : files) {
        const std::string from = source + "/" + file.relative;
        const std::string to = target + "/" + file.relative;
        const std::size_t slash = to.rfind('/');
        const std::string temporary = to.substr(0, slash + 1) + ".tf-" + to.substr(slash + 1);
        const int fd = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            std::perror(from.c_str());
            return 1;
        }
        SftpAttributes times;
        times.flags = sftp::kAttrTimes;
        times.atime = static_cast<std::uint32_t>(file.st.st_atime);
        times.mtime = static_cast<std::uint32_t>(file.st.st_mtime);
        NewRemoteFile put{temporary, file.st.st_mode & 07777,
                          static_cast<std::uint64_t>(file.st.st_size),
                          [fd](std::uint64_t offset, std::size_t length, std::string &piece) {
                              piece.resize(length);
                              const ssize_t n = pread(fd, piece.data(), length, offset);
                              if (n < 0)
                                  return errno;
                              piece.resize(static_cast<std::size_t>(n));
                              return 0;
                          },
                          times};
        filesInFlight.enter();
        PutNewFile(client, std::move(put),
                   [&client, &filesInFlight, fd, temporary, to](SftpError e) {
                       ::close(fd);
                       if (!e.ok()) {
                           filesInFlight.leave(e, "write " + temporary);
                           return;
                       }
                       client.posixRename(temporary, to, [&filesInFlight, to](SftpError renamed) {
                           filesInFlight.leave(renamed, "rename to " + to);
                       });
                   });
    }
    if (std::string failed = filesInFlight.drain(); !failed.empty()) {
        std::fprintf(stderr, "%s\n", failed.c_str());
        return 1;
    }
    connection->close();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - began;
    std::printf("%.3f\n", took.count());
    return 0;
}
