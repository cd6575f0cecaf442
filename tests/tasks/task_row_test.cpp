/*
 * Checks the lookup of a bracketed code in an option string, and the word for each task state. A
 * value runs from the end of its code to the next opening bracket or the end of the string. A code
 * without a value and an absent code both give an empty text, so only the presence check can tell
 * them apart.
 */
#include "tasks/task_row.h"

#include <gtest/gtest.h>

using namespace tf;

// The closing bracket is part of the code, so [Li] is not found in [Liw]. Case counts, and spaces
// in a value are kept.
TEST(OptionString, ValuesAndPresence) {
    struct Case {
        std::string options, code, value;
        bool present;
    } cases[] = {
        {"[Syn][FD][Ti]c", "[Ti]", "c", true},
        {"[Syn][FD][Ti]mp3[Es]", "[Ti]", "mp3", true},
        {"[Syn][FD][Ti]mp3[Es]", "[Te]", "", false},
        {"[Syn][FD][Ti]mp3[Es]", "[Es]", "", true},
        {"[Syn][FD][Liw]report;notes[Te]tmp;bak", "[Li]", "", false},
        {"[Syn][FD][Liw]report;notes[Te]tmp;bak", "[Liw]", "report;notes", true},
        {"[Syn][FD][Liw]report;notes[Te]tmp;bak", "[Te]", "tmp;bak", true},
        {"[Syn][FD][Li] a b [Le]x", "[Li]", " a b ", true},
        {"[Syn][Rem][FD]", "[Rem]", "", true},
        {"[syn][FD]", "[Syn]", "", false},
        {"", "[Syn]", "", false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(OptionValue(c.options, c.code), c.value) << c.options << " " << c.code;
        EXPECT_EQ(HasOption(c.options, c.code), c.present) << c.options << " " << c.code;
    }
}

TEST(TaskState, Words) {
    EXPECT_EQ(TaskStateWord(kTaskRunning), "running");
    EXPECT_EQ(TaskStateWord(kTaskStopped), "stopped");
    EXPECT_EQ(TaskStateWord(kTaskNew), "new");
    EXPECT_EQ(TaskStateWord(kTaskRanOver), "ran over");
    EXPECT_EQ(TaskStateWord(3), "");
}
