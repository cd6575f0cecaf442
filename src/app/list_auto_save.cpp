/*
 * Turns the row model's change signals into one delayed call of save_. A change sets pending_ and,
 * outside a run, starts the timer; its timeout saves. A run or a load holds this back, so runEnded
 * must follow each run and endLoading each beginLoading.
 */
#include "app/list_auto_save.h"

#include <QAbstractItemModel>
#include <QTimer>

#include <utility>

namespace tf {

ListAutoSave::ListAutoSave(QAbstractItemModel &rows, std::function<bool()> runInProgress,
                           std::function<void()> save, QObject *parent)
    : QObject(parent), timer_(new QTimer(this)), runInProgress_(std::move(runInProgress)),
      save_(std::move(save)) {
    timer_->setSingleShot(true);
    timer_->setInterval(kDelayMs);
    connect(timer_, &QTimer::timeout, this, &ListAutoSave::saveWhenIdle);

    const auto changed = [this] { rowsChanged(); };
    connect(&rows, &QAbstractItemModel::rowsInserted, this, changed);
    connect(&rows, &QAbstractItemModel::rowsRemoved, this, changed);
    connect(&rows, &QAbstractItemModel::modelReset, this, changed);
    // Moves and sorting.
    connect(&rows, &QAbstractItemModel::layoutChanged, this, changed);
    // Icons found for a path and the error mark of a row are not in the file.
    connect(&rows, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &, const QModelIndex &, const QList<int> &roles) {
                // An empty role list means that anything may have changed, so it counts as a
                // change.
                if (roles.isEmpty() || roles.contains(Qt::DisplayRole) ||
                    roles.contains(Qt::CheckStateRole))
                    rowsChanged();
            });
}

void ListAutoSave::rowsChanged() {
    if (loading_)
        return;
    pending_ = true;
    // Starting a running timer begins its wait anew: changes at 0 and 300 ms are saved once, at
    // 800 ms.
    if (!runInProgress_())
        timer_->start();
}

void ListAutoSave::saveWhenIdle() {
    if (!pending_)
        return;
    // Changes made just before a run began are saved with the run's end.
    if (runInProgress_())
        return;
    // Cleared first, so that a row change made during save_ counts as a new one.
    pending_ = false;
    save_();
}

void ListAutoSave::runEnded() {
    if (pending_)
        timer_->start();
}

void ListAutoSave::beginLoading() {
    // This must come before loading_ is set and before the old rows go.
    if (pending_ && !runInProgress_()) {
        timer_->stop();
        saveWhenIdle();
    }
    loading_ = true;
}

void ListAutoSave::endLoading() {
    loading_ = false;
}

void ListAutoSave::cancel() {
    timer_->stop();
    pending_ = false;
}

} // namespace tf
