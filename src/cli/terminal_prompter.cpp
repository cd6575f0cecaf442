#include "cli/terminal_prompter.h"

#include "platform/termination_signal.h"

#include <cctype>
#include <cerrno>
#include <poll.h>

namespace tf {

namespace {

char FirstLetter(const std::string &answer) {
    for (char c : answer)
        if (!std::isspace((unsigned char)c))
            return char(std::tolower((unsigned char)c));
    return 0;
}

// Waits until an answer can be read or a termination signal came; false for
// the signal. A line read from a terminal leaves nothing behind in the
// stream's buffer, so the descriptor tells when the next one is there.
bool AnswerComes(std::FILE *in) {
    const int fd = fileno(in);
    const int signalFd = TerminationSignalDescriptor();
    if (fd < 0 || signalFd < 0)
        return true;
    pollfd fds[2] = {{fd, POLLIN, 0}, {signalFd, POLLIN, 0}};
    while (poll(fds, 2, -1) < 0 && errno == EINTR) {
    }
    return (fds[1].revents & POLLIN) == 0;
}

} // namespace

std::optional<std::string> TerminalPrompter::ask(const std::string &text,
                                                 const std::string &caption,
                                                 const std::string &choices) {
    std::fprintf(out_, "\n%s: %s\n%s ", caption.c_str(), text.c_str(), choices.c_str());
    std::fflush(out_);
    // The question must not outlast a stop request: it counts as no answer.
    if (!AnswerComes(in_)) {
        std::fputc('\n', out_);
        return std::nullopt;
    }
    std::string line;
    int c;
    while ((c = std::fgetc(in_)) != EOF && c != '\n')
        line += char(c);
    if (c == EOF && line.empty())
        return std::nullopt;
    return line;
}

void TerminalPrompter::tell(const std::string &text, const std::string &caption) {
    std::fprintf(out_, "%s: %s\n", caption.c_str(), text.c_str());
    std::fflush(out_);
}

bool TerminalPrompter::question(const std::string &text, const std::string &caption) {
    if (!interactive_)
        return false;
    const auto answer = ask(text, caption, "[y/N]");
    return answer && FirstLetter(*answer) == 'y';
}

void TerminalPrompter::warning(const std::string &text, const std::string &caption) {
    tell(text, caption);
}

void TerminalPrompter::information(const std::string &text, const std::string &caption) {
    tell(text, caption);
}

void TerminalPrompter::error(const std::string &text, const std::string &caption) {
    tell(text, caption);
}

AbortRetryIgnore TerminalPrompter::abortRetryIgnore(const std::string &text,
                                                    const std::string &caption) {
    if (!interactive_) {
        tell(text, caption);
        return AbortRetryIgnore::Abort;
    }
    for (;;) {
        const auto answer = ask(text, caption, "[a]bort, [r]etry or [i]gnore?");
        if (!answer) // end of input: nobody is there to answer
            return AbortRetryIgnore::Abort;
        switch (FirstLetter(*answer)) {
        case 'a':
            return AbortRetryIgnore::Abort;
        case 'r':
            return AbortRetryIgnore::Retry;
        case 'i':
            return AbortRetryIgnore::Ignore;
        default:
            break; // ask again
        }
    }
}

} // namespace tf
