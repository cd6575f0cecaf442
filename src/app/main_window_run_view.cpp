#include "app/main_window_run_view.h"

#include "app/main_window.h"

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>

namespace tf {

void MainWindowRunView::addStatusItem(const std::string &caption, int imageIndex) {
    // Complete before it joins the list, so that no one sees a line without its image.
    auto *item = new QTreeWidgetItem(QStringList{QString::fromStdString(caption)});
    item->setIcon(0, window_.ImageList1.icon(imageIndex));
    window_.ListView2->addTopLevelItem(item);
    window_.ListView2->scrollToItem(item);
}

void MainWindowRunView::setStatusText(const std::string &text) {
    if (!clockRunning()) {
        window_.StatusPanel0->setText(QString::fromStdString(text));
        return;
    }
    pendingStatusText_ = text;
    statusTextPending_ = true;
}

void MainWindowRunView::showPendingStatusText() {
    if (!statusTextPending_)
        return;
    statusTextPending_ = false;
    window_.StatusPanel0->setText(QString::fromStdString(pendingStatusText_));
}

void MainWindowRunView::stepProgress() {
    QProgressBar *bar = window_.ProgressBar1;
    bar->setValue(std::min(bar->value() + 1, bar->maximum()));
}

void MainWindowRunView::processEvents() {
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
}

void MainWindowRunView::setTaskLastRan(int index, const std::string &timeStamp) {
    TaskRow row = window_.taskAt(index);
    row.lastRan = timeStamp;
    window_.setTask(index, row);
}

bool MainWindowRunView::clockRunning() const {
    return window_.Timer1->isActive();
}

void MainWindowRunView::startClock() {
    window_.StatusPanel1->clear();
    window_.Timer1->start();
    window_.StatusPanel2->setMinimumWidth(0);
    window_.AmountTimerTimer();
    window_.StatusPanel2->show();
    window_.AmountTimer->start();
    window_.setListLoadingEnabled(false);
}

void MainWindowRunView::stopClock() {
    showPendingStatusText();
    window_.Timer1->stop();
    window_.AmountTimer->stop();
    window_.StatusPanel2->hide();
    window_.setListLoadingEnabled(true);
}

std::string MainWindowRunView::elapsedText() const {
    return window_.StatusPanel1->text().toStdString();
}

void MainWindowRunView::setProgressMaximum(int maximum) {
    window_.ProgressBar1->setMaximum(maximum);
}

void MainWindowRunView::setProgressPosition(int position) {
    window_.ProgressBar1->setValue(position);
}

void MainWindowRunView::setProgressVisible(bool visible) {
    window_.ProgressBar1->setVisible(visible);
}

void MainWindowRunView::showStatusList() {
    window_.PageControl1->setCurrentWidget(window_.ListView2);
}

void MainWindowRunView::clearStatusList() {
    window_.ListView2->clear();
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
