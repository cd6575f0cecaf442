// The tree checker finds nothing between two copies that `cp -a` makes of
// one tree, and names each kind of difference a copy could get wrong.

#include "support/metadata_tree.h"
#include "support/temp_dir.h"
#include "support/tree_checker.h"

#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace tf::test {
namespace {

// The paths stand between single quotes in the shell command, so spaces are fine but a quote
// inside a path would end the argument early. The target must not exist yet: cp puts its copy
// inside a folder that is already there instead of making the copy under that name.
bool CopyWithCpA(const std::string &from, const std::string &to) {
    return std::system(("cp -a '" + from + "' '" + to + "'").c_str()) == 0;
}

// Sets path's last-write time (a link's own) to that of the same entry of model.
void TakeTime(const std::string &model, const std::string &path) {
    // lstat here and AT_SYMLINK_NOFOLLOW below belong together: without them a link would hand
    // over, or receive, the times of the file it points to. A failed ASSERT leaves only this
    // helper, and the calling test goes on, marked as failed.
    struct stat st;
    ASSERT_EQ(lstat(model.c_str(), &st), 0) << model;
    const timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// The metadata tree, with a group of three names for one file (one of them
// in another folder) and two links.
std::string BuildTreeWithLinks(const std::string &root) {
    // An empty string means the tree is complete; any other text is the reason the caller gives
    // for skipping the test.
    const std::string why = BuildMetadataTree(root);
    if (!why.empty())
        return why;
    WriteFile(root + "/linked/a", "one file, three names");
    if (link((root + "/linked/a").c_str(), (root + "/linked/b").c_str()) != 0 ||
        link((root + "/linked/a").c_str(), (root + "/old/c").c_str()) != 0)
        return "no hard links here";
    // The first link's text is resolved from root, where the link stands. The second leads
    // nowhere, so a check that followed links would fail on it.
    if (symlink("old/deep/note.txt", (root + "/to-note").c_str()) != 0 ||
        symlink("nowhere", (root + "/linked/dangling").c_str()) != 0)
        return "no symbolic links here";
    return "";
}

TEST(TreeChecker, TwoCopiesByCpAAreAlikeAndEachChangeIsNamed) {
    // Giving files to another owner and setting security.capability both need privileges that an
    // ordinary user lacks.
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give files away and set capabilities";
    TempDir dir;
    const std::string why = BuildTreeWithLinks(dir / "tree");
    if (!why.empty())
        GTEST_SKIP() << why;
    ASSERT_TRUE(CopyWithCpA(dir / "tree", dir / "one"));
    ASSERT_TRUE(CopyWithCpA(dir / "tree", dir / "two"));
    // The unchanged copies must compare as equal first; otherwise the cases below could not tell a
    // change they made from a difference cp left behind.
    EXPECT_EQ(TreeDifferences(dir / "one", dir / "two"), std::vector<std::string>{});

    const std::string a = dir / "one";
    // Each case changes a fresh copy b of a. In the expected texts the value left of the slash is
    // a's and the one right of it is b's, so chmod to 0600 reads "mode 0644 / 0600".
    const struct {
        const char *change;
        std::function<void(const std::string &b)> make;
        std::vector<std::string> expected;
    } cases[] = {
        {"chmod",
         [](const std::string &b) { chmod((b + "/owned.txt").c_str(), 0600); },
         {"/owned.txt: mode 0644 / 0600"}},
        {"chown",
         [](const std::string &b) { lchown((b + "/owned.txt").c_str(), 0, 0); },
         {"/owned.txt: owner 65534 / 0"}},
        {"chgrp",
         [](const std::string &b) { lchown((b + "/owned.txt").c_str(), kNobody, kNobody); },
         {"/owned.txt: group 0 / 65534"}},
        {"a nanosecond on a folder's time",
         [](const std::string &b) { SetWriteTime(b + "/old/deep", kOldTime, 987654322); },
         {"/old/deep: time 946684800.987654321 / 946684800.987654322"}},
        {"an extended attribute",
         [](const std::string &b) { SetAttribute(b + "/shared/inner.txt", "user.new", "x\n"); },
         {"/shared/inner.txt: user.new (none) / x\\x0a"}},
        {"a capability gone",
         [](const std::string &b) { removexattr((b + "/prog").c_str(), "security.capability"); },
         {"/prog: security.capability "
          "\\x01\\x00\\x00\\x02\\x00\\x04\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00"
          "\\x00\\x00\\x00 / (none)"}},
        {"a default ACL gone",
         [](const std::string &b) {
             removexattr((b + "/shared").c_str(), "system.posix_acl_default");
         },
         {"/shared: system.posix_acl_default u::rwx,u:65534:r-x,g::r-x,m::r-x,o::r-x / (none)"}},
        {"another link text",
         [&a](const std::string &b) {
             // Replacing the link gives the new one its own time and also alters the time of the
             // folder holding it. Both are set back to a's, so that the link text is the one
             // difference left to report.
             unlink((b + "/to-note").c_str());
             symlink("old/c", (b + "/to-note").c_str());
             TakeTime(a + "/to-note", b + "/to-note");
             TakeTime(a, b);
         },
         {"/to-note: link text old/deep/note.txt / old/c"}},
        {"a name taken out of its group",
         [&a](const std::string &b) {
             // The copy has the same content and metadata but is a file of its own. Renamed over
             // b, it leaves /linked/a and /old/c as a group of two. All three names are reported,
             // since the group of each has changed.
             CopyWithCpA(b + "/linked/b", b + "/linked/copy");
             rename((b + "/linked/copy").c_str(), (b + "/linked/b").c_str());
             TakeTime(a + "/linked", b + "/linked");
         },
         {"/linked/a: one file with /linked/a /linked/b /old/c / /linked/a /old/c",
          "/linked/b: one file with /linked/a /linked/b /old/c / /linked/b",
          "/old/c: one file with /linked/a /linked/b /old/c / /linked/a /old/c"}},
        {"a file missing",
         [&a](const std::string &b) {
             // Removing the name touches the folder's last-write time, which would show up as a
             // second difference if it were not put back.
             unlink((b + "/old/deep/note.txt").c_str());
             TakeTime(a + "/old/deep", b + "/old/deep");
         },
         {"/old/deep/note.txt: only in " + a}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.change);
        // c is a reference into the array, so the subtraction gives the case's index: changed-0,
        // changed-1 and so on. A new name each time keeps one case's change out of the next.
        const std::string b = dir / (std::string("changed-") + std::to_string(&c - cases));
        ASSERT_TRUE(CopyWithCpA(a, b));
        c.make(b);
        EXPECT_EQ(TreeDifferences(a, b), c.expected);
    }
}

} // namespace
} // namespace tf::test
