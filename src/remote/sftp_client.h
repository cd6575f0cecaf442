#pragma once
// The SFTP requests, each in two forms: one that returns at once and calls
// done with the answer (on the connection's reader thread; see
// SftpConnection::Reply for what a callback may do), so that a caller keeps
// many requests and many files in flight, and one that waits for the answer.
// The waiting form may be called from any thread but a callback's; there it
// fails with EDEADLK instead of waiting forever.
//
// Paths are bytes, sent as they are. Where the server does not offer the
// extension a request needs, the request fails with EOPNOTSUPP and nothing is
// done in another way: a link's attributes are never set through the link,
// and a rename that must not replace is never made one that may.

#include "remote/sftp_connection.h"

#include <functional>
#include <string>
#include <vector>

namespace tf {

struct SftpDirEntry {
    std::string name;
    SftpAttributes attributes; // as lstat sees the entry (a link is a link)
};

// The server's statvfs of a path (statvfs@openssh.com).
struct SftpFileSystemStats {
    std::uint64_t blockSize = 0, fragmentSize = 0, blocks = 0, freeBlocks = 0, availableBlocks = 0,
                  files = 0, freeFiles = 0, availableFiles = 0, id = 0, flags = 0, nameMax = 0;
    std::uint64_t bytesAvailable() const { return availableBlocks * fragmentSize; }
};

class SftpClient {
  public:
    using Done = std::function<void(SftpError)>;
    template <class T> using Then = std::function<void(SftpResult<T>)>;

    explicit SftpClient(SftpConnection &connection) : connection_(connection) {}
    SftpConnection &connection() const { return connection_; }

    void stat(const std::string &path, Then<SftpAttributes> done);
    void lstat(const std::string &path, Then<SftpAttributes> done);
    void fstat(const std::string &handle, Then<SftpAttributes> done);
    void setstat(const std::string &path, const SftpAttributes &attributes, Done done);
    void fsetstat(const std::string &handle, const SftpAttributes &attributes, Done done);
    // The entry itself, a link as a link (lsetstat@openssh.com).
    void lsetstat(const std::string &path, const SftpAttributes &attributes, Done done);

    // flags: sftp::kOpen*; attributes: those of a file it makes (its mode).
    void open(const std::string &path, std::uint32_t flags, const SftpAttributes &attributes,
              Then<std::string> done);
    void close(const std::string &handle, Done done);
    // Up to length bytes at offset; an empty value: the file ends before offset.
    void read(const std::string &handle, std::uint64_t offset, std::uint32_t length,
              Then<std::string> done);
    void write(const std::string &handle, std::uint64_t offset, std::string_view data, Done done);
    void fsync(const std::string &handle, Done done); // fsync@openssh.com

    void opendir(const std::string &path, Then<std::string> done);
    // The next entries of an open folder; an empty list: there are no more.
    void readdir(const std::string &handle, Then<std::vector<SftpDirEntry>> done);

    void realpath(const std::string &path, Then<std::string> done);
    void readlink(const std::string &path, Then<std::string> done);
    // A link at linkPath that holds target.
    void symlink(const std::string &target, const std::string &linkPath, Done done);
    void mkdir(const std::string &path, const SftpAttributes &attributes, Done done);
    void rmdir(const std::string &path, Done done);
    void remove(const std::string &path, Done done);
    // Never replaces: fails when newPath is taken.
    void rename(const std::string &oldPath, const std::string &newPath, Done done);
    // Replaces what newPath holds, as rename(2) (posix-rename@openssh.com).
    void posixRename(const std::string &oldPath, const std::string &newPath, Done done);
    void hardlink(const std::string &existing, const std::string &newPath, Done done);
    void statvfs(const std::string &path, Then<SftpFileSystemStats> done);

    // The same, waiting for the answer.
    SftpResult<SftpAttributes> stat(const std::string &path);
    SftpResult<SftpAttributes> lstat(const std::string &path);
    SftpResult<SftpAttributes> fstat(const std::string &handle);
    SftpError setstat(const std::string &path, const SftpAttributes &attributes);
    SftpError fsetstat(const std::string &handle, const SftpAttributes &attributes);
    SftpError lsetstat(const std::string &path, const SftpAttributes &attributes);
    SftpResult<std::string> open(const std::string &path, std::uint32_t flags,
                                 const SftpAttributes &attributes);
    SftpError close(const std::string &handle);
    SftpResult<std::string> read(const std::string &handle, std::uint64_t offset,
                                 std::uint32_t length);
    SftpError write(const std::string &handle, std::uint64_t offset, std::string_view data);
    SftpError fsync(const std::string &handle);
    SftpResult<std::string> opendir(const std::string &path);
    SftpResult<std::vector<SftpDirEntry>> readdir(const std::string &handle);
    SftpResult<std::string> realpath(const std::string &path);
    SftpResult<std::string> readlink(const std::string &path);
    SftpError symlink(const std::string &target, const std::string &linkPath);
    SftpError mkdir(const std::string &path, const SftpAttributes &attributes);
    SftpError rmdir(const std::string &path);
    SftpError remove(const std::string &path);
    SftpError rename(const std::string &oldPath, const std::string &newPath);
    SftpError posixRename(const std::string &oldPath, const std::string &newPath);
    SftpError hardlink(const std::string &existing, const std::string &newPath);
    SftpResult<SftpFileSystemStats> statvfs(const std::string &path);

  private:
    void statusRequest(PacketWriter request, Done done);
    void attributesRequest(PacketWriter request, Then<SftpAttributes> done);
    void handleRequest(PacketWriter request, Then<std::string> done);
    void nameRequest(PacketWriter request, Then<std::string> done);
    // An extension request, or EOPNOTSUPP when the server does not offer it.
    bool offered(const char *extension, const char *version, const Done &done);
    template <class R, class Start> R wait(Start start);

    SftpConnection &connection_;
};

} // namespace tf
