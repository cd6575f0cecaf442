#include "app/askpass_question.h"

#include <cstring>

namespace tf {

AskpassKind KindOfQuestion(const std::string &prompt, const char *hint) {
    if (hint && std::strcmp(hint, "confirm") == 0)
        return AskpassKind::Confirm;
    if (hint && std::strcmp(hint, "none") == 0)
        return AskpassKind::Notice;
    // "Are you sure you want to continue connecting (yes/no/[fingerprint])?",
    // and ssh's "Please type 'yes', 'no' or the fingerprint: " when it asks again.
    if (prompt.find("(yes/no") != std::string::npos ||
        prompt.find("Please type 'yes'") != std::string::npos)
        return AskpassKind::HostKey;
    return AskpassKind::Secret;
}

AskpassReply ReplyFor(AskpassKind kind, bool yes, const std::string &secret) {
    switch (kind) {
    case AskpassKind::Secret:
        return {secret + "\n", 0};
    case AskpassKind::HostKey:
        return {yes ? "yes\n" : "no\n", 0};
    case AskpassKind::Confirm:
        return {"", yes ? 0 : 1};
    case AskpassKind::Notice:
        break;
    }
    return {"", 0};
}

AskpassReply CancelledReply() {
    return {"", 1};
}

} // namespace tf
