#pragma once
// One SFTP session over the system's ssh, shared by every thread of a run.
//
// Any thread may send; every request carries an id of its own and many are
// in flight at once. A writer thread puts requests on the wire in the order
// they were sent, and a reader thread hands each answer to the callback of
// its request. The server handles the requests on one file in the order they
// were sent, so a caller may send WRITEs, FSETSTAT and CLOSE of one handle
// back to back without waiting in between.
//
// When the connection drops (ssh ends, the server goes away, the network is
// cut and ssh's keep-alive gives up), every request in flight and every later
// one fails at once with one reason that names the server and says ssh's own
// last message. Nothing waits for an answer that cannot come.

#include "remote/sftp_address.h"
#include "remote/sftp_error.h"
#include "remote/sftp_packets.h"
#include "remote/ssh_process.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

namespace tf {

// What the server takes in one request (its limits@openssh.com answer, else
// what every server takes).
struct SftpLimits {
    std::uint64_t maxPacket = 34000;
    std::uint32_t maxRead = 32768;
    std::uint32_t maxWrite = 32768;
    std::uint64_t maxOpenHandles = 0; // 0: the server names none
};

class SftpConnection {
  public:
    // Called once per request: with the answer's type and a reader at the
    // field after its id, or, when there is no answer to come, with type 0
    // and lost saying why. Callbacks run on the reader thread (or, for a
    // request sent after the connection dropped, on the sender's): they may
    // send further requests but must never wait for an answer.
    using Reply = std::function<void(std::uint8_t type, PacketReader &body, const SftpError &lost)>;

    // Starts ssh, says INIT, reads the server's VERSION and extensions and,
    // where offered, its limits. Null with error set when it fails.
    static std::unique_ptr<SftpConnection> Open(const SftpAddress &address,
                                                const SshOptions &options, SftpError &error);
    ~SftpConnection(); // close()

    SftpConnection(const SftpConnection &) = delete;
    SftpConnection &operator=(const SftpConnection &) = delete;

    void send(PacketWriter request, Reply reply);

    // Whether the server offered an extension in this version ("1", "2").
    bool offers(const std::string &extension, const std::string &version) const;
    const SftpLimits &limits() const { return limits_; }
    const SftpAddress &address() const { return address_; }
    // The reason the connection dropped; ok() while it stands.
    SftpError failure() const;

    // Whether the calling thread is the one that runs the callbacks (where
    // waiting for an answer would wait forever).
    bool onReaderThread() const { return std::this_thread::get_id() == reader_.get_id(); }

    // Ends the session: requests in flight fail, ssh is ended and reaped.
    void close();

  private:
    SftpConnection(const SftpAddress &address) : address_(address) {}
    bool handshake(SftpError &error);
    void readLoop();
    void writeLoop();
    void fail(SftpError why);
    bool readPacket(std::string &packet);
    std::string lostReason();

    SftpAddress address_;
    SshProcess ssh_;
    std::map<std::string, std::string> extensions_;
    SftpLimits limits_;

    mutable std::mutex mutex_;
    std::condition_variable queued_;
    std::deque<std::string> outgoing_;
    std::unordered_map<std::uint32_t, Reply> waiting_;
    std::uint32_t nextId_ = 1;
    SftpError failure_;
    bool closing_ = false;

    std::string incoming_; // read from ssh, not yet taken as packets
    std::size_t incomingStart_ = 0;
    std::thread reader_, writer_;
};

} // namespace tf
