#pragma once
// A chain of folders below a base folder that reaches deeper than any path
// may name (PATH_MAX), with a file at its bottom: what the system cannot
// open by path. Made and removed through folders held open, since no path
// reaches its lower part.

#include <string>

namespace tf::test {

class TooDeepFolder {
  public:
    explicit TooDeepFolder(const std::string &base);
    ~TooDeepFolder();
    TooDeepFolder(const TooDeepFolder &) = delete;
    TooDeepFolder &operator=(const TooDeepFolder &) = delete;

    // The whole chain, longer than a path may be.
    const std::string &path() const { return path_; }

  private:
    std::string base_;
    std::string path_;
};

} // namespace tf::test
