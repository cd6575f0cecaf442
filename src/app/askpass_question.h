#pragma once
// What ssh asks when it starts this program as its askpass, and how the
// answer goes back: ssh reads what the program prints, and its exit status.

#include <string>

namespace tf {

enum class AskpassKind {
    Secret,  // a password, a passphrase, a code: typed unseen, printed
    HostKey, // an unknown host key: "yes" or "no" printed
    Confirm, // ssh-agent's confirmation of a key's use: the exit status says
    Notice,  // a note to read (touch the security key): nothing to answer
};

// hint: ssh's SSH_ASKPASS_PROMPT, null when it set none.
AskpassKind KindOfQuestion(const std::string &prompt, const char *hint);

// What the program prints and its exit status, for a question answered yes
// (or with OK) or no, or cancelled.
struct AskpassReply {
    std::string printed; // a line, or nothing
    int exitStatus = 1;
};
AskpassReply ReplyFor(AskpassKind kind, bool yes, const std::string &secret);
AskpassReply CancelledReply();

} // namespace tf
