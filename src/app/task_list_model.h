#pragma once
// The task rows as the task list ListView1 shows them: five columns (name,
// source, target, last ran time, option string), the run mark as the name's
// check box, the state as the name's icon, and the icons of source and
// target. Each row carries an id of its own, so that a run finds its task
// wherever rows have been moved, added or deleted meanwhile.

#include "app/cut_text_tooltips.h"
#include "engine/run_view.h"
#include "tasks/task_row.h"

#include <QAbstractTableModel>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace tf {

class ImageList;
class PathIcons;

class TaskListModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    // Each column's field exactly as stored (the shown text may be cut short).
    static constexpr int FieldRole = kWholeTextRole;

    TaskListModel(const ImageList &images, PathIcons &icons, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;

    const TaskRow &task(int row) const { return rows_[std::size_t(row)].task; }
    TaskId idAt(int row) const { return rows_[std::size_t(row)].id; }
    // The row that holds the task now; -1 when it has been deleted.
    int rowOf(TaskId id) const;

    // A change of state takes the error mark off.
    void setTask(int row, const TaskRow &task);
    // The row ran over with errors: its state image gives way to the error
    // image until its state changes. Kept for this session only: the list
    // file stores the state alone.
    void markErrors(int row);
    void appendTasks(const TaskList &tasks);
    // Checks or unchecks every row's check box.
    void checkAll(bool checked);
    // Removes the rows at these places (in any order).
    void removeTasks(std::vector<int> rows);
    void clear();
    // Puts the rows in a new order: order[i] is the place, before, of the row
    // that ends at place i.
    void reorder(const std::vector<std::size_t> &order);

    // The tooltip of a task's name, when it has one.
    std::function<QString(TaskId)> toolTipOf;

  private:
    struct Entry {
        TaskId id;
        TaskRow task;
        bool errorMark = false;
    };
    std::vector<Entry> rows_;
    TaskId nextId_ = 1;
    const ImageList &images_;
    PathIcons &icons_;
};

} // namespace tf
