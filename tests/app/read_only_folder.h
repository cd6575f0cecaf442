#pragma once
// A folder that nobody, root included, can write to: a small tmpfs mounted
// read-only, holding the given files. Needs root; ok() says whether it could
// be made.

#include "support/temp_dir.h"

#include <map>
#include <string>

namespace tf::test {

class ReadOnlyFolder {
  public:
    explicit ReadOnlyFolder(const std::map<std::string, std::string> &files = {});
    ~ReadOnlyFolder();
    ReadOnlyFolder(const ReadOnlyFolder &) = delete;
    ReadOnlyFolder &operator=(const ReadOnlyFolder &) = delete;

    bool ok() const { return mounted_; }
    const std::string &whyNot() const { return why_; }
    std::string path() const { return work_.path() + "/ro"; }

  private:
    TempDir work_;
    bool mounted_ = false;
    std::string why_;
};

} // namespace tf::test

#define TF_SKIP_UNLESS_READ_ONLY(folder)                                                           \
    if (!(folder).ok())                                                                            \
    GTEST_SKIP() << "needs a read-only folder: " << (folder).whyNot()
