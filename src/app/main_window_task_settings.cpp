// The "Task Settings" page: a selection change in the task list enables the
// commands that need a selected task and describes the task in words.

#include "app/main_window.h"

#include "tasks/task_description.h"

#include <QAction>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>

namespace tf {

// item is the row whose selection changed, which may be one that lost it.
void TForm1::ListView1SelectItem(int item) {
    const int first = firstSelectedTask();
    if (first < 0 || item < 0 || item >= taskCount())
        return;
    for (QToolButton *button : {SpeedButton4, SpeedButton5, SpeedButton11})
        button->setEnabled(true);
    for (QAction *action : {CopyaTask1, Compare1, Property2, Remove2})
        action->setEnabled(true);
    const TaskRow row = taskAt(item);
    if (row.state != kTaskStopped && row.state != kTaskRanOver) {
        SpeedButton6->setEnabled(true);
        Pause1->setEnabled(true);
        setStopAllGroupEnabled(true);
    }
    if (taskAt(first).checked) {
        setRunGroupEnabled(true);
        BackupAll1->setEnabled(true);
    }
    // During a run the status list stays in front.
    if (!runInProgress())
        PageControl1->setCurrentWidget(ListView3);

    ListView3->clear();
    QList<QTreeWidgetItem *> lines;
    for (const DescriptionRow &line : TaskDescription(row))
        lines.push_back(new QTreeWidgetItem(
            {QString::fromStdString(line.label), QString::fromStdString(line.value)}));
    ListView3->addTopLevelItems(lines);
}

} // namespace tf
