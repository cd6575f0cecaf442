/*
 * Checks how a task list is written to and read from a text file of seven-line records: an empty
 * line, the state line, name, source, target, last run and options. Reading decodes the bytes into
 * lines, takes them in groups of seven and skips groups that are no record. The result tells a
 * loaded list from a missing, unreadable, too large, too long or taskless one, and the caller's
 * rows are replaced only on a load. Writing either stores the whole list or fails and leaves the
 * old file as it was.
 */
#include "tasks/task_list_file.h"

#include "platform/text_file.h"
#include "support/mounts.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tf {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// The last line gets its CR LF too, as in a saved list.
std::string Text(const std::vector<std::string> &lines) {
    std::string text;
    for (const std::string &line : lines)
        text += line + "\r\n";
    return text;
}

// Built anew on each call, so tests can change one copy and compare with another. The rows cover
// an empty name, letters beyond ASCII, a name that is also a state word, and empty and filled run
// times.
TaskList SampleRows() {
    return {
        {"Photos", "/home/ann/Pictures", "[Backup]/media/backup/Pictures", "", "[Syn][Rem][FD]",
         true, kTaskNew},
        {"Überweisungen €", "/home/ann/Bank", "/srv/share", "15/12/26 08:12:40",
         "[Syn][FD][Liw]report;notes[Te]tmp;bak[Es][Eh]", false, kTaskRanOver},
        {"", "/home/ann/report.odt", "/srv/reports", "14/12/26 19:03:11", "[Cop][Ren][FL]", true,
         kTaskStopped},
        {"running", "/a", "/b", "", "[Mut][FD]", false, kTaskRunning},
    };
}

TEST(TaskListFile, SavedRowsLoadBackUnchanged) {
    TempDir dir;
    const std::string path = dir / "list.tsk";
    ASSERT_TRUE(WriteTaskListFile(path, SampleRows()));

    TaskList loaded;
    ASSERT_EQ(ReadTaskListFile(path, loaded), TaskListRead::Loaded);
    EXPECT_EQ(loaded, SampleRows());
    // Seven CR LF lines a record, starting with an empty one.
    EXPECT_EQ(ReadFile(path).rfind("\r\n4 1\r\nPhotos\r\n/home/ann/Pictures\r\n", 0), 0u);
}

TEST(TaskListFile, EmptyListIsAZeroByteFileThatHoldsNoTask) {
    TempDir dir;
    const std::string path = dir / "empty.tsk";
    // Old content shows that saving an empty list really empties the file instead of leaving it
    // alone.
    WriteFile(path, "old content");
    ASSERT_TRUE(WriteTaskListFile(path, {}));
    EXPECT_EQ(ReadFile(path), "");
    TaskList rows = SampleRows();
    EXPECT_EQ(ReadTaskListFile(path, rows), TaskListRead::NoTask);
    EXPECT_EQ(rows, SampleRows()) << "rows are only replaced on a load";
}

TEST(TaskListFile, StateLineGivesStateAndCheckMark) {
    struct Case {
        const char *line;
        int state;
        bool checked;
    };
    // The first character is the state, so "45" is state 4. Of these lines only "1 0" and "4 10",
    // which end in 0, clear the check mark; a missing or odd mark, as in "5" or "7 x", counts as
    // checked.
    const Case cases[] = {
        {"4 1", kTaskNew, true},     {"1 0", kTaskStopped, false}, {"5", kTaskRanOver, true},
        {"0 1", kTaskRunning, true}, {"4 10", kTaskNew, false},    {"7 x", 7, true},
        {"45", kTaskNew, true},
    };
    for (const Case &c : cases) {
        const TaskList rows = TaskRowsFromLines({"", c.line, "n", "s", "t", "", "[Syn][FD]"});
        ASSERT_EQ(rows.size(), 1u) << c.line;
        EXPECT_EQ(rows[0].state, c.state) << c.line;
        EXPECT_EQ(rows[0].checked, c.checked) << c.line;
    }
}

