/*
 * Hands literal argument lists to ParseCliArguments and checks the fields it fills in, or the
 * exact text it gives for a refused call. The accepted calls share one CliArguments, so a later
 * call is parsed into an object that earlier calls have already filled. The refused calls run from
 * a table, with a new object and error string per row. The list paths are plain text here; the
 * tests create no such files.
 */
#include "cli/cli_arguments.h"

#include <gtest/gtest.h>

using namespace tf;

TEST(CliArguments, ValidCalls) {
    CliArguments a;
    std::string error;
    ASSERT_TRUE(ParseCliArguments({"run", "list.tsk"}, a, error));
    EXPECT_EQ(a.listPath, "list.tsk");
    EXPECT_FALSE(a.all || a.dryRun || a.noSave);

    // Options may stand before the command, between it and the list, or after the list, and a path
    // with a space stays one argument.
    ASSERT_TRUE(ParseCliArguments(
        {"--all", "run", "--data-folder", "/d", "my list.tsk", "--dry-run", "--no-save"}, a,
        error));
    EXPECT_EQ(a.listPath, "my list.tsk");
    EXPECT_EQ(a.dataFolder, "/d");
    EXPECT_TRUE(a.all && a.dryRun && a.noSave);
    EXPECT_FALSE(a.allowMassRemoval);

    // The object still holds the --all call's results, so the two checks below cover this call's
    // flag and a guard it did not name.
    ASSERT_TRUE(ParseCliArguments({"run", "l.tsk", "--allow-mass-removal"}, a, error));
    EXPECT_TRUE(a.allowMassRemoval);
    EXPECT_FALSE(a.allowEmptySource) << "each guard has its own flag";

    ASSERT_TRUE(ParseCliArguments(
        {"compare", "l.tsk", "--list", "target", "--task", "12", "--data-folder", "/settings"}, a,
        error));
    EXPECT_EQ(a.command, CliCommand::Compare);
    EXPECT_EQ(a.listPath, "l.tsk");
    EXPECT_EQ(a.listSide, "target");
    EXPECT_EQ(a.taskNumber, 12);
    EXPECT_EQ(a.dataFolder, "/settings") << "a comparison reads the settings too";

    ASSERT_TRUE(ParseCliArguments({"watch", "l.tsk", "--data-folder", "/d"}, a, error));
    EXPECT_EQ(a.command, CliCommand::Watch);
    EXPECT_EQ(a.dataFolder, "/d");

    // Of the two operands, the first is the list and the second the path whose versions are
    // wanted.
    ASSERT_TRUE(ParseCliArguments({"versions", "l.tsk", "--task", "3", "/home/ann/a b.txt"}, a,
                                  error));
    EXPECT_EQ(a.command, CliCommand::Versions);
    EXPECT_EQ(a.taskNumber, 3);
    EXPECT_EQ(a.versionPath, "/home/ann/a b.txt");

    ASSERT_TRUE(ParseCliArguments({"--help"}, a, error));
    EXPECT_TRUE(a.help);
}

TEST(CliArguments, WrongCallsSayWhy) {
    struct Case {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{}, "missing command: run LIST.tsk, watch LIST.tsk or compare LIST.tsk"},
        {{"watch"}, "missing task list: watch LIST.tsk"},
        {{"watch", "a.tsk", "--allow-empty-source"},
         "--allow-empty-source is not an option of watch"},
        {{"watch", "a.tsk", "--dry-run"}, "--dry-run is not an option of watch"},
        {{"run"}, "missing task list: run LIST.tsk"},
        {{"start", "a.tsk"}, "unknown command start"},
        {{"run", "a.tsk", "b.tsk"}, "only one task list can be run at a time"},
        {{"run", "a.tsk", "--fast"}, "unknown option --fast"},
        {{"run", "a.tsk", "--data-folder"}, "--data-folder needs a folder"},
        {{"compare", "a.tsk", "--allow-mass-removal"},
         "--allow-mass-removal is not an option of compare"},
        {{"versions", "a.tsk", "--list", "source"}, "--list is not an option of versions"},
        {{"versions", "a.tsk", "--dry-run"}, "--dry-run is not an option of versions"},
        {{"versions", "a.tsk", "p", "q"}, "versions lists the versions of one path at a time"},
    };
    // With a new error string per row, a message left by the row before cannot satisfy the
    // comparison.
    for (const auto &c : cases) {
        CliArguments a;
        std::string error;
        EXPECT_FALSE(ParseCliArguments(c.args, a, error));
        EXPECT_EQ(error, c.error);
    }
}
