/*
 * Opens the file chooser for task lists: opening starts in openFolder, saving passes the name
 * tasklist and the extension tsk.
 */
#include "app/task_list_dialogs.h"

#include "platform/file_chooser.h"

namespace tf {
namespace {

const char *const kTaskListFilter = "Task List (*.tsk);;All Files (*)";

} // namespace

std::string TaskListDialogs::OpenDialog1() {
    return chooser_.openFile("Open", openFolder, kTaskListFilter);
}

std::string TaskListDialogs::SaveDialog1() {
    return chooser_.saveFile("Save As", "", "tasklist", kTaskListFilter, "tsk");
}

} // namespace tf
