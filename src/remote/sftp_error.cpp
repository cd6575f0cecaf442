/*
 * Turns the status codes of SFTP answers into errno values and readable messages, preferring the
 * server's own text.
 */
#include "remote/sftp_error.h"

namespace tf {

// A code not listed, such as 11, becomes EIO just like the generic Failure, so an unknown status
// is never taken for success.
int ErrnoForStatus(std::uint32_t status) {
    switch (status) {
    case sftp::Ok:
        return 0;
    case sftp::Eof:
        return ENODATA;
    case sftp::NoSuchFile:
        return ENOENT;
    case sftp::PermissionDenied:
        return EACCES;
    case sftp::BadMessage:
        return EBADMSG;
    case sftp::NoConnection:
        return ENOTCONN;
    case sftp::ConnectionLost:
        return ECONNRESET;
    case sftp::OpUnsupported:
        return EOPNOTSUPP;
    case sftp::Failure:
    default:
        return EIO;
    }
}

// connectionLost stays false even for the status ConnectionLost: the server still answered, so
// this is one request's failure.
SftpError SftpError::FromStatus(std::uint32_t status, std::string serverMessage) {
    SftpError error{ErrnoForStatus(status), std::move(serverMessage), false};
    if (error.message.empty()) {
        switch (status) {
        case sftp::Ok:
            break;
        case sftp::Eof:
            error.message = "End of file";
            break;
        case sftp::NoSuchFile:
            error.message = "No such file";
            break;
        case sftp::PermissionDenied:
            error.message = "Permission denied";
            break;
        case sftp::BadMessage:
            error.message = "Bad message";
            break;
        case sftp::OpUnsupported:
            error.message = "Operation unsupported";
            break;
        // Also reached for NoConnection and ConnectionLost. Status 4 without a message gives
        // "Failure (status 4)".
        default:
            error.message = "Failure (status " + std::to_string(status) + ")";
        }
    }
    return error;
}

} // namespace tf
