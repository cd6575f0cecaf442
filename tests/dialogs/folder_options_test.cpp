/*
 * Checks both directions between a source attribute, a string of bracketed codes with text after
 * some of them, and the FolderOptions it stands for. FolderOptionsFromAttribute reads the string;
 * SourceAttributeFor writes it, taking the kind marker from the attribute it is given and the
 * filters from the options. A round trip ties the two together. Lists are tidied in place before
 * use, and brackets in them are looked for separately, since brackets delimit the codes.
 */
#include "dialogs/folder_options.h"

#include <gtest/gtest.h>

namespace tf {
namespace {

TEST(FolderOptions, LoadedFromTheAttribute) {
    FolderOptions fresh = FolderOptionsFromAttribute("[FD]");
    EXPECT_EQ(fresh, FolderOptions{});

    // The w in a code carries the whole-name box: [Liw] and [Dew] set it, while [Le] and [Di]
    // leave it false.
    FolderOptions o =
        FolderOptionsFromAttribute("[FD][Liw]report;notes[Le]x[Ti]mp3[Te]c[Di]a[Dew]b;c[Es][Er]");
    EXPECT_EQ(o.nameInclude, "report;notes");
    EXPECT_TRUE(o.nameIncludeWhole);
    EXPECT_EQ(o.nameExclude, "x");
    EXPECT_FALSE(o.nameExcludeWhole);
    EXPECT_EQ(o.typeInclude, "mp3");
    EXPECT_EQ(o.typeExclude, "c");
    EXPECT_EQ(o.folderInclude, "a");
    EXPECT_FALSE(o.folderIncludeWhole);
    EXPECT_EQ(o.folderExclude, "b;c");
    EXPECT_TRUE(o.folderExcludeWhole);
    EXPECT_TRUE(o.excludeSystem);
    EXPECT_FALSE(o.excludeHidden);
    EXPECT_TRUE(o.excludeReadOnly);
    EXPECT_FALSE(o.linksAsLinks); // a list written before the code read as before
    EXPECT_TRUE(FolderOptionsFromAttribute("[FD][Eh][Ln]").linksAsLinks);

    // Where both forms occur, the whole-name one is read.
    FolderOptions both = FolderOptionsFromAttribute("[FD][De]part[Dew]whole");
    EXPECT_EQ(both.folderExclude, "whole");
    EXPECT_TRUE(both.folderExcludeWhole);
}

TEST(FolderOptions, AttributeBuiltInTheFixedOrder) {
    FolderOptions o;
    EXPECT_EQ(SourceAttributeFor("[FD]", o), "[FD]");
    // A whole-name box checked over an empty list writes nothing.
    o.folderIncludeWhole = true;
    EXPECT_EQ(SourceAttributeFor("[FD][Diw]old", o), "[FD]");

    // folderIncludeWhole is still true from above, so the list src is now written under [Diw].
    o.excludeReadOnly = o.excludeHidden = o.excludeSystem = true;
    o.folderExclude = "tmp";
    o.folderInclude = "src";
    o.typeExclude = "bak";
    o.typeInclude = "doc";
    o.nameExclude = "draft";
    o.nameExcludeWhole = true;
    o.nameInclude = "report";
    EXPECT_EQ(SourceAttributeFor("[FD][Eh]", o),
              "[FD][Li]report[Lew]draft[Ti]doc[Te]bak[Diw]src[De]tmp[Es][Eh][Er]");
    o.linksAsLinks = true;
    EXPECT_EQ(SourceAttributeFor("[FD]", o),
              "[FD][Li]report[Lew]draft[Ti]doc[Te]bak[Diw]src[De]tmp[Es][Eh][Er][Ln]");
    FolderOptions linksOnly;
    linksOnly.linksAsLinks = true;
    // [Ln] has to come from the options: the same old attribute with default options loses it.
    EXPECT_EQ(SourceAttributeFor("[FD][Ln]", linksOnly), "[FD][Ln]");
    EXPECT_EQ(SourceAttributeFor("[FD][Ln]", FolderOptions{}), "[FD]");
    // The kind marker follows the row's attribute.
    EXPECT_EQ(SourceAttributeFor("[FL]", FolderOptions{}), "[FL]");

    // What is written reads back the same.
    EXPECT_EQ(FolderOptionsFromAttribute(SourceAttributeFor("[FD]", o)), o);
}

TEST(FolderOptions, ListsNormalizedAndBracketsFound) {
    FolderOptions o;
    o.typeInclude = " .mp3 , .ogg ";
    o.folderExclude = "**cache";
    // Line breaks separate entries as commas do: the \r\n pair gives one semicolon, and the last
    // break leaves none behind.
    o.nameInclude = "report\r\nnotes\n drafts \n";
    NormalizeFolderOptions(o);
    EXPECT_EQ(o.typeInclude, "mp3;ogg");
    EXPECT_EQ(o.folderExclude, "*cache");
    EXPECT_EQ(o.nameInclude, "report;notes;drafts");
    EXPECT_FALSE(FolderOptionsHaveBracket(o));
    o.nameExclude = "a]";
    EXPECT_TRUE(FolderOptionsHaveBracket(o));
}

} // namespace
} // namespace tf
