#include "remote/remote_streams.h"

#include "platform/directory.h"
#include "platform/temporary_file.h"
#include "remote/remote_entries.h"
#include "remote/remote_names.h"
#include "remote/remote_temporary_hold.h"
#include "remote/sftp_asked.h"
#include "remote/sftp_file_transfer.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <sys/stat.h>

namespace tf {

namespace {

std::size_t PiecesInFlight(std::size_t piece) {
    return std::clamp<std::size_t>(kBytesInFlightPerFile / std::max<std::size_t>(piece, 1), 4, 64);
}

int ErrnoOf(const SftpError &error) {
    return error.connectionLost ? ECONNRESET : error.code;
}

// What the READs of one stream have brought. A request on a dropped
// connection is answered at once on the thread that sends it, which holds
// the lock then: hence the recursive mutex.
struct ReadState {
    std::recursive_mutex mutex;
    std::condition_variable_any arrived;
    std::map<std::uint64_t, std::string> pieces; // by offset, not yet read
    std::uint64_t nextAsk = 0, delivered = 0;
    std::uint64_t end = UINT64_MAX; // where the file ends, once an answer said so
    std::size_t inFlight = 0;
    SftpError error;
};

class RemoteReadStream final : public ReadStream {
  public:
    RemoteReadStream(std::shared_ptr<SftpClient> client, std::string handle,
                     const SftpAttributes &opened, std::uint64_t device,
                     const std::string &canonicalPath)
        : client_(std::move(client)), handle_(std::move(handle)), first_(opened),
          piece_(client_->connection().limits().maxRead), depth_(PiecesInFlight(piece_)) {
        opened_.device = device;
        opened_.inode = StableHash(canonicalPath);
        opened_.size = std::int64_t(opened.size);
        opened_.lastWrite = {std::time_t(opened.mtime), 0};
        std::lock_guard lock(s_.mutex);
        ask();
    }
    // The answers still to come refer to this stream: they are waited for.
    ~RemoteReadStream() override {
        std::unique_lock lock(s_.mutex);
        s_.arrived.wait(lock, [&] { return s_.inFlight == 0; });
        client_->close(handle_, [](SftpError) {});
    }

    std::ptrdiff_t read(void *buffer, std::size_t size) override {
        std::unique_lock lock(s_.mutex);
        s_.arrived.wait(lock, [&] {
            return !s_.error.ok() || s_.delivered >= s_.end ||
                   (!s_.pieces.empty() && s_.pieces.begin()->first == s_.delivered);
        });
        if (!s_.error.ok()) {
            error_ = ErrnoOf(s_.error);
            return -1;
        }
        if (s_.delivered >= s_.end)
            return 0;
        auto first = s_.pieces.begin();
        const std::string &data = first->second;
        const std::size_t taken = std::min(size, data.size());
        std::memcpy(buffer, data.data(), taken);
        s_.delivered += taken;
        if (taken < data.size())
            s_.pieces.emplace(s_.delivered, data.substr(taken));
        s_.pieces.erase(first);
        ask();
        return std::ptrdiff_t(taken);
    }
    int error() const override { return error_; }
    const CopiedSource &opened() const override { return opened_; }
    int readMetadata(EntryMetadata &metadata, bool) override {
        // First as the file was opened; after that as the server sees it now.
        if (!firstGiven_) {
            firstGiven_ = true;
            FillRemoteMetadata(metadata, first_);
            return 0;
        }
        const SftpResult<SftpAttributes> now = client_->fstat(handle_);
        if (!now.ok())
            return ErrnoOf(now.error);
        FillRemoteMetadata(metadata, now.value);
        return 0;
    }

