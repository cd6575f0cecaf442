// The main window's commands on the task rows: Delete, checking every row or
// none, opening a source or target, Help and Website, and the enabling rules
// that a click in the list and the opening pop-up menu apply.

#include "app/main_window.h"

#include "app/task_list_view.h"
#include "platform/desktop_services.h"
#include "platform/directory.h"
#include "platform/prompter.h"
#include "tasks/version_keeping.h"
#include "tasks/volume_prefix.h"

#include <QAction>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>

namespace tf {

void TForm1::SpeedButton4Click() {
    const std::vector<int> selected = selectedTasks();
    // Nothing to delete: the key or a command left enabled without a selection.
    if (selected.empty())
        return;
    if (!prompter_.question("Do you want to delete the selected task?", "Delete Confirmation"))
        return;
    // Asked again after the question: a run may have reached one of them meanwhile.
    const std::vector<int> rows = selectedTasks();
    for (int row : rows) {
        if (taskAt(row).state == kTaskRunning) {
            prompter_.information("The selected task is running, please stop it firstly.", "Error");
            return;
        }
    }
    taskModel_->removeTasks(rows);
    ListView3->clear();
    disableSelectionCommands();
    if (taskCount() == 0) {
        SpeedButton8->setEnabled(false);
    } else {
        for (int i = 0; i < taskCount(); ++i)
            if (taskAt(i).checked) {
                setRunGroupEnabled(true);
                break;
            }
    }
    showTaskNumber();
}

void TForm1::SelectAll1Click() {
    taskModel_->checkAll(true);
    setRunGroupEnabled(true);
}

void TForm1::InverseSelect1Click() {
    taskModel_->checkAll(false);
    setRunGroupEnabled(false);
}

void TForm1::OpenSource1Click() {
    if (const int row = firstSelectedTask(); row >= 0)
        openStoredPath(taskAt(row).source, "The source does not exist.");
}

void TForm1::OpenTarget1Click() {
    if (const int row = firstSelectedTask(); row >= 0)
        openStoredPath(taskAt(row).target, "The target does not exist.");
}

void TForm1::OpenVersions1Click() {
    if (const int row = firstSelectedTask(); row >= 0)
        openVersionsFolder(taskAt(row));
}

void TForm1::openVersionsFolder(const TaskRow &task) {
    const std::optional<VersionKeeping> keeping = VersionKeepingOf(task.options);
    if (!keeping)
        return;
    // Made by the first run that keeps a version.
    if (!DirectoryExists(keeping->folder)) {
        prompter_.information("The versions folder does not exist yet: " + keeping->folder,
                              "Information");
        return;
    }
    if (!openPath(keeping->folder))
        prompter_.error(CanNotOpenText(keeping->folder), "Error");
}

// A path whose recorded disk is not the one there now counts as missing,
// whatever lies at the same place on the other disk.
void TForm1::openStoredPath(const std::string &stored, const std::string &missingText) {
    if (!PathAvailable(stored)) {
        prompter_.information(missingText, "Information");
        return;
    }
    const std::string path = StripVolumePrefix(stored);
    if (!openPath(path))
        TellCanNotOpen(prompter_, path);
}

void TForm1::ListView1Click() {
    if (selectedTasks().empty()) {
        for (QToolButton *button : {SpeedButton4, SpeedButton5, SpeedButton6, SpeedButton11})
            button->setEnabled(false);
        for (QAction *item : {CopyaTask1, Remove2, Compare1, Property2, Pause1})
            item->setEnabled(false);
    }
    if (taskCount() == 0)
        return;
    setRunAllGroupEnabled(true);
    bool anyChecked = false;
    for (int i = 0; i < taskCount(); ++i) {
        const TaskRow &row = taskModel_->task(i);
        anyChecked = anyChecked || row.checked;
        if (row.state == kTaskRunning)
            setStopAllGroupEnabled(true);
    }
    setRunGroupEnabled(anyChecked);
}

void TForm1::PopupMenu1Popup() {
    const std::vector<int> selected = selectedTasks();
    const bool any = !selected.empty();
    for (QAction *item : {Remove1, Edit1, Duplicatetask1, OpenSource1, OpenTarget1})
        item->setEnabled(any);
    OpenVersions1->setEnabled(any && VersionKeepingOf(taskAt(selected.front()).options));
    if (!any) {
        for (QAction *item : {MoveUp1, Movedown1, Movetotop1, Movetobottom1})
            item->setEnabled(false);
    } else if (taskCount() < 2) {
        for (QAction *item : {MoveUp1, Movedown1, Movetotop1, Movetobottom1})
            item->setEnabled(false);
    } else if (selected.size() == 1) {
        const bool upwards = selected.front() != 0;
        const bool downwards = selected.front() != taskCount() - 1;
        MoveUp1->setEnabled(upwards);
        Movetotop1->setEnabled(upwards);
        Movedown1->setEnabled(downwards);
        Movetobottom1->setEnabled(downwards);
    } else {
        for (QAction *item : {MoveUp1, Movedown1, Movetotop1, Movetobottom1})
            item->setEnabled(true);
    }
    for (QAction *item : {Savetasklistas1, SelectAll1, InverseSelect1})
        item->setEnabled(taskCount() > 0);
}

} // namespace tf
