// A remote side's file handed to the desktop: its address as the desktop's
// programs read it, and why it could not be opened.
#include "app/remote_opening.h"

#include "scripted_prompter.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

namespace tf {
namespace {

TEST(RemoteOpening, TheAddressIsEncodedByteForByte) {
    const struct {
        SftpAddress address;
        std::string path;
        std::string url;
    } cases[] = {
        {{"", "nas", 0, false, ""}, "/srv/backup", "sftp://nas/srv/backup"},
        {{"ann", "nas.local", 2222, false, ""},
         "/a b/100%/#x?y",
         "sftp://ann@nas.local:2222/a%20b/100%25/%23x%3Fy"},
        {{"", "::1", 22, false, ""}, "/\xff\xfe/j\xc3\xb6rg", "sftp://[::1]:22/%FF%FE/j%C3%B6rg"},
        {{"j\xc3\xb6rg", "nas", 0, false, ""}, "/", "sftp://j%C3%B6rg@nas/"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(DesktopAddressOf(c.address, c.path), c.url);
    }
}

// The desktop's tools as the program finds them on PATH: xdg-open, and
// xdg-mime that names the program set for sftp:// addresses, or none.
class DesktopTools {
  public:
    DesktopTools(bool launcher, const std::string &sftpProgram) {
        old_ = std::getenv("PATH") ? std::getenv("PATH") : "";
        if (launcher)
            tool("xdg-open", "exit 3");
        tool("xdg-mime", "echo '" + sftpProgram + "'");
        setenv("PATH", bin_.path().c_str(), 1);
    }
    ~DesktopTools() { setenv("PATH", old_.c_str(), 1); }

  private:
    void tool(const std::string &name, const std::string &body) {
        test::WriteFile(bin_ / name, "#!/bin/sh\n" + body + "\n");
        chmod((bin_ / name).c_str(), 0755);
    }
    test::TempDir bin_;
    std::string old_;
};

TEST(RemoteOpening, SaysWhyWhenTheDesktopHasNoProgramForIt) {
    const struct {
        bool launcher;
        std::string reason;
    } cases[] = {
        {false, "No program that opens files for the desktop is installed (xdg-open was not "
                "found)."},
        {true, "No program is set to open sftp:// addresses: a file manager that opens folders "
               "on servers sets itself for them."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reason);
        DesktopTools tools(c.launcher, "");
        test::ScriptedPrompter prompter;
        OpenRemoteAddress(prompter, "sftp://ann@nas/srv/a b/file.txt", true);
        ASSERT_EQ(prompter.shown.size(), 1u);
        EXPECT_EQ(prompter.shown[0].text, "Can not open sftp://ann@nas/srv/a%20b\n" + c.reason);
    }
}

} // namespace
} // namespace tf