  private:
    // Holds the lock: keeps depth_ READs in flight, none far past what the
    // reader took, until the end is known.
    void ask() {
        const std::uint64_t expected = first_.size;
        while (s_.error.ok() && s_.inFlight < depth_ && s_.nextAsk < s_.end &&
               s_.nextAsk < s_.delivered + depth_ * piece_) {
            // Pieces that fill exactly up to the size the file was opened
            // with, so that its end comes with its last data.
            const std::uint32_t length =
                s_.nextAsk < expected
                    ? std::uint32_t(std::min<std::uint64_t>(piece_, expected - s_.nextAsk))
                    : piece_;
            send(s_.nextAsk, length);
            s_.nextAsk += length;
        }
    }

    void send(std::uint64_t offset, std::uint32_t length) {
        ++s_.inFlight;
        client_->read(handle_, offset, length, [this, offset, length](SftpResult<std::string> a) {
            answered(offset, length, std::move(a));
        });
    }

    void answered(std::uint64_t offset, std::uint32_t length, SftpResult<std::string> answer) {
        std::lock_guard lock(s_.mutex);
        --s_.inFlight;
        if (!answer.ok()) {
            if (s_.error.ok())
                s_.error = answer.error;
        } else if (answer.value.empty()) {
            s_.end = std::min(s_.end, offset);
        } else {
            const std::size_t got = answer.value.size();
            s_.pieces.emplace(offset, std::move(answer.value));
            // Short of the end: the rest of the piece is asked again.
            if (got < length && s_.error.ok())
                send(offset + got, std::uint32_t(length - got));
        }
        ask();
        s_.arrived.notify_all();
    }

    std::shared_ptr<SftpClient> client_;
    const std::string handle_;
    const SftpAttributes first_;
    const std::uint32_t piece_;
    const std::size_t depth_;
    ReadState s_;
    CopiedSource opened_;
    int error_ = 0;
    bool firstGiven_ = false;
};

// What the requests of a pending entry have answered so far.
struct Answers {
    std::mutex mutex;
    std::condition_variable changed;
    std::uint64_t bytesInFlight = 0;
    std::size_t inFlight = 0;
    SftpError first; // the first failure

    SftpClient::Done expect(std::uint64_t bytes = 0) {
        {
            std::lock_guard lock(mutex);
            ++inFlight;
            bytesInFlight += bytes;
        }
        return [this, bytes](SftpError e) {
            std::lock_guard lock(mutex);
            --inFlight;
            bytesInFlight -= bytes;
            if (!e.ok() && first.ok())
                first = std::move(e);
            changed.notify_all();
        };
    }
    // Waits until at most bytes are in flight (0: none at all).
    SftpError waitFor(std::uint64_t bytes) {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] {
            return bytes == 0 ? inFlight == 0 : bytesInFlight <= bytes || !first.ok();
        });
        return first;
    }
};

bool AllZero(const char *at, std::size_t size) {
    return size > 0 && at[0] == 0 && std::memcmp(at, at + 1, size - 1) == 0;
}

// A temporary of this machine's name beside destination: its path text and
// server path. made makes the entry there: 0, EEXIST (another name is
// tried) or errno.
template <class Make>
int MadeUnderTemporary(RemoteFileSystem &side, const std::string &destination, std::string &text,
                       std::string &path, Make make) {
    const std::string folder = ParentFolder(destination);
    for (int attempt = 0; attempt < 100; ++attempt) {
        text = JoinPath(folder, RandomTemporaryName());
        path = side.serverPath(text);
        const int err = make(text, path);
        if (err != EEXIST)
            return err;
    }
    return EEXIST;
}

// An entry under a temporary name, removed unless committed.
class RemoteTemporaryEntry : public PendingEntry {
  public:
    RemoteTemporaryEntry(RemoteFileSystem &side, std::shared_ptr<SftpClient> client)
        : side_(side), client_(std::move(client)) {}
    ~RemoteTemporaryEntry() override {
        if (!path_.empty())
            client_->remove(path_);
    }
    OpResult commit(const std::string &destination, OnCollision collision) override {
        OpResult placed = NameUnder(side_, *client_, path_, destination, collision);
        if (placed)
            path_.clear();
        return placed;
    }

