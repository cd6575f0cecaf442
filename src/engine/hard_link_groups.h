#pragma once
// Files of a task's source that are one file under several names (hard
// links) arrive in the target as one file under the same names. Only files
// with more than one name are remembered, each until all its names were
// seen, so that an ordinary tree costs nothing.

#include "engine/file_ops.h"
#include "platform/directory.h"
#include "platform/made_file.h"
#include "platform/op_result.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>

namespace tf {

struct EngineContext;

class HardLinkGroups {
  public:
    // When an earlier name of the source file entry arrived in the target in
    // this task, targetFile becomes one more name of what it became there,
    // and true (also when that failed, with its error line). A
    // synchronization passes the target's entry of that name (existing,
    // nullptr when there is none): one that is that file already is left as
    // it is. False: the file is copied, or found unchanged, as any other, and
    // then arrived() is told.
    // A synchronization passes was WasFree: its listing had no entry there.
    bool linkToEarlierName(EngineContext &ctx, const DirEntry &entry, const std::string &sourceFile,
                           const std::string &targetFile, const DirEntry *existing,
                           Destination was = Destination::AsModeSays);

    // The source file entry now stands in the target as targetFile: copied
    // there, or found there unchanged as the target's entry unchanged. The
    // later names of the same file become names of it. A move to another
    // file system passes its source as the copy read it (movedSource): a
    // later name is let go of only while it still holds that.
    void arrived(EngineContext &ctx, const DirEntry &entry, const std::string &targetFile,
                 const DirEntry *unchanged = nullptr,
                 const std::optional<CopiedSource> &movedSource = std::nullopt);

  private:
    struct Group {
        MadeFile made;
        std::optional<CopiedSource> movedSource;
        std::uint64_t namesLeft = 0; // names of the source file not yet seen
    };
    using FileKey = std::pair<std::uint64_t, std::uint64_t>; // the source file's device and inode
    std::map<FileKey, Group> groups_;
    // Files one of whose names the walk copies, and that have no group until
    // that copy arrives: only a later name of one of them waits for the
    // copies in flight; a file no name of which is in flight waits for none.
    std::set<FileKey> copying_;
};

} // namespace tf