TEST(TaskListFile, GroupsThatAreNoRecordAreSkipped) {
    const std::vector<std::string> good = {"", "4 1", "A", "/a", "/b", "", "[Syn][FD]"};
    auto lines = good;
    // A separator that is not empty, an empty state line, a state that is no digit.
    for (const char *first : {"x", ""})
        for (const char *second : {"", "4 1", "? 1"}) {
            // An empty separator with "4 1" would be a good record. Leaving that pair out makes
            // five bad groups, 35 lines, so the record added after them still starts on a multiple
            // of seven.
            if (std::string(first).empty() && std::string(second) == "4 1")
                continue;
            lines.insert(lines.end(), {first, second, "bad", "/x", "/y", "", "[Cop][FL]"});
        }
    // Then a good record again, and an incomplete one at the end.
    auto second = good;
    second[2] = "B";
    lines.insert(lines.end(), second.begin(), second.end());
    lines.insert(lines.end(), {"", "4 1", "C"});

    const TaskList rows = TaskRowsFromLines(lines);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].name, "A");
    EXPECT_EQ(rows[1].name, "B");
}

// The stray line is number 8, so the second group starts with "stray" and the third with
// "[Syn][FD]". Neither starts with an empty line, so both are dropped and B and C are lost; the
// reader does not search for the next record start.
TEST(TaskListFile, StrayLineShiftsTheFollowingRecordsOutOfStep) {
    std::vector<std::string> lines = {"", "4 1", "A", "/a", "/b", "", "[Syn][FD]", "stray"};
    for (const char *name : {"B", "C"})
        lines.insert(lines.end(), {"", "4 1", name, "/a", "/b", "", "[Syn][FD]"});
    const TaskList rows = TaskRowsFromLines(lines);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].name, "A");
}

TEST(TaskListFile, ByteOrderMarksAndLineEndsAllReadAlike) {
    TempDir dir;
    const std::string crlf =
        "\r\n5 0\r\nName \xc3\xa9\r\n/src\r\n/dst\r\n1/1/26 10:00:00\r\n[Syn][FD]\r\n";
    std::string lf = crlf;
    // Each pass turns one CR LF into LF, and the loop ends when find meets no more.
    for (std::size_t at; (at = lf.find("\r\n")) != std::string::npos;)
        lf.replace(at, 2, "\n");
    std::string utf16le = "\xff\xfe";
    // The sample is ASCII apart from "é" (U+00E9).
    for (unsigned char c :
         std::string("\r\n5 0\r\nName \xe9\r\n/src\r\n/dst\r\n1/1/26 10:00:00\r\n[Syn][FD]\r\n")) {
        // Each character here is below U+0100, so its UTF-16LE form is its own value followed by a
        // zero byte: é becomes E9 00.
        utf16le += static_cast<char>(c);
        utf16le += '\0';
    }
    const TaskRow expected{"Name \xc3\xa9", "/src", "/dst",      "1/1/26 10:00:00",
                           "[Syn][FD]",     false,  kTaskRanOver};

    for (const auto &[name, bytes] : std::vector<std::pair<std::string, std::string>>{
             {"crlf", crlf}, {"lf", lf}, {"bom8", "\xef\xbb\xbf" + crlf}, {"utf16le", utf16le}}) {
        const std::string path = dir / (name + ".tsk");
        WriteFile(path, bytes);
        TaskList rows;
        ASSERT_EQ(ReadTaskListFile(path, rows), TaskListRead::Loaded) << name;
        ASSERT_EQ(rows.size(), 1u) << name;
        EXPECT_EQ(rows[0], expected) << name;
        // Saved again as UTF-8 without a mark.
        ASSERT_TRUE(WriteTaskListFile(path, rows));
        // Whatever form was read, the saved bytes equal the CR LF sample, so loading and saving
        // brings a list to one form.
        EXPECT_EQ(ReadFile(path), crlf) << name;
    }
}

