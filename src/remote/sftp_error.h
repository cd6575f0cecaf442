#pragma once
// How an SFTP request ended: an errno value (0 for success) and a text that
// says why, the server's own message where it sent one. Version 3 knows few
// status codes; a server's generic failure maps to EIO and its message says
// more.

#include <cerrno>
#include <cstdint>
#include <string>
#include <utility>

namespace tf {

namespace sftp {
enum StatusCode : std::uint32_t {
    Ok = 0,
    Eof = 1,
    NoSuchFile = 2,
    PermissionDenied = 3,
    Failure = 4,
    BadMessage = 5,
    NoConnection = 6,
    ConnectionLost = 7,
    OpUnsupported = 8,
};
} // namespace sftp

struct SftpError {
    int code = 0;        // errno value; 0: it worked
    std::string message; // why, for an error line
    // The connection is gone (not this request's own failure): every later
    // request fails the same way.
    bool connectionLost = false;

    bool ok() const { return code == 0; }
    // A server's STATUS answer; its message, else the code's own text.
    static SftpError FromStatus(std::uint32_t status, std::string serverMessage);
    static SftpError Lost(std::string why) { return {ECONNRESET, std::move(why), true}; }
    // The server answered with something that is not SFTP as asked.
    static SftpError Protocol(std::string why) { return {EPROTO, std::move(why), false}; }
};

// The errno value for an SFTP status code.
int ErrnoForStatus(std::uint32_t status);

// A request's answer: a value, valid when ok().
template <class T> struct SftpResult {
    T value{};
    SftpError error;
    bool ok() const { return error.ok(); }
};

} // namespace tf
