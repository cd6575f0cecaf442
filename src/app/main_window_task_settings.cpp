// The "Task Settings" page: a selection change in the task list enables the
// commands that need a selected task and describes the task in words. Both
// follow the rows afterwards: a selected task that starts, stops or is
// edited sets the commands again, and the task described is described anew.

#include "app/main_window.h"

#include "app/task_list_view.h"
#include "engine/preview_run.h"
#include "tasks/task_description.h"
#include "tasks/version_keeping.h"

#include <QAction>
#include <QHeaderView>
#include <QItemSelection>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>

namespace tf {

// item is the row whose selection changed, which may be one that lost it.
void TForm1::ListView1SelectItem(int item) {
    if (firstSelectedTask() < 0 || item < 0 || item >= taskCount())
        return;
    applySelectionRules();
    // During a run the status list stays in front.
    if (!runInProgress())
        PageControl1->setCurrentWidget(ListView3);
    describeTask(item);
}

// Stop pauses the selected tasks that are new or running, so it is offered
// exactly while one of them can be paused; the other commands are only ever
// enabled here, as the rules of the list's click and of a run disable them.
void TForm1::applySelectionRules() {
    // By the selection's ranges: Ctrl+A on a long list is one range, and a
    // run asks again on every state change of a selected task.
    const QItemSelection selection = ListView1->selectionModel()->selection();
    if (selection.isEmpty())
        return;
    for (QToolButton *button : {SpeedButton4, SpeedButton5, SpeedButton11})
        button->setEnabled(true);
    for (QAction *action : {CopyaTask1, Compare1, Property2, Remove2})
        action->setEnabled(true);
    int first = taskCount();
    bool pausable = false;
    for (const QItemSelectionRange &range : selection) {
        first = std::min(first, range.top());
        for (int row = range.top(); !pausable && row <= range.bottom(); ++row) {
            const int state = taskStateInRun(row);
            pausable = state != kTaskStopped && state != kTaskRanOver;
        }
    }
    SpeedButton6->setEnabled(pausable);
    Pause1->setEnabled(pausable);
    if (pausable)
        setStopAllGroupEnabled(true);
    if (first < taskCount() && taskModel_->task(first).checked) {
        setRunGroupEnabled(true);
        BackupAll1->setEnabled(true);
    }
}

int TForm1::taskStateInRun(int row) const {
    const int stored = taskModel_->task(row).state;
    return preview_ ? preview_->taskState(taskModel_->idAt(row)).value_or(stored) : stored;
}

void TForm1::describeTask(int row) {
    describedTask_ = taskModel_->idAt(row);
    ListView3->clear();
    QList<QTreeWidgetItem *> lines;
    for (const DescriptionRow &line : TaskDescription(taskAt(row)))
        lines.push_back(new QTreeWidgetItem(
            {QString::fromStdString(line.label), QString::fromStdString(line.value)}));
    ListView3->addTopLevelItems(lines);
    ListView3->findChild<QAction *>("OpenVersions2")
        ->setEnabled(VersionKeepingOf(taskAt(row).options).has_value());
}

namespace {

// The longest description there is: a mutual folder task with every
// filter, every exclusion, links copied as links and old versions kept on
// both sides.
std::vector<DescriptionRow> LongestDescription() {
    TaskRow task;
    task.options = "[Mut][Mem][FD][Liw]a[Lew]a[Ti]a[Te]a[Diw]a[Dew]a[Es][Eh][Er][Ln]" +
                   VersionCodes({"/v", "", VersionNaming::FolderPerRun, 0, 1, 0});
    return TaskDescription(task);
}

} // namespace

int TForm1::fitTaskSettingsPage() {
    const std::vector<DescriptionRow> lines = LongestDescription();
    int labels = 0;
    for (const DescriptionRow &line : lines)
        labels = std::max(
            labels, ListView3->fontMetrics().horizontalAdvance(QString::fromStdString(line.label)));
    // The cell's own margins, as the style puts them around a text.
    ListView3->header()->resizeSection(0, labels + 16);
    auto *sample = new QTreeWidgetItem(ListView3, {"Task Name  ", "x"});
    const int row = ListView3->sizeHintForRow(ListView3->indexOfTopLevelItem(sample));
    delete sample;
    return PageControl1->tabBar()->sizeHint().height() + 2 * ListView3->frameWidth() +
           int(lines.size()) * row;
}

void TForm1::followTaskChanges() {
    connect(taskModel_, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &top, const QModelIndex &bottom, const QList<int> &roles) {
                // Icons that arrive change neither a task nor its description.
                if (roles == QList<int>{Qt::DecorationRole})
                    return;
                for (int row = top.row(); row <= bottom.row(); ++row)
                    if (isTaskSelected(row)) {
                        applySelectionRules();
                        break;
                    }
                const int described = taskModel_->rowOf(describedTask_);
                if (described >= top.row() && described <= bottom.row())
                    describeTask(described);
            });
    // A description of a task that is no longer in the list is taken away.
    const auto forgetRemovedTask = [this] {
        if (describedTask_ != 0 && taskModel_->rowOf(describedTask_) < 0) {
            describedTask_ = 0;
            ListView3->clear();
        }
    };
    connect(taskModel_, &QAbstractItemModel::rowsRemoved, this, forgetRemovedTask);
    connect(taskModel_, &QAbstractItemModel::modelReset, this, forgetRemovedTask);
}

} // namespace tf
