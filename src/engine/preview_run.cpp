#include "engine/preview_run.h"

#include "engine/dry_run_tally.h"
#include "engine/options.h"

#include <unordered_map>

namespace tf {

// The live options, less what a preview must not do: write the log or show
// the results box.
class PreviewRun::QuietOptions : public Options {
  public:
    explicit QuietOptions(const Options &live) : live_(live) {}

    bool saveLog() const override { return false; }
    int logDays() const override { return live_.logDays(); }
    bool onlySaveErrors() const override { return live_.onlySaveErrors(); }
    bool showInfoPanel() const override { return live_.showInfoPanel(); }
    bool deleteToTrash() const override { return live_.deleteToTrash(); }
    bool saveListOnExit() const override { return live_.saveListOnExit(); }
    bool showResults() const override { return false; }
    std::string defaultList() const override { return live_.defaultList(); }
    int removalShareToAsk() const override { return live_.removalShareToAsk(); }
    bool fatHourShiftIsSameTime() const override { return live_.fatHourShiftIsSameTime(); }

  private:
    const Options &live_;
};

// The run's view, except that the task states the controller works with are
// kept here instead of in the rows, and no row is checked or stamped. The
// controller still reads back what it wrote (queued, running, paused), so
// Pause and Stop All work on a preview as on a run.
class PreviewRun::ShadowView : public RunView {
  public:
    ShadowView(RunView &view, const std::function<void(int)> &stateChanged)
        : view_(view), stateChanged_(stateChanged) {}

    void reset() {
        states_.clear();
        started_ = false;
        stopsSet_ = 0;
    }
    // The controller queued at least one task and started the clock.
    bool started() const { return started_; }
    // How many times a task was set to "stopped" so far.
    int stopsSet() const { return stopsSet_; }
    std::optional<int> stateOf(TaskId task) const {
        const auto found = states_.find(task);
        return found == states_.end() ? std::nullopt : std::optional<int>(found->second);
    }

    void addStatusItem(const std::string &caption, int imageIndex) override {
        view_.addStatusItem(caption, imageIndex);
    }
    void setStatusText(const std::string &text) override { view_.setStatusText(text); }
    void stepProgress() override { view_.stepProgress(); }
    void processEvents() override { view_.processEvents(); }

    int taskCount() const override { return view_.taskCount(); }
    TaskId taskIdAt(int index) const override { return view_.taskIdAt(index); }
    int taskIndexOf(TaskId id) const override { return view_.taskIndexOf(id); }
    TaskRow taskAt(int index) const override {
        TaskRow row = view_.taskAt(index);
        row.state = stateOf(view_.taskIdAt(index)).value_or(row.state);
        return row;
    }
    bool taskSelected(int index) const override { return view_.taskSelected(index); }
    // A preview runs the checked tasks only and never asks to check them all.
    void setTaskChecked(int) override {}
    void setTaskState(int index, int state) override {
        const TaskId id = view_.taskIdAt(index);
        if (id == 0)
            return;
        states_[id] = state;
        if (state == kTaskStopped)
            ++stopsSet_;
        if (stateChanged_)
            stateChanged_(index);
    }
    void setTaskLastRan(int, const std::string &) override {}

    bool clockRunning() const override { return view_.clockRunning(); }
    void startClock() override {
        started_ = true;
        view_.startClock();
    }
    void stopClock() override { view_.stopClock(); }
    std::string elapsedText() const override { return view_.elapsedText(); }
    void setProgressMaximum(int maximum) override { view_.setProgressMaximum(maximum); }
    void setProgressPosition(int position) override { view_.setProgressPosition(position); }
    void setProgressVisible(bool visible) override { view_.setProgressVisible(visible); }
    void showStatusList() override { view_.showStatusList(); }
    void clearStatusList() override { view_.clearStatusList(); }
    void setRunEnabled(bool enabled) override { view_.setRunEnabled(enabled); }
    void setRunAllEnabled(bool enabled) override { view_.setRunAllEnabled(enabled); }
    void setPauseEnabled(bool enabled) override { view_.setPauseEnabled(enabled); }
    void setStopAllEnabled(bool enabled) override { view_.setStopAllEnabled(enabled); }
    void setDeleteEnabled(bool enabled) override { view_.setDeleteEnabled(enabled); }

  private:
    RunView &view_;
    const std::function<void(int)> &stateChanged_;
    std::unordered_map<TaskId, int> states_;
    bool started_ = false;
    int stopsSet_ = 0;
};

PreviewRun::PreviewRun(RunView &view, Prompter &prompter, const Options &options,
                       const std::string &logPath)
    : view_(view), options_(std::make_unique<QuietOptions>(options)),
      shadow_(std::make_unique<ShadowView>(view, taskStateChanged)),
      // With the log off the controller never writes there.
      controller_(std::make_unique<RunController>(*shadow_, prompter, *options_, logPath)) {
    controller_->setDryRun(true);
}

PreviewRun::~PreviewRun() = default;

void PreviewRun::Run() {
    if (inProgress_ || view_.clockRunning())
        return;
    inProgress_ = true;
    paused_ = false;
    shadow_->reset();
    controller_->Run();
    inProgress_ = false;
    if (!shadow_->started())
        return;
    const bool stopped = paused_ || controller_->state().StopAllRequested;
    view_.addStatusItem(PreviewSummaryText(controller_->dryRunTally(), stopped), kImageInformation);
}

std::optional<int> PreviewRun::taskState(TaskId task) const {
    return inProgress_ ? shadow_->stateOf(task) : std::nullopt;
}

void PreviewRun::Pause() {
    const int stopsBefore = shadow_->stopsSet();
    controller_->Pause();
    paused_ = paused_ || shadow_->stopsSet() != stopsBefore;
}

void PreviewRun::StopAll() {
    controller_->StopAll();
}

} // namespace tf
