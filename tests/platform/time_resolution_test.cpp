#include "platform/time_resolution.h"

#include "platform/directory.h"
#include "platform/volume.h"
#include "support/mounts.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <memory>

using namespace tf;
using tf::test::HasTemporaryIn;

namespace {

constexpr FileTime kSecond = kTicksPerSecond;

} // namespace

// Each volume's grid, as its type tells it and as a probe file measures it
// (the way a share whose grid depends on its server is learned).
TEST(TimeResolution, KnownFromTheTypeAndMeasuredWhereTheServerDecides) {
    test::UseUtcTimeZone utc; // fusefat reads times back in local time
    test::Ext4Volume ext4(16, "");
    TF_SKIP_UNLESS_MOUNTED(ext4);
    test::Ext4Volume oldExt4(16, "", 128);
    TF_SKIP_UNLESS_MOUNTED(oldExt4);
    test::TmpfsVolume tmpfs(1024);
    TF_SKIP_UNLESS_MOUNTED(tmpfs);
    test::FatVolume fat(16);
    TF_SKIP_UNLESS_MOUNTED(fat);
    test::SshfsVolume sftp;
    TF_SKIP_UNLESS_MOUNTED(sftp);

    const struct {
        std::string folder;
        FileTime grid;
    } volumes[] = {
        {ext4.path(), 1},          {oldExt4.path(), kSecond}, {tmpfs.path(), 1},
        {fat.path(), 2 * kSecond}, {sftp.path(), kSecond},
    };
    for (const auto &v : volumes) {
        SCOPED_TRACE(v.folder);
        const std::string type = FileSystemTypeName(v.folder);
        EXPECT_EQ(TimeResolution(v.folder, type, false), v.grid) << type;
        // As if the type said nothing: only a probe may tell, and only where
        // writing is allowed.
        EXPECT_EQ(TimeResolution(v.folder, "NFS4", false), 1);
        EXPECT_EQ(TimeResolution(v.folder, "NFS4", true), v.grid);
        EXPECT_FALSE(HasTemporaryIn(v.folder));
    }
    // A folder the probe cannot write into is compared exactly.
    EXPECT_EQ(TimeResolution(sftp.path() + "/missing", "NFS4", true), 1);
}
