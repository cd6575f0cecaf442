/*
 * Ties the engine that watches tasks to the main window through callbacks and timers. Changes of
 * the list model are gathered into one listChanged(), which passes them to runs_ and refreshes the
 * count in the status bar. Before a run, mayRunNow can refuse it or put it off; around it,
 * beforeRun and afterRun set and clear the hooks in options_ and prompter_. Once stop() has set
 * stopped_, mayRunNow refuses and later list changes are ignored.
 */
#include "app/window_monitoring.h"

#include "app/main_window_run_view.h"
#include "app/noticing_prompter.h"
#include "app/task_list_model.h"
#include "app/window_run_options.h"
#include "platform/time_stamp.h"
#include "tasks/monitor_options.h"

#include <QApplication>
#include <QLabel>

#include <ctime>

namespace tf {
namespace {

// How soon a run held back by an open dialog tries again.
constexpr int kRetryMs = 1000;

} // namespace

// The class declares clock_, monitor_ and runs_ in this order, and they are built in it: monitor_
// is given clock_, and runs_ is given monitor_.
WindowMonitoring::WindowMonitoring(TaskListModel &model, MainWindowRunView &view,
                                   RunController &controller, WindowRunOptions &options,
                                   NoticingPrompter &prompter, QuietTimes quiet, QObject *parent)
    : QObject(parent), model_(model), view_(view), options_(options), prompter_(prompter),
      monitor_(clock_, quiet), runs_(view, controller, monitor_) {
    MonitorPanel = new QLabel;
    MonitorPanel->setObjectName("MonitorPanel");
    MonitorPanel->hide();

    monitor_.onLine = [this](const std::string &line) {
        view_.addStatusItem(TimeStampNow() + " " + line, kImageInformation);
    };
    // A dialog open over the window (the wizard, the Settings) may change the
    // very task that would run: the run waits until it is closed.
    retry_.setSingleShot(true);
    retry_.setInterval(kRetryMs);
    connect(&retry_, &QTimer::timeout, this, &WindowMonitoring::runDue);
    runs_.mayRunNow = [this] {
        if (stopped_)
            return false;
        if (QApplication::activeModalWidget()) {
            // The timer is single-shot, so each refusal has to start it again; runDue() follows
            // after 1000 ms.
            retry_.start();
            return false;
        }
        return true;
    };
    runs_.beforeRun = [this](TaskId) {
        // A results box that pops up by itself is in the way of whatever the
        // user does elsewhere: the desktop notice tells them instead.
        options_.resultsBoxAllowed = [this] { return !view_.userAway(); };
        // A question waits in its box; away from the window, the user hears of it.
        prompter_.noticeWanted = [this] { return view_.userAway(); };
    };
    runs_.afterRun = [this](TaskId, RunController::MonitoredRun) {
        // Both hooks go before the window's own afterRun is called, so that nothing started from
        // there still works under them. Without its hook, the results box depends on the Settings
        // and on closing alone.
        options_.resultsBoxAllowed = nullptr;
        prompter_.noticeWanted = nullptr;
        if (afterRun)
            afterRun();
    };

    listChangedTimer_.setSingleShot(true);
    // An interval of 0 fires once control is back in the event loop, and start() on a running
    // timer restarts it: 50 insertions in one go give one listChanged().
    listChangedTimer_.setInterval(0);
    connect(&listChangedTimer_, &QTimer::timeout, this, &WindowMonitoring::listChanged);
    const auto later = [this] {
        if (!stopped_)
            listChangedTimer_.start();
    };
    connect(&model_, &QAbstractItemModel::rowsInserted, this, later);
    connect(&model_, &QAbstractItemModel::rowsRemoved, this, later);
    connect(&model_, &QAbstractItemModel::modelReset, this, later);
    connect(&model_, &QAbstractItemModel::layoutChanged, this, later);
    connect(&model_, &QAbstractItemModel::dataChanged, this,
            [later](const QModelIndex &, const QModelIndex &, const QList<int> &roles) {
                // A change of the picture alone is skipped. An empty role list, which in Qt means
                // that all roles may have changed, is not equal to this one and so counts.
                if (roles != QList<int>{Qt::DecorationRole})
                    later();
            });
    model_.toolTipOf = [this](TaskId task) { return taskToolTip(task); };
}

WindowMonitoring::~WindowMonitoring() {
    // The callback holds this object, and the model it sits in is not owned here.
    model_.toolTipOf = nullptr;
}

void WindowMonitoring::setQuietTimes(QuietTimes quiet) {
    monitor_.setQuietTimes(quiet);
}

void WindowMonitoring::runDue() {
    if (!stopped_)
        runs_.runDue();
}

void WindowMonitoring::stop() {
    // The flag stays set, so a model change that arrives later cannot start the list timer again.
    // With no tasks left, showCount() hides the label.
    stopped_ = true;
    retry_.stop();
    listChangedTimer_.stop();
    monitor_.setTasks({});
    showCount();
}

void WindowMonitoring::listChanged() {
    runs_.listChanged();
    showCount();
}

void WindowMonitoring::showCount() {
    const int count = monitor_.count();
    MonitorPanel->setText(count == 1 ? QStringLiteral("1 task runs by itself")
                                     : QStringLiteral("%1 tasks run by themselves").arg(count));
    MonitorPanel->setVisible(count > 0);
}

QString WindowMonitoring::taskToolTip(TaskId task) const {
    const int row = model_.rowOf(task);
    const std::optional<TaskMonitor::Next> next = monitor_.nextRun(task);
    // A task that is not in the list or not watched gets no tooltip; a negative row must not reach
    // task().
    if (row < 0 || !next)
        return {};
    const TaskRow &shown = model_.task(row);
    std::string text =
        "Runs by itself: " +
        MonitorDescription(MonitorOptionsOf(shown.options), HasOption(shown.options, code::Mut)) +
        "\n";
    if (next->running)
        text += "Running now";
    else if (next->waitingForDisk)
        text += "Waiting for its source or target disk";
    else if (next->at != kNever)
        text += "Next run: " + TimeStampText(std::time_t(next->at / kSecond));
    return QString::fromStdString(text);
}

} // namespace tf
