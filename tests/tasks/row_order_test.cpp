#include "tasks/row_order.h"

#include <gtest/gtest.h>

namespace tf {
namespace {

// The rows A to E in the order a command leaves them, and which are selected.
std::string Letters(const RowOrder &order) {
    std::string text;
    for (std::size_t i = 0; i < order.rows.size(); ++i)
        text += char('A' + order.rows[i]) + std::string(order.selected[i] ? "*" : "");
    return text;
}

std::vector<bool> Selected(const std::string &rows, const std::string &selected) {
    std::vector<bool> flags;
    for (char row : rows)
        flags.push_back(selected.find(row) != std::string::npos);
    return flags;
}

TEST(RowOrder, MoveCommandsOnFiveRows) {
    struct Case {
        MoveCommand command;
        const char *selected;
        const char *result; // "*" after a row still selected
    };
    const Case cases[] = {
        {MoveCommand::Up, "BC", "BCADE"},
        {MoveCommand::Down, "CD", "ABECD"},
        {MoveCommand::ToTop, "BD", "DBACE"},
        {MoveCommand::ToBottom, "BD", "ACEDB"},
        // A first or last row that has nowhere to go keeps its place and its selection.
        {MoveCommand::Up, "AC", "A*CBDE"},
        {MoveCommand::ToTop, "AE", "EA*BCD"},
        {MoveCommand::Down, "DE", "ABCE*D"},
        {MoveCommand::ToBottom, "AE", "BCDE*A"},
        {MoveCommand::Up, "", "ABCDE"},
        {MoveCommand::Down, "ABCDE", "E*ABCD"}, // each row passes the last one down in turn
    };
    for (const Case &c : cases)
        EXPECT_EQ(Letters(MoveSelectedRows(c.command, Selected("ABCDE", c.selected))), c.result)
            << int(c.command) << " " << c.selected;
}

TEST(RowOrder, OneRowListsAreNeverChanged) {
    for (MoveCommand command :
         {MoveCommand::Up, MoveCommand::Down, MoveCommand::ToTop, MoveCommand::ToBottom})
        EXPECT_EQ(Letters(MoveSelectedRows(command, {true})), "A*");
}

TEST(RowOrder, MoveTaskRowEndsAboveTheRowItWasMovedTo) {
    RowOrder order = UnchangedOrder(Selected("ABCDE", "ABCDE"));
    MoveTaskRow(order, 3, 1);
    EXPECT_EQ(Letters(order), "A*DB*C*E*") << "up: the moved row loses its selection";
    MoveTaskRow(order, 0, 5);
    EXPECT_EQ(Letters(order), "DB*C*E*A");
    MoveTaskRow(order, 2, 2);
    EXPECT_EQ(Letters(order), "DB*C*E*A") << "from equal to to does nothing";
}

TEST(RowOrder, ListTextComparison) {
    struct Case {
        const char *a, *b;
        int sign;
    };
    const Case cases[] = {
        {"abc", "ABC", 0},
        {"abc", "abd", -1},
        {"ab", "abc", -1}, // a start of the other is smaller
        {"", "a", -1},
        {"Zeta", "alpha", 1},
        {"_x", "ax", 1},                         // "a" folds to "A" (0x41), below "_" (0x5F)
        {"\xc3\xa4", "\xc3\x84", 1},             // ä and Ä differ: only A to Z fold
        {"\xef\xbf\xbd", "\xf0\x9f\x98\x80", 1}, // U+FFFD above a surrogate pair's D83D
        {"10", "9", -1},                         // text, not numbers
    };
    for (const Case &c : cases) {
        const int result = CompareListText(c.a, c.b);
        EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.a << " / " << c.b;
    }
}

TEST(RowOrder, ColumnClicksAlternateAndStartAscendingOnAnotherColumn) {
    ColumnSort sort;
    EXPECT_EQ(sort.click(0), +1);
    EXPECT_EQ(sort.click(0), -1);
    EXPECT_EQ(sort.click(0), +1);
    EXPECT_EQ(sort.click(4), +1);
    EXPECT_EQ(sort.click(0), +1);
}

TEST(RowOrder, SortedOrderKeepsEqualRowsInPlace) {
    const std::vector<std::string> texts = {"b", "A", "B", "a", "c"};
    EXPECT_EQ(SortedOrder(texts, +1), (std::vector<std::size_t>{1, 3, 0, 2, 4}));
    EXPECT_EQ(SortedOrder(texts, -1), (std::vector<std::size_t>{4, 0, 2, 1, 3}));
}

} // namespace
} // namespace tf
