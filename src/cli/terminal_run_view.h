#pragma once
// A run shown on a terminal: the status lines go to standard output exactly
// as the status list shows them; on a terminal, one progress line on standard
// error is rewritten in place (elapsed time, files and bytes done and left,
// failed copies, current step).
// The task rows are the list file's, held in memory.

#include "engine/run_view.h"
#include "tasks/task_row.h"

#include <chrono>
#include <cstdio>

namespace tf {

class RunController;

class TerminalRunView : public RunView {
  public:
    TerminalRunView(TaskList &rows, std::FILE *lines, std::FILE *progress, bool showProgress);

    // The run whose figures the progress line shows.
    void watch(const RunController &controller) { controller_ = &controller; }
    // Clears the progress line before the summary or a question is printed.
    void clearProgressLine();
    // Error lines shown so far (the run empties its own list when it ends).
    int errorLineCount() const { return errorLines_; }

    // RunHost
    void addStatusItem(const std::string &caption, int imageIndex) override;
    void setStatusText(const std::string &text) override;
    void stepProgress() override {}
    void processEvents() override;

    // RunView
    int taskCount() const override { return int(rows_.size()); }
    // The rows of a list file never move: a task's id is its place, plus one.
    TaskId taskIdAt(int index) const override { return validIndex(index) ? TaskId(index) + 1 : 0; }
    int taskIndexOf(TaskId id) const override {
        return id >= 1 && validIndex(int(id - 1)) ? int(id - 1) : -1;
    }
    TaskRow taskAt(int index) const override;
    bool taskSelected(int) const override { return false; }
    void setTaskChecked(int index) override;
    void setTaskState(int index, int state) override;
    void setTaskLastRan(int index, const std::string &timeStamp) override;
    bool clockRunning() const override { return clockRunning_; }
    void startClock() override;
    void stopClock() override;
    std::string elapsedText() const override;
    void setProgressMaximum(int) override {}
    void setProgressPosition(int) override {}
    void setProgressVisible(bool) override {}
    void showStatusList() override {}
    void clearStatusList() override {}
    void setRunEnabled(bool) override {}
    void setRunAllEnabled(bool) override {}
    void setPauseEnabled(bool) override {}
    void setStopAllEnabled(bool) override {}
    void setDeleteEnabled(bool) override {}

  private:
    using Clock = std::chrono::steady_clock;
    bool validIndex(int index) const { return index >= 0 && index < int(rows_.size()); }
    void drawProgressLine();

    TaskList &rows_;
    std::FILE *lines_;
    std::FILE *progress_;
    bool showProgress_;
    const RunController *controller_ = nullptr;
    bool clockRunning_ = false;
    Clock::time_point started_{};
    Clock::time_point stopped_{};
    Clock::time_point lastDrawn_{};
    std::string step_;
    bool lineShown_ = false;
    int errorLines_ = 0;
};

} // namespace tf
