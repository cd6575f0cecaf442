#pragma once
// The address of a remote folder: sftp://[user@]host[:port]/path
//
// The path is taken exactly as it stands, byte for byte: spaces, quotes,
// newlines and bytes that are not UTF-8 are part of it, and percent signs are
// not escapes ("%20" names a file called "%20"). An address typed or pasted
// thus always comes back as it was, and names that a file manager would have
// escaped are never decoded into something else.
//
//   sftp://host/srv/backup     /srv/backup on the server
//   sftp://host, sftp://host/~, sftp://host/~/backup
//                              the login folder, and backup in it
//
// Host and user reach ssh as arguments of their own, but ssh would still
// read a leading "-" as an option and hands the host name to its
// configuration's patterns and commands, so both are checked before ssh is
// ever started.

#include <string>
#include <string_view>

namespace tf {

struct SftpAddress {
    std::string user; // empty: ssh's own choice (the configuration, else the local user)
    std::string host; // a name, or an IPv6 literal without its brackets
    int port = 0;     // 0: ssh's own choice
    // fromLogin: path is relative to the login folder ("" for that folder
    // itself); otherwise it is absolute, beginning with "/".
    bool fromLogin = false;
    std::string path;

    // The path as the server takes it: relative paths resolve against the
    // login folder there.
    std::string serverPath() const;
    bool operator==(const SftpAddress &) const = default;
};

// Whether text is meant as a remote address (its scheme), valid or not.
bool IsSftpAddress(std::string_view text);

// Reads an address; false with why set when it is not one that may reach ssh.
bool ParseSftpAddress(std::string_view text, SftpAddress &address, std::string *why = nullptr);

// A port number from 1 to 65535, written in decimal digits only.
bool ParsePort(std::string_view text, int &port, std::string *why = nullptr);

// The address as text, which ParseSftpAddress reads back to the same address.
std::string FormatSftpAddress(const SftpAddress &address);

// The server's name as a user knows it: user@host:port, each part only when given.
std::string ServerName(const SftpAddress &address);

// The text to show of a path or address: an address that holds a password
// (a list written by hand; the program never takes one) shows "***" in its
// place. Any other text comes back as it is.
std::string WithoutPassword(std::string_view text);

// Why a host or user name may not be handed to ssh; empty when it may.
std::string WhyNotHost(std::string_view host);
std::string WhyNotUser(std::string_view user);

} // namespace tf
