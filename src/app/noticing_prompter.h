#pragma once
// The window's questions during a run that started by itself: the question
// waits in its box as always, and when the user is away from the window the
// desktop tells them that a task waits for an answer.

#include "platform/prompter.h"

#include <functional>

namespace tf {

class NoticingPrompter : public Prompter {
  public:
    explicit NoticingPrompter(Prompter &boxes) : boxes_(boxes) {}

    // Set while a run that started by itself is in progress: whether the
    // desktop should tell of a question now.
    std::function<bool()> noticeWanted;

    bool question(const std::string &text, const std::string &caption) override;
    bool confirm(const std::string &text, const std::string &caption) override;
    void warning(const std::string &text, const std::string &caption) override;
    void information(const std::string &text, const std::string &caption) override;
    void error(const std::string &text, const std::string &caption) override;
    AbortRetryIgnore abortRetryIgnore(const std::string &text, const std::string &caption) override;

  private:
    void noticeOfQuestion(const std::string &text);

    Prompter &boxes_;
};

} // namespace tf