  protected:
    RemoteFileSystem &side_;
    std::shared_ptr<SftpClient> client_;
    std::string path_; // the temporary's, while it is there
};

class RemotePendingFile final : public RemoteTemporaryEntry {
  public:
    using RemoteTemporaryEntry::RemoteTemporaryEntry;
    ~RemotePendingFile() override {
        closeHandle();
        answers_.waitFor(0);
    }

    int open(const std::string &destination, mode_t mode) {
        SftpAttributes made;
        made.flags = sftp::kAttrPermissions;
        // For the owner alone until its content is complete.
        made.permissions = (mode & 0700) | 0600;
        std::string text;
        return MadeUnderTemporary(
            side_, destination, text, path_, [&](const std::string &t, const std::string &p) {
                auto hold = std::make_unique<RemoteTemporaryHold>();
                if (const int err = hold->take(t))
                    return err;
                const SftpResult<std::string> opened = client_->open(
                    p, sftp::kOpenWrite | sftp::kOpenCreate | sftp::kOpenExclusive, made);
                if (!opened.ok())
                    return side_.errorOf(*client_, opened.error, p, RemoteFileSystem::Step::Make);
                handle_ = opened.value;
                hold_ = std::move(hold);
                return 0;
            });
    }

    int write(const void *buffer, std::size_t size) override {
        const char *at = static_cast<const char *>(buffer);
        const std::size_t piece = client_->connection().limits().maxWrite;
        while (size > 0) {
            const std::size_t length = std::min(size, piece);
            // A whole piece of zeros is left out: the server's file keeps a
            // hole there, where its disk keeps holes.
            if (length == piece && AllZero(at, length)) {
                endsInHole_ = true;
            } else {
                endsInHole_ = false;
                client_->write(handle_, written_, std::string_view(at, length),
                               answers_.expect(length));
            }
            written_ += length;
            at += length;
            size -= length;
            const SftpError failed = answers_.waitFor(kBytesInFlightPerFile);
            if (!failed.ok())
                return writeError(failed);
        }
        return 0;
    }

    OpResult finish(const EntryMetadata &metadata) override {
        // One after the other on one handle, as the server takes them:
        // the size of a file that ends in a hole, the owner (where the
        // login may change it: a refusal is no failure), then the bits and
        // times, which a change of owner would clear; then the CLOSE.
        if (endsInHole_) {
            SftpAttributes size;
            size.flags = sftp::kAttrSize;
            size.size = written_;
            client_->fsetstat(handle_, size, answers_.expect());
        }
        client_->fsetstat(handle_, OwnerOf(metadata), [](SftpError) {});
        // A server's disk that keeps no bits or times is no failure either.
        client_->fsetstat(handle_, ModeAndTimes(metadata), [](SftpError) {});
        std::string handle;
        handle.swap(handle_);
        client_->close(handle, answers_.expect());
        const SftpError failed = answers_.waitFor(0);
        if (!failed.ok())
            return OpResult::Failed(writeError(failed));
        return OpResult();
    }

  private:
    int writeError(const SftpError &failed) {
        return side_.errorOf(*client_, failed, path_, RemoteFileSystem::Step::Write);
    }
    void closeHandle() {
        if (!handle_.empty())
            client_->close(handle_, answers_.expect());
        handle_.clear();
    }

    std::string handle_;
    std::unique_ptr<RemoteTemporaryHold> hold_;
    std::uint64_t written_ = 0;
    bool endsInHole_ = false;
    Answers answers_;
};