TEST(TaskListFile, FilesThatAreNoListAreReportedNotRead) {
    TempDir dir;
    TaskList rows;
    EXPECT_EQ(ReadTaskListFile(dir / "absent.tsk", rows), TaskListRead::Missing);
    // A folder under the list's name counts as missing, not as unreadable.
    test::MakeFolders(dir / "folder.tsk");
    EXPECT_EQ(ReadTaskListFile(dir / "folder.tsk", rows), TaskListRead::Missing);
    WriteFile(dir / "short.tsk", "\r\n4 1\r\nA\r\n");
    EXPECT_EQ(ReadTaskListFile(dir / "short.tsk", rows), TaskListRead::NoTask);
    // Seven lines and more, but no record among them: no task list either.
    WriteFile(dir / "other.txt", Text({"a", "b", "c", "d", "e", "f", "g", "h"}));
    EXPECT_EQ(ReadTaskListFile(dir / "other.txt", rows), TaskListRead::NoTask);

    // 100 MB without taking the space: a sparse file.
    const std::string huge = dir / "huge.tsk";
    WriteFile(huge, "");
    // 100 << 20 is 104,857,600 bytes, more than the reader takes. truncate only sets the length,
    // so no data blocks are written.
    ASSERT_EQ(truncate(huge.c_str(), 100LL << 20), 0);
    EXPECT_EQ(ReadTaskListFile(huge, rows), TaskListRead::TooLarge);

    // A named pipe would block a plain read for ever.
    const std::string pipe = dir / "pipe.tsk";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
    EXPECT_EQ(ReadTaskListFile(pipe, rows), TaskListRead::Unreadable);
    // Not one of the refused files above may have left a row behind.
    EXPECT_TRUE(rows.empty());
}

TEST(TaskListFile, GarbageWithLongLinesLoadsWhatFits) {
    TempDir dir;
    std::string bytes;
    // 7919 is odd, so 256 steps in a row give each byte value exactly once, and 4096 steps give
    // each one 16 times. Zero bytes, lone CRs and lone LFs are among them.
    for (int i = 0; i < 4096; ++i)
        bytes += static_cast<char>((i * 7919) % 256);
    bytes += "\r\n";
    // Padded so that the record after the garbage starts a group of seven.
    while (DecodeTextBytes(bytes).lines.size() % 7 != 0)
        bytes += "x\r\n";
    // The name is 3 << 20, that is 3,145,728 characters long, to show that a long line is neither
    // cut nor refused.
    bytes += "\r\n4 1\r\n" + std::string(3 << 20, 'n') + "\r\n/s\r\n/t\r\n\r\n[Syn][FD]\r\n";
    const std::string path = dir / "garbage.tsk";
    WriteFile(path, bytes);
    TaskList rows;
    ASSERT_EQ(ReadTaskListFile(path, rows), TaskListRead::Loaded);
    // The garbage may happen to form records of its own. Those are allowed, but their state must
    // still be a single digit, and the good record must come last.
    for (const TaskRow &row : rows)
        EXPECT_TRUE(row.state >= 0 && row.state <= 9);
    EXPECT_EQ(rows.back().name.size(), std::size_t(3) << 20);
    EXPECT_EQ(rows.back().options, "[Syn][FD]");
}

// A list marked UTF-8 that holds other bytes gives the same rows after a
// save and a load as before.
TEST(TaskListFile, MarkedListWithForeignBytesRoundTrips) {
    TempDir dir;
    const std::string path = dir / "list.tsk";
    WriteFile(path,
              "\xef\xbb\xbf\r\n4 1\r\nA\r\n/home/ann/R\xe9sum\xe9\r\n/b\r\n\r\n[Syn][FD]\r\n");
    TaskList first, second;
    ASSERT_EQ(ReadTaskListFile(path, first), TaskListRead::Loaded);
    // The byte E9 is not valid UTF-8 where it stands, yet it is read as é and kept as C3 A9. The
    // saved file is therefore valid UTF-8, and the second load has nothing left to convert.
    EXPECT_EQ(first[0].source, "/home/ann/R\xc3\xa9sum\xc3\xa9");
    ASSERT_TRUE(WriteTaskListFile(path, first));
    ASSERT_EQ(ReadTaskListFile(path, second), TaskListRead::Loaded);
    EXPECT_EQ(second, first);
}

