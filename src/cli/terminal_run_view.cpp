/*
 * Shows a run on a terminal and writes its results into the caller's task rows. Status lines go to
 * one stream and a progress line, redrawn in place, to another. setStatusText only stores the
 * step; processEvents draws it, at most once per interval, so the line moves only while the run
 * keeps calling that. lineShown_ records whether a progress line has to be wiped before other
 * output.
 */
#include "cli/terminal_run_view.h"

#include "engine/elapsed_time_text.h"
#include "engine/run_amount.h"
#include "engine/run_controller.h"

namespace tf {

namespace {

// The figures of the line change at most this often, so they can be read.
constexpr auto kRedrawInterval = std::chrono::milliseconds(250);
constexpr size_t kStepWidth = 60;

// The end of a long path is the part that tells files apart.
std::string Shortened(const std::string &text, size_t width) {
    if (text.size() <= width)
        return text;
    // The dots count towards the width: at width 60, a text of 100 bytes becomes "..." and its
    // last 57. The width must be at least 3, or the subtraction wraps around.
    return "..." + text.substr(text.size() - (width - 3));
}

} // namespace

TerminalRunView::TerminalRunView(TaskList &rows, std::FILE *lines, std::FILE *progress,
                                 bool showProgress)
    : rows_(rows), lines_(lines), progress_(progress), showProgress_(showProgress) {}

void TerminalRunView::addStatusItem(const std::string &caption, int imageIndex) {
    // Counted here because main makes the exit status from it.
    if (imageIndex == kImageError)
        ++errorLines_;
    // Both streams may share one terminal, where the caption would otherwise land on the progress
    // line.
    clearProgressLine();
    std::fprintf(lines_, "%s\n", caption.c_str());
    std::fflush(lines_);
}

void TerminalRunView::setStatusText(const std::string &text) {
    step_ = text;
}

void TerminalRunView::processEvents() {
    if (!showProgress_)
        return;
    const auto now = Clock::now();
    if (now - lastDrawn_ < kRedrawInterval)
        return;
    lastDrawn_ = now;
    drawProgressLine();
}

void TerminalRunView::drawProgressLine() {
    std::string elapsed = elapsedText();
    // elapsedText is empty during the first second, and the line still needs a time.
    std::string line = (elapsed.empty() ? "Past: 0s" : elapsed);
    // Null until watch() is called; the line then shows just time and step.
    if (controller_) {
        line += "  " + AmountText(controller_->amount());
        const std::int32_t failed = controller_->state().FailedCount;
        if (failed > 0)
            line += ", " + std::to_string(failed) + " failed";
    }
    line += "  " + Shortened(step_, kStepWidth);
    // \r and clear-to-end keep the line in place however long the last one was.
    std::fprintf(progress_, "\r%s\x1b[K", line.c_str());
    std::fflush(progress_);
    lineShown_ = true;
}

void TerminalRunView::clearProgressLine() {
    if (!lineShown_)
        return;
    std::fprintf(progress_, "\r\x1b[K");
    std::fflush(progress_);
    lineShown_ = false;
}

TaskRow TerminalRunView::taskAt(int index) const {
    // An index out of range yields a default row, and the setters below ignore one.
    return validIndex(index) ? rows_[size_t(index)] : TaskRow{};
}

void TerminalRunView::setTaskChecked(int index) {
    if (validIndex(index))
        rows_[size_t(index)].checked = true;
}

void TerminalRunView::setTaskState(int index, int state) {
    if (validIndex(index))
        rows_[size_t(index)].state = state;
}

void TerminalRunView::setTaskLastRan(int index, const std::string &timeStamp) {
    if (validIndex(index))
        rows_[size_t(index)].lastRan = timeStamp;
}

void TerminalRunView::startClock() {
    clockRunning_ = true;
    started_ = Clock::now();
}

void TerminalRunView::stopClock() {
    clockRunning_ = false;
    stopped_ = Clock::now();
}

std::string TerminalRunView::elapsedText() const {
    // The default time point means the clock was never started.
    if (started_ == Clock::time_point{})
        return "";
    // Once stopped, the time stays frozen at stopped_.
    const auto end = clockRunning_ ? Clock::now() : stopped_;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(end - started_).count();
    return seconds < 1 ? "" : ElapsedTimeText(std::int32_t(seconds));
}

} // namespace tf
