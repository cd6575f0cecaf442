// The display texts of sizes and write times.
#include "platform/size_and_time_text.h"
#include "support/mounts.h"
#include "support/temp_dir.h"

#include <clocale>
#include <cstdlib>
#include <gtest/gtest.h>

namespace tf {
namespace {

TEST(SizeText, UnitsAndRounding) {
    struct Case {
        std::uint64_t bytes;
        const char *text;
    } cases[] = {
        {0, "0Bytes"},
        {512, "512Bytes"},
        {1000, "1000Bytes"},
        {1023, "1023Bytes"},
        {1024, "1KB"},
        {1536, "1.5KB"},
        {1152, "1.12KB"},    // 1.125: the half goes to the even digit
        {1167, "1.14KB"},    // 1.1396...
        {1048575, "1024KB"}, // rounds up into the next unit's number
        {1048576, "1MB"},
        {1073741824, "1GB"},
        {5368709120ULL + 1, "5GB"}, // over 4 GiB: the full 64 bits count
        {4294967296ULL + 1073741824, "5GB"},
        {1099511627776ULL, "1024GB"}, // no unit beyond GB
        {UINT64_MAX, "17179869184GB"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SizeText(c.bytes), c.text) << c.bytes;
}

// A locale whose decimal separator is a comma, made from the system's locale
// sources for this test alone.
TEST(SizeText, DecimalSeparatorOfTheLocale) {
    test::TempDir locales;
    const std::string make =
        "localedef -i de_DE -f UTF-8 '" + locales.path() + "/de_DE.UTF-8' >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0)
        GTEST_SKIP() << "localedef cannot make de_DE.UTF-8 (the locales package is missing)";
    setenv("LOCPATH", locales.path().c_str(), 1);
    const bool set = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    const std::string withComma = SizeText(1536);
    const std::string whole = SizeText(1048576);
    std::setlocale(LC_NUMERIC, "C");
    unsetenv("LOCPATH");
    ASSERT_TRUE(set);
    EXPECT_EQ(withComma, "1,5KB");
    EXPECT_EQ(whole, "1MB");
}

TEST(FileTimeText, LocalTimeWithoutLeadingZerosButInMinuteAndSecond) {
    test::UseUtcTimeZone utc;
    const auto at = test::UtcTime;
    EXPECT_EQ(FileTimeText(at(2012, 3, 7, 9, 5, 3)), "2012/3/7 9:05:03");
    EXPECT_EQ(FileTimeText(at(2024, 12, 31, 23, 59, 59) + 9999999), "2024/12/31 23:59:59");
    EXPECT_EQ(FileTimeText(at(2000, 1, 1, 0, 0, 0)), "2000/1/1 0:00:00");
    // 1601-01-01, the first time a task's file can carry.
    EXPECT_EQ(FileTimeText(0), "1601/1/1 0:00:00");
}

} // namespace
} // namespace tf
