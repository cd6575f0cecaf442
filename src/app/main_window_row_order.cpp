// The order of the task rows: the pop-up menu's four move commands and
// sorting by a click on a column header.

#include "app/main_window.h"

#include "app/task_list_view.h"

namespace tf {

void TForm1::MoveUp1Click() {
    moveSelectedRows(MoveCommand::Up);
}
void TForm1::Movedown1Click() {
    moveSelectedRows(MoveCommand::Down);
}
void TForm1::Movetotop1Click() {
    moveSelectedRows(MoveCommand::ToTop);
}
void TForm1::Movetobottom1Click() {
    moveSelectedRows(MoveCommand::ToBottom);
}

// A run follows its tasks by their ids, so rows may move while it goes. The
// selection goes with the rows, so that the moved tasks stay selected and the
// commands that act on them stay true.
void TForm1::moveSelectedRows(MoveCommand command) {
    std::vector<bool> selected(std::size_t(taskCount()), false);
    for (int row : selectedTasks())
        selected[std::size_t(row)] = true;
    taskModel_->reorder(MoveSelectedRows(command, selected));
}

void TForm1::ListView1ColumnClick(int column) {
    // Rows keep their places while tasks run.
    if (runInProgress())
        return;
    const int direction = columnSort_.click(column);
    std::vector<std::string> texts;
    texts.reserve(std::size_t(taskCount()));
    for (int i = 0; i < taskCount(); ++i)
        texts.push_back(ColumnText(taskModel_->task(i), column));
    taskModel_->reorder(SortedOrder(texts, direction));
}

} // namespace tf
