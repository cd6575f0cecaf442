#include "app/autostart_entry.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace tf {
namespace {

// The Exec line keeps a path whole whatever it holds, and a path a desktop
// entry cannot hold gives no entry.
TEST(AutostartEntry, ExecQuotesThePathAndTheConfigFolderIsHonoured) {
    const std::string text = AutostartEntryText("/opt/my \"best\" $tools/50%/tandemfold");
    EXPECT_NE(text.find("Exec=\"/opt/my \\\"best\\\" \\$tools/50%%/tandemfold\" --minimized\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(AutostartEntryText("/opt/a\nb"), "");

    const test::TempDir config;
    setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    EXPECT_EQ(AutostartEntryPath(), config / "autostart/tandemfold.desktop");
    // A relative value is not a base directory: the home folder's is used.
    setenv("XDG_CONFIG_HOME", "relative", 1);
    setenv("HOME", config.path().c_str(), 1);
    EXPECT_EQ(AutostartEntryPath(), config / ".config/autostart/tandemfold.desktop");
    EXPECT_EQ(WriteAutostartEntry("/usr/bin/tandemfold"), "");
    EXPECT_TRUE(AutostartEntryExists());
    EXPECT_EQ(RemoveAutostartEntry(), "");
    EXPECT_FALSE(AutostartEntryExists());
    EXPECT_EQ(RemoveAutostartEntry(), "") << "nothing to remove is no error";
    unsetenv("XDG_CONFIG_HOME");
}

} // namespace
} // namespace tf
