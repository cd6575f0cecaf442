/*
 * Checks the label and value rows that describe a task, built from its fields and the bracketed
 * codes in its option string. The first six rows are the same kind for each task: name with state,
 * source, target, last run, copy type and option. Filter rows follow from index 6, and only for
 * folder tasks. The tests feed option strings through one helper and compare the texts exactly,
 * spaces included.
 */
#include "tasks/task_description.h"

#include <gtest/gtest.h>

namespace tf {
namespace {

using Rows = std::vector<DescriptionRow>;

// Name, paths, run time and check mark are fixed, so a difference between two descriptions can
// come only from the options or the state.
TaskRow Task(const std::string &options, int state = kTaskNew) {
    return {"Photos", "[DATA]/media/data/Photos", "/backup", "1/2/26 10:11:12", options, true,
            state};
}

TEST(TaskDescription, FolderTaskWithoutFiltersHasSixRows) {
    // Whole rows are compared here, which also pins the labels; the next test looks at values
    // alone.
    EXPECT_EQ(
        TaskDescription(Task("[Syn][Rem][FD]")),
        (Rows{
            {"Task Name  ", "Photos (new)"},
            {"Source Folder ", "[DATA]/media/data/Photos"},
            {"Target Folder ", "/backup"},
            {"Last run time ", "1/2/26 10:11:12"},
            {"Copy Type", "Synchronize target with source"},
            {"Options", "Remove target  files or folder if no same filename in source folder"},
        }));
}

TEST(TaskDescription, NameStateCopyTypeAndOption) {
    struct Case {
        std::string options;
        int state;
        const char *name, *copyType, *option;
    };
    // An option code counts only beside a copy type it suits. [Ren] gives a text with [Cop] and
    // [Mov] but not with [Mut], and [Mem] gives one with [Mut] but not with [Syn]. States 2, 3 and
    // 9 have no word, so the name stands without brackets, and a string without a copy type code
    // leaves that value empty.
    const Case cases[] = {
        {"[Syn][FD]", kTaskRunning, "Photos (running)", "Synchronize target with source",
         "no special option"},
        {"[Cop][Ren][FL]", kTaskStopped, "Photos (stopped)",
         " Copy source file or folder to target  folder",
         " Rename automatically if a filename is existing"},
        {"[Mov][Ren][FD]", kTaskRanOver, "Photos (ran over)",
         "Move source file or folder to target folder",
         " Rename automatically if a filename is existing"},
        {"[Mov][FD]", 2, "Photos", "Move source file or folder to target folder",
         "no special option"},
        {"[Mut][Ren][Rem][FD]", 3, "Photos", " Mutual synchronize", "no special option"},
        {"[Mut][Mem][FD]", kTaskNew, "Photos (new)", " Mutual synchronize",
         "Remember the last synchronization: carry deletions over, keep both versions of a file "
         "changed on both sides"},
        {"[Syn][Mem][FD]", kTaskNew, "Photos (new)", "Synchronize target with source",
         "no special option"},
        {"[FD]", 9, "Photos", "", "no special option"},
    };
    for (const Case &c : cases) {
        const Rows rows = TaskDescription(Task(c.options, c.state));
        // An ASSERT, because the lines below index up to row 5 and a shorter list would be read
        // past its end.
        ASSERT_GE(rows.size(), 6u) << c.options;
        EXPECT_EQ(rows[0].value, c.name) << c.options;
        EXPECT_EQ(rows[4].value, c.copyType) << c.options;
        EXPECT_EQ(rows[5].value, c.option) << c.options;
    }
}

TEST(TaskDescription, FilterRows) {
    struct Case {
        std::string filters;
        Rows extra;
    };
    // The order of the output is fixed and does not follow the order of the codes: [Er][Eh][Es]
    // still reads "System; Hidden; Readonly". A code ending in w adds "(whole name only)" to its
    // own half. Presence decides whether a row appears, so [Ti] with nothing after it still gives
    // "include: ".
    const Case cases[] = {
        {"[Liw]report[Le]tmp",
         {{"File name filter", "include: report(whole name only); exclude: tmp"}}},
        {"[Li]a;b[Lew]c", {{"File name filter", "include: a;b; exclude: c(whole name only)"}}},
        {"[Ti]mp3;wma[Te]tmp", {{"File type filter", "include: mp3;wma; exclude: tmp"}}},
        {"[Te]bak", {{"File type filter", "exclude: bak"}}},
        {"[Diw]src[Dew]build",
         {{"Subfolder filter", "include: src; exclude: build(whole name only)"}}},
        {"[Di]x[De]y", {{"Subfolder filter", "include: x; exclude: y"}}},
        {"[Le]a[Te]b[De]c",
         {{"File name filter", "exclude: a"},
          {"File type filter", "exclude: b"},
          {"Subfolder filter", "exclude: c"}}},
        {"[Es][Er]", {{"Exclude file or folder", "System; Readonly"}}},
        {"[Er][Eh][Es]", {{"Exclude file or folder", "System; Hidden; Readonly"}}},
        {"[Ln]", {{"Symbolic links", "copied as links"}}},
        {"[Te]bak[Er][Ln]",
         {{"File type filter", "exclude: bak"},
          {"Exclude file or folder", "Readonly"},
          {"Symbolic links", "copied as links"}}},
        // Where both codes of a pair stand, the whole-name one counts.
        {"[Li]x[Liw]y", {{"File name filter", "include: y(whole name only)"}}},
        {"[Ti]", {{"File type filter", "include: "}}},
    };
    for (const Case &c : cases) {
        const Rows rows = TaskDescription(Task("[Syn][FD]" + c.filters));
        ASSERT_GE(rows.size(), 6u) << c.filters;
        // The slice from index 6 holds just the filter rows. Comparing it whole also catches a row
        // too many or one in the wrong place.
        EXPECT_EQ(Rows(rows.begin() + 6, rows.end()), c.extra) << c.filters;
    }
}

// [FL] marks a file task: the [Ti] and [Es] codes in the string add no rows, and the source label
// says File instead of Folder.
TEST(TaskDescription, FileTaskShowsNoFilterRows) {
    const Rows rows = TaskDescription(Task("[Cop][FL][Ti]mp3[Es]"));
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[1].label, "Source File ");
}

} // namespace
} // namespace tf
