/*
 * Checks paths that may start with a volume label in brackets, such as [Data]/mnt/x. Stripping
 * works on the text alone, while matching and availability compare the label with that of the
 * mounted volume, so those tests mount small ext4 volumes.
 */
#include "tasks/volume_prefix.h"

#include "support/mounts.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

using namespace tf;

// The prefix ends at the first closing bracket, so "[a]b]/x" leaves "b]/x". Without a closing
// bracket the result is empty.
TEST(VolumePrefix, Strip) {
    struct Case {
        std::string path, bare;
    } cases[] = {
        {"/home/a", "/home/a"},  {"[Data]/mnt/x", "/mnt/x"}, {"[]/mnt/x", "/mnt/x"},
        {"[no close/mnt/x", ""}, {"[a]b]/x", "b]/x"},        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(StripVolumePrefix(c.path), c.bare) << c.path;
}

TEST(VolumePrefix, MatchesAndAvailabilityFollowTheRealLabel) {
    test::Ext4Volume volume(16, "Data");
    TF_SKIP_UNLESS_MOUNTED(volume);
    std::string folder = volume.path() + "/Backup";
    test::MakeFolders(folder);

    EXPECT_EQ(WithVolumePrefix(folder), "[Data]" + folder);
    // Matching looks only at the label, so a missing folder on the right volume matches but is not
    // available. A path without a prefix matches whatever the label is.
    struct Case {
        std::string path;
        bool matches, available;
    } before[] = {
        {"[Data]" + folder, true, true},
        {"[DATA]" + folder, false, false},
        {"[]" + folder, false, false},
        {"[Data]" + folder + "/missing", true, false},
        {folder, true, true},
        {"[Data" + folder, false, false},
    };
    for (const auto &c : before) {
        EXPECT_EQ(VolumeMatches(c.path), c.matches) << c.path;
        EXPECT_EQ(PathAvailable(c.path), c.available) << c.path;
    }

    // Relabelled from Data to DATA: the exact comparison no longer matches.
    ASSERT_TRUE(volume.relabel("DATA"));
    EXPECT_FALSE(VolumeMatches("[Data]" + folder));
    EXPECT_FALSE(PathAvailable("[Data]" + folder));
    EXPECT_TRUE(PathAvailable("[DATA]" + folder));

    test::Ext4Volume blank(16, "");
    TF_SKIP_UNLESS_MOUNTED(blank);
    // Empty brackets stand for a volume without a label; above, they did not match the one
    // labelled Data.
    EXPECT_TRUE(VolumeMatches("[]" + blank.path()));
    EXPECT_TRUE(PathAvailable("[]" + blank.path()));
    EXPECT_EQ(VolumeLabelOf("ab"), "") << "a short relative text names no volume";
}
