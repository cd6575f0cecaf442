#include "engine/filters.h"

#include <gtest/gtest.h>

namespace tf {
namespace {

struct FilterCase {
    const char *options;
    const char *name;
    bool isFile;
    bool taken;
};

// Option strings as the task editor writes them, and what the walks take.
const FilterCase kFilterCases[] = {
    {"[Syn]", "anything.txt", true, true},
    {"[Syn]", "sub", false, true},
    // Extension parts are matched unanchored too.
    {"[Syn][Li]*.mp3", "song.mp3", true, true},
    {"[Syn][Li]*.mp3", "song.wma", true, false},
    {"[Syn][Li]*.mp3", "song.mp3x", true, true},
    // A pattern without extension matches every extension.
    {"[Syn][Li]readme", "readme.txt", true, true},
    {"[Syn][Li]readme", "myreadme.doc", true, true},
    {"[Syn][Li]readme", "notes.txt", true, false},
    {"[Syn][Liw]readme", "readme", true, true},
    {"[Syn][Liw]readme", "readme.txt", true, false},
    {"[Syn][Liw]*.mp3", "song.mp3", true, false},
    {"[Syn][Li]a*.txt", "banana.txt", true, true},
    {"[Syn][Li]a*.txt", "berry.txt", true, false},
    // Names match with regard to case, and "?" is an ordinary character.
    {"[Syn][Li]Song", "song.mp3", true, false},
    {"[Syn][Li]so?g", "song.mp3", true, false},
    {"[Syn][Li]so?g", "so?g.mp3", true, true},
    // An empty item takes everything unless whole-name is set.
    {"[Syn][Li]x;", "any.doc", true, true},
    {"[Syn][Liw]x;", "any.doc", true, false},
    // Types: without regard to case, by the last extension only.
    {"[Syn][Ti]mp3;WMA", "x.wma", true, true},
    {"[Syn][Ti]mp3;WMA", "y.MP3", true, true},
    {"[Syn][Ti]mp3;WMA", "z", true, false},
    {"[Syn][Ti]mp3;WMA", "x.mp3x", true, false},
    {"[Syn][Ti]tar.gz", "archive.tar.gz", true, false},
    {"[Syn][Ti]tar.gz", "trailing.", true, true},
    // The first filter hit decides; no hit is decided by the last active filter.
    {"[Syn][Li]*.doc[Te]doc", "a.doc", true, true},
    {"[Syn][Li]*.doc[Te]doc", "b.txt", true, true},
    {"[Syn][Li]*.mp3[Ti]wma", "c.ogg", true, false},
    {"[Syn][Li]a*[Le]*.doc", "a.doc", true, true},
    {"[Syn][Le]*.tmp[Li]*.doc", "b.tmp", true, false},
    {"[Syn][Le]*.tmp[Li]*.doc", "c.txt", true, true},
    // Name filters never decide on folders, folder filters never on files.
    {"[Syn][Li]*.mp3", "music", false, true},
    {"[Syn][Di]photos", "notes.txt", true, true},
    {"[Syn][De]temp", "temp", false, false},
    {"[Syn][De]temp", "mytemp", false, false},
    {"[Syn][De]temp", "Temp2", false, true},
    {"[Syn][Dew]temp", "mytemp", false, true},
    {"[Syn][Dew]temp", "temp", false, false},
    {"[Syn][Di]photos", "photos", false, true},
    {"[Syn][Di]photos", "2010", false, false},
    // A code with an empty value is no filter; a whole-name code hides the
    // plain one even when empty.
    {"[Syn][Li][Te]doc", "a.txt", true, true},
    {"[Syn][Li][Te]doc", "a.doc", true, false},
    {"[Syn][Liw][Li]*.mp3", "song.wma", true, true},
};

TEST(Filters, PassesFiltersFromOptionStrings) {
    for (const FilterCase &c : kFilterCases) {
        EXPECT_EQ(PassesFilters(c.name, c.isFile, TaskFiltersFromOptions(c.options)), c.taken)
            << c.options << " " << (c.isFile ? "file " : "folder ") << c.name;
    }
}

TEST(Filters, WildcardMatching) {
    struct Case {
        const char *pattern, *text;
        bool wholeName, matches;
    };
    const Case cases[] = {
        {"", "x", false, true},         {"*", "x", false, true},
        {".*", ".txt", false, true},    {"abc", "abc", true, true},
        {"a*", "abc", true, false},     {"a*b", "cab", false, true},
        {"a*b", "ba", false, false},    {"*a*b*", "xaxbx", false, true},
        {"a*b*c", "acb", false, false}, {"a**b", "axxb", false, false},
        {"a**b", "a**b", false, true},  {"**", "anything", false, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MatchWildcard(c.pattern, c.text, c.wholeName), c.matches)
            << c.pattern << " ~ " << c.text << (c.wholeName ? " (whole name)" : "");
}

TEST(Filters, ExtensionParts) {
    EXPECT_EQ(StripExtension("a.b.c"), "a.b");
    EXPECT_EQ(StripExtension("abc"), "abc");
    EXPECT_EQ(StripExtension(".bashrc"), "");
    EXPECT_EQ(StripExtension("*.mp3"), "*");
    EXPECT_EQ(ExtractFileExt("archive.tar.gz"), ".gz");
    EXPECT_EQ(ExtractFileExt("z"), "");
}

TEST(Filters, AttributeExclusionsFromOptions) {
    const TaskFilters none = TaskFiltersFromOptions("[Cop]");
    EXPECT_FALSE(none.excludeSystem || none.excludeHidden || none.excludeReadOnly);
    const TaskFilters all = TaskFiltersFromOptions("[Cop][Es][Eh][Er]");
    EXPECT_TRUE(all.excludeSystem && all.excludeHidden && all.excludeReadOnly);
}

TEST(Filters, LinksAsLinksOnlyWithItsCode) {
    EXPECT_FALSE(TaskFiltersFromOptions("[Syn][Rem][FD][Es][Eh][Er]").linksAsLinks);
    EXPECT_TRUE(TaskFiltersFromOptions("[Syn][FD][Er][Ln]").linksAsLinks);
    // A list value ends at the next code, which it may not hide.
    const TaskFilters listed = TaskFiltersFromOptions("[Cop][FD][Ti]mp3[Ln]");
    EXPECT_TRUE(listed.linksAsLinks);
    EXPECT_EQ(listed.includeTypes.list, "mp3");
}

} // namespace
} // namespace tf
