// The run summary, the log file and the results box.

#include "engine/file_ops.h"
#include "engine/run_log.h"
#include "engine/run_results.h"
#include "engine/status_lines.h"
#include "engine_harness.h"
#include "platform/directory.h"
#include "platform/text_file.h"
#include "platform/time_stamp.h"
#include "support/lock_holder.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fstream>
#include <optional>
#include <unistd.h>

namespace tf {
namespace {

using test::EngineHarness;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Noon, local time, this many days before today.
std::time_t NoonDaysAgo(int days) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // The day may become zero or negative here; mktime carries it into earlier months, so on the
    // 5th of a month 30 days ago needs no case of its own. Noon with tm_isdst at -1 lets mktime
    // settle daylight saving, and a shift of an hour can't move the result to a neighbouring day.
    local.tm_mday -= days;
    local.tm_hour = 12;
    local.tm_min = local.tm_sec = 0;
    local.tm_isdst = -1;
    return std::mktime(&local);
}

// Goes through the program's own TimeStampText, so the blocks a test writes carry dates that the
// pruning can read back.
std::string Stamp(int daysAgo) {
    return TimeStampText(NoonDaysAgo(daysAgo));
}

// An empty first string gives the blank line that opens a log block: {"", "a"} becomes CR LF, a,
// CR LF.
std::string CrLf(const std::vector<std::string> &lines) {
    std::string text;
    for (const std::string &line : lines)
        text += line + "\r\n";
    return text;
}

// Undoes CrLf. Text after the last CR LF is not returned as a line but fails the check at the end;
// an empty text gives no lines.
std::vector<std::string> SplitCrLf(const std::string &text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    EXPECT_EQ(start, text.size()) << "every line ends with CR LF";
    return lines;
}

// The local calendar date, as the stamps are in local time too; a UTC date would differ from them
// for some hours of the day. tm_year counts from 1900 and tm_mon from 0, hence the two additions.
std::chrono::sys_days Today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return std::chrono::sys_days(std::chrono::year(local.tm_year + 1900) / (local.tm_mon + 1) /
                                 local.tm_mday);
}

// GoogleTest builds this anew for each test, so the log does not exist until the test or its run
// writes it. The path is made from the folder's name, so dir has to be declared before log.
struct RunLogTest : ::testing::Test {
    TempDir dir;
    EngineHarness h;
    std::string log = dir / "logs.log";

    RunLogTest() {
        h.options.log = true;
        h.options.days = 30;
    }
    // The new block's time stamp: the second line of the file.
    std::string newStamp() { return SplitCrLf(ReadFile(log)).at(1); }
};

TEST_F(RunLogTest, FirstRunCreatesTheLogWithTheWholeStatusList) {
    // One information line and the three failures below take the places 0 to 3 in the list, so the
    // summary is expected from place 4 on.
    AddStatusLine(h.ctx, "Begin Copy /a To /b", kImageInformation);
    // Two failed copies and one failed removal, as the file operations count them.
    CopyEntry(h.ctx, dir / "gone1", dir / "t1");
    CopyEntry(h.ctx, dir / "gone2", dir / "t2");
    RemoveEntry(h.ctx, dir / "gone3/x", false);
    ASSERT_EQ(h.ctx.ErrorLines.size(), 3u);
    // These three counts are set by hand. The count of failed copies is not, so the 2 in the
    // summary has to come from the two copies above, and the failed removal must not add to it.
    h.state.CopiedCount = 7;
    h.state.UpdatedCount = 3;
    h.state.RemovedCount = 4;

    WriteRunSummary(h.ctx, "Past: 2min 5s", log);

    const std::vector<std::string> summary = {
        "Errors: 3",      "Use time: Past: 2min 5s", "Copied file: 7",
        "Failed copy: 2", "Updated attributes: 3",   "Removed: 4"};
    ASSERT_EQ(h.host.items.size(), 10u);
    for (std::size_t i = 0; i < summary.size(); ++i) {
        EXPECT_EQ(h.host.items[4 + i].caption, summary[i]) << "no time stamp";
        EXPECT_EQ(h.host.items[4 + i].image, kImageInformation);
    }

    const std::vector<std::string> lines = SplitCrLf(ReadFile(log));
    // An empty line and the time stamp come before the ten status lines.
    ASSERT_EQ(lines.size(), 2 + 10u);
    EXPECT_EQ(lines[0], "");
    // The time of day of the run isn't known here, so only the date of the stamp is compared.
    EXPECT_EQ(LogBlockDate(lines[1]), Today()) << lines[1];
    for (std::size_t i = 0; i < 10; ++i)
        EXPECT_EQ(lines[2 + i], h.host.items[i].caption);
}

