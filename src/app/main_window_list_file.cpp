// The task list file the main window keeps: loading, saving, importing, the
// default list, and saving without asking where the list is known to be ours.

#include "app/main_window.h"

#include "app/list_auto_save.h"
#include "app/main_window_run_view.h"
#include "app/settings_window.h"
#include "app/window_monitoring.h"
#include "tasks/task_list_file.h"

#include <cstdio>

namespace tf {

bool TForm1::SaveTaskList(const std::string &path) {
    if (!WriteTaskListFile(path, tasks()))
        return false;
    adoptListFile(path, IdentityOf(path));
    // What is there now is this list, which the close may save again.
    if (unreadListPath_ == path)
        unreadListPath_.clear();
    return true;
}

void TForm1::LoadTaskList(const std::string &path, bool append) {
    listAutoSave_->beginLoading();
    loadTaskList(path, append);
    listAutoSave_->endLoading();
}

void TForm1::loadTaskList(const std::string &path, bool append) {
    // Taken before reading, so that a save that races the read counts as a change.
    const FileIdentity asRead = IdentityOf(path);
    TaskList rows;
    switch (ReadTaskListFile(path, rows)) {
    case TaskListRead::Missing:
        // A list that does not exist yet is where the tasks will be saved.
        adoptListFile(path, asRead);
        showTaskNumber();
        return;
    case TaskListRead::NoTask:
        // The list in use, found without tasks while the window shows none,
        // is what the window shows.
        if (path == CurrentListPath() && taskCount() == 0)
            listAsKnown_ = asRead;
        prompter_.warning("There is no task in: " + path, "Warning");
        return;
    case TaskListRead::Unreadable:
    case TaskListRead::TooLarge:
        prompter_.error("Can not read the task list file: " + path, "Error");
        unreadListPath_ = path;
        return;
    case TaskListRead::TooMany:
        prompter_.error(TooManyTasksText(path), "Error");
        unreadListPath_ = path;
        return;
    case TaskListRead::Loaded:
        break;
    }
    if (append && std::size_t(taskCount()) + rows.size() > kMaxTasks) {
        prompter_.error(TooManyTasksText(path), "Error");
        return;
    }

    if (!append && taskCount() > 0) {
        taskModel_->clear();
        disableSelectionCommands();
    }
    appendTasks(rows);
    for (const TaskRow &row : rows) {
        if (row.state == kTaskNew) {
            setRunGroupEnabled(true);
            setStopAllGroupEnabled(true);
        }
        if (row.checked)
            setRunGroupEnabled(true);
    }
    SaveListAs1->setEnabled(true);
    setRunAllGroupEnabled(true);
    adoptListFile(path, asRead);
    if (unreadListPath_ == path)
        unreadListPath_.clear();
    showTaskNumber();
}

void TForm1::adoptListFile(const std::string &path, const FileIdentity &identity) {
    setCurrentListPath(path);
    listAsKnown_ = identity;
}

// Still the file this window loaded or saved last: no other program has
// written, replaced, created or removed it since.
bool TForm1::listFileAsKnown() const {
    return listAsKnown_ && IdentityOf(CurrentListPath()) == *listAsKnown_;
}

bool TForm1::listFileIsOurs() const {
    return CurrentListPath() != unreadListPath_ && listFileAsKnown();
}

void TForm1::Importtasklist1Click() {
    // A run works through the rows it found; a new list is loaded after it.
    if (runInProgress())
        return;
    bool append = true;
    if (taskCount() > 0)
        append = !prompter_.question("Do you want to clear the existing list?", "Confirmation");
    const std::string chosen = dialogs_.OpenDialog1();
    if (!chosen.empty())
        LoadTaskList(chosen, append);
}

void TForm1::Savetasklistas1Click() {
    const std::string chosen = dialogs_.SaveDialog1();
    if (chosen.empty())
        return;
    if (!SaveTaskList(chosen))
        prompter_.warning("Failed to save task list: " + chosen, "Warning");
}

void TForm1::Loaddefaulttasklist1Click() {
    if (runInProgress())
        return;
    std::string list = settingsWindow_->defaultList();
    if (list.empty())
        list = settings_.defaultTaskListPath();
    if (FileExists(list))
        LoadTaskList(list, false);
    else
        prompter_.warning("Can not find the default task list file: " + list, "Warning");
}

// ---- start-up and close ---------------------------------------------------------

// A list file that another program changed meanwhile waits for the close,
// which asks before it writes over it.
void TForm1::saveListUnasked() {
    if (Timer2->isActive() || Timer3->isActive() || !settingsWindow_ ||
        !settingsWindow_->saveListOnExit() || !listFileIsOurs())
        return;
    const std::string &path = CurrentListPath();
    if (taskCount() == 0) {
        // As the close does with an empty list.
        if (FileExists(path))
            RemoveFile(path);
        return;
    }
    if (SaveTaskList(path)) {
        autoSaveFailed_ = false;
        return;
    }
    if (!autoSaveFailed_)
        runView_->addStatusItem("Can not save task list to:" + path, kImageError);
    autoSaveFailed_ = true;
}

// Keeps asking for another place while saving fails and the user wants to
// try one; the close goes on in every case.
void TForm1::saveListAtClose() {
    std::string path = CurrentListPath();
    // A list file that could not be read is not replaced behind the user's back.
    if (path != unreadListPath_) {
        if (!mayWriteOverListFile() || SaveTaskList(path))
            return;
    }
    while (true) {
        if (closingWithoutQuestions_) {
            std::fprintf(stderr, "tandemfold: Can not save task list to: %s\n", path.c_str());
            return;
        }
        if (!prompter_.question("Can not save task list to:" + path + "\n Save to other location?",
                                "Save Error"))
            return;
        path = dialogs_.SaveDialog1();
        if (path.empty() || SaveTaskList(path))
            return;
    }
}

// A list file that another program saved since this window loaded or saved
// it (a scheduled run's states and times, an edit) is only replaced when the
// user says so.
bool TForm1::mayWriteOverListFile() {
    if (listFileAsKnown())
        return true;
    const std::string &path = CurrentListPath();
    if (closingWithoutQuestions_) {
        std::fprintf(stderr,
                     "tandemfold: The task list %s was changed by another program since it was "
                     "loaded; it is left as it is.\n",
                     path.c_str());
        return false;
    }
    return prompter_.confirm("The task list " + path +
                                 " was changed by another program since it was loaded. Save over "
                                 "it?",
                             "Confirmation");
}

} // namespace tf
