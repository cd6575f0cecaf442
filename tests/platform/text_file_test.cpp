#include "platform/text_file.h"

#include "support/mounts.h"
#include "support/temp_dir.h"

#include <clocale>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace tf;
using tf::test::TempDir;

TEST(TextFile, DecodesMarksLineEndsAndFallbackEncoding) {
    using L = std::vector<std::string>;
    struct Case {
        const char *what;
        std::string bytes;
        L lines;
        TextEncoding encoding;
    } cases[] = {
        {"empty", "", {}, TextEncoding::Utf8},
        {"CR LF with final break", "a\r\nb\r\n", {"a", "b"}, TextEncoding::Utf8},
        {"LF only", "a\nb\n", {"a", "b"}, TextEncoding::Utf8},
        {"lone CR", "a\rb", {"a", "b"}, TextEncoding::Utf8},
        {"empty lines kept", "\r\n4 1\r\n\r\n", {"", "4 1", ""}, TextEncoding::Utf8},
        {"mixed ends", "a\r\n\rb\n", {"a", "", "b"}, TextEncoding::Utf8},
        {"UTF-8 without mark", "caf\xc3\xa9\r\n", {"caf\xc3\xa9"}, TextEncoding::Utf8},
        {"UTF-8 with mark", "\xEF\xBB\xBFx\r\ny", {"x", "y"}, TextEncoding::Utf8Bom},
        {"UTF-16 LE",
         std::string("\xFF\xFEx\0\r\0\n\0\xE9\0", 10),
         {"x", "\xc3\xa9"},
         TextEncoding::Utf16LE},
        {"UTF-16 BE with a pair",
         std::string("\xFE\xFF\xD8\x3D\xDE\x00\0\n", 8),
         {"\xF0\x9F\x98\x80"},
         TextEncoding::Utf16BE},
        {"Windows-1252",
         "caf\xe9 \x80\r\n",
         {"caf\xc3\xa9 \xe2\x82\xac"},
         TextEncoding::Windows1252},
        // A mark that the bytes after it belie: read like an unmarked file.
        {"UTF-8 mark on Windows-1252",
         "\xEF\xBB\xBF\r\ncaf\xe9",
         {"", "caf\xc3\xa9"},
         TextEncoding::Windows1252},
    };
    for (const auto &c : cases) {
        TextFile f = DecodeTextBytes(c.bytes);
        EXPECT_EQ(f.lines, c.lines) << c.what;
        EXPECT_EQ(f.encoding, c.encoding) << c.what;
    }
}

TEST(TextFile, WritesCrLfAfterEveryLineAndKeepsAReadMark) {
    TempDir dir;
    std::string path = dir / "list.tsk";
    ASSERT_TRUE(WriteTextFile(path, {"", "4 1", "caf\xc3\xa9"}));
    EXPECT_EQ(test::ReadFile(path), "\r\n4 1\r\ncaf\xc3\xa9\r\n");
    ASSERT_TRUE(WriteTextFile(path, {}));
    EXPECT_EQ(test::ReadFile(path), "");

    for (TextEncoding e : {TextEncoding::Utf8Bom, TextEncoding::Utf16LE, TextEncoding::Utf16BE}) {
        ASSERT_TRUE(WriteTextFile(path, {"[log]", "caf\xc3\xa9 \xF0\x9F\x98\x80"}, e));
        TextFile back;
        ASSERT_EQ(ReadTextFile(path, back), ReadResult::Ok);
        EXPECT_EQ(back.encoding, e);
        EXPECT_EQ(back.lines, (std::vector<std::string>{"[log]", "caf\xc3\xa9 \xF0\x9F\x98\x80"}));
    }
}

// Whatever the locale, a file without a mark is written as UTF-8, which the
// next read takes as UTF-8 again. The 8-bit locale is made for the test.
TEST(TextFile, UnmarkedFilesRoundTripUnderAnEightBitLocale) {
    TempDir dir;
    const std::string locales = dir / "locales";
    const std::string make =
        "localedef -i en_US -f ISO-8859-1 '" + locales + "/en_US.ISO-8859-1' >/dev/null 2>&1";
    test::MakeFolders(locales);
    if (std::system(make.c_str()) != 0)
        GTEST_SKIP() << "cannot make an ISO-8859-1 locale (localedef from the locales package)";
    const std::string before = setlocale(LC_ALL, nullptr);
    setenv("LOCPATH", locales.c_str(), 1);
    const bool set = setlocale(LC_ALL, "en_US.ISO-8859-1") != nullptr;
    unsetenv("LOCPATH");
    ASSERT_TRUE(set);

    const std::string path = dir / "list.tsk";
    const std::vector<std::string> lines = {"caf\xc3\xa9 \xe2\x82\xac \xe6\x97\xa5"};
    for (TextEncoding e : {TextEncoding::Utf8, TextEncoding::Windows1252}) {
        ASSERT_TRUE(WriteTextFile(path, lines, e));
        EXPECT_EQ(test::ReadFile(path), lines[0] + "\r\n");
        TextFile back;
        ASSERT_EQ(ReadTextFile(path, back), ReadResult::Ok);
        EXPECT_EQ(back.lines, lines);
        EXPECT_EQ(back.encoding, TextEncoding::Utf8);
    }
    setlocale(LC_ALL, before.c_str());
}

TEST(TextFile, ReadFailuresAreToldApart) {
    TempDir dir;
    TextFile f;
    EXPECT_EQ(ReadTextFile(dir / "missing", f), ReadResult::Missing);
    EXPECT_EQ(ReadTextFile(dir.path(), f), ReadResult::Unreadable) << "a folder";
    test::WriteFile(dir / "big", std::string(2000, 'x'));
    EXPECT_EQ(ReadTextFile(dir / "big", f, 1000), ReadResult::TooLarge);
    test::WriteFile(dir / "garbage",
                    std::string("\x00\x01\xff\xfe\x00", 5) + std::string(100, '\0'));
    EXPECT_EQ(ReadTextFile(dir / "garbage", f), ReadResult::Ok);
}

TEST(TextFile, ReplacementIsAtomicAndKeepsTheOldFileOnFailure) {
    TempDir dir;
    EXPECT_FALSE(WriteTextFile(dir / "no/such/folder/x", {"a"}));

    test::TmpfsVolume small(64);
    TF_SKIP_UNLESS_MOUNTED(small);
    std::string path = small.path() + "/Settings.sts";
    ASSERT_TRUE(WriteTextFile(path, {"[log]", "1"}));
    chmod(path.c_str(), 0640);
    EXPECT_FALSE(WriteTextFile(path, {std::string(200 * 1024, 'x')}));
    EXPECT_EQ(test::ReadFile(path), "[log]\r\n1\r\n");
    EXPECT_EQ(test::TreeListing(small.path()), "f Settings.sts 10\n") << "no temporary file left";
    ASSERT_TRUE(WriteTextFile(path, {"[log]", "0"}));
    struct stat st;
    stat(path.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "the replaced file keeps its permissions";
}
