/*
 * Sets up the versions folders of one run, lets file operations look them up by path, and prunes
 * them at the end. The constructor checks each folder and publishes the object in the context only
 * when none is refused. From then on VersionFolderFor reaches it through that pointer, until the
 * destructor takes it back.
 */
#include "engine/task_versions.h"

#include "engine/engine_context.h"
#include "engine/status_lines.h"
#include "engine/version_names.h"
#include "engine/version_pruning.h"
#include "platform/directory.h"
#include "platform/side_file_system.h"
#include "platform/size_and_time_text.h"

namespace tf {

TaskVersions::TaskVersions(EngineContext &ctx, const std::string &options,
                           const std::string &source, const std::string &target, bool mutual)
    : ctx_(ctx), keeping_(VersionKeepingOf(options)) {
    if (!keeping_)
        return;
    // Taken once, so that both sides of a mutual task share one stamp for the run.
    const std::string stamp = VersionStamp(std::time(nullptr));
    struct Side {
        std::string root;
        std::string folder;
    };
    std::vector<Side> sides{{target, keeping_->folder}};
    if (mutual)
        sides.push_back({source, keeping_->sourceFolder.empty() ? VersionsFolderBeside(source)
                                                                : keeping_->sourceFolder});
    for (const Side &side : sides) {
        if (const std::string refusal = VersionsFolderRefusal(side.folder, source, target);
            !refusal.empty()) {
            AddStatusLine(ctx_, "Stopped: " + refusal, kImageError);
            refused_ = true;
            return;
        }
        folders_.push_back(
            std::make_unique<VersionFolder>(side.root, side.folder, keeping_->naming, stamp));
    }
    // A refusal returns before this, so even a target folder already in folders_ is never found
    // through the context.
    ctx_.versions = this;
    ++ctx_.state.tasksKeepingVersions;
}

TaskVersions::~TaskVersions() {
    // Clears the pointer only while it is still this object's, so that another one registered
    // since stays in place.
    if (ctx_.versions == this)
        ctx_.versions = nullptr;
}

VersionFolder *TaskVersions::folderFor(const std::string &path) {
    VersionFolder *nearest = nullptr;
    // When both roots hold path, the longer one wins: with roots /a and /a/b, a file /a/b/c goes
    // to the folder of /a/b.
    for (const auto &folder : folders_)
        if (folder->holds(path) && (!nearest || folder->rootLength() > nearest->rootLength()))
            nearest = folder.get();
    return nearest;
}

void TaskVersions::prune() {
    // A stopped task is to end now; its versions wait for its next run.
    if (!keeping_ || refused_ || ctx_.dryRun || ctx_.state.StopTaskRequested)
        return;
    for (const auto &folder : folders_) {
        // A folder no run has kept anything in yet has nothing to prune.
        if (!SideAt(folder->folder()).folderExists(folder->folder()))
            continue;
        ctx_.host.setStatusText("Pruning " + folder->folder());
        ctx_.pump.letMessagesRun();
        const PruneOutcome outcome = PruneVersions(folder->folder(), *keeping_, std::time(nullptr));
        // Errors mark the run as failed but do not end the loop: the other side is still pruned,
        // and what was removed is still told.
        for (const std::string &error : outcome.errors) {
            ctx_.state.ErrorOccurred = true;
            AddStatusLine(ctx_, error, kImageError);
        }
        if (outcome.removed > 0)
            AddStatusLine(ctx_,
                          "Removed " + std::to_string(outcome.removed) +
                              (outcome.removed == 1 ? " old version (" : " old versions (") +
                              SizeText(outcome.bytes) + ") from " + folder->folder(),
                          kImageInformation);
    }
}

VersionFolder *VersionFolderFor(EngineContext &ctx, const std::string &path) {
    return ctx.versions ? ctx.versions->folderFor(path) : nullptr;
}

} // namespace tf
