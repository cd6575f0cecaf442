#pragma once
// The main window as the view of a run: the status list ListView2, panel 0 of
// the status bar, ProgressBar1, the run clock Timer1 with panel 1, the task
// rows of ListView1 and the run commands; on the desktop, the progress on
// the taskbar entry and a notice when a run ends while the user is away.

#include "app/run_notice.h"
#include "app/status_list_model.h"
#include "app/taskbar_progress.h"
#include "engine/run_view.h"

#include <string>
#include <vector>

class QTimer;

namespace tf {

class TForm1;

class MainWindowRunView : public RunView {
  public:
    explicit MainWindowRunView(TForm1 &window);

    // RunHost
    void addStatusItem(const std::string &caption, int imageIndex) override;
    void setStatusText(const std::string &text) override;
    void stepProgress() override;
    void processEvents() override;

    // RunView
    int taskCount() const override;
    TaskId taskIdAt(int index) const override;
    int taskIndexOf(TaskId id) const override;
    TaskRow taskAt(int index) const override;
    bool taskSelected(int index) const override;
    void setTaskChecked(int index) override;
    void setTaskState(int index, int state) override;
    void markTaskErrors(int index) override;
    void setTaskLastRan(int index, const std::string &timeStamp) override;
    bool clockRunning() const override;
    void startClock() override;
    void stopClock() override;
    std::string elapsedText() const override;
    void setProgressMaximum(int maximum) override;
    void setProgressPosition(int position) override;
    void setProgressVisible(bool visible) override;
    void showStatusList() override;
    void clearStatusList() override;
    void setRunEnabled(bool enabled) override;
    void setRunAllEnabled(bool enabled) override;
    void setPauseEnabled(bool enabled) override;
    void setStopAllEnabled(bool enabled) override;
    void setDeleteEnabled(bool enabled) override;

    // Another window is active, or ours is minimized or hidden.
    bool userAway() const;

  private:
    void showPendingStatusText();
    void showTaskbarProgress();
    void showPendingStatusItems();

    TForm1 &window_;
    // During a run panel 0 takes the newest text only when messages run:
    // setting a label lays out and schedules a repaint, which per file would
    // cost more than copying a small file.
    std::string pendingStatusText_;
    bool statusTextPending_ = false;
    RunNotice notice_;
    TaskbarProgress taskbar_;
    // During a run the status list takes its new lines in batches, at most
    // every statusItemTimer_'s interval: each batch lays the whole list out
    // again, which per line would make a dry run over many files, one line
    // per file, slow down more with every line.
    std::vector<StatusListModel::Line> pendingLines_;
    QTimer *statusItemTimer_;
};

} // namespace tf
