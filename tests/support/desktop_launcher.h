#pragma once
// The desktop's launcher as the program finds it on PATH, for as long as the
// object lives: none at all, or an xdg-open that is there but never does
// anything (under the offscreen platform nothing starts it). PATH is put
// back afterwards.

#include "support/temp_dir.h"

#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace tf::test {

class DesktopLauncher {
  public:
    explicit DesktopLauncher(bool installed) {
        if (const char *path = std::getenv("PATH")) {
            hadPath_ = true;
            oldPath_ = path;
        }
        if (installed) {
            const std::string launcher = bin_ / "xdg-open";
            WriteFile(launcher, "#!/bin/sh\nexit 3\n");
            chmod(launcher.c_str(), 0755);
        }
        setenv("PATH", bin_.path().c_str(), 1);
    }
    ~DesktopLauncher() { hadPath_ ? setenv("PATH", oldPath_.c_str(), 1) : unsetenv("PATH"); }
    DesktopLauncher(const DesktopLauncher &) = delete;
    DesktopLauncher &operator=(const DesktopLauncher &) = delete;

  private:
    TempDir bin_;
    bool hadPath_ = false;
    std::string oldPath_;
};

} // namespace tf::test