// The setting governs the file alone: the six summary lines still reach the status list, and an
// empty duration leaves its line with nothing after the colon.
TEST_F(RunLogTest, LogOffWritesNothing) {
    h.options.log = false;
    WriteRunSummary(h.ctx, "", log);
    EXPECT_EQ(h.host.items.size(), 6u);
    EXPECT_EQ(h.host.items[1].caption, "Use time: ");
    EXPECT_FALSE(FileExists(log));
}

TEST_F(RunLogTest, OnlyErrorsBlock) {
    h.options.onlyErrors = true;
    WriteRunSummary(h.ctx, "Past: 1s", log);
    // newStamp reads the stamp from the same file, so this compares the layout of the block and
    // not the time in it.
    EXPECT_EQ(ReadFile(log), CrLf({"", newStamp(), "Error Report", "Errors: 0"}));

    AddStatusLine(h.ctx, "Begin Copy /a To /b", kImageInformation);
    AddStatusLine(h.ctx, "Failed copy /a/1", kImageError);
    AddStatusLine(h.ctx, "Can not remove /b/2", kImageError);
    // The second block must stand in front of the first one, which stays byte for byte. The
    // information line added above is not in the expected block, as only the error lines go there.
    const std::string before = ReadFile(log);
    WriteRunSummary(h.ctx, "Past: 1s", log);
    EXPECT_EQ(ReadFile(log), CrLf({"", newStamp(), "Error Report", "Errors: 2", h.ctx.ErrorLines[0],
                                   h.ctx.ErrorLines[1]}) +
                                 before);
}

TEST_F(RunLogTest, PruningByAge) {
    struct Block {
        int daysAgo;
        const char *line;
    };
    // A block as old as the limit stays and one a day older goes: with 30 days, 30 is kept and 31
    // removed. The first block of the old file stays at any age, as in the second case, where 31
    // is kept and 60 goes. A limit of 0 keeps the blocks of today.
    const struct {
        int logDays;
        std::vector<Block> file; // newest first
        std::vector<const char *> kept;
    } cases[] = {
        {30,
         {{0, "today"}, {30, "thirty"}, {31, "thirty-one"}, {45, "older"}},
         {"today", "thirty"}},
        {30, {{31, "newest-but-old"}, {60, "old"}}, {"newest-but-old"}},
        {0, {{0, "today"}, {0, "earlier today"}, {1, "yesterday"}}, {"today", "earlier today"}},
        {0, {{2, "newest"}, {3, "three"}, {5, "five"}}, {"newest"}},
        {100, {{100, "hundred"}, {101, "hundred-one"}}, {"hundred"}},
    };
    for (const auto &c : cases) {
        std::vector<std::string> file;
        for (const Block &block : c.file)
            file.insert(file.end(), {"", Stamp(block.daysAgo), block.line, "second line"});
        WriteFile(log, CrLf(file));
        h.options.days = c.logDays;
        // All cases share one fixture. Without clearing both lists, the captions of earlier cases
        // would still be there when the expected block is put together.
        h.host.items.clear();
        h.ctx.StatusCaptions.clear();

        WriteRunSummary(h.ctx, "Past: 3s", log);

        std::vector<std::string> expected = {"", newStamp()};
        expected.insert(expected.end(), h.ctx.StatusCaptions.begin(), h.ctx.StatusCaptions.end());
        // Kept blocks are found by their text, which is unique within a case, and are expected
        // whole and in their old order, with all four lines.
        for (const Block &block : c.file)
            for (const char *kept : c.kept)
                if (std::string(block.line) == kept)
                    expected.insert(expected.end(),
                                    {"", Stamp(block.daysAgo), block.line, "second line"});
        EXPECT_EQ(SplitCrLf(ReadFile(log)), expected) << "logdays " << c.logDays;
    }
}