// A list at the size cap made of the smallest records there are: refused
// once it passes the row limit, without holding a string per line.
TEST(TaskListFile, ListsPastTheRowLimitAreRefused) {
    TempDir dir;
    // Eight bytes that make seven lines: an empty one, "4", and five empty fields.
    const std::string record = "\n4\n\n\n\n\n\n";
    std::string atLimit;
    for (std::size_t i = 0; i < kMaxTasks; ++i)
        atLimit += record;
    WriteFile(dir / "full.tsk", atLimit);
    TaskList rows;
    ASSERT_EQ(ReadTaskListFile(dir / "full.tsk", rows), TaskListRead::Loaded);
    EXPECT_EQ(rows.size(), kMaxTasks);

    std::string huge;
    huge.reserve(64 << 20);
    // Fills exactly 64 MB: 67,108,864 / 8 = 8,388,608 records. The answer below is TooMany and not
    // TooLarge, so a file of this size still passes the size check.
    while (huge.size() + record.size() <= (64u << 20))
        huge += record;
    WriteFile(dir / "huge.tsk", huge);
    TaskList kept = SampleRows();
    EXPECT_EQ(ReadTaskListFile(dir / "huge.tsk", kept), TaskListRead::TooMany);
    EXPECT_EQ(kept, SampleRows());
}

TEST(TaskListFile, FailedWriteLeavesTheOldFileAsItWas) {
    TempDir dir;
    // The folder does not exist, so there is nowhere to write the list.
    EXPECT_FALSE(WriteTaskListFile(dir / "no-such-folder/list.tsk", SampleRows()));

    test::TmpfsVolume volume(64);
    TF_SKIP_UNLESS_MOUNTED(volume);
    const std::string path = volume.path() + "/list.tsk";
    const std::string old = "\r\n4 1\r\nold\r\n/a\r\n/b\r\n\r\n[Syn][FD]\r\n";
    WriteFile(path, old);
    // Fill the rest of the volume.
    WriteFile(volume.path() + "/filler", "");
    {
        const int fd = open((volume.path() + "/filler").c_str(), O_WRONLY);
        const std::string block(64 << 10, 'x');
        // A nearly full volume may take part of a block, which still counts as progress. The loop
        // stops at the first write that stores nothing.
        while (write(fd, block.data(), block.size()) > 0) {
        }
        close(fd);
    }
    // 200 rows come to more than 20 KB, far beyond the old list's few bytes, so the save cannot
    // succeed by reusing the space the old file holds.
    TaskList many(200, SampleRows()[1]);
    EXPECT_FALSE(WriteTaskListFile(path, many));
    EXPECT_EQ(ReadFile(path), old);
}

// A break inside a field would add a line to its record and put the rows after it out of step, as
// the stray line does above. The writer refuses the whole list instead, for a lone LF and a lone
// CR alike.
TEST(TaskListFile, RowWithALineBreakInAFieldIsNeverWritten) {
    TempDir dir;
    const std::string path = dir / "list.tsk";
    ASSERT_TRUE(WriteTaskListFile(path, SampleRows()));
    const std::string before = ReadFile(path);
    for (int field = 0; field < 5; ++field) {
        for (const char *lineBreak : {"\n", "\r"}) {
            TaskList rows = SampleRows();
            // The pointers lead into this pass's rows, so the array has to be built again with
            // each new copy.
            std::string *fields[] = {&rows[2].name, &rows[2].source, &rows[2].target,
                                     &rows[2].lastRan, &rows[2].options};
            *fields[field] += std::string(lineBreak) + "more";
            EXPECT_FALSE(WriteTaskListFile(path, rows)) << field;
            EXPECT_EQ(ReadFile(path), before) << field;
        }
    }
}

} // namespace
} // namespace tf
