/*
 * Builds SFTP requests, sends them over the connection and turns each answer into a value or an
 * SftpError. Every operation has a form that takes a callback and a form that waits, the second
 * made from the first by wait(). Most requests go through one of four helpers, chosen by the
 * answer that is due: a status, attributes, a handle or a name; read, readdir and statvfs read
 * their answers themselves. A handle from open or opendir serves the calls that take one until it
 * is given to close. Extensions are sent only where the connection says the server offers them.
 */
#include "remote/sftp_client.h"

#include <future>

namespace tf {

namespace {

SftpError Unexpected(std::uint8_t type) {
    return SftpError::Protocol("the server answered with packet type " + std::to_string(type) +
                               ", which does not fit the request");
}

// Stands for fields that run out early as well as for counts and lengths that the request does not
// allow.
SftpError Malformed() {
    return SftpError::Protocol("the server's answer is cut short or malformed");
}

// A STATUS answer's error; the message and its language are optional, as
// some servers leave them out.
SftpError ReadStatus(PacketReader &body) {
    std::uint32_t code;
    if (!body.u32(code))
        return Malformed();
    std::string message;
    if (!body.string(message))
        message.clear();
    return SftpError::FromStatus(code, std::move(message));
}

// An answer that should have been data but is a STATUS: its error, and a
// STATUS that says OK where data was due is no answer at all.
SftpError StatusInPlaceOfData(PacketReader &body) {
    SftpError error = ReadStatus(body);
    return error.ok() ? SftpError::Protocol("the server answered OK without the data asked for")
                      : error;
}

// Two overloads, because wait() has to fill in either a bare SftpError or the error within an
// SftpResult.
void SetDeadlock(SftpError &error) {
    error = {EDEADLK, "an SFTP request waited for its answer on the thread that delivers it"};
}
template <class T> void SetDeadlock(SftpResult<T> &result) {
    SetDeadlock(result.error);
}

} // namespace

// Sends through start and blocks until the callback has delivered its result. The callback refers
// to a promise in this stack frame and must be called exactly once: without a call get() never
// returns, and a second set_value would throw.
template <class R, class Start> R SftpClient::wait(Start start) {
    R result;
    // The answer would have to be delivered by the very thread that is blocked waiting for it, so
    // a waiting form called from an answer's callback fails with EDEADLK, and its request is not
    // sent.
    if (connection_.onReaderThread()) {
        SetDeadlock(result);
        return result;
    }
    std::promise<R> answered;
    std::future<R> answer = answered.get_future();
    start([&answered](R r) { answered.set_value(std::move(r)); });
    return answer.get();
}

// For requests whose whole answer is a STATUS. done gets an SftpError in either case, one that is
// ok() on success. A lost connection is looked at first, so that its error is what the caller
// learns, whatever type and body hold.
void SftpClient::statusRequest(PacketWriter request, Done done) {
    connection_.send(
        std::move(request),
        [done = std::move(done)](std::uint8_t type, PacketReader &body, const SftpError &lost) {
            if (!lost.ok())
                done(lost);
            else if (type == sftp::Status)
                done(ReadStatus(body));
            else
                done(Unexpected(type));
        });
}

// The body is read as attributes only in the last test, once the type is known to fit. If no
// branch sets an error, result.value is good; with an error set it may be partly filled, so
// callers look at the error first.
void SftpClient::attributesRequest(PacketWriter request, Then<SftpAttributes> done) {
    connection_.send(
        std::move(request),
        [done = std::move(done)](std::uint8_t type, PacketReader &body, const SftpError &lost) {
            SftpResult<SftpAttributes> result;
            if (!lost.ok())
                result.error = lost;
            else if (type == sftp::Status)
                result.error = StatusInPlaceOfData(body);
            else if (type != sftp::Attrs)
                result.error = Unexpected(type);
            else if (!body.attributes(result.value))
                result.error = Malformed();
            done(std::move(result));
        });
}

// The handle is a string of bytes that means something to the server alone; it is passed on unread
// and has to be sent back unchanged.
void SftpClient::handleRequest(PacketWriter request, Then<std::string> done) {
    connection_.send(
        std::move(request),
        [done = std::move(done)](std::uint8_t type, PacketReader &body, const SftpError &lost) {
            SftpResult<std::string> result;
            if (!lost.ok())
                result.error = lost;
            else if (type == sftp::Status)
                result.error = StatusInPlaceOfData(body);
            else if (type != sftp::Handle)
                result.error = Unexpected(type);
            else if (!body.string(result.value))
                result.error = Malformed();
            done(std::move(result));
        });
}

// REALPATH and READLINK answer with a NAME of one entry.
void SftpClient::nameRequest(PacketWriter request, Then<std::string> done) {
    connection_.send(
        std::move(request),
        [done = std::move(done)](std::uint8_t type, PacketReader &body, const SftpError &lost) {
            SftpResult<std::string> result;
            // Set by body.u32 before it is compared, since || goes from left to right. Only the
            // entry's name is taken; the long name and attributes that follow it in a NAME stay
            // unread.
            std::uint32_t count;
            if (!lost.ok())
                result.error = lost;
            else if (type == sftp::Status)
                result.error = StatusInPlaceOfData(body);
            else if (type != sftp::Name)
                result.error = Unexpected(type);
            else if (!body.u32(count) || count != 1 || !body.string(result.value))
                result.error = Malformed();
            done(std::move(result));
        });
}

// On false, done has already been called with EOPNOTSUPP, on the caller's own thread and before
// this returns; the caller must then return without using done again. On true, done is untouched
// and the caller still has to hand it to a request.
bool SftpClient::offered(const char *extension, const char *version, const Done &done) {
    if (connection_.offers(extension, version))
        return true;
    done({EOPNOTSUPP,
          "the server at " + ServerName(connection_.address()) + " does not offer " + extension,
          false});
    return false;
}

namespace {

// Handles go through here too, as a handle is written as a string just like a path. Whatever else
// a request needs is appended by the caller, in the order the protocol sets.
PacketWriter PathRequest(std::uint8_t type, const std::string &path) {
    PacketWriter request = PacketWriter::Request(type);
    request.string(path);
    return request;
}

// An extended request carries its extension's name first, then the fields of that extension.
PacketWriter ExtensionRequest(const char *name) {
    PacketWriter request = PacketWriter::Request(sftp::Extended);
    request.string(name);
    return request;
}

} // namespace

void SftpClient::stat(const std::string &path, Then<SftpAttributes> done) {
    attributesRequest(PathRequest(sftp::Stat, path), std::move(done));
}

void SftpClient::lstat(const std::string &path, Then<SftpAttributes> done) {
    attributesRequest(PathRequest(sftp::Lstat, path), std::move(done));
}

void SftpClient::fstat(const std::string &handle, Then<SftpAttributes> done) {
    attributesRequest(PathRequest(sftp::Fstat, handle), std::move(done));
}

void SftpClient::setstat(const std::string &path, const SftpAttributes &attributes, Done done) {
    PacketWriter request = PathRequest(sftp::Setstat, path);
    request.attributes(attributes);
    statusRequest(std::move(request), std::move(done));
}

void SftpClient::fsetstat(const std::string &handle, const SftpAttributes &attributes, Done done) {
    PacketWriter request = PathRequest(sftp::Fsetstat, handle);
    request.attributes(attributes);
    statusRequest(std::move(request), std::move(done));
}

// Changes a symbolic link itself, where setstat would follow it to its target.
void SftpClient::lsetstat(const std::string &path, const SftpAttributes &attributes, Done done) {
    if (!offered("lsetstat@openssh.com", "1", done))
        return;
    PacketWriter request = ExtensionRequest("lsetstat@openssh.com");
    request.string(path).attributes(attributes);
    statusRequest(std::move(request), std::move(done));
}

void SftpClient::open(const std::string &path, std::uint32_t flags,
                      const SftpAttributes &attributes, Then<std::string> done) {
    PacketWriter request = PathRequest(sftp::Open, path);
    request.u32(flags).attributes(attributes);
    handleRequest(std::move(request), std::move(done));
}

// The handle must not be used after this: the server may give the same bytes to the next file it
// opens.
void SftpClient::close(const std::string &handle, Done done) {
    statusRequest(PathRequest(sftp::Close, handle), std::move(done));
}

// May succeed with fewer bytes than length: if 1000 come back for 32768 asked at offset 0, the
// caller asks again from offset 1000. length is captured to check the answer against it.
void SftpClient::read(const std::string &handle, std::uint64_t offset, std::uint32_t length,
                      Then<std::string> done) {
    PacketWriter request = PathRequest(sftp::Read, handle);
    request.u64(offset).u32(length);
    connection_.send(std::move(request), [done = std::move(done), length](std::uint8_t type,
                                                                          PacketReader &body,
                                                                          const SftpError &lost) {
        SftpResult<std::string> result;
        if (!lost.ok()) {
            result.error = lost;
        } else if (type == sftp::Status) {
            // The end of the file is no error here: result stays ok() with an empty value.
            // ReadStatus has already turned the status into an errno, so Eof is compared in that
            // form.
            SftpError error = ReadStatus(body);
            if (error.code != ErrnoForStatus(sftp::Eof))
                result.error =
                    error.ok() ? SftpError::Protocol("the server answered a READ with OK") : error;
        } else if (type != sftp::Data) {
            result.error = Unexpected(type);
        } else if (!body.string(result.value) || result.value.size() > length) {
            // More bytes than were asked for count as malformed too, so callers never get more
            // than length.
            result.error = Malformed();
        }
        done(std::move(result));
    });
}

// The answer holds no count of bytes: success stands for the whole of data, not a part of it.
void SftpClient::write(const std::string &handle, std::uint64_t offset, std::string_view data,
                       Done done) {
    PacketWriter request = PathRequest(sftp::Write, handle);
    request.u64(offset).string(data);
    statusRequest(std::move(request), std::move(done));
}

void SftpClient::fsync(const std::string &handle, Done done) {
    if (!offered("fsync@openssh.com", "1", done))
        return;
    PacketWriter request = ExtensionRequest("fsync@openssh.com");
    request.string(handle);
    statusRequest(std::move(request), std::move(done));
}

void SftpClient::opendir(const std::string &path, Then<std::string> done) {
    handleRequest(PathRequest(sftp::Opendir, path), std::move(done));
}

// Gives one batch of entries, not the whole folder; callers repeat it on the same handle until an
// ok() result is empty. If a server sends 250 entries as 100, 100 and 50, a fourth call brings the
// end. "." and ".." are passed on where the server lists them.
void SftpClient::readdir(const std::string &handle, Then<std::vector<SftpDirEntry>> done) {
    connection_.send(
        PathRequest(sftp::Readdir, handle),
        [done = std::move(done)](std::uint8_t type, PacketReader &body, const SftpError &lost) {
            SftpResult<std::vector<SftpDirEntry>> result;
            std::uint32_t count;
            if (!lost.ok()) {
                result.error = lost;
            } else if (type == sftp::Status) {
                SftpError error = ReadStatus(body);
                // As in read, Eof leaves an ok() and empty result, which is how the end is told.
                if (error.code != ErrnoForStatus(sftp::Eof))
                    result.error = error.ok()
                                       ? SftpError::Protocol("the server answered READDIR with OK")
                                       : error;
            } else if (type != sftp::Name) {
                result.error = Unexpected(type);
            } else if (!body.u32(count)) {
                result.error = Malformed();
            } else {
                // count comes from the server, so no room is set aside for it: a count of a
                // million before two entries fails at the third. The first bad entry ends the
                // loop.
                for (std::uint32_t i = 0; i < count && result.ok(); ++i) {
                    SftpDirEntry entry;
                    // Read only to get past it to the attributes; its text is dropped.
                    std::string_view longName;
                    if (!body.string(entry.name) || !body.stringView(longName) ||
                        !body.attributes(entry.attributes))
                        result.error = Malformed();
                    else
                        result.value.push_back(std::move(entry));
                }
                // A NAME of no entries would read as the end.
                if (result.ok() && result.value.empty())
                    result.error = Malformed();
            }
            done(std::move(result));
        });
}

// For ".", which serverPath() gives for the login folder, the server answers with that folder's
// absolute path.
void SftpClient::realpath(const std::string &path, Then<std::string> done) {
    nameRequest(PathRequest(sftp::Realpath, path), std::move(done));
}

void SftpClient::readlink(const std::string &path, Then<std::string> done) {
    nameRequest(PathRequest(sftp::Readlink, path), std::move(done));
}

void SftpClient::symlink(const std::string &target, const std::string &linkPath, Done done) {
    // OpenSSH's server takes the two the other way round from the
    // protocol's text, and every server written since follows it.
    PacketWriter request = PathRequest(sftp::Symlink, target);
    request.string(linkPath);
    statusRequest(std::move(request), std::move(done));
}

void SftpClient::mkdir(const std::string &path, const SftpAttributes &attributes, Done done) {
    PacketWriter request = PathRequest(sftp::Mkdir, path);
    request.attributes(attributes);
    statusRequest(std::move(request), std::move(done));
}

void SftpClient::rmdir(const std::string &path, Done done) {
    statusRequest(PathRequest(sftp::Rmdir, path), std::move(done));
}

void SftpClient::remove(const std::string &path, Done done) {
    statusRequest(PathRequest(sftp::Remove, path), std::move(done));
}

void SftpClient::rename(const std::string &oldPath, const std::string &newPath, Done done) {
    PacketWriter request = PathRequest(sftp::Rename, oldPath);
    request.string(newPath);
    statusRequest(std::move(request), std::move(done));
}

// Replaces an existing newPath in one step, as POSIX rename() does, where the protocol's plain
// RENAME treats one as an error. Nothing here falls back to rename() when the extension is
// missing; that choice is the caller's.
void SftpClient::posixRename(const std::string &oldPath, const std::string &newPath, Done done) {
    if (!offered("posix-rename@openssh.com", "1", done))
        return;
    PacketWriter request = ExtensionRequest("posix-rename@openssh.com");
    request.string(oldPath).string(newPath);
    statusRequest(std::move(request), std::move(done));
}

void SftpClient::hardlink(const std::string &existing, const std::string &newPath, Done done) {
    if (!offered("hardlink@openssh.com", "1", done))
        return;
    PacketWriter request = ExtensionRequest("hardlink@openssh.com");
    request.string(existing).string(newPath);
    statusRequest(std::move(request), std::move(done));
}

void SftpClient::statvfs(const std::string &path, Then<SftpFileSystemStats> done) {
    // offered() cannot be used, as its callback takes a bare SftpError; the same error is put into
    // a result instead.
    if (!connection_.offers("statvfs@openssh.com", "2")) {
        SftpResult<SftpFileSystemStats> result;
        result.error = {EOPNOTSUPP,
                        "the server at " + ServerName(connection_.address()) +
                            " does not offer statvfs@openssh.com",
                        false};
        done(std::move(result));
        return;
    }
    PacketWriter request = ExtensionRequest("statvfs@openssh.com");
    request.string(path);
    connection_.send(
        std::move(request),
        [done = std::move(done)](std::uint8_t type, PacketReader &body, const SftpError &lost) {
            SftpResult<SftpFileSystemStats> result;
            // The eleven numbers are read straight into the result in the order they are sent, so
            // moving one would give every later field a wrong value. Blocks are counted in units
            // of fragmentSize: 1000 availableBlocks of 4096 make 4096000 bytes.
            SftpFileSystemStats &s = result.value;
            if (!lost.ok())
                result.error = lost;
            else if (type == sftp::Status)
                result.error = StatusInPlaceOfData(body);
            else if (type != sftp::ExtendedReply)
                result.error = Unexpected(type);
            else if (!body.u64(s.blockSize) || !body.u64(s.fragmentSize) || !body.u64(s.blocks) ||
                     !body.u64(s.freeBlocks) || !body.u64(s.availableBlocks) ||
                     !body.u64(s.files) || !body.u64(s.freeFiles) || !body.u64(s.availableFiles) ||
                     !body.u64(s.id) || !body.u64(s.flags) || !body.u64(s.nameMax))
                result.error = Malformed();
            done(std::move(result));
        });
}

// The waiting forms.

#define TF_WAIT(R, call) return wait<R>([&](auto answer) { call; })

// In each waiting form the extra argument answer picks the callback overload of the same name, so
// the call does not recurse. The arguments may be captured by reference, since wait() returns only
// once the answer is there. Each call costs a full round trip; requests that are to overlap need
// the callback forms.
SftpResult<SftpAttributes> SftpClient::stat(const std::string &path) {
    TF_WAIT(SftpResult<SftpAttributes>, stat(path, answer));
}
SftpResult<SftpAttributes> SftpClient::lstat(const std::string &path) {
    TF_WAIT(SftpResult<SftpAttributes>, lstat(path, answer));
}
SftpResult<SftpAttributes> SftpClient::fstat(const std::string &handle) {
    TF_WAIT(SftpResult<SftpAttributes>, fstat(handle, answer));
}
SftpError SftpClient::setstat(const std::string &path, const SftpAttributes &attributes) {
    TF_WAIT(SftpError, setstat(path, attributes, answer));
}
SftpError SftpClient::fsetstat(const std::string &handle, const SftpAttributes &attributes) {
    TF_WAIT(SftpError, fsetstat(handle, attributes, answer));
}
// Where the extension is not offered, the callback runs before wait() reaches get(), which then
// returns EOPNOTSUPP at once.
SftpError SftpClient::lsetstat(const std::string &path, const SftpAttributes &attributes) {
    TF_WAIT(SftpError, lsetstat(path, attributes, answer));
}
SftpResult<std::string> SftpClient::open(const std::string &path, std::uint32_t flags,
                                         const SftpAttributes &attributes) {
    TF_WAIT(SftpResult<std::string>, open(path, flags, attributes, answer));
}
SftpError SftpClient::close(const std::string &handle) {
    TF_WAIT(SftpError, close(handle, answer));
}
// An ok() result with an empty value is the end of the file.
SftpResult<std::string> SftpClient::read(const std::string &handle, std::uint64_t offset,
                                         std::uint32_t length) {
    TF_WAIT(SftpResult<std::string>, read(handle, offset, length, answer));
}
SftpError SftpClient::write(const std::string &handle, std::uint64_t offset,
                            std::string_view data) {
    TF_WAIT(SftpError, write(handle, offset, data, answer));
}
SftpError SftpClient::fsync(const std::string &handle) {
    TF_WAIT(SftpError, fsync(handle, answer));
}
SftpResult<std::string> SftpClient::opendir(const std::string &path) {
    TF_WAIT(SftpResult<std::string>, opendir(path, answer));
}
// To be called again until it gives an error or an empty list.
SftpResult<std::vector<SftpDirEntry>> SftpClient::readdir(const std::string &handle) {
    TF_WAIT(SftpResult<std::vector<SftpDirEntry>>, readdir(handle, answer));
}
SftpResult<std::string> SftpClient::realpath(const std::string &path) {
    TF_WAIT(SftpResult<std::string>, realpath(path, answer));
}
SftpResult<std::string> SftpClient::readlink(const std::string &path) {
    TF_WAIT(SftpResult<std::string>, readlink(path, answer));
}
SftpError SftpClient::symlink(const std::string &target, const std::string &linkPath) {
    TF_WAIT(SftpError, symlink(target, linkPath, answer));
}
SftpError SftpClient::mkdir(const std::string &path, const SftpAttributes &attributes) {
    TF_WAIT(SftpError, mkdir(path, attributes, answer));
}
SftpError SftpClient::rmdir(const std::string &path) {
    TF_WAIT(SftpError, rmdir(path, answer));
}
SftpError SftpClient::remove(const std::string &path) {
    TF_WAIT(SftpError, remove(path, answer));
}
SftpError SftpClient::rename(const std::string &oldPath, const std::string &newPath) {
    TF_WAIT(SftpError, rename(oldPath, newPath, answer));
}
SftpError SftpClient::posixRename(const std::string &oldPath, const std::string &newPath) {
    TF_WAIT(SftpError, posixRename(oldPath, newPath, answer));
}
SftpError SftpClient::hardlink(const std::string &existing, const std::string &newPath) {
    TF_WAIT(SftpError, hardlink(existing, newPath, answer));
}
SftpResult<SftpFileSystemStats> SftpClient::statvfs(const std::string &path) {
    TF_WAIT(SftpResult<SftpFileSystemStats>, statvfs(path, answer));
}

#undef TF_WAIT

} // namespace tf
