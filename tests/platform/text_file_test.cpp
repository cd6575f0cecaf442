/*
 * Checks that text keeps its lines and its encoding on the way from bytes to memory and back.
 * Whole files go through WriteTextFile and ReadTextFile in a temporary folder, while bytes alone
 * go through DecodeTextBytes. The decoder, the encoder, the line splitter and the validator are
 * also fed piece by piece, where they must carry unfinished characters and line ends from one call
 * to the next. In memory, lines are UTF-8 without their line ends, whatever the encoding on disk.
 */
#include "platform/line_splitter.h"
#include "platform/text_file.h"

#include "support/mounts.h"
#include "support/temp_dir.h"

#include <clocale>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace tf;
using tf::test::TempDir;

TEST(TextFile, DecodesMarksLineEndsAndFallbackEncoding) {
    using L = std::vector<std::string>;
    // Bytes with zeros in them are given with their length, since a plain literal would end at the
    // first zero. The UTF-16 LE case has 10 bytes, the mark and four code units; the UTF-16 BE
    // case holds the pair D83D DE00, which is U+1F600 and takes four bytes in UTF-8.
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
        // A final break ends the last line and opens no new one, so "a\nb\n" gives two lines and
        // no bytes give none.
        EXPECT_EQ(f.lines, c.lines) << c.what;
        EXPECT_EQ(f.encoding, c.encoding) << c.what;
    }
}

TEST(TextFile, WritesCrLfAfterEveryLineAndKeepsAReadMark) {
    TempDir dir;
    std::string path = dir / "list.tsk";
    ASSERT_TRUE(WriteTextFile(path, {"", "4 1", "caf\xc3\xa9"}));
    EXPECT_EQ(test::ReadFile(path), "\r\n4 1\r\ncaf\xc3\xa9\r\n");
    // No lines give an empty file, not a lone break, which would be read back as one empty line.
    ASSERT_TRUE(WriteTextFile(path, {}));
    EXPECT_EQ(test::ReadFile(path), "");

    // These encodings start with a mark, which lets the reader find them again. The emoji lies
    // beyond the 16-bit range, so UTF-16 needs a surrogate pair for it.
    for (TextEncoding e : {TextEncoding::Utf8Bom, TextEncoding::Utf16LE, TextEncoding::Utf16BE}) {
        ASSERT_TRUE(WriteTextFile(path, {"[log]", "caf\xc3\xa9 \xF0\x9F\x98\x80"}, e));
        TextFile back;
        ASSERT_EQ(ReadTextFile(path, back), ReadResult::Ok);
        EXPECT_EQ(back.encoding, e);
        EXPECT_EQ(back.lines, (std::vector<std::string>{"[log]", "caf\xc3\xa9 \xF0\x9F\x98\x80"}));
    }
}

