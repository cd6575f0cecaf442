// A folder's default ACL is asked once while its answer is held, under any
// spelling of the folder's path, and asked anew once no one holds it.

#include "platform/folder_acl_answers.h"
#include "platform/open_folder.h"
#include "support/metadata_tree.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/xattr.h>

namespace tf {
namespace {

TEST(FolderAclAnswers, HeldAnswerIsAskedOnceAndForgottenWithTheLastHolder) {
    test::TempDir dir;
    const std::string folder = dir / "shared";
    test::MakeFolders(folder);
    const auto giveDefaultAcl = [&] {
        return test::SetAttribute(folder, "system.posix_acl_default", test::DefaultAcl());
    };
    const auto takeDefaultAclAway = [&] {
        return removexattr(folder.c_str(), "system.posix_acl_default") == 0;
    };

    EXPECT_FALSE(GivesAclsToNewFiles(folder));
    if (!giveDefaultAcl())
        GTEST_SKIP() << "no POSIX ACLs here";
    EXPECT_TRUE(GivesAclsToNewFiles(folder)) << "not held: asked each time";
    ASSERT_TRUE(takeDefaultAclAway());
    {
        OpenFolder walkLevel(folder + "/");
        {
            const HeldFolderAclAnswer moving(folder);
            EXPECT_FALSE(GivesAclsToNewFiles(folder + "/"));
            ASSERT_TRUE(giveDefaultAcl());
            EXPECT_FALSE(GivesAclsToNewFiles(folder)) << "held: the first answer";
        }
        EXPECT_FALSE(walkLevel.givesAcls()) << "still held by the open folder";
    }
    EXPECT_TRUE(GivesAclsToNewFiles(folder)) << "no longer held: asked anew";
    EXPECT_FALSE(GivesAclsToNewFiles(dir.path())) << "another folder has its own answer";
}

} // namespace
} // namespace tf
