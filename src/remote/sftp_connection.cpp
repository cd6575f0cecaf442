/*
 * Runs one SFTP session over an ssh child process and matches each answer to its request by id.
 * Open does the version exchange on the calling thread, then starts a reader and a writer thread.
 * From then on, send stores the callback in waiting_ and the packet in outgoing_, the writer puts
 * the packets on the wire, and the reader frames the bytes coming back and calls the callback.
 * mutex_ guards the queue, the waiting callbacks, the ids, the failure and the closing flag, and
 * is released before a callback runs. The first failure recorded stands, and it answers whatever
 * is still waiting.
 */
#include "remote/sftp_connection.h"

#include "remote/ssh_failure_advice.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <future>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

namespace tf {

namespace {

// How much the reader takes from ssh at once, and how many queued packets the
// writer hands the kernel in one call.
constexpr std::size_t kReadChunk = 256 * 1024;
constexpr int kPacketsPerWrite = 64;

// How long a dropped connection waits for ssh to end and say why.
constexpr std::chrono::milliseconds kLastWordPatience{3000};

// The part of a packet that is not a READ's or WRITE's data: type, id,
// handle (at most 256 bytes on every server we know), offset and lengths.
constexpr std::uint32_t kDataPacketOverhead = 1024;

// What one READ or WRITE carries at most, whatever a server allows: the
// copies keep many in flight, and memory stays small.
constexpr std::uint32_t kLargestData = 256 * 1024;

// The cast to an unsigned byte matters: a plain char of 0xFF may be -1 and would set all the
// higher bits. Bytes 00 00 01 02 give 258.
std::uint32_t ReadBigEndian32(const char *p) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value = (value << 8) | static_cast<std::uint8_t>(p[i]);
    return value;
}

// Repeats the send until all bytes are taken, since one call may take only a part. MSG_NOSIGNAL
// turns a closed peer into an error return instead of a SIGPIPE that would end the process.
bool WriteAll(int fd, const std::string &bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

std::unique_ptr<SftpConnection> SftpConnection::Open(const SftpAddress &address,
                                                     const SshOptions &options, SftpError &error) {
    std::unique_ptr<SftpConnection> connection(new SftpConnection(address));
    std::string why;
    if (const int failed = connection->ssh_.start(address, options, &why); failed != 0) {
        error = {failed, why, false};
        return nullptr;
    }
    // The handshake must come before the threads start: it reads and writes the streams itself,
    // and it fills extensions_, which is later read without a lock.
    if (!connection->handshake(error))
        return nullptr;
    connection->reader_ = std::thread([c = connection.get()] { c->readLoop(); });
    connection->writer_ = std::thread([c = connection.get()] { c->writeLoop(); });

    if (connection->offers("limits@openssh.com", "1")) {
        std::promise<void> answered;
        SftpLimits limits;
        PacketWriter request = PacketWriter::Request(sftp::Extended);
        request.string("limits@openssh.com");
        // The callback holds references to locals of Open. That works because Open waits below
        // until the callback has run, which also happens when the connection drops.
        connection->send(std::move(request), [&](std::uint8_t type, PacketReader &body,
                                                 const SftpError &) {
            std::uint64_t packet, read, write, handles;
            if (type == sftp::ExtendedReply && body.u64(packet) && body.u64(read) &&
                body.u64(write) && body.u64(handles)) {
                // A zero leaves the default in place. Any other answer, such as a STATUS, leaves
                // all the defaults, so a refused request does not make Open fail.
                if (packet != 0)
                    limits.maxPacket = packet;
                if (read != 0)
                    limits.maxRead =
                        static_cast<std::uint32_t>(std::min<std::uint64_t>(read, kLargestData));
                if (write != 0)
                    limits.maxWrite =
                        static_cast<std::uint32_t>(std::min<std::uint64_t>(write, kLargestData));
                limits.maxOpenHandles = handles;
            }
            answered.set_value();
        });
        answered.get_future().wait();
        if (SftpError lost = connection->failure(); !lost.ok()) {
            error = lost;
            return nullptr;
        }
        // A WRITE's packet holds its data and more: it must fit the packet.
        if (limits.maxPacket > kDataPacketOverhead)
            limits.maxWrite = static_cast<std::uint32_t>(
                std::min<std::uint64_t>(limits.maxWrite, limits.maxPacket - kDataPacketOverhead));
        // Set before the connection is handed to the caller and not changed afterwards, so
        // limits() needs no lock. With a packet limit of 262144 and a write limit of 262144,
        // maxWrite ends as 262144 - 1024 = 261120.
        connection->limits_ = limits;
    }
    return connection;
}

SftpConnection::~SftpConnection() {
    close();
}

// Takes the next packet, without its four length bytes, and reads from ssh only when the buffer
// holds no whole one. When it returns false, the failure is already recorded. It is not locked:
// the handshake uses it first, and after that the reader thread alone.
bool SftpConnection::readPacket(std::string &packet) {
    for (;;) {
        const std::size_t buffered = incoming_.size() - incomingStart_;
        if (buffered >= 4) {
            const std::uint32_t length = ReadBigEndian32(incoming_.data() + incomingStart_);
            // Checked before waiting for the body, so that a senseless length cannot make the
            // buffer grow without bound. A length of 0 would leave no room for the type byte.
            if (length < 1 || length > sftp::kMaxIncomingPacket) {
                fail(SftpError::Protocol("the server at " + ServerName(address_) +
                                         " sent a packet of " + std::to_string(length) +
                                         " bytes, which is not SFTP"));
                return false;
            }
            if (buffered >= 4 + std::size_t(length)) {
                packet.assign(incoming_, incomingStart_ + 4, length);
                // Moves an index instead of erasing, so that many small packets from one read are
                // not shifted again and again. A length of 9 moves it by 13.
                incomingStart_ += 4 + length;
                return true;
            }
        }
        // Keep the buffer from growing: what was taken goes.
        if (incomingStart_ > 0) {
            incoming_.erase(0, incomingStart_);
            incomingStart_ = 0;
        }
        const std::size_t had = incoming_.size();
        incoming_.resize(had + kReadChunk);
        ssize_t n;
        do {
            n = ::read(ssh_.output(), incoming_.data() + had, kReadChunk);
        } while (n < 0 && errno == EINTR);
        // Trims the buffer to what really arrived. At the end of the stream or on an error it goes
        // back to its former size, so no filler bytes are taken for a packet.
        incoming_.resize(had + (n > 0 ? static_cast<std::size_t>(n) : 0));
        if (n <= 0) {
            fail(SftpError::Lost(lostReason()));
            return false;
        }
    }
}

// A wanted close is told apart first, because the reader then sees the same end of stream as in a
// drop. The lock is released before waiting for ssh, or senders would be held up for as long as
// that takes.
std::string SftpConnection::lostReason() {
    {
        std::lock_guard lock(mutex_);
        if (closing_)
            return "the connection to " + ServerName(address_) + " was closed";
    }
    return "the connection to " + ServerName(address_) +
           " ended: " + ssh_.waitForEnd(kLastWordPatience);
}

bool SftpConnection::handshake(SftpError &error) {
    PacketWriter init = PacketWriter::Hello(sftp::Init, sftp::kVersion);
    if (!WriteAll(ssh_.input(), init.take())) {
        error = SftpError::Lost("could not connect to " + ServerName(address_) + ": " +
                                WithSshAdvice(ssh_.waitForEnd(kLastWordPatience)));
        return false;
    }
    std::string packet;
    if (!readPacket(packet)) {
        // Read without the lock, as no other thread exists yet. Only a lost connection gets the
        // new text with ssh's message; a protocol error keeps its own.
        error = failure_;
        if (error.connectionLost)
            error.message = "could not connect to " + ServerName(address_) + ": " +
                            WithSshAdvice(ssh_.waitForEnd(kLastWordPatience));
        return false;
    }
    PacketReader body(packet);
    std::uint8_t type;
    std::uint32_t version;
    if (!body.u8(type) || type != sftp::Version || !body.u32(version)) {
        error = SftpError::Protocol("the server at " + ServerName(address_) +
                                    " did not answer in SFTP");
        return false;
    }
    // Only a lower version is refused; a higher one passes.
    if (version < sftp::kVersion) {
        error = SftpError::Protocol("the server at " + ServerName(address_) + " speaks SFTP " +
                                    std::to_string(version) + ", not 3");
        return false;
    }
    while (!body.atEnd()) {
        std::string name, data;
        if (!body.string(name) || !body.string(data))
            break; // a broken list of extensions: those read so far stand
        // When a name comes twice, emplace keeps the first value.
        extensions_.emplace(std::move(name), std::move(data));
    }
    return true;
}

// The version must match as text, so an extension offered as "2" does not count as "1".
bool SftpConnection::offers(const std::string &extension, const std::string &version) const {
    const auto found = extensions_.find(extension);
    return found != extensions_.end() && found->second == version;
}

SftpError SftpConnection::failure() const {
    std::lock_guard lock(mutex_);
    return failure_;
}

// Queues a request and returns without waiting for the wire. After a failure it calls the reply
// itself before returning, so a caller that holds a lock here must be ready for its callback to
// run under it.
void SftpConnection::send(PacketWriter request, Reply reply) {
    std::unique_lock lock(mutex_);
    if (!failure_.ok()) {
        const SftpError lost = failure_;
        // The reply may call send again, and mutex_ is not recursive: keeping it locked would
        // deadlock.
        lock.unlock();
        PacketReader nothing({});
        reply(0, nothing, lost);
        return;
    }
    std::uint32_t id = nextId_++;
    // After 4294967295 the counter wraps to 0, which is skipped, as are ids still waiting;
    // otherwise two requests could share an answer.
    while (id == 0 || waiting_.contains(id))
        id = nextId_++;
    request.setId(id);
    // Registered under the same lock that queues the packet, so the answer cannot arrive before
    // its callback is known.
    waiting_.emplace(id, std::move(reply));
    outgoing_.push_back(request.take());
    lock.unlock();
    queued_.notify_one();
}

// Records the first reason and ignores later ones. Setting failure_ and emptying waiting_ under
// one lock leaves no gap: a request is either in the swapped map or sees the failure in send. The
// replies then run unlocked, because they may send.
void SftpConnection::fail(SftpError why) {
    std::unordered_map<std::uint32_t, Reply> waiting;
    {
        std::lock_guard lock(mutex_);
        if (!failure_.ok())
            return;
        failure_ = std::move(why);
        waiting.swap(waiting_);
        outgoing_.clear();
    }
    queued_.notify_all();
    const SftpError lost = failure();
    for (auto &[id, reply] : waiting) {
        PacketReader nothing({});
        reply(0, nothing, lost);
    }
}

void SftpConnection::readLoop() {
    std::string packet;
    while (readPacket(packet)) {
        PacketReader body(packet);
        std::uint8_t type;
        std::uint32_t id;
        if (!body.u8(type) || !body.u32(id)) {
            fail(SftpError::Protocol("the server at " + ServerName(address_) +
                                     " sent a packet without an id"));
            return;
        }
        Reply reply;
        {
            std::lock_guard lock(mutex_);
            const auto found = waiting_.find(id);
            if (found == waiting_.end())
                continue; // an answer to nothing asked: a broken server; ignored
            // Taken out of the map before the call, so that fail cannot call it a second time. The
            // call itself runs without the lock, and a slow callback delays every answer behind
            // it.
            reply = std::move(found->second);
            waiting_.erase(found);
        }
        reply(type, body, SftpError());
    }
}

void SftpConnection::writeLoop() {
    std::vector<std::string> batch;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            // Closing or a failure ends the loop even when packets are still queued; their replies
            // are answered through fail.
            queued_.wait(lock, [this] { return !outgoing_.empty() || closing_ || !failure_.ok(); });
            if (closing_ || !failure_.ok())
                return;
            while (!outgoing_.empty() && batch.size() < kPacketsPerWrite) {
                batch.push_back(std::move(outgoing_.front()));
                outgoing_.pop_front();
            }
        }
        // The parts point into the strings of batch, which must stay unchanged until all of them
        // are sent. The lock is already released, so a blocked write does not block senders.
        std::vector<iovec> parts;
        for (std::string &packet : batch)
            parts.push_back({packet.data(), packet.size()});
        std::size_t first = 0;
        while (first < parts.size()) {
            msghdr message{};
            message.msg_iov = parts.data() + first;
            message.msg_iovlen = parts.size() - first;
            ssize_t n = ::sendmsg(ssh_.input(), &message, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return; // ssh ended: the reader sees it and says why
            // The kernel may stop in the middle of a packet. With packets of 100 and 50 bytes and
            // n = 120, the first is done and the second goes on 20 bytes in, with 30 left.
            while (n > 0) {
                iovec &part = parts[first];
                const std::size_t taken = std::min<std::size_t>(part.iov_len, std::size_t(n));
                part.iov_base = static_cast<char *>(part.iov_base) + taken;
                part.iov_len -= taken;
                n -= static_cast<ssize_t>(taken);
                if (part.iov_len == 0)
                    ++first;
            }
        }
        batch.clear();
    }
}

// Must not run on the reader thread, which would then join itself. A second call returns at once.
// The threads are joined before ssh_.close(), because both use its descriptors.
void SftpConnection::close() {
    {
        std::lock_guard lock(mutex_);
        if (closing_)
            return;
        closing_ = true;
    }
    queued_.notify_all();
    if (writer_.joinable())
        writer_.join();
    // The reader is woken from its read at once; ssh ends once its input
    // is closed.
    if (ssh_.output() >= 0)
        ::shutdown(ssh_.output(), SHUT_RD);
    if (reader_.joinable())
        reader_.join();
    // Does nothing when the reader has already recorded a reason. It is needed where no reader
    // ever ran, as after a failed handshake.
    fail(SftpError::Lost("the connection to " + ServerName(address_) + " was closed"));
    ssh_.close();
}

} // namespace tf
