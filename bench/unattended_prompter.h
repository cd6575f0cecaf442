#pragma once
// The benchmark drivers' answer to every message box: nobody is there, so
// questions are answered No, a full disk aborts, and what was said goes to
// standard error.

#include "platform/prompter.h"

#include <cstdio>
#include <string>

class UnattendedPrompter : public tf::Prompter {
  public:
    bool question(const std::string &, const std::string &) override { return false; }
    void warning(const std::string &t, const std::string &c) override { report(t, c); }
    void information(const std::string &t, const std::string &c) override { report(t, c); }
    void error(const std::string &t, const std::string &c) override { report(t, c); }
    tf::AbortRetryIgnore abortRetryIgnore(const std::string &t, const std::string &c) override {
        report(t, c);
        return tf::AbortRetryIgnore::Abort;
    }

  private:
    static void report(const std::string &text, const std::string &caption) {
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    }
};
