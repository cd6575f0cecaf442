#pragma once
// Message boxes for the windows: no owner window, modal to the whole program.

#include "platform/prompter.h"

namespace tf {

class MessageBoxPrompter : public Prompter {
  public:
    bool question(const std::string &text, const std::string &caption) override;
    bool confirm(const std::string &text, const std::string &caption) override;
    void warning(const std::string &text, const std::string &caption) override;
    void information(const std::string &text, const std::string &caption) override;
    void error(const std::string &text, const std::string &caption) override;
    // The text can be selected, and "Copy Path" puts the path on the clipboard.
    void errorAbout(const std::string &text, const std::string &caption,
                    const std::string &pathOrAddress) override;
    AbortRetryIgnore abortRetryIgnore(const std::string &text, const std::string &caption) override;
};

} // namespace tf
