#pragma once
// A preview: the checked tasks walked as a dry run, the same walk as a run's,
// shown in the run's view (status list, progress bar, clock, Pause and Stop
// All), and closed by one line that sums up what a run would do. It changes
// nothing: not on disk, not the log, not a task's state, check box or last
// ran time; and it shows no results box.

#include "engine/run_controller.h"

#include <functional>
#include <memory>
#include <optional>

namespace tf {

class Options;
class Prompter;

class PreviewRun {
  public:
    // logPath: the run's log, which a preview never writes; the data folder
    // beside it holds what tasks that remember their last run remember.
    PreviewRun(RunView &view, Prompter &prompter, const Options &options,
               const std::string &logPath);
    ~PreviewRun();
    PreviewRun(const PreviewRun &) = delete;
    PreviewRun &operator=(const PreviewRun &) = delete;

    // Previews the checked tasks; nothing while a run or a preview is in
    // progress, and nothing but "Preview over." when no task is checked.
    void Run();
    // While a preview is in progress: Pause and Stop All of a run, on the
    // preview's own view of the task states.
    void Pause();
    void StopAll();

    bool inProgress() const { return inProgress_; }
    RunState &state() { return controller_->state(); }
    // How far the preview in progress has come (it counts nothing ahead).
    RunAmount amount() const { return controller_->amount(); }
    // The state the preview in progress gives a task; none for a task it
    // has not queued, and none outside a preview.
    std::optional<int> taskState(TaskId task) const;
    // Called with a row's position when the preview gives its task a state,
    // as a run's change of the row itself would tell.
    std::function<void(int index)> taskStateChanged;

  private:
    class QuietOptions;
    class ShadowView;

    RunView &view_;
    std::unique_ptr<QuietOptions> options_;
    std::unique_ptr<ShadowView> shadow_;
    std::unique_ptr<RunController> controller_;
    bool inProgress_ = false;
    // Pause reached a task of the preview: its figures cover less than all.
    bool paused_ = false;
};

} // namespace tf
