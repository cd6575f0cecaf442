#pragma once
// Copies of files between folders held open, so that each copy looks up
// only its own name.

#include "platform/directory.h"
#include "platform/folder_acl_answers.h"
#include "platform/name_collision.h"
#include "platform/op_result.h"

#include <memory>
#include <string>
#include <utility>

namespace tf {

// A folder held open while files are copied into or out of it, so that each
// copy looks up only its own name, and all of them reach the folder that was
// opened even if its path changes meanwhile. Opened on first use.
class OpenFolder {
  public:
    explicit OpenFolder(std::string path) : path_(std::move(path)) {}
    ~OpenFolder();
    OpenFolder(const OpenFolder &) = delete;
    OpenFolder &operator=(const OpenFolder &) = delete;

    const std::string &path() const { return path_; }
    // The open folder; -1 with errno when it can not be opened.
    int descriptor();
    // Closes it (a walk going deeper keeps no descriptor per level); the next
    // copy opens it again.
    void release();
    // Whether it has a default ACL, which new files in it take over; asked
    // once while it is held, also for copies into it by path.
    bool givesAcls();
    // The same folder for copies on other threads, which may outlive this
    // hold: a hold of its own, made once, open and knowing what this one
    // knows, so that they only read it. nullptr when it cannot be opened.
    std::shared_ptr<OpenFolder> sharedHold();
    // Makes the folder, and those above it, where they are missing, once for
    // this hold: copies into it by path may then go on other threads while
    // the walk goes into its subfolders. 0 or errno.
    int makeWhereMissing();
    // The folder is there (the walk has just made it): makeWhereMissing
    // need not look.
    void noteThere() { there_ = true; }
    // Where the folder held open lies; false when it cannot be opened or
    // looked at.
    bool place(FolderPlace &where);

  private:
    bool there_ = false;
    std::string path_;
    HeldFolderAclAnswer aclAnswer_{path_};
    int fd_ = -1;
    std::shared_ptr<OpenFolder> shared_;
    // The shared hold after release(), while copies still hold it.
    std::weak_ptr<OpenFolder> sharedLeft_;
};

// CopyPath of the file 'name' of sourceFolder to the same name in
// targetFolder (collision Overwrite or KeepExisting).
OpResult CopyFileBetween(OpenFolder &sourceFolder, OpenFolder &targetFolder,
                         const std::string &name, OnCollision collision = OnCollision::Overwrite);

} // namespace tf
