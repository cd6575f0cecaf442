/*
 * Checks both directions between the wizard's choices and the rows of a task list. Going out, the
 * copy type and its boxes give the copy codes, and WizardRows puts these in front of a source's
 * own attribute codes, making one row per pair of source and target. Coming back, ReadRowForWizard
 * splits the option string into copy type, boxes, source attribute and version settings, and takes
 * the volume label off the paths. Smaller helpers for task names and for paths a list cannot hold
 * are checked beside them. The tests share no state and can run in any order.
 */
#include "dialogs/wizard_rows.h"

#include "dialogs/copy_codes.h"

#include <gtest/gtest.h>

namespace tf {
namespace {

// The values after the type are, in order, the remove box, the rename box for copying, the rename
// box for moving and the remember box, which is off when left out. A box that is ticked but
// belongs to another type adds no code: a mutual choice with the first three ticked still gives
// plain "[Mut]".
TEST(WizardRows, PendingCopyCodesFollowTheChoiceAndItsOwnBox) {
    const struct {
        CopyChoice choice;
        const char *codes;
    } cases[] = {
        {{CopyType::Synchronize, false, true, true}, "[Syn]"},
        {{CopyType::Synchronize, true, false, false}, "[Syn][Rem]"},
        {{CopyType::Mutual, true, true, true}, "[Mut]"},
        {{CopyType::Mutual, false, true, true, true}, "[Mut][Mem]"},
        // The remember box belongs to the mutual choice alone.
        {{CopyType::Synchronize, true, true, true, true}, "[Syn][Rem]"},
        {{CopyType::Copy, true, true, false}, "[Cop][Ren]"},
        {{CopyType::Copy, false, false, true}, "[Cop]"},
        // Each rename box belongs to its own choice.
        {{CopyType::Move, false, false, true}, "[Mov][Ren]"},
        {{CopyType::Move, true, true, false}, "[Mov]"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PendingCopyCodesFor(c.choice), c.codes);
}

// Sources form the outer loop and targets the inner one, so two sources and three targets give six
// rows, the first three all for /data/a.
TEST(WizardRows, EverySourceWithEveryTargetInListOrder) {
    WizardChoice choice;
    choice.pendingCopyCodes = "[Cop][Ren]";
    // Has no effect yet: nameFromSource is on by default, so the rows are named "a" and "b.txt"
    // after their sources.
    choice.name = "ignored";
    choice.sources = {{"/data/a", "[FD][Te]tmp"}, {"/data/b.txt", "[FL]"}};
    choice.targets = {"/t1", "/t2", "/t3"};
    const TaskList rows = WizardRows(choice);
    // Must stop the test on a mismatch, since the loop below indexes the six expected entries by
    // the row count.
    ASSERT_EQ(rows.size(), 6u);
    const char *expected[][4] = {
        {"a", "/data/a", "/t1", "[Cop][Ren][FD][Te]tmp"},
        {"a", "/data/a", "/t2", "[Cop][Ren][FD][Te]tmp"},
        {"a", "/data/a", "/t3", "[Cop][Ren][FD][Te]tmp"},
        {"b.txt", "/data/b.txt", "/t1", "[Cop][Ren][FL]"},
        {"b.txt", "/data/b.txt", "/t2", "[Cop][Ren][FL]"},
        {"b.txt", "/data/b.txt", "/t3", "[Cop][Ren][FL]"},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const TaskRow want{expected[i][0], expected[i][1], expected[i][2], "",
                           expected[i][3], true,           kTaskNew};
        EXPECT_EQ(rows[i], want) << i;
    }

    // The name box's text, on one line, when the name is not taken from the source.
    choice.nameFromSource = false;
    // Every line break character turns into one space, so "\r\n" leaves two spaces and the final
    // "\n" a trailing one; nothing is trimmed or merged.
    choice.name = "two\r\nlines\n";
    EXPECT_EQ(WizardRows(choice)[5].name, "two  lines ");
    // Without a target there is no pair to make a row from, even though two sources are still set.
    choice.targets.clear();
    EXPECT_TRUE(WizardRows(choice).empty());
}

TEST(WizardRows, VolumePrefixOnSourceAndTarget) {
    WizardChoice choice;
    choice.pendingCopyCodes = "[Syn]";
    choice.volumePrefix = true;
    choice.sources = {{"/no/such/source", "[FD]"}};
    choice.targets = {"relative/target"};
    const TaskRow row = WizardRows(choice).at(0);
    // A path whose volume has no label (here: none at all) gets an empty one.
    EXPECT_EQ(row.target, "[]relative/target");
    // The source's label may differ between machines, so the test checks just that a bracketed
    // label stands directly before the path.
    EXPECT_EQ(row.source.front(), '[');
    EXPECT_NE(row.source.find("]/no/such/source"), std::string::npos);
}

// A trailing slash does not count, so "/media/usb/" gives "usb". The root has no last component;
// the task name then falls back to "/", also when it is written "//".
TEST(WizardRows, TaskNameFromAPath) {
    const struct {
        const char *path, *component, *name;
    } cases[] = {
        {"/home/ann/Pictures", "Pictures", "Pictures"},
        {"/home/ann/report.odt", "report.odt", "report.odt"},
        {"/media/usb/", "usb", "usb"},
        {"/a", "a", "a"},
        {"/", "", "/"},
        {"//", "", "/"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(LastPathComponent(c.path), c.component) << c.path;
        EXPECT_EQ(TaskNameFromPath(c.path), c.name) << c.path;
    }
}

// An empty result means the path can be stored, which includes non-ASCII letters in valid UTF-8. A
// lone carriage return counts as a line break, and "\xe9" at the end fails as UTF-8 because its
// continuation bytes are absent. The message repeats the path unchanged.
TEST(WizardRows, PathsThatAListCannotHoldAreTold) {
    EXPECT_EQ(UnstorablePathWarning("/home/ann/Ünïcode ok"), "");
    EXPECT_EQ(UnstorablePathWarning("/x/two\nlines"),
              "The path contains a line break and can not be stored in a task list: /x/two\nlines");
    EXPECT_EQ(UnstorablePathWarning("/x/cr\r"),
              "The path contains a line break and can not be stored in a task list: /x/cr\r");
    EXPECT_EQ(UnstorablePathWarning("/x/latin\xe9"),
              "The path is not UTF-8 text and can not be stored in a task list: /x/latin\xe9");
}

// An empty optional means the row says nothing about that setting, whereas false means the box is
// to be cleared: "[Mov][FD]" clears the rename box for moving and leaves the one for copying
// unset. With both "[Cop]" and "[Syn]" present, synchronize wins and neither rename box is set. In
// the last case, taking "[Ren]" out of "[Sy[Ren]n]" leaves a new "[Syn]", which stays in the
// attribute and does not change the type from move.
TEST(WizardRows, RowReadForTheWizard) {
    const struct {
        const char *options;
        std::optional<CopyType> type;
        bool remove;
        std::optional<bool> copyRename, moveRename;
        const char *attribute;
        bool remember = false;
    } cases[] = {
        {"[Syn][Rem][FD]", CopyType::Synchronize, true, {}, {}, "[FD]"},
        {"[Syn][FD][Liw]a;b[Es]", CopyType::Synchronize, false, {}, {}, "[FD][Liw]a;b[Es]"},
        {"[Mov][Ren][FD]", CopyType::Move, false, {}, true, "[FD]"},
        {"[Mov][FD]", CopyType::Move, false, {}, false, "[FD]"},
        {"[Cop][Ren][FL]", CopyType::Copy, false, true, {}, "[FL]"},
        {"[Cop][FD][Te]tmp", CopyType::Copy, false, false, {}, "[FD][Te]tmp"},
        {"[Mut][FD]", CopyType::Mutual, false, {}, {}, "[FD]"},
        {"[Mut][Mem][FD][Eh]", CopyType::Mutual, false, {}, {}, "[FD][Eh]", true},
        // Only a mutual task remembers.
        {"[Syn][Mem][FD]", CopyType::Synchronize, false, {}, {}, "[FD]", false},
        // No copy code: the wizard keeps its choice; the remove box is cleared.
        {"[FD][Eh]", {}, false, {}, {}, "[FD][Eh]"},
        // A file source keeps no filters, whatever else the field holds.
        {"[Syn][FL][Te]x", CopyType::Synchronize, false, {}, {}, "[FL]"},
        // Copy codes are taken out wherever they stand, each in one pass.
        {"[Cop][FD][Syn]", CopyType::Synchronize, false, {}, {}, "[FD]"},
        {"[Mov][FD][Li][Sy[Ren]n]", CopyType::Move, false, {}, true, "[FD][Li][Syn]"},
    };
    for (const auto &c : cases) {
        const TaskRow row{"T", "/s", "/t", "", c.options, true, kTaskNew};
        const RowInWizard shown = ReadRowForWizard(row);
        EXPECT_EQ(shown.copyType, c.type) << c.options;
        EXPECT_EQ(shown.removeUnmatched, c.remove) << c.options;
        EXPECT_EQ(shown.copyRename, c.copyRename) << c.options;
        EXPECT_EQ(shown.moveRename, c.moveRename) << c.options;
        EXPECT_EQ(shown.sourceAttribute, c.attribute) << c.options;
        EXPECT_EQ(shown.remember, c.remember) << c.options;
    }

    // Both a named label and an empty "[]" are stripped from the paths and turn the volume prefix
    // on. The empty name stays empty rather than being derived from the source path.
    const RowInWizard shown =
        ReadRowForWizard({"", "[Backup]/media/b/Pictures", "[]/srv/x", "t", "[Syn][FD]", true, 5});
    EXPECT_EQ(shown.name, "");
    EXPECT_EQ(shown.sourcePath, "/media/b/Pictures");
    EXPECT_TRUE(shown.volumePrefix);
    EXPECT_EQ(shown.targetPath, "/srv/x");
    EXPECT_FALSE(ReadRowForWizard({"n", "/a", "/b", "", "[Syn][FD]", true, 4}).volumePrefix);
}

// The versions folder follows the option string's other codes; one left
// empty is the one beside each target, and only a mutual task keeps a
// folder of the source side. Read back for editing as it was chosen.
TEST(WizardRows, VersionsFolderBesideEachTargetAndReadBack) {
    WizardChoice choice;
    choice.sources = {{"/data/a", "[FD][Te]tmp"}};
    choice.targets = {"/t1", "/t2"};
    // The empty first value leaves the target side's versions folder open, so it is worked out per
    // row; the second is the folder for the source side.
    choice.versions =
        VersionKeeping{"", "/elsewhere/src versions", VersionNaming::StampPerFile, 30, 3, 0};
    for (const char *codes : {"[Syn]", "[Mut]"}) {
        SCOPED_TRACE(codes);
        choice.pendingCopyCodes = codes;
        const TaskList rows = WizardRows(choice);
        ASSERT_EQ(rows.size(), 2u);
        // Compares as a string, because comparing two character pointers would compare addresses
        // instead of text.
        const bool mutual = std::string(codes) == "[Mut]";
        // The version settings are written as naming, three numbers and folder, with the folder
        // last: "F,30,3,0,/t1 versions" for the first target.
        EXPECT_EQ(rows[0].options, std::string(codes) + "[FD][Te]tmp[Ver]F,30,3,0,/t1 versions" +
                                       (mutual ? "[Vsr]/elsewhere/src versions" : ""));
        // Reads the second row, so the folder found must be the one beside /t2, already filled in
        // rather than empty. The free text "tmp" must also end where "[Ver]" begins.
        const RowInWizard shown = ReadRowForWizard(rows[1]);
        EXPECT_EQ(shown.sourceAttribute, "[FD][Te]tmp");
        ASSERT_TRUE(shown.versions);
        EXPECT_EQ(shown.versions->folder, "/t2 versions");
        EXPECT_EQ(shown.versions->sourceFolder, mutual ? "/elsewhere/src versions" : "");
        EXPECT_EQ(shown.versions->keepAtLeast, 3);
    }
    // A task without them reads as before.
    EXPECT_FALSE(ReadRowForWizard({"n", "/s", "/t", "", "[Syn][FD][Eh]", true, 4}).versions);
}

} // namespace
} // namespace tf
