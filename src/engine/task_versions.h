#pragma once
// The versions folders of one run of a task that keeps the old versions of
// what it replaces and removes: the target side's, and for a mutual task the
// source side's too. Held by the run controller while the task runs; the
// engine's operations find the folder of a path through the context.

#include "engine/version_folder.h"
#include "tasks/version_keeping.h"

#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tf {

struct EngineContext;

class TaskVersions {
  public:
    // Reads the task's choice from its options. A versions folder inside
    // the source or target tree (or holding one) is an error line, and the
    // task does not run (refused()).
    TaskVersions(EngineContext &ctx, const std::string &options, const std::string &source,
                 const std::string &target, bool mutual);
    ~TaskVersions();
    TaskVersions(const TaskVersions &) = delete;
    TaskVersions &operator=(const TaskVersions &) = delete;

    bool refused() const { return refused_; }
    // The folder that keeps the old versions of path; nullptr for none.
    VersionFolder *folderFor(const std::string &path);
    // Prunes each folder as the task says, once its copies are done; a dry
    // run, or a task that was stopped, prunes nothing.
    void prune();

  private:
    EngineContext &ctx_;
    std::optional<VersionKeeping> keeping_;
    std::vector<std::unique_ptr<VersionFolder>> folders_;
    bool refused_ = false;
};

// The versions folder of the task in progress that keeps path's old
// versions; nullptr when they go as the Settings say.
VersionFolder *VersionFolderFor(EngineContext &ctx, const std::string &path);

} // namespace tf