TEST_F(RunLogTest, DatesThatCannotBeReadStopThePruning) {
    // Blocks stamped in another date format than the one in use: nothing is
    // read as old, nothing goes, and the new block still comes first.
    const std::string other =
        CrLf({"", "2001-02-03 10:00:00", "a", "", "31.12.2000 10:00:00", "b", "", "Tuesday", "c"});
    // With a limit of 0 days, a stamp wrongly read as one of these old dates would cost its block,
    // so the old text must come back unchanged at the end of the file.
    WriteFile(log, other);
    h.options.days = 0;
    WriteRunSummary(h.ctx, "", log);
    const std::string text = ReadFile(log);
    EXPECT_EQ(text.substr(text.size() - other.size()), other);

    // Oldest first: an old block behind the unreadable one goes, an old one
    // in front of it stays.
    // A line after an empty one that is longer than any time stamp is no
    // date either, even when it starts with one.
    const std::string overlong = Stamp(45) + " " + std::string(LogPruner::kMaxStampBytes, 'x');
    // The overlong line starts with a stamp 45 days old, past the limit of 30. Reading just its
    // beginning would let that block go and the pruning run on past it.
    for (const std::string &unreadable : {std::string("no date"), overlong}) {
        WriteFile(log,
                  CrLf({"", Stamp(40), "kept", "", unreadable, "x", "", Stamp(50), "removed"}));
        h.options.days = 30;
        WriteRunSummary(h.ctx, "", log);
        const std::vector<std::string> lines = SplitCrLf(ReadFile(log));
        // The two blocks that stay have three lines each. Had the block of 50 days ago survived,
        // its three lines would take up the end of this tail.
        const std::vector<std::string> tail(lines.end() - 6, lines.end());
        EXPECT_EQ(tail, (std::vector<std::string>{"", Stamp(40), "kept", "", unreadable, "x"}));
    }
}

