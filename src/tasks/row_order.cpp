#include "tasks/row_order.h"

#include <QString>

#include <algorithm>
#include <numeric>

namespace tf {
namespace {

// UTF-16 code units with a to z raised to A to Z, so that plain comparison of
// two keys is the list's comparison.
std::u16string SortKey(const std::string &text) {
    const QString utf16 = QString::fromUtf8(text.data(), qsizetype(text.size()));
    std::u16string key(reinterpret_cast<const char16_t *>(utf16.utf16()), size_t(utf16.size()));
    for (char16_t &unit : key)
        if (unit >= u'a' && unit <= u'z')
            unit = char16_t(unit - (u'a' - u'A'));
    return key;
}

} // namespace

RowOrder UnchangedOrder(const std::vector<bool> &selected) {
    RowOrder order;
    order.rows.resize(selected.size());
    std::iota(order.rows.begin(), order.rows.end(), std::size_t(0));
    order.selected = selected;
    return order;
}

void MoveTaskRow(RowOrder &order, std::size_t from, std::size_t to) {
    const std::size_t count = order.rows.size();
    if (from == to || from >= count || to > count)
        return;
    const std::size_t row = order.rows[from];
    order.rows.erase(order.rows.begin() + std::ptrdiff_t(from));
    order.selected.erase(order.selected.begin() + std::ptrdiff_t(from));
    // Taking the row out shifts every later place up by one.
    const std::size_t at = to > from ? to - 1 : to;
    order.rows.insert(order.rows.begin() + std::ptrdiff_t(at), row);
    order.selected.insert(order.selected.begin() + std::ptrdiff_t(at), false);
}

RowOrder MoveSelectedRows(MoveCommand command, const std::vector<bool> &selected) {
    RowOrder order = UnchangedOrder(selected);
    const std::size_t count = selected.size();
    if (count < 2)
        return order;
    // Up and to the top visit from the second row down, down and to the
    // bottom from the last but one up, so that a row is moved once and the
    // rows moved to an end arrive there one after another.
    const bool upwards = command == MoveCommand::Up || command == MoveCommand::ToTop;
    for (std::size_t step = 0; step + 1 < count; ++step) {
        const std::size_t i = upwards ? step + 1 : count - 2 - step;
        if (!order.selected[i])
            continue;
        order.selected[i] = false;
        switch (command) {
        case MoveCommand::Up:
            MoveTaskRow(order, i, i - 1);
            break;
        case MoveCommand::Down:
            MoveTaskRow(order, i, i + 2);
            break;
        case MoveCommand::ToTop:
            MoveTaskRow(order, i, 0);
            break;
        case MoveCommand::ToBottom:
            MoveTaskRow(order, i, count);
            break;
        }
    }
    return order;
}

const std::string &ColumnText(const TaskRow &row, int column) {
    switch (column) {
    case 1:
        return row.source;
    case 2:
        return row.target;
    case 3:
        return row.lastRan;
    case 4:
        return row.options;
    default:
        return row.name;
    }
}

int CompareListText(const std::string &a, const std::string &b) {
    return SortKey(a).compare(SortKey(b));
}

int ColumnSort::click(int column) {
    if (column != SortColumn) {
        SortDirection = +1;
        SortColumn = column;
    }
    const int direction = SortDirection;
    SortDirection = -SortDirection;
    return direction;
}

std::vector<std::size_t> SortedOrder(const std::vector<std::string> &texts, int direction) {
    std::vector<std::u16string> keys;
    keys.reserve(texts.size());
    for (const std::string &text : texts)
        keys.push_back(SortKey(text));
    std::vector<std::size_t> order(texts.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
        return keys[x].compare(keys[y]) * direction < 0;
    });
    return order;
}

} // namespace tf
