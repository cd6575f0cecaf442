/*
 * Carries a run's reports into the window's widgets and hands the run the task rows it asks for.
 * While Timer1 is active, reports are held back: the newest text goes out with the next
 * processEvents, and status lines go out together when a short timer fires. With the clock
 * stopped, both are shown at once. startClock and stopClock bracket a run, and stopClock brings
 * out what is still held before it stops the clock.
 */
#include "app/main_window_run_view.h"

#include "app/list_auto_save.h"
#include "app/main_window.h"

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <algorithm>

namespace tf {

// The window owns the timer, but the timer's slot uses this object, which must therefore last as
// long as the window can still deliver timeouts.
MainWindowRunView::MainWindowRunView(TForm1 &window)
    : window_(window), statusItemTimer_(new QTimer(&window)) {
    statusItemTimer_->setSingleShot(true);
    statusItemTimer_->setInterval(250);
    // A timer, not the walk's turns of the message loop, so that the lines
    // before a question also show while its box waits for an answer.
    QObject::connect(statusItemTimer_, &QTimer::timeout, &window,
                     [this] { showPendingStatusItems(); });
}

void MainWindowRunView::addStatusItem(const std::string &caption, int imageIndex) {
    if (imageIndex == kImageError)
        notice_.errorLineAdded();
    // Queued even when shown at once, so that it comes after lines still waiting.
    pendingLines_.push_back({QString::fromStdString(caption), imageIndex});
    // A running timer is not started again, or a steady stream of lines would put the batch off
    // for ever. Lines at 0, 100 and 200 ms all show at 250 ms.
    if (!clockRunning())
        showPendingStatusItems();
    else if (!statusItemTimer_->isActive())
        statusItemTimer_->start();
}

void MainWindowRunView::showPendingStatusItems() {
    // stopClock and addStatusItem also come here before the timer has fired; its timeout would
    // then have nothing left to do.
    statusItemTimer_->stop();
    if (pendingLines_.empty())
        return;
    window_.statusModel().append(pendingLines_);
    // The new lines are the last ones: scrolling to the bottom shows them
    // without the look for one line among many that scrollTo makes.
    window_.ListView2->scrollToBottom();
}

void MainWindowRunView::setStatusText(const std::string &text) {
    if (!clockRunning()) {
        window_.StatusPanel0->setText(QString::fromStdString(text));
        return;
    }
    // Replaces a text not yet shown, so of several set between two processEvents only the last
    // appears.
    pendingStatusText_ = text;
    statusTextPending_ = true;
}

void MainWindowRunView::showPendingStatusText() {
    // A flag, not a test for empty text, so that an empty text can be pending too and blank the
    // panel.
    if (!statusTextPending_)
        return;
    statusTextPending_ = false;
    window_.StatusPanel0->setText(QString::fromStdString(pendingStatusText_));
}

void MainWindowRunView::stepProgress() {
    QProgressBar *bar = window_.ProgressBar1;
    // Steps beyond the maximum stay there: with a maximum of 10, 9 becomes 10 and 10 remains 10.
    bar->setValue(std::min(bar->value() + 1, bar->maximum()));
    showTaskbarProgress();
}

void MainWindowRunView::showTaskbarProgress() {
    const QProgressBar *bar = window_.ProgressBar1;
    // Hidden, the bar shows no run; the window itself may be hidden meanwhile.
    if (!bar->isHidden())
        taskbar_.show(bar->value(), bar->maximum());
}

void MainWindowRunView::processEvents() {
    // Set before the events run, so that the repaint it schedules can happen in this same round.
    // Clicks are handled here too and may move rows, so a row index from before the call may be
    // stale; taskIndexOf finds the row again by its id.
    showPendingStatusText();
    QCoreApplication::processEvents();
}

int MainWindowRunView::taskCount() const {
    return window_.taskCount();
}

TaskRow MainWindowRunView::taskAt(int index) const {
    return window_.taskAt(index);
}

TaskId MainWindowRunView::taskIdAt(int index) const {
    // An index outside the list gives 0, which stands for no task.
    return index >= 0 && index < taskCount() ? window_.taskModel().idAt(index) : 0;
}

int MainWindowRunView::taskIndexOf(TaskId id) const {
    return window_.taskModel().rowOf(id);
}

bool MainWindowRunView::taskSelected(int index) const {
    return window_.isTaskSelected(index);
}

void MainWindowRunView::setTaskChecked(int index) {
    TaskRow row = window_.taskAt(index);
    row.checked = true;
    window_.setTask(index, row);
}

void MainWindowRunView::setTaskState(int index, int state) {
    TaskRow row = window_.taskAt(index);
    row.state = state;
    window_.setTask(index, row);
    // The notice gets the id, since the row's index can change during the run.
    notice_.taskStateSet(taskIdAt(index), state);
}

void MainWindowRunView::markTaskErrors(int index) {
    window_.taskModel().markErrors(index);
}

void MainWindowRunView::setTaskLastRan(int index, const std::string &timeStamp) {
    TaskRow row = window_.taskAt(index);
    row.lastRan = timeStamp;
    window_.setTask(index, row);
}

// Timer1 doubles as the mark of a run: it decides whether texts and lines are held back.
bool MainWindowRunView::clockRunning() const {
    return window_.Timer1->isActive();
}

void MainWindowRunView::startClock() {
    // Nothing of the run before stays: its "Run over." would read as this
    // run's until the walk has something to show.
    pendingStatusText_.clear();
    statusTextPending_ = false;
    window_.StatusPanel0->clear();
    window_.StatusPanel1->clear();
    window_.Timer1->start();
    window_.StatusPanel2->setMinimumWidth(0);
    window_.AmountTimerTimer();
    window_.StatusPanel2->show();
    window_.AmountTimer->start();
    window_.setListLoadingEnabled(false);
    notice_.start();
    window_.updatePreviewEnabled();
}

void MainWindowRunView::stopClock() {
    // Text left pending past the stop would come out at a later processEvents, over newer text set
    // directly.
    showPendingStatusText();
    showPendingStatusItems();
    window_.Timer1->stop();
    window_.AmountTimer->stop();
    window_.StatusPanel2->hide();
    window_.setListLoadingEnabled(true);
    window_.updatePreviewEnabled();
    window_.listAutoSave_->runEnded();
    // Whether the user is away is judged now, at the end of the run, not at its start.
    notice_.finish(userAway());
}

bool MainWindowRunView::userAway() const {
    return !window_.isVisible() || window_.isMinimized() || !window_.isActiveWindow();
}

std::string MainWindowRunView::elapsedText() const {
    return window_.StatusPanel1->text().toStdString();
}

void MainWindowRunView::setProgressMaximum(int maximum) {
    window_.ProgressBar1->setMaximum(maximum);
    showTaskbarProgress();
}

// QProgressBar ignores a value outside its range, and nothing is clamped here, so the maximum has
// to be set first.
void MainWindowRunView::setProgressPosition(int position) {
    window_.ProgressBar1->setValue(position);
    showTaskbarProgress();
}

void MainWindowRunView::setProgressVisible(bool visible) {
    // Comes before the taskbar call, which does nothing while the bar is hidden.
    window_.ProgressBar1->setVisible(visible);
    if (visible)
        showTaskbarProgress();
    else
        taskbar_.clear();
}

void MainWindowRunView::showStatusList() {
    window_.PageControl1->setCurrentWidget(window_.ListView2);
}

void MainWindowRunView::clearStatusList() {
    // Lines still waiting go as well, or they would turn up in the emptied list.
    pendingLines_.clear();
    window_.statusModel().clear();
}

void MainWindowRunView::setRunEnabled(bool enabled) {
    window_.setRunGroupEnabled(enabled);
}

void MainWindowRunView::setRunAllEnabled(bool enabled) {
    window_.setRunAllGroupEnabled(enabled);
}

void MainWindowRunView::setPauseEnabled(bool enabled) {
    window_.SpeedButton6->setEnabled(enabled);
    window_.Pause1->setEnabled(enabled);
}

void MainWindowRunView::setStopAllEnabled(bool enabled) {
    window_.setStopAllGroupEnabled(enabled);
}

void MainWindowRunView::setDeleteEnabled(bool enabled) {
    window_.SpeedButton4->setEnabled(enabled);
}

} // namespace tf