TEST(TextFile, ReadFailuresAreToldApart) {
    TempDir dir;
    TextFile f;
    EXPECT_EQ(ReadTextFile(dir / "missing", f), ReadResult::Missing);
    EXPECT_EQ(ReadTextFile(dir.path(), f), ReadResult::Unreadable) << "a folder";
    test::WriteFile(dir / "big", std::string(2000, 'x'));
    EXPECT_EQ(ReadTextFile(dir / "big", f, 1000), ReadResult::TooLarge);
    // The length keeps the zeros in the literal. The byte FF can not occur in UTF-8, yet the read
    // succeeds: Ok says that the bytes were read, not that they make sense as text.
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
    // The new text is meant to outgrow the small volume, so that the write fails for lack of room
    // while an old file is there to lose.
    EXPECT_FALSE(WriteTextFile(path, {std::string(200 * 1024, 'x')}));
    EXPECT_EQ(test::ReadFile(path), "[log]\r\n1\r\n");
    // The 10 bytes are the old content: 7 for "[log]" with its break and 3 for "1" with its own.
    // The empty lock file is expected to stay.
    EXPECT_EQ(test::TreeListing(small.path()), "f Settings.sts 10\nf Settings.sts.lock 0\n")
        << "no temporary file left";
    // A new file with default permissions in place of the old one would lose the 0640 set above.
    ASSERT_TRUE(WriteTextFile(path, {"[log]", "0"}));
    struct stat st;
    stat(path.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "the replaced file keeps its permissions";
}

// The result for the uncut input is the reference that each cut in two, and the input in single
// bytes, must match. This catches state lost between calls, such as half a surrogate pair or a CR
// whose LF comes in the next piece.
TEST(TextFile, TextCutIntoPiecesAnywhereReadsAndWritesAsAWhole) {
    // A decoder or an encoder, fed the pieces in order and finished.
    auto through = [](auto &coder, auto convert, const std::vector<std::string_view> &pieces) {
        // All pieces share one output, so the coder has to append to it and not overwrite it.
        std::string out;
        for (std::string_view piece : pieces)
            (coder.*convert)(piece, out);
        // Only now is it known that a character still open will not be completed.
        coder.finish(out);
        return out;
    };
    auto decodeAll = [&](TextEncoding e, const std::vector<std::string_view> &pieces) {
        TextDecoder decoder(e);
        return through(decoder, &TextDecoder::decode, pieces);
    };
    auto encodeAll = [&](TextEncoding e, const std::vector<std::string_view> &pieces) {
        TextEncoder encoder(e);
        return through(encoder, &TextEncoder::encode, pieces);
    };
    auto linesOf = [](const std::vector<std::string_view> &pieces) {
        // A line's text may arrive in several parts, so the parts are joined and just the line
        // ends are marked. The result then shows where lines end, not where pieces do.
        struct Sink {
            std::string all;
            void text(std::string_view piece) { all.append(piece); }
            void lineEnd() { all += '|'; }
        } sink;
        LineSplitter splitter;
        for (std::string_view piece : pieces)
            splitter.feed(piece, sink);
        splitter.finish(sink);
        return sink.all;
    };
    // Surrogate pairs, lone halves, a broken character in the middle and at
    // the end, and an odd last byte.
    const std::string utf16le("\x3D\xD8\x00\xDE\x3D\xD8\x41\x00\x00\xDC\x0D\x00\x0A\x00\x41", 15);
    const std::string utf8 = "caf\xC3\xA9 \xF0\x9F\x98\x80 \xE2\x82 x\r\n\ry\n\xC3";
    // The big-endian case can reuse the little-endian bytes, because its result is compared only
    // with itself.
    const struct {
        const char *what;
        std::function<std::string(const std::vector<std::string_view> &)> convert;
        std::string input;
    } cases[] = {
        {"decode UTF-16 LE", [&](auto &p) { return decodeAll(TextEncoding::Utf16LE, p); }, utf16le},
        {"decode UTF-16 BE", [&](auto &p) { return decodeAll(TextEncoding::Utf16BE, p); }, utf16le},
        {"decode Windows-1252", [&](auto &p) { return decodeAll(TextEncoding::Windows1252, p); },
         "caf\xE9\x80\x81\r\n"},
        {"encode UTF-16 LE", [&](auto &p) { return encodeAll(TextEncoding::Utf16LE, p); }, utf8},
        {"encode UTF-16 BE", [&](auto &p) { return encodeAll(TextEncoding::Utf16BE, p); }, utf8},
        {"split lines", linesOf, utf8 + "\r\n\r"},
        {"validate UTF-8",
         [](auto &pieces) {
             // The character begun by E2 82 lacks its third byte, so the whole input is invalid
             // and no cut may hide that.
             Utf8Validator v;
             for (std::string_view piece : pieces)
                 v.add(piece);
             return std::string(v.valid() ? "valid" : "invalid");
         },
         utf8},
    };
    for (const auto &c : cases) {
        const std::string_view input = c.input;
        const std::string whole = c.convert({input});
        // Both ends count, so one piece is empty at the first and the last cut: 15 bytes give 16
        // cuts.
        for (std::size_t cut = 0; cut <= input.size(); ++cut)
            EXPECT_EQ(c.convert({input.substr(0, cut), input.substr(cut)}), whole)
                << c.what << ", cut at " << cut;
        std::vector<std::string_view> bytes;
        for (std::size_t i = 0; i < input.size(); ++i)
            bytes.push_back(input.substr(i, 1));
        EXPECT_EQ(c.convert(bytes), whole) << c.what << ", byte by byte";
    }
    // Equal results could still be equally wrong, so two are spelled out. Here CR LF is one end,
    // the CR after it ends an empty line, and the last line gets its end from finish.
    EXPECT_EQ(linesOf({utf8}), "caf\xC3\xA9 \xF0\x9F\x98\x80 \xE2\x82 x||y|\xC3|");
    // The pair becomes the emoji, the lone halves on either side of the A become U+FFFD each, and
    // the odd fifteenth byte gives nothing.
    EXPECT_EQ(decodeAll(TextEncoding::Utf16LE, {utf16le}), "\xF0\x9F\x98\x80\xEF\xBF\xBD"
                                                           "A\xEF\xBF\xBD\r\n");
}

// Whatever the locale, a file without a mark is written as UTF-8, which the
// next read takes as UTF-8 again; so is a file that was read as Windows-1252.
TEST(TextFile, UnmarkedFilesRoundTripUnderAnEightBitLocale) {
    // A Latin-1 locale of our own, so that the test does not depend on the
    // locales the machine has installed.
    TempDir dir;
    // A slash in the output path makes localedef write a folder there instead of adding to the
    // system's locale archive.
    const std::string make = "localedef -c -i en_US -f ISO-8859-1 '" + (dir / "latin1") + "'";
    if (std::system((make + " >/dev/null 2>&1").c_str()) != 0)
        GTEST_SKIP() << "localedef could not make a Latin-1 locale (package locales)";
    // The C library searches LOCPATH when a locale is loaded, so this must come before setlocale.
    setenv("LOCPATH", dir.path().c_str(), 1);
    if (!std::setlocale(LC_ALL, "latin1")) {
        unsetenv("LOCPATH");
        GTEST_SKIP() << "the Latin-1 locale made by localedef does not load";
    }
    const std::string path = dir / "list.tsk";
    const std::vector<std::string> lines = {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"};
    // Windows-1252 has no code for the emoji, so a write in that encoding would lose it; both
    // rounds expect the same UTF-8 bytes.
    for (TextEncoding e : {TextEncoding::Utf8, TextEncoding::Windows1252}) {
        ASSERT_TRUE(WriteTextFile(path, lines, e));
        EXPECT_EQ(test::ReadFile(path), lines[0] + "\r\n");
        TextFile back;
        ASSERT_EQ(ReadTextFile(path, back), ReadResult::Ok);
        EXPECT_EQ(back.lines, lines);
        EXPECT_EQ(back.encoding, TextEncoding::Utf8);
    }
    // Locale and environment belong to the whole process, and later tests would inherit them.
    std::setlocale(LC_ALL, "C");
    unsetenv("LOCPATH");
}
