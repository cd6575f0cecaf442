#pragma once
// The run's questions on a terminal. Without a terminal on standard input
// nothing can be answered: questions are declined and the free-space prompt
// aborts, so an unattended run never waits. A termination signal while a
// question waits counts as the end of input.

#include "platform/prompter.h"

#include <cstdio>
#include <optional>
#include <string>

namespace tf {

class TerminalPrompter : public Prompter {
  public:
    TerminalPrompter(std::FILE *in, std::FILE *out, bool interactive)
        : in_(in), out_(out), interactive_(interactive) {}

    bool question(const std::string &text, const std::string &caption) override;
    void warning(const std::string &text, const std::string &caption) override;
    void information(const std::string &text, const std::string &caption) override;
    void error(const std::string &text, const std::string &caption) override;
    AbortRetryIgnore abortRetryIgnore(const std::string &text, const std::string &caption) override;

  private:
    // Shows the text and reads one answer line; nullopt at the end of input.
    std::optional<std::string> ask(const std::string &text, const std::string &caption,
                                   const std::string &choices);
    void tell(const std::string &text, const std::string &caption);

    std::FILE *in_;
    std::FILE *out_;
    bool interactive_;
};

} // namespace tf