TEST_F(RunLogTest, LongLogsArePrunedInEveryEncoding) {
    // Blocks of lines much longer than the read blocks, with every kind of
    // line end and characters of several bytes, so that line ends, CR LF
    // pairs and characters fall across the pieces the log is read in.
    const char *ends[] = {"\r\n", "\n", "\r"};
    std::string utf8, windows1252;
    std::vector<std::string> keptLines;
    const int blocks = 40;
    for (int b = 0; b < blocks; ++b) {
        // Whole-number division gives the ages 0, 1, 3, 4, 6 and so on. Block 20 is 30 days old
        // and stays, block 21 is 31 days old and goes, so 21 of the 40 blocks are kept.
        const int daysAgo = b * 3 / 2;
        std::vector<std::string> block = {"", Stamp(daysAgo)};
        for (int l = 0; l < 50; ++l)
            block.push_back("block " + std::to_string(b) + " line " + std::to_string(l) + " " +
                            std::string(l * 37, 'a' + l % 26) + "caf\xC3\xA9 \xE2\x82\xAC");
        // The line ends rotate without a break from block to block, since a block has 52 lines and
        // 52 leaves a remainder of 1. A lone CR is thus followed by a line that ends in CR LF.
        // Even when that line is empty the bytes are CR CR LF, still two line ends; an LF there
        // would merge with the CR into one.
        for (std::size_t i = 0; i < block.size(); ++i) {
            const std::string end = ends[(b + i) % 3];
            std::string raw = block[i];
            // The same text in Windows-1252, where é and € take one byte each. The search starts
            // over after each replacement and ends because the new byte can't form the sequence
            // looked for.
            for (std::string::size_type at; (at = raw.find("\xC3\xA9")) != std::string::npos;)
                raw.replace(at, 2, "\xE9");
            for (std::string::size_type at; (at = raw.find("\xE2\x82\xAC")) != std::string::npos;)
                raw.replace(at, 3, "\x80");
            utf8 += block[i] + end;
            windows1252 += raw + end;
        }
        // Kept as UTF-8 text without line ends, so one list serves for every encoding below.
        if (daysAgo <= 30)
            keptLines.insert(keptLines.end(), block.begin(), block.end());
    }
    ASSERT_GT(utf8.size(), 4u * 65536) << "the log spans several read blocks";

    auto encoded = [&utf8](TextEncoding encoding) {
        TextEncoder encoder(encoding);
        std::string bytes = encoder.mark();
        encoder.encode(utf8, bytes);
        encoder.finish(bytes);
        return bytes;
    };
    const struct {
        const char *what;
        std::string bytes;
        TextEncoding written; // Windows-1252 is written back in the locale's encoding
    } cases[] = {
        {"UTF-8 without mark", encoded(TextEncoding::Utf8), TextEncoding::Utf8},
        {"UTF-8 with mark", encoded(TextEncoding::Utf8Bom), TextEncoding::Utf8Bom},
        {"UTF-16 LE", encoded(TextEncoding::Utf16LE), TextEncoding::Utf16LE},
        {"UTF-16 BE", encoded(TextEncoding::Utf16BE), TextEncoding::Utf16BE},
        {"Windows-1252", windows1252, TextEncoding::Utf8},
    };
    // The Windows-1252 case expects UTF-8 back, so it relies on a locale that uses UTF-8.
    for (const auto &c : cases) {
        WriteFile(log, c.bytes);
        h.host.items.clear();
        h.ctx.StatusCaptions.clear();
        WriteRunSummary(h.ctx, "Past: 3s", log);

        const TextFile written = DecodeTextBytes(ReadFile(log));
        EXPECT_EQ(written.encoding, c.written) << c.what;
        // The stamp is taken from the file itself to let the whole list be compared; its date is
        // checked separately below.
        std::vector<std::string> expected = {"", written.lines.at(1)};
        expected.insert(expected.end(), h.ctx.StatusCaptions.begin(), h.ctx.StatusCaptions.end());
        expected.insert(expected.end(), keptLines.begin(), keptLines.end());
        // A plain comparison in EXPECT_TRUE keeps a failure from printing two lists of very long
        // lines.
        EXPECT_TRUE(written.lines == expected) << c.what;
        EXPECT_EQ(LogBlockDate(written.lines.at(1)), Today()) << c.what;
    }
    EXPECT_EQ(test::TreeListing(dir.path()).find(".tmp"), std::string::npos)
        << "no temporary file left";
}

// The peak resident memory of this process, in bytes, since the last reset.
std::optional<long> PeakResidentBytes() {
    // The kernel gives the VmHWM value in units of 1024 bytes. The name with its colon is 6
    // characters long; stol skips the blanks after it and stops at the unit. Without such a line,
    // or when the file can't be opened, there is no value.
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6)) * 1024;
    return std::nullopt;
}

