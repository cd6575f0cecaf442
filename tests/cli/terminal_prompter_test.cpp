/*
 * Feeds typed answers to the prompter through in-memory streams and checks the choice that comes
 * back. With a terminal, unfit answers are passed over until one fits or the input ends; without
 * one, waiting answers do not count.
 */
#include "cli/terminal_prompter.h"

#include <gtest/gtest.h>

using namespace tf;

namespace {

// Answers the prompter from text, as a person at the terminal would type it.
struct Typed {
    explicit Typed(const std::string &input) : text(input) {
        in = fmemopen(text.data(), text.size(), "r");
        // open_memstream keeps both addresses and updates them at fflush or fclose, so the shown
        // text is current only after one of these.
        out = open_memstream(&shown, &shownSize);
    }
    // The stream is closed before its buffer is freed, because closing still flushes into it.
    ~Typed() {
        std::fclose(in);
        std::fclose(out);
        free(shown);
    }
    std::string text;
    std::FILE *in;
    std::FILE *out;
    char *shown = nullptr;
    size_t shownSize = 0;
};

} // namespace

TEST(TerminalPrompter, AbortRetryIgnoreOnATerminal) {
    struct Case {
        std::string typed;
        AbortRetryIgnore answer;
    } cases[] = {
        {"r\n", AbortRetryIgnore::Retry},
        {"Ignore\n", AbortRetryIgnore::Ignore},
        {"a\n", AbortRetryIgnore::Abort},
        {"\nx\n  R\n", AbortRetryIgnore::Retry}, // asked again until it is one of them
        {"", AbortRetryIgnore::Abort},            // input ended: nobody is there
    };
    for (const auto &c : cases) {
        Typed t(c.typed);
        TerminalPrompter prompter(t.in, t.out, true);
        EXPECT_EQ(prompter.abortRetryIgnore("Can not continue copy to /x", "No enough space"),
                  c.answer)
            << c.typed;
        std::fflush(t.out);
        EXPECT_NE(std::string(t.shown, t.shownSize).find("No enough space: Can not continue"),
                  std::string::npos);
    }
}

TEST(TerminalPrompter, WithoutATerminalNothingWaits) {
    // Both lines would be valid answers on a terminal, so Abort and false come from the missing
    // terminal, not from the input.
    Typed t("r\ny\n");
    TerminalPrompter prompter(t.in, t.out, false);
    EXPECT_EQ(prompter.abortRetryIgnore("text", "No enough space"), AbortRetryIgnore::Abort);
    EXPECT_FALSE(prompter.question("Do you want to?", "Confirmation"));
    Typed yes("yes\n");
    EXPECT_TRUE(TerminalPrompter(yes.in, yes.out, true).question("Do you want to?", "Confirmation"));
}
