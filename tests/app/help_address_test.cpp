/*
 * Checks that the help page is looked for beside the program and in the share folder next to its
 * own, giving a file address or "".
 */
#include "app/help_address.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace tf {
namespace {

using test::TempDir;
using test::WriteFile;

TEST(HelpAddress, InstalledPageBesideTheProgramOrInItsShareFolder) {
    TempDir root;
    test::MakeFolders(root / "bin");
    EXPECT_EQ(InstalledHelpPage(root / "bin"), "");
    WriteFile(root / "share/tandemfold/help.html", "<html></html>");
    EXPECT_EQ(InstalledHelpPage(root / "bin"),
              "file://" + root.path() + "/share/tandemfold/help.html");
    // The share page still exists, so this shows that the page beside the program wins.
    WriteFile(root / "bin/help.html", "<html></html>");
    EXPECT_EQ(InstalledHelpPage(root / "bin/"), "file://" + root.path() + "/bin/help.html");
    EXPECT_EQ(InstalledHelpPage(""), "");
}

} // namespace
} // namespace tf
