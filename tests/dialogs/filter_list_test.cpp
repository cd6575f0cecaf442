#include "dialogs/filter_list.h"

#include <gtest/gtest.h>

namespace tf {
namespace {

TEST(NormalizeFilterList, TidiesAsTheStepsSay) {
    const struct {
        const char *typed, *stored;
    } cases[] = {
        {"", ""},
        {"  .mp3 ; .WMA,,doc  ", "mp3;WMA;doc"},
        {".", ""},
        {"...", ""},
        {" \t.. ", ""},
        {"***.tmp", "*.tmp"},
        // The doubled separator that appears only once the blanks are gone stays.
        {"a ; ; b", "a;;b"},
        // A dot and a blank that are not next to a separator stay.
        {"x.. .y", "x. .y"},
        {"a,b;;;c", "a;b;c"},
        {"a.;.b", "a;b"},
        {";a;", ";a;"},
        {"\x01report\r\n", "report"},
        {"Report;REPORT", "Report;REPORT"},
        {"doc  ;  txt", "doc;txt"},
        {"über;.ZIP", "über;ZIP"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(NormalizeFilterList(c.typed), c.stored) << '"' << c.typed << '"';
}

TEST(NormalizeFilterList, BracketsAreFound) {
    EXPECT_TRUE(FilterListHasBracket("a[b"));
    EXPECT_TRUE(FilterListHasBracket("]"));
    EXPECT_FALSE(FilterListHasBracket("a;b(c){d}"));
}

} // namespace
} // namespace tf
