#pragma once
// A side of a task on a server reached over SFTP: one connection per server
// and user, opened on first use, shared by every thread of the process, many
// requests in flight. Calls made at once from many threads (the copy pool's
// workers, the read-ahead) overlap on the wire; each call waits only for
// its own answers, and sends those it can together.
//
// Paths are the task's texts: addresses (sftp://user@host:port/path, see
// sftp_address.h), so that every line shows where an entry lies; a side made
// for tests may take the server's own paths as its texts instead.
//
// A connection that cannot be opened, or that dropped, fails every call
// with ENOTCONN or ECONNRESET, never with "no such entry": a side that
// cannot be read is never taken for an empty one. unreachable() tells why
// in ssh's own words. The next run opens a new connection (close()).

#include "platform/side_file_system.h"
#include "remote/sftp_client.h"

#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace tf {

class RemoteFileSystem final : public SideFileSystem {
  public:
    // The side of server (its path aside) reached with options. With
    // addressed, path texts are addresses of server; without, they are the
    // server's own paths. With refused (why the address may not reach
    // ssh), nothing is ever sent, and every call fails with that reason.
    RemoteFileSystem(SftpAddress server, SshOptions options, bool addressed = true,
                     std::string refused = {});
    ~RemoteFileSystem() override;

    bool isLocal() const override { return false; }
    std::string unreachable(const std::string &path) override;
    void noteTaskRoot(const std::string &root) override;

    std::unique_ptr<FolderReading> listFolder(const std::string &folder,
                                              EntryDetail detail) override;
    int listNames(const std::string &folder, std::vector<std::string> &names) override;
    int lookUp(const std::string &path, DirEntry &entry, Links links) override;
    void lookUpTogether(const std::vector<std::string> &paths, std::vector<DirEntry> &entries,
                        std::vector<int> &results) override;
    int readMetadata(const std::string &path, EntryMetadata &metadata, Links links,
                     bool attributes) override;
    int readLink(const std::string &path, std::string &text) override;
    std::unique_ptr<ReadStream> openRead(const std::string &path, int &error) override;

    std::unique_ptr<PendingEntry> newFile(const std::string &destination, mode_t mode,
                                          int &error) override;
    std::unique_ptr<PendingEntry> newLink(const std::string &destination, const std::string &text,
                                          int &error) override;
    std::unique_ptr<PendingEntry> newName(const MadeFile &made, const std::string &destination,
                                          OpResult &result) override;
    OpResult linkInPlace(const MadeFile &made, const std::string &destination,
                         OnCollision collision) override;
    bool lookUpMadeFile(const std::string &path, MadeFile &made) override;
    int makeFolder(const std::string &path, mode_t mode) override;

    int renameEntry(const std::string &from, const std::string &to, bool replace) override;
    int removeFile(const std::string &path) override;
    int removeEmptyFolder(const std::string &path) override;
    void removeFiles(const std::vector<std::string> &paths, const FileRemoved &done) override;
    OpResult removeTree(const std::string &path) override;
    OpResult moveToTrash(const std::string &path) override;
    OpResult mountsKeptOut(const std::string &) override { return OpResult(); }
    TemporaryHold leftoverTemporary(const std::string &path, bool remove, int &error) override;
    OpResult applyMetadata(const std::string &path, const EntryMetadata &metadata) override;
    int setLastWrite(const std::string &path, const timespec &lastWrite) override;
    bool setAttributes(const std::string &path, std::uint32_t attributes) override;

    std::optional<std::uint64_t> freeBytes(const std::string &path) override;
    std::string volumeRoot(const std::string &path) override;
    bool isMountTop(const std::string &folder) override;
    bool isVolumeRoot(const std::string &folder) override;
    std::vector<std::string> mountPointsBelow(const std::string &folder) override;
    std::shared_ptr<const FolderHold> holdFolder(const std::string &folder) override;
    std::string fileSystemType(const std::string &) override { return "sftp"; }
    bool isNetworkOrFuse(const std::string &) override { return true; }
    int copiesAtOnce(const std::string &path) override;
    std::string volumeLabel(const std::string &) override { return ""; }
    std::string fileSystemId(const std::string &path) override;
    std::string formerFileSystemId(const std::string &path) override { return fileSystemId(path); }
    FileTime timeGrid(const std::string &folder, const std::string &type, bool mayWrite) override;
    bool ignoresCase(const std::string &folder, const std::string &type, bool mayWrite) override;

    // Ends the connection; what still holds it (a stream, a pending file)
    // fails from then on. The next call opens a new one.
    void close();

    // The open connection, opened now where it is not; nullptr with error
    // (ENOTCONN, ECONNRESET) when there is none.
    std::shared_ptr<SftpClient> client(int &error);
    // The path on the server of a path text of this side.
    std::string serverPath(const std::string &text) const;
    // The errno of a request's failure, found out with one more request
    // where the server said only that it failed: what lies at path tells
    // whether its name was taken, it is a folder, or the disk is full.
    enum class Step { List, Make, Replace, Remove, RemoveFolder, Write };
    int errorOf(SftpClient &client, const SftpError &error, const std::string &serverPath,
                Step step);
    // The number of the server's file system in every entry's identity.
    std::uint64_t device() const { return device_; }

  private:
    std::string trashTop(const std::string &path);
    std::string identityOfServer(SftpClient &client);

    const SftpAddress server_;
    const SshOptions options_;
    const bool addressed_;
    const std::string prefix_; // what path texts begin with before the server path
    const std::uint64_t device_;
    const std::string refused_;

    std::mutex mutex_;
    std::shared_ptr<SftpClient> client_; // holds its connection
    SftpError failure_;                  // why the last open failed, until close()
    std::set<std::string> taskRoots_;
    std::string fileSystemId_;
};

} // namespace tf
