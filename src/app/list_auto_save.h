#pragma once
// Saves the task list shortly after it changes (a task made, edited, moved or
// deleted, a check mark, the end of a run), so that a crash or a power cut
// loses no more than the last moment's changes. A burst of changes, such as
// Select All over many rows, is saved once. While a run goes, its own state
// changes are saved once it has ended: a list saved in between would keep
// tasks marked as running.

#include <QObject>

#include <functional>

class QAbstractItemModel;
class QTimer;

namespace tf {

class ListAutoSave : public QObject {
    Q_OBJECT
  public:
    // How long after the last change of a burst the list is saved.
    static constexpr int kDelayMs = 500;

    // save writes the list where that needs no question; runInProgress tells
    // whether a run is going.
    ListAutoSave(QAbstractItemModel &rows, std::function<bool()> runInProgress,
                 std::function<void()> save, QObject *parent);

    // The run has ended: what changed during it is saved.
    void runEnded();
    // A list file is about to be read into the rows: a change still waiting
    // is saved first, into the file it was made for, and the rows the reading
    // puts in are what a file holds already, not a change.
    void beginLoading();
    void endLoading();
    // The close has dealt with the list: nothing is left to save.
    void cancel();

  private:
    void rowsChanged();
    void saveWhenIdle();

    QTimer *timer_;
    std::function<bool()> runInProgress_;
    std::function<void()> save_;
    bool pending_ = false;
    bool loading_ = false;
};

} // namespace tf
