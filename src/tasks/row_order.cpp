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

namespace {

template <typename T> void MoveElement(std::vector<T> &places, std::size_t from, std::size_t to) {
    const std::size_t count = places.size();
    if (from == to || from >= count || to > count)
        return;
    const T element = places[from];
    places.erase(places.begin() + std::ptrdiff_t(from));
    // Taking the element out shifts every later place up by one.
    const std::size_t at = to > from ? to - 1 : to;
    places.insert(places.begin() + std::ptrdiff_t(at), element);
}

} // namespace

void MoveTaskRow(std::vector<std::size_t> &rows, std::size_t from, std::size_t to) {
    MoveElement(rows, from, to);
}

std::vector<std::size_t> MoveSelectedRows(MoveCommand command, const std::vector<bool> &selected) {
    const std::size_t count = selected.size();
    std::vector<std::size_t> rows(count);
    std::iota(rows.begin(), rows.end(), std::size_t(0));
    if (count < 2)
        return rows;
    // The selected rows not moved yet, by their place now.
    std::vector<bool> toMove = selected;
    const auto move = [&](std::size_t from, std::size_t to) {
        MoveElement(rows, from, to);
        MoveElement(toMove, from, to);
    };
    // Up and to the top visit from the second row down, down and to the
    // bottom from the last but one up, so that a row is moved once and the
    // rows moved to an end arrive there one after another.
    const bool upwards = command == MoveCommand::Up || command == MoveCommand::ToTop;
    for (std::size_t step = 0; step + 1 < count; ++step) {
        const std::size_t i = upwards ? step + 1 : count - 2 - step;
        if (!toMove[i])
            continue;
        toMove[i] = false;
        switch (command) {
        case MoveCommand::Up:
            move(i, i - 1);
            break;
        case MoveCommand::Down:
            move(i, i + 2);
            break;
        case MoveCommand::ToTop:
            move(i, 0);
            break;
        case MoveCommand::ToBottom:
            move(i, count);
            break;
        }
    }
    return rows;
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
