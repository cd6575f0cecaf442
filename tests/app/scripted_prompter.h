#pragma once
// A Prompter that answers questions from a script and records every message.

#include "platform/prompter.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace tf::test {

struct Shown {
    std::string kind; // "question", "warning", "information", "error", "abortRetryIgnore"
    std::string text;
    std::string caption;
    bool operator==(const Shown &) const = default;
};

// Lets a failed comparison of Shown values print readable text instead of raw bytes.
inline std::ostream &operator<<(std::ostream &out, const Shown &shown) {
    return out << shown.kind << " \"" << shown.text << "\" (" << shown.caption << ")";
}

class ScriptedPrompter : public Prompter {
  public:
    std::vector<Shown> shown;
    std::deque<bool> answers; // for question(), in order
    // Runs as each question shows, before its answer (to look at the window).
    std::function<void()> onQuestion;

    bool question(const std::string &text, const std::string &caption) override {
        shown.push_back({"question", text, caption});
        if (onQuestion)
            onQuestion();
        if (answers.empty()) {
            ADD_FAILURE() << "unscripted question: " << text;
            return false;
        }
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void warning(const std::string &text, const std::string &caption) override {
        shown.push_back({"warning", text, caption});
    }
    void information(const std::string &text, const std::string &caption) override {
        shown.push_back({"information", text, caption});
    }
    void error(const std::string &text, const std::string &caption) override {
        shown.push_back({"error", text, caption});
    }
    AbortRetryIgnore abortRetryIgnore(const std::string &text,
                                      const std::string &caption) override {
        shown.push_back({"abortRetryIgnore", text, caption});
        return AbortRetryIgnore::Abort;
    }
};

} // namespace tf::test