TEST_F(RunLogTest, ALogOfAnySizePassesInLittleMemory) {
    // Writing 5 to clear_refs starts the peak count anew.
    if (!std::ofstream("/proc/self/clear_refs") || !PeakResidentBytes())
        GTEST_SKIP() << "the kernel does not let this process measure its peak memory";
    {
        // Old blocks far apart behind a long run of line breaks: 48 MiB,
        // tens of millions of lines, written without holding them.
        std::ofstream out(log, std::ios::binary);
        out << CrLf({"", Stamp(0), "newest"});
        const std::string breaks(1 << 20, '\n');
        for (int i = 0; i < 48; ++i)
            out << breaks;
        out << CrLf({"", Stamp(40), "old"});
        // The stream closes at the end of this scope, so everything is in the file before the run
        // reads it.
        ASSERT_TRUE(out.good());
    }
    // The temporary stream is destroyed at the end of this statement, which hands the 5 to the
    // kernel before the next line takes the starting value.
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = *PeakResidentBytes();
    WriteRunSummary(h.ctx, "Past: 1s", log);
    const long growth = *PeakResidentBytes() - before;

    // The limit is a third of the 48 MiB log, so a rewrite that held the whole text in memory
    // would go over it.
    EXPECT_LT(growth, 16L << 20) << "peak memory grew by " << growth << " bytes";
    ASSERT_EQ(h.host.items.size(), 6u) << h.host.items.back().caption;
    const std::string text = ReadFile(log);
    // Each LF is written back as CR LF and so doubles: 48 MiB of breaks become 100663296 bytes,
    // plus 8 for "newest" and its own line end.
    EXPECT_EQ(text.size() - text.rfind("newest\r\n"), 8 + 48 * 2 * (1u << 20))
        << "the old block is gone, the line breaks before it stay";
}

TEST_F(RunLogTest, ALogLargerThanAnyRunRewritesIsLeftAsItIs) {
    {
        // Sparse: the size is there without the disk space.
        std::ofstream out(log, std::ios::binary);
        out << CrLf({"", Stamp(0), "newest"});
    }
    // Extends the file to one byte over the limit, the smallest size that must be refused.
    ASSERT_EQ(truncate(log.c_str(), off_t(kMaxLogBytes + 1)), 0);
    WriteRunSummary(h.ctx, "Past: 1s", log);
    EXPECT_EQ(h.lines().back(), "Can not write log file " + log + "|3");
    EXPECT_EQ(h.ctx.ErrorLines.size(), 1u);
    // The log keeps its full size, the empty lock file stays beside it, and no temporary file is
    // left.
    EXPECT_EQ(test::TreeListing(dir.path()),
              "f logs.log " + std::to_string(kMaxLogBytes + 1) + "\nf logs.log.lock 0\n");
}

TEST_F(RunLogTest, ARunWaitsForAnotherRunsRewriteOfTheLogAndSaysSo) {
    WriteFile(log, CrLf({"", Stamp(0), "theirs"}));
    // Another run in the middle of its rewrite, stopped there as long as
    // this one waits; it goes on once the wait is shown.
    test::LockHolder other(log + ".lock");
    ASSERT_TRUE(other.holds());
    const std::string waiting = "Waiting for another run to finish writing the log file " + log;
    // The lock is released only after the waiting line is in the status list, so the run can't get
    // past the wait without having shown it. The line stays in the list, so later calls may
    // release again.
    h.host.onProcessEvents = [&] {
        for (const std::string &line : h.lines())
            if (line == waiting + "|2")
                other.release();
    };
    WriteRunSummary(h.ctx, "Past: 1s", log);

    const std::vector<std::string> lines = h.lines();
    // The line must appear once, however often the run handles events while it waits.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), waiting + "|2"), 1);
    EXPECT_TRUE(h.ctx.ErrorLines.empty());
    const std::vector<std::string> written = SplitCrLf(ReadFile(log));
    ASSERT_GE(written.size(), 3u);
    EXPECT_EQ(written[2], h.ctx.StatusCaptions.at(0)) << "this run's block in front";
    EXPECT_EQ(written.back(), "theirs");
}

