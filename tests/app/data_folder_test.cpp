/*
 * Checks which folder is chosen for the program's data: the program's own when it can be written
 * or already holds settings, else one under the user's data folder, created when missing. The
 * tests build temporary folders, compare the returned path with its closing slash, then look on
 * disk for what the choice left behind. The last test first passes the program folder through
 * DataCandidateFolder, whose "" makes ChooseDataFolder go to the user's folder.
 */
#include "app/data_folder.h"

#include "platform/directory.h"
#include "read_only_folder.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace tf {
namespace {

using test::MakeFolders;
using test::ReadOnlyFolder;
using test::TempDir;
using test::WriteFile;

TEST(DataFolder, WritableProgramFolderIsUsedAndTheProbeRemoved) {
    TempDir program, appData;
    EXPECT_EQ(ChooseDataFolder(program.path(), appData.path()), program.path() + "/");
    EXPECT_FALSE(DirectoryExists(program / "_testwrite"));
    EXPECT_FALSE(DirectoryExists(appData / "Brackwater"));
}

TEST(DataFolder, LeftoverProbeFolderMeansTheProgramFolderAndStays) {
    TempDir program, appData;
    MakeFolders(program / "_testwrite");
    // The slash given here must not be doubled in the result. The probe folder was there before
    // the call, so the call must not remove it.
    EXPECT_EQ(ChooseDataFolder(program.path() + "/", appData.path()), program.path() + "/");
    EXPECT_TRUE(DirectoryExists(program / "_testwrite"));
}

TEST(DataFolder, ReadOnlyProgramFolderMovesToTheUsersFolder) {
    ReadOnlyFolder program;
    TF_SKIP_UNLESS_READ_ONLY(program);
    TempDir appData;
    const std::string expected = appData.path() + "/Brackwater/Tandemfold/";
    EXPECT_EQ(ChooseDataFolder(program.path(), appData.path()), expected);
    EXPECT_TRUE(DirectoryExists(expected));
    // A second start finds the folders already there.
    EXPECT_EQ(ChooseDataFolder(program.path(), appData.path() + "/"), expected);
}

TEST(DataFolder, ReadOnlyProgramFolderWithSettingsIsKept) {
    // The settings file alone decides here: the folder cannot be written, yet it stays the data
    // folder and nothing is created for the user.
    ReadOnlyFolder program(std::map<std::string, std::string>{{"Settings.sts", "[log]\r\n1\r\n"}});
    TF_SKIP_UNLESS_READ_ONLY(program);
    TempDir appData;
    EXPECT_EQ(ChooseDataFolder(program.path(), appData.path()), program.path() + "/");
    EXPECT_FALSE(DirectoryExists(appData / "Brackwater"));
}

TEST(DataFolder, ANewAccountsMissingDataFolderIsCreated) {
    TempDir home;
    const std::string appData = home / ".local/share";
    EXPECT_EQ(ChooseDataFolder("", appData), appData + "/Brackwater/Tandemfold/");
    EXPECT_TRUE(DirectoryExists(appData + "/Brackwater/Tandemfold"));
    struct stat st;
    ASSERT_EQ(stat((home / ".local").c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions; 0700 lets the owner alone into
    // the parent folder that was created on the way.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(DataFolder, UnknownProgramFolderGoesToTheUsersFolder) {
    TempDir appData;
    EXPECT_EQ(ChooseDataFolder("", appData.path()), appData.path() + "/Brackwater/Tandemfold/");
}

TEST(DataFolder, InstalledProgramKeepsNoDataBesideItself) {
    TempDir prefix, appData;
    const std::string bin = prefix / "bin";
    MakeFolders(bin);
    // A build tree or a portable copy keeps its data beside itself...
    EXPECT_EQ(DataCandidateFolder(bin), bin);
    // ...an installed one does not, even where its folder is writable (root).
    WriteFile(prefix / "share/tandemfold/help.html", "<html></html>");
    // Both spellings of the folder must be recognised as installed, with and without the closing
    // slash.
    for (const std::string &folder : {bin, bin + "/"}) {
        const std::string candidate = DataCandidateFolder(folder);
        EXPECT_EQ(candidate, "");
        EXPECT_EQ(ChooseDataFolder(candidate, appData.path()),
                  appData.path() + "/Brackwater/Tandemfold/");
    }
    EXPECT_FALSE(DirectoryExists(bin + "/_testwrite"));
}

} // namespace
} // namespace tf