class RemotePendingLink final : public RemoteTemporaryEntry {
  public:
    using RemoteTemporaryEntry::RemoteTemporaryEntry;
    int make(const std::string &destination, const std::string &target) {
        std::string text;
        return MadeUnderTemporary(side_, destination, text, path_,
                                  [&](const std::string &, const std::string &p) {
                                      return side_.errorOf(*client_, client_->symlink(target, p), p,
                                                           RemoteFileSystem::Step::Make);
                                  });
    }
    int write(const void *, std::size_t) override { return EISDIR; }
    OpResult finish(const EntryMetadata &metadata) override {
        // Set on the link itself only: a server without lsetstat sets nothing.
        if (client_->connection().offers("lsetstat@openssh.com", "1")) {
            client_->lsetstat(path_, OwnerOf(metadata));
            SftpAttributes times = ModeAndTimes(metadata);
            times.flags = sftp::kAttrTimes;
            client_->lsetstat(path_, times);
        }
        return OpResult();
    }
};

class RemotePendingName final : public RemoteTemporaryEntry {
  public:
    using RemoteTemporaryEntry::RemoteTemporaryEntry;
    int make(const std::string &made, const std::string &destination) {
        std::string text;
        return MadeUnderTemporary(side_, destination, text, path_,
                                  [&](const std::string &, const std::string &p) {
                                      return side_.errorOf(*client_, client_->hardlink(made, p), p,
                                                           RemoteFileSystem::Step::Make);
                                  });
    }
    int write(const void *, std::size_t) override { return EISDIR; }
    OpResult finish(const EntryMetadata &) override { return OpResult(); }
    OpResult commit(const std::string &destination, OnCollision collision) override {
        if (collision != OnCollision::Overwrite)
            return OpResult::Failed(EINVAL);
        return RemoteTemporaryEntry::commit(destination, collision);
    }
};

} // namespace

std::unique_ptr<ReadStream> OpenRemoteRead(std::shared_ptr<SftpClient> client,
                                           const std::string &path, std::uint64_t device,
                                           int &error) {
    // Looked at before it is opened: the server's open of a pipe would wait
    // for a writer, and hold up every request behind it.
    const std::string parent = ParentFolder(path);
    AskedText folder = AskRealpath(*client, parent.empty() ? "." : parent);
    const SftpResult<SftpAttributes> seen = client->stat(path);
    const SftpResult<std::string> canonical = folder.get();
    if (!seen.ok()) {
        error = ErrnoOf(seen.error);
        return nullptr;
    }
    if (seen.value.isDirectory() || !seen.value.isRegularFile()) {
        error = seen.value.isDirectory() ? EISDIR : EINVAL;
        return nullptr;
    }
    const SftpResult<std::string> opened = client->open(path, sftp::kOpenRead, SftpAttributes());
    if (!opened.ok()) {
        error = ErrnoOf(opened.error);
        return nullptr;
    }
    // Its identity as a look at it tells it (remote_entries.h).
    return std::make_unique<RemoteReadStream>(
        std::move(client), opened.value, seen.value, device,
        canonical.ok() ? ServerChild(canonical.value, BaseName(path)) : path);
}

std::unique_ptr<PendingEntry> NewRemoteFile(RemoteFileSystem &side,
                                            std::shared_ptr<SftpClient> client,
                                            const std::string &destination, mode_t mode,
                                            int &error) {
    auto file = std::make_unique<RemotePendingFile>(side, std::move(client));
    if ((error = file->open(destination, mode)))
        return nullptr;
    return file;
}

std::unique_ptr<PendingEntry> NewRemoteLink(RemoteFileSystem &side,
                                            std::shared_ptr<SftpClient> client,
                                            const std::string &destination, const std::string &text,
                                            int &error) {
    auto link = std::make_unique<RemotePendingLink>(side, std::move(client));
    if ((error = link->make(destination, text)))
        return nullptr;
    return link;
}

std::unique_ptr<PendingEntry> NewRemoteName(RemoteFileSystem &side,
                                            std::shared_ptr<SftpClient> client,
                                            const std::string &made, const std::string &destination,
                                            int &error) {
    auto name = std::make_unique<RemotePendingName>(side, std::move(client));
    if ((error = name->make(made, destination)))
        return nullptr;
    return name;
}

} // namespace tf
