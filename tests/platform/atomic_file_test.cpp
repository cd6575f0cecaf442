// Replacing the program's own files while other processes replace them too,
// and after a writer was killed halfway.
#include "platform/atomic_file.h"
#include "platform/directory.h"
#include "platform/file_lock.h"
#include "platform/text_file.h"

#include "support/lock_holder.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tf;
using tf::test::TempDir;

namespace {

// lstat looks at the link itself, so a dangling link counts too, and a path that does not exist
// gives false.
bool IsLink(const std::string &path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Whether another open of path could lock it now.
bool Lockable(const std::string &path) {
    // False also comes from a path that cannot be opened. The writer asked about may be in this
    // same process, so the lock has to conflict between two opens within one process.
    const int fd = OpenToLock(path, false);
    const bool free = fd >= 0 && TryLock(fd) == LockTry::Held;
    // Closing gives back a lock that was just taken, so asking leaves the file free for the next
    // writer.
    if (fd >= 0)
        close(fd);
    return free;
}

} // namespace

TEST(OwnFileReplacement, LeftoversThatNobodyHoldsGoAtTheNextWriteWhateverTheirAge) {
    TempDir dir;
    const std::string file = dir / "Tasks.tsk";
    test::WriteFile(file, "old\r\n");
    test::WriteFile(dir / "elsewhere/file", "kept");
    struct Entry {
        const char *name;
        bool removed;
    } entries[] = {
        {"Tasks.tsk.tandemfold-a1B2c3.tmp", true},      // left years ago
        {"Tasks.tsk.tandemfold-Zz9Yy8.tmp", true},      // left a moment ago
        {"Tasks.tsk.tandemfold-held01.tmp", false},     // its writer still runs
        {"Other.tsk.tandemfold-a1B2c3.tmp", false},     // another file's
        {"Tasks.tsk.backup", false},                    // the user's own
        {"Tasks.tsk.a1B2c3", false},                    // could be the user's too
        {"Tasks.tsk.tandemfold-a1B2.tmp", false},       // not a name this program gives
        {"Tasks.tsk.tandemfold-a1B2c3.tmp.old", false}, // nor this
    };
    for (const Entry &e : entries)
        test::WriteFile(dir / e.name, "half writ");
    // The first row goes back to 1 January 2000 while the second keeps the time of its writing;
    // both must go, so the table's first row has to stay the old one.
    test::SetWriteTime(dir / entries[0].name, 946684800);
    // The link, folder and pipe have names of the same form as the removed leftovers, with six
    // characters between the dash and .tmp, so only their kind can spare them.
    ASSERT_EQ(symlink((dir / "elsewhere/file").c_str(),
                      (dir / "Tasks.tsk.tandemfold-link01.tmp").c_str()),
              0);
    test::MakeFolders(dir / "Tasks.tsk.tandemfold-fold01.tmp");
    // Opening a pipe for reading ordinarily blocks until a writer comes, so a clean-up that opened
    // it that way would hang here.
    ASSERT_EQ(mkfifo((dir / "Tasks.tsk.tandemfold-pipe01.tmp").c_str(), 0600), 0);
    test::LockHolder writer(dir / "Tasks.tsk.tandemfold-held01.tmp");
    ASSERT_TRUE(writer.holds());

    ASSERT_TRUE(WriteTextFile(file, {"new"}));
    EXPECT_EQ(test::ReadFile(file), "new\r\n");
    for (const Entry &e : entries)
        EXPECT_EQ(FileExists(dir / e.name), !e.removed) << e.name;
    EXPECT_EQ(test::ReadFile(dir / "Tasks.tsk.tandemfold-held01.tmp"), "half writ");
    EXPECT_TRUE(IsLink(dir / "Tasks.tsk.tandemfold-link01.tmp"));
    EXPECT_EQ(test::ReadFile(dir / "elsewhere/file"), "kept");
    EXPECT_TRUE(DirectoryExists(dir / "Tasks.tsk.tandemfold-fold01.tmp"));
    EXPECT_TRUE(FileExists(dir / "Tasks.tsk.tandemfold-pipe01.tmp"));
    EXPECT_TRUE(FileExists(dir / "Tasks.tsk.lock")) << "a lock file is never removed";
}

TEST(OwnFileReplacement, AWriterHoldsItsTurnAndItsTemporaryUntilItCommits) {
    TempDir dir;
    const std::string file = dir / "logs.log";
    test::WriteFile(file, "old\r\n");
    {
        AtomicFileWriter writer;
        writer.lock(file, {});
        EXPECT_FALSE(Lockable(LockFilePath(file))) << "taken before the caller reads the file";
        ASSERT_TRUE(writer.open(file));
        // The temporary's name is not known beforehand, so it is found by elimination: without the
        // file and its lock file, exactly one name must be left before names[0] is read.
        std::vector<std::string> names;
        ASSERT_EQ(ListNames(dir.path(), names), 0);
        std::erase(names, "logs.log");
        std::erase(names, "logs.log.lock");
        ASSERT_EQ(names.size(), 1u);
        EXPECT_FALSE(Lockable(dir / names[0])) << names[0];
        writer.write("new\r\n");
        ASSERT_TRUE(writer.commit());
        EXPECT_TRUE(Lockable(LockFilePath(file))) << "the turn ends with the rename";
    }
    EXPECT_EQ(test::ReadFile(file), "new\r\n");
    // The numbers are sizes: "new" with its line end is 5 bytes, the lock file stays behind empty,
    // and the temporary is gone because the commit renamed it onto the file.
    EXPECT_EQ(test::TreeListing(dir.path()), "f logs.log 5\nf logs.log.lock 0\n");
}

TEST(OwnFileReplacement, WithoutItsTurnAWriterWaitsAWhileThenWritesAndRemovesNothing) {
    TempDir dir;
    const std::string file = dir / "Settings.sts";
    const std::string leftover = dir / "Settings.sts.tandemfold-a1B2c3.tmp";
    test::WriteFile(leftover, "half writ");
    // Stopped in the middle of its replacement, say; the settings must still
    // be saved.
    test::LockHolder holder(LockFilePath(file));
    // A leftover of this form is removed when the lock file is free, so the last check means
    // something only while the turn is held here.
    ASSERT_TRUE(holder.holds());
    ASSERT_TRUE(WriteTextFile(file, {"[log]", "1"}));
    EXPECT_EQ(test::ReadFile(file), "[log]\r\n1\r\n");
    EXPECT_TRUE(FileExists(leftover))
        << "the holder may be between making its temporary and locking it";
}

TEST(OwnFileReplacement, ALockFileThatIsNoPlainFileNeitherHangsNorStopsTheWrite) {
    TempDir dir;
    test::WriteFile(dir / "elsewhere/file", "kept");
    struct Case {
        const char *what;
        std::function<void(const std::string &lockPath)> make;
    } cases[] = {
        {"pipe", [](const std::string &p) { mkfifo(p.c_str(), 0600); }},
        {"folder", [](const std::string &p) { test::MakeFolders(p); }},
        {"link to a file",
         [&](const std::string &p) { symlink((dir / "elsewhere/file").c_str(), p.c_str()); }},
        {"dangling link",
         [&](const std::string &p) { symlink((dir / "elsewhere/none").c_str(), p.c_str()); }},
    };
    for (const Case &c : cases) {
        const std::string file = dir / (std::string(c.what) + ".tsk");
        c.make(LockFilePath(file));
        EXPECT_TRUE(WriteFileAtomically(file, "x")) << c.what;
        EXPECT_EQ(test::ReadFile(file), "x") << c.what;
    }
    EXPECT_EQ(test::ReadFile(dir / "elsewhere/file"), "kept");
    // Opening a dangling link with leave to create would make its target, and the folder elsewhere
    // already exists, so a file here would mean that the link was followed.
    EXPECT_FALSE(FileExists(dir / "elsewhere/none"));
}

TEST(OwnFileReplacement, ANameOfTheLongestLengthIsReplacedAndItsLeftoversFound) {
    TempDir dir;
    // Two-byte characters: the shortened names end before the character that
    // would not fit, never inside it.
    std::string characters;
    for (int i = 0; i < 125; ++i)
        characters += "\xc3\xa9";
    const std::string name = characters + ".tsk"; // 254 bytes
    // With names of at most 255 bytes, the 22-byte ending leaves 233; that would split a two-byte
    // character, so the stem stops at 232 bytes, 116 whole characters.
    const std::string leftover = characters.substr(0, 232) + ".tandemfold-a1B2c3.tmp";
    test::WriteFile(dir / name, "old");
    test::WriteFile(dir / leftover, "half writ");

    ASSERT_TRUE(WriteFileAtomically(dir / name, "new"));
    EXPECT_EQ(test::ReadFile(dir / name), "new");
    EXPECT_FALSE(FileExists(dir / leftover));
    // Adding .lock to the whole 254-byte name would give 259 bytes, so the lock name drops .tsk:
    // 250 bytes of characters and 5 of .lock make exactly 255.
    EXPECT_TRUE(FileExists(dir / (characters + ".lock")));
    std::vector<std::string> names;
    ASSERT_EQ(ListNames(dir.path(), names), 0);
    EXPECT_EQ(names.size(), 2u);
}
