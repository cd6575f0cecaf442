#include "remote/sftp_address.h"

#include <algorithm>
#include <cctype>

namespace tf {

namespace {

constexpr std::string_view kScheme = "sftp://";

bool IsAsciiAlnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// "/~" or "/~/..." stands for the login folder; "//~" and "//~/..." write an
// absolute path that begins with a folder named "~".
bool StartsWithTilde(std::string_view path, std::size_t at) {
    return path.size() > at && path[at] == '~' && (path.size() == at + 1 || path[at + 1] == '/');
}

// The constant false lets a parser set the reason and give up in one return; why may be null.
bool Fail(std::string *why, std::string text) {
    if (why)
        *why = std::move(text);
    return false;
}

} // namespace

std::string SftpAddress::serverPath() const {
    if (!fromLogin)
        return path;
    // An empty path would name nothing to the server, while "." resolves to the login folder.
    return path.empty() ? std::string(".") : path;
}

bool IsSftpAddress(std::string_view text) {
    if (text.size() < kScheme.size())
        return false;
    for (std::size_t i = 0; i < kScheme.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != kScheme[i])
            return false;
    }
    return true;
}

std::string WhyNotHost(std::string_view host) {
    if (host.empty())
        return "the address names no server";
    if (host.front() == '-')
        return "a server name may not begin with \"-\"";
    // Only an IPv6 literal can hold ":". Its characters are checked, not its form; "." is let
    // through for an IPv4 tail.
    if (host.find(':') != std::string_view::npos) {
        for (char c : host) {
            if (!IsHexDigit(c) && c != ':' && c != '.')
                return "the server's IPv6 address holds a character no such address has";
        }
        return {};
    }
    for (char c : host) {
        if (!IsAsciiAlnum(c) && c != '.' && c != '-' && c != '_')
            return "the server's name holds a character no host name has";
    }
    return {};
}

std::string WhyNotUser(std::string_view user) {
    // Said before anything else about the name, which is not at fault.
    if (user.find(':') != std::string_view::npos)
        return "the address holds a password (\"user:password@\"): an address never holds one; "
               "leave it out, and ssh asks for it when it needs it, or log in with a key";
    if (!user.empty() && user.front() == '-')
        return "a user name may not begin with \"-\"";
    for (char c : user) {
        // Unsigned, so that bytes from 0x80 up, as in UTF-8 names, do not turn negative and count
        // as control characters.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f || c == ' ' || c == '@' || c == '/')
            return "the user name holds a blank, a control character, \"@\" or \"/\"";
    }
    return {};
}

bool ParsePort(std::string_view text, int &port, std::string *why) {
    long value = 0;
    for (char c : text) {
        // Testing value before each further digit keeps it below 655360, however long the text.
        // "70000" passes the loop and is refused after it; "0022" gives 22.
        if (c < '0' || c > '9' || value > 65535)
            return Fail(why, "the port is not a number from 1 to 65535");
        value = value * 10 + (c - '0');
    }
    // 0 is refused because in SftpAddress it means that no port was given.
    if (text.empty() || value < 1 || value > 65535)
        return Fail(why, "the port is not a number from 1 to 65535");
    port = static_cast<int>(value);
    return true;
}

bool ParseSftpAddress(std::string_view text, SftpAddress &address, std::string *why) {
    if (!IsSftpAddress(text))
        return Fail(why, "the address does not begin with sftp://");
    text.remove_prefix(kScheme.size());
    const std::size_t authorityEnd = text.find('/');
    std::string_view authority = text.substr(0, authorityEnd);
    const std::string_view path =
        authorityEnd == std::string_view::npos ? std::string_view() : text.substr(authorityEnd);

    SftpAddress parsed;
    if (const std::size_t at = authority.find('@'); at != std::string_view::npos) {
        parsed.user = authority.substr(0, at);
        authority.remove_prefix(at + 1);
        if (parsed.user.empty())
            return Fail(why, "the address has an empty user name before \"@\"");
        if (std::string bad = WhyNotUser(parsed.user); !bad.empty())
            return Fail(why, std::move(bad));
    }

    std::string_view portText;
    // Kept apart from portText so that "host:" is refused for its empty port, not read as having
    // none.
    bool hasPort = false;
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos)
            return Fail(why, "the server's IPv6 address has no closing \"]\"");
        parsed.host = authority.substr(1, close - 1);
        if (parsed.host.find(':') == std::string::npos)
            return Fail(why, "brackets in the address hold no IPv6 address");
        const std::string_view rest = authority.substr(close + 1);
        if (!rest.empty() && rest.front() != ':')
            return Fail(why, "the address has characters after the IPv6 address");
        hasPort = !rest.empty();
        portText = hasPort ? rest.substr(1) : rest;
    } else {
        // An IPv6 address without brackets is cut at its first ":": "fe80::1" gives the host
        // "fe80" and the port text ":1", which ParsePort refuses.
        const std::size_t colon = authority.find(':');
        parsed.host = authority.substr(0, colon);
        hasPort = colon != std::string_view::npos;
        if (hasPort)
            portText = authority.substr(colon + 1);
        if (parsed.host.find_first_of("[]") != std::string::npos)
            return Fail(why, "the server's name holds a character no host name has");
    }
    if (std::string bad = WhyNotHost(parsed.host); !bad.empty())
        return Fail(why, std::move(bad));

    if (hasPort && !ParsePort(portText, parsed.port, why))
        return false;

    if (path.empty()) {
        parsed.fromLogin = true;
    } else if (StartsWithTilde(path, 1)) {
        parsed.fromLogin = true;
        // "/~" and "/~/" give "", "/~/backup" gives "backup".
        parsed.path = path.size() > 3 ? path.substr(3) : std::string_view();
    } else if (path.size() > 1 && path[1] == '/' && StartsWithTilde(path, 2)) {
        // One slash is dropped: "//~/x" becomes the absolute path "/~/x", and FormatSftpAddress
        // puts that slash back.
        parsed.path = path.substr(1);
    } else {
        parsed.path = path;
    }
    address = std::move(parsed);
    return true;
}

std::string WithoutPassword(std::string_view text) {
    std::string shown(text);
    if (!IsSftpAddress(text))
        return shown;
    const std::size_t authorityEnd = std::min(shown.find('/', kScheme.size()), shown.size());
    const std::size_t at = shown.rfind('@', authorityEnd);
    if (at == std::string::npos || at < kScheme.size())
        return shown;
    const std::size_t colon = shown.find(':', kScheme.size());
    // A ":" behind the "@" belongs to the port and stays; with no ":" at all, npos is not below at
    // either.
    if (colon < at)
        shown.replace(colon + 1, at - colon - 1, "***");
    return shown;
}

std::string ServerName(const SftpAddress &address) {
    std::string text;
    if (!address.user.empty())
        text += address.user + "@";
    if (address.host.find(':') != std::string::npos)
        text += "[" + address.host + "]";
    else
        text += address.host;
    if (address.port != 0)
        text += ":" + std::to_string(address.port);
    return text;
}

std::string FormatSftpAddress(const SftpAddress &address) {
    std::string text = std::string(kScheme) + ServerName(address);
    if (address.fromLogin) {
        text += "/~";
        if (!address.path.empty())
            text += "/" + address.path;
    } else {
        // Without the second slash, "/~/x" would be read back as x in the login folder.
        if (StartsWithTilde(address.path, 1))
            text += "/";
        text += address.path;
    }
    return text;
}

} // namespace tf