TEST(LogBlockDate, ReadsTheDatesThisProgramWrites) {
    // The first and last day of a year, a leap day and the end of a month, each in its last
    // second, where a shift to another time zone or any rounding up would give the next day.
    for (const auto date : {std::chrono::year(2000) / 1 / 1, std::chrono::year(2023) / 12 / 31,
                            std::chrono::year(2024) / 2 / 29, std::chrono::year(2024) / 3 / 31}) {
        std::tm local{};
        local.tm_year = int(date.year()) - 1900;
        local.tm_mon = int(unsigned(date.month())) - 1;
        local.tm_mday = int(unsigned(date.day()));
        local.tm_hour = 23;
        local.tm_min = 59;
        local.tm_sec = 59;
        local.tm_isdst = -1;
        const std::string stamp = TimeStampText(std::mktime(&local));
        EXPECT_EQ(LogBlockDate(stamp), std::chrono::sys_days(date)) << stamp;
    }
    EXPECT_EQ(LogBlockDate(TimeStampNow()), Today());
    EXPECT_EQ(LogBlockDate(ShortDateText(std::time(nullptr))), Today()) << "date alone";
    // Besides texts without a date: 45 is neither a day nor a month, and a letter directly after
    // the date makes it unreadable.
    for (const char *bad : {"", "Error Report", "13/45/20 10:00:00", "01/02/03x 10:00:00"})
        EXPECT_FALSE(LogBlockDate(bad)) << bad;
}

TEST_F(RunLogTest, Utf8MarkIsKept) {
    const std::string mark = "\xEF\xBB\xBF";
    const std::string old = CrLf({"", Stamp(1), "Grüße aus /quelle"});
    WriteFile(log, mark + old);
    AddStatusLine(h.ctx, "Begin Copy /ä To /ö", kImageInformation);
    WriteRunSummary(h.ctx, "", log);
    const std::string text = ReadFile(log);
    // Three bytes of mark and the CR LF of the empty line: the mark has to stand before the new
    // block, not stay with the old text.
    ASSERT_EQ(text.substr(0, 5), mark + "\r\n");
    EXPECT_NE(text.find("Begin Copy /ä To /ö\r\n"), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - old.size()), old);
}

TEST_F(RunLogTest, LineBreaksInANameStayOnOneLogLine) {
    AddStatusLine(h.ctx, "Failed copy /a/two\n\nlines", kImageError);
    WriteRunSummary(h.ctx, "", log);
    // Each of the two line breaks becomes a space of its own, hence the two spaces expected below.
    // Place 2 is the first line after the empty one and the stamp.
    const std::vector<std::string> lines = SplitCrLf(ReadFile(log));
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(test::WithoutTimeStamp(lines[2]), "Failed copy /a/two  lines");
}

TEST_F(RunLogTest, LogThatCannotBeReadOrWrittenBecomesAnErrorLine) {
    const struct {
        std::string path;
        const char *line;
    } cases[] = {
        {dir / "folder-named-log", "Can not read log file "},
        {dir / "missing-folder/logs.log", "Can not write log file "},
    };
    test::MakeFolders(dir / "folder-named-log");
    for (const auto &c : cases) {
        // A harness for each case starts with empty lists, so the count is the six summary lines
        // and one error line.
        EngineHarness run;
        run.options.log = true;
        WriteRunSummary(run.ctx, "Past: 1s", c.path);
        ASSERT_EQ(run.host.items.size(), 7u) << c.path;
        EXPECT_EQ(run.host.items[4].caption, "Updated attributes: 0") << "the summary comes first";
        EXPECT_EQ(run.lines().back(), c.line + c.path + "|3");
        EXPECT_EQ(run.ctx.ErrorLines.size(), 1u);
    }
    // Neither failure changes the disk at the log's path: the folder is not replaced by a file,
    // and no log appears under the missing folder.
    EXPECT_TRUE(DirectoryExists(dir / "folder-named-log"));
    EXPECT_FALSE(FileExists(dir / "missing-folder/logs.log"));
}

} // namespace
} // namespace tf
