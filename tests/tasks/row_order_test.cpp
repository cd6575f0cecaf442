#include "tasks/row_order.h"

#include <gtest/gtest.h>

namespace tf {
namespace {

// The rows A to E in the order a command leaves them.
std::string Letters(const std::vector<std::size_t> &rows) {
    std::string text;
    for (std::size_t row : rows)
        text += char('A' + row);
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
        const char *result;
    };
    const Case cases[] = {
        {MoveCommand::Up, "BC", "BCADE"},
        {MoveCommand::Down, "CD", "ABECD"},
        {MoveCommand::ToTop, "BD", "DBACE"},
        {MoveCommand::ToBottom, "BD", "ACEDB"},
        // A first or last row that has nowhere to go keeps its place.
        {MoveCommand::Up, "AC", "ACBDE"},
        {MoveCommand::ToTop, "AE", "EABCD"},
        {MoveCommand::Down, "DE", "ABCED"},
        {MoveCommand::ToBottom, "AE", "BCDEA"},
        {MoveCommand::Up, "", "ABCDE"},
        {MoveCommand::Down, "ABCDE", "EABCD"}, // each row passes the last one down in turn
    };
    for (const Case &c : cases)
        EXPECT_EQ(Letters(MoveSelectedRows(c.command, Selected("ABCDE", c.selected))), c.result)
            << int(c.command) << " " << c.selected;
}

TEST(RowOrder, OneRowListsAreNeverChanged) {
    for (MoveCommand command :
         {MoveCommand::Up, MoveCommand::Down, MoveCommand::ToTop, MoveCommand::ToBottom})
        EXPECT_EQ(Letters(MoveSelectedRows(command, {true})), "A");
}

TEST(RowOrder, MoveTaskRowEndsAboveTheRowItWasMovedTo) {
    std::vector<std::size_t> rows = {0, 1, 2, 3, 4};
    MoveTaskRow(rows, 3, 1);
    EXPECT_EQ(Letters(rows), "ADBCE");
    MoveTaskRow(rows, 0, 5);
    EXPECT_EQ(Letters(rows), "DBCEA");
    MoveTaskRow(rows, 2, 2);
    EXPECT_EQ(Letters(rows), "DBCEA") << "from equal to to does nothing";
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
