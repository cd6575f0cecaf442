#pragma once
// A replace that keeps the old version until the new one is complete.

#include "platform/made_file.h"
#include "platform/op_result.h"

#include <string>
#include <sys/stat.h>

namespace tf {

// The copy is written beside the destination, the caller removes the old
// version its own way, then the copy takes its name. A copy that never gets
// its name is discarded with the object.
class PendingCopy {
  public:
    PendingCopy() = default;
    ~PendingCopy();
    PendingCopy(const PendingCopy &) = delete;
    PendingCopy &operator=(const PendingCopy &) = delete;

    // Copies source into the folder of destination, not yet under a name of its own.
    OpResult write(const std::string &source, const std::string &destination);
    // Or makes a new name of made there (a hard link, under a temporary name),
    // with the checks of LinkInPlace.
    OpResult link(const MadeFile &made, const std::string &destination);
    // Gives the written copy the name destination, replacing what is there.
    OpResult place(const std::string &destination);

  private:
    int file_ = -1;         // the unnamed file, or the one that holds temporary_ locked
    std::string temporary_; // where the file system has no unnamed files
    struct stat source_ {};
};

} // namespace tf
