#include "platform/time_stamp.h"

#include <clocale>
#include <gtest/gtest.h>
#include <regex>

using namespace tf;

TEST(TimeStamp, ShortDateBlankLongTimeAndTheDateReadsBack) {
    // The pattern below holds for this locale's date order and two-digit year.
    ASSERT_TRUE(std::setlocale(LC_ALL, "C.UTF-8"));
    std::time_t now = std::time(nullptr);
    std::string stamp = TimeStampText(now);
    EXPECT_TRUE(std::regex_match(stamp, std::regex(R"(\d\d/\d\d/\d\d \d\d:\d\d:\d\d)"))) << stamp;
    EXPECT_EQ(stamp.substr(0, stamp.find(' ')), ShortDateText(now));

    std::time_t midnight = 0;
    ASSERT_TRUE(ParseShortDate(ShortDateText(now), midnight));
    std::tm a{}, b{};
    localtime_r(&now, &a);
    localtime_r(&midnight, &b);
    EXPECT_EQ(a.tm_year, b.tm_year) << "a date written today is read as this year";
    EXPECT_EQ(a.tm_yday, b.tm_yday);
    EXPECT_EQ(b.tm_hour + b.tm_min + b.tm_sec, 0);

    // Month 13 with day 45 is refused, and so is text after a valid date.
    for (const char *bad : {"", "yesterday", "13/45/26", "12/15/26 extra"})
        EXPECT_FALSE(ParseShortDate(bad, midnight)) << bad;
}

TEST(TimeStamp, AWholeStampReadsBackToTheSecond) {
    ASSERT_TRUE(std::setlocale(LC_ALL, "C.UTF-8"));
    const std::time_t now = std::time(nullptr);
    std::time_t read = 0;
    ASSERT_TRUE(ParseTimeStamp(TimeStampText(now), read));
    EXPECT_EQ(read, now);
    for (const char *bad : {"", "12/15/26", "12/15/26 10:11:12 extra", "now"})
        EXPECT_FALSE(ParseTimeStamp(bad, read)) << bad;
}
