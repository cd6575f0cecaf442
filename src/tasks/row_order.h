#pragma once
// The order of the task rows: the four move commands and sorting by a column.
// Both work on positions only and hand back the new order, which the list
// then takes over.

#include "tasks/task_row.h"

#include <cstddef>
#include <string>
#include <vector>

namespace tf {

// Moves the row at from so that it ends before the row now at to (to may be
// the number of rows: the end). rows holds, for each place, the row that
// stands there by its place before the change.
void MoveTaskRow(std::vector<std::size_t> &rows, std::size_t from, std::size_t to);

enum class MoveCommand { Up, Down, ToTop, ToBottom };

// Moves every selected row one place up or down, or to the top or the bottom;
// a row at the end it would move past is left. Gives, for each place, the
// row that stands there afterwards by its place before. The list carries the
// selection with the rows, so the moved rows stay selected.
std::vector<std::size_t> MoveSelectedRows(MoveCommand command, const std::vector<bool> &selected);

// A row's text in a column of the list: name, source, target, last ran time,
// option string.
const std::string &ColumnText(const TaskRow &row, int column);

// Compares two texts as the list sorts them: the letters A to Z without their
// case, every other character by its UTF-16 code value, and a text before
// every longer text that starts with it. Negative, zero or positive.
int CompareListText(const std::string &a, const std::string &b);

// The sort that a click on a column header gives: ascending on the first
// click of a column, then descending, ascending, ...
class ColumnSort {
  public:
    // The direction of this click's sort: +1 ascending, -1 descending.
    int click(int column);

  private:
    int SortColumn = -1;
    int SortDirection = +1;
};

// The rows' order sorted by the texts (one for each row, in row order) in the
// direction given; rows whose texts compare equal keep their order.
std::vector<std::size_t> SortedOrder(const std::vector<std::string> &texts, int direction);

} // namespace tf
