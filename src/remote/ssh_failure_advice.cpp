/*
 * Looks for known phrases in ssh's message and appends the advice of the first table row that
 * fits. The message itself stays whole at the front, so the user still sees ssh's own words.
 */
#include "remote/ssh_failure_advice.h"

#include <string_view>

namespace tf {

namespace {

// The views point at string literals, which live as long as the program, so the table can be
// constexpr.
struct Advice {
    // Compared by case and as a plain substring, so it should hold only the fixed part of a
    // message, without host names or ports.
    std::string_view said; // a part of ssh's message
    // Goes in parentheses after the message, hence the small first letter and no full stop.
    std::string_view todo;
};

// The first that matches counts: ssh words a few failures alike.
constexpr Advice kAdvice[] = {
    {"Could not resolve hostname",
     "no server of that name is known: check the server's name in the address, and that this "
     "machine is on the network"},
    {"Connection refused",
     "no ssh server listens there: check that the server runs and the port in the address"},
    {"timed out",
     "the server did not answer: check that it is switched on and that this machine reaches it"},
    {"No route to host", "this machine has no way to the server: check the network"},
    {"Network is unreachable", "this machine has no way to the server: check the network"},
    {"Host key verification failed",
     "the server's host key is not known here, or it is not the key known for this server: run "
     "ssh to the server once in a terminal, check the key it shows and accept it; when ssh warns "
     "that the key changed, ask the server's keeper before you change anything"},
    {"Too many authentication failures",
     "ssh offered more keys than the server takes: name the key for this server with "
     "IdentityFile and IdentitiesOnly yes in ~/.ssh/config"},
    {"Permission denied",
     "the server refused the login: check the user name in the address and the password, key or "
     "passphrase; a run without a terminal logs in with a key or the ssh agent only"},
    {"subsystem request failed",
     "the server offers no SFTP: its keeper enables it with a \"Subsystem sftp\" line in the "
     "server's sshd_config"},
    {"Connection closed by",
     "the server closed the connection before the login: it may refuse this machine or take no "
     "more logins now"},
    {"Connection reset by",
     "the server closed the connection before the login: it may refuse this machine or take no "
     "more logins now"},
};

} // namespace

std::string WithSshAdvice(const std::string &message) {
    // "connect to host web port 22: Connection refused" passes the first row and stops at the
    // second.
    for (const Advice &advice : kAdvice)
        if (message.find(advice.said) != std::string::npos)
            return message + " (" + std::string(advice.todo) + ")";
    return message;
}

} // namespace tf
