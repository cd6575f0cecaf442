#pragma once
// The main window's tasks that run by themselves: every checked task whose
// options ask for it is watched while it stays checked, runs alone through
// the window's run controller when it is due and no other run is in
// progress, and shows in the status bar (how many are watched) and in the
// task list (a tooltip on its name that says when it runs next).

#include "engine/monitored_runs.h"
#include "engine/task_monitor.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class QLabel;

namespace tf {

class MainWindowRunView;
class NoticingPrompter;
class RunController;
class TaskListModel;
class WindowRunOptions;

class WindowMonitoring : public QObject {
    Q_OBJECT
  public:
    WindowMonitoring(TaskListModel &model, MainWindowRunView &view, RunController &controller,
                     WindowRunOptions &options, NoticingPrompter &prompter, QuietTimes quiet,
                     QObject *parent = nullptr);
    ~WindowMonitoring() override;

    void setQuietTimes(QuietTimes quiet);
    // A run the window started has ended: what fell due meanwhile runs now.
    void runDue();
    // The window closes: nothing is watched any more.
    void stop();

    int monitoredCount() const { return monitor_.count(); }
    const MonitoredRuns &runs() const { return runs_; }
    TaskMonitor &monitor() { return monitor_; }
    // "3 tasks run by themselves"; hidden when none does.
    QLabel *MonitorPanel;
    // The tooltip of a task's name: what makes it run and when it runs next.
    QString taskToolTip(TaskId task) const;

    // After each monitored run, so that a close asked for meanwhile happens.
    std::function<void()> afterRun;

  private:
    void listChanged();
    void showCount();

    TaskListModel &model_;
    MainWindowRunView &view_;
    WindowRunOptions &options_;
    NoticingPrompter &prompter_;
    SystemMonitorClock clock_;
    TaskMonitor monitor_;
    MonitoredRuns runs_;
    // Many changes of the rows at once (a list loaded, Check All) are one.
    QTimer listChangedTimer_;
    QTimer retry_;
    bool stopped_ = false;
};

} // namespace tf
