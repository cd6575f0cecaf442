#pragma once
// The message boxes the program shows, with their exact texts and captions.
// The windows answer with QMessageBox; tests answer from a script and record
// what was asked; the headless runner answers on its terminal.

#include <string>

namespace tf {

enum class AbortRetryIgnore { Abort, Retry, Ignore };

class Prompter {
public:
    virtual ~Prompter() = default;
    // Yes/No question with the question icon; true on Yes.
    virtual bool question(const std::string &text, const std::string &caption) = 0;
    // A question whose safe answer is No: No is the default button.
    virtual bool confirm(const std::string &text, const std::string &caption) {
        return question(text, caption);
    }
    virtual void warning(const std::string &text, const std::string &caption) = 0;
    virtual void information(const std::string &text, const std::string &caption) = 0;
    virtual void error(const std::string &text, const std::string &caption) = 0;
    // An error about a file or address that the user may reach another way:
    // the window's box offers to copy it.
    virtual void errorAbout(const std::string &text, const std::string &caption,
                            const std::string &pathOrAddress) {
        (void)pathOrAddress;
        error(text, caption);
    }
    virtual AbortRetryIgnore abortRetryIgnore(const std::string &text,
                                              const std::string &caption) = 0;
};

} // namespace tf
