/*
 * Wraps another prompter: each call goes on to its boxes unchanged, and the three that need an
 * answer first offer their text to the desktop.
 */
#include "app/noticing_prompter.h"

#include "app/desktop_notice.h"

namespace tf {

void NoticingPrompter::noticeOfQuestion(const std::string &text) {
    // Asked anew for each question, as the user may come and go during a run. An unset function
    // means no; calling it would throw.
    if (noticeWanted && noticeWanted())
        SendDesktopNotice("Tandemfold", "A task that runs by itself waits for your answer: " +
                                            QString::fromStdString(text));
}

bool NoticingPrompter::question(const std::string &text, const std::string &caption) {
    // The notice has to go first: the box returns only with the answer.
    noticeOfQuestion(text);
    return boxes_.question(text, caption);
}

bool NoticingPrompter::confirm(const std::string &text, const std::string &caption) {
    noticeOfQuestion(text);
    return boxes_.confirm(text, caption);
}

void NoticingPrompter::warning(const std::string &text, const std::string &caption) {
    boxes_.warning(text, caption);
}

void NoticingPrompter::information(const std::string &text, const std::string &caption) {
    boxes_.information(text, caption);
}

void NoticingPrompter::error(const std::string &text, const std::string &caption) {
    boxes_.error(text, caption);
}

AbortRetryIgnore NoticingPrompter::abortRetryIgnore(const std::string &text,
                                                    const std::string &caption) {
    noticeOfQuestion(text);
    return boxes_.abortRetryIgnore(text, caption);
}

} // namespace tf
