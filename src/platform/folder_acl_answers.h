#pragma once
// Whether a folder has a default ACL, which new files in it take over, is
// asked of its file system once while a walk works in the folder, not once
// per file copied into it: on a network share every question is a round trip.

#include <string>

namespace tf {

// Held while files are copied into folder (a walk's open folder holds one):
// the copies share one answer, asked when the first of them needs it. A
// folder whose default ACL this program changes (its metadata, copied once
// its contents are done) is not held then.
class HeldFolderAclAnswer {
  public:
    explicit HeldFolderAclAnswer(const std::string &folder);
    ~HeldFolderAclAnswer();
    HeldFolderAclAnswer(const HeldFolderAclAnswer &) = delete;
    HeldFolderAclAnswer &operator=(const HeldFolderAclAnswer &) = delete;

  private:
    std::string folder_;
};

// Whether new files in folder take over its default ACL: the held answer
// where one is held for folder, else asked now.
bool GivesAclsToNewFiles(const std::string &folder);

} // namespace tf
