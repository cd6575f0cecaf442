// The main window's part in tasks that run by themselves: the monitor is made
// with the run controller, shows in the status bar, and follows the
// quiet-time setting.
#include "app/main_window.h"

#include "app/main_window_run_view.h"
#include "app/monitor_settings.h"
#include "app/noticing_prompter.h"
#include "app/own_files.h"
#include "app/settings_window.h"
#include "app/window_monitoring.h"

#include <QLabel>
#include <QStatusBar>

namespace tf {

void TForm1::startMonitoring() {
    monitoring_ = std::make_unique<WindowMonitoring>(
        *taskModel_, *runView_, *runController_, *runOptions_, *runPrompter_,
        QuietTimesFor(StoredQuietSeconds(settings_)), this);
    StatusBar1->addPermanentWidget(monitoring_->MonitorPanel);
    monitoring_->monitor().setOwnFiles(ProgramOwnFiles(settings_, CurrentListPath()));
    // A close asked for during a run that started by itself happens once
    // that run has wound down, as after Run.
    monitoring_->afterRun = [this] { closeIfAskedDuringRun(); };
    connect(settingsWindow_, &TForm5::settingsStored, this,
            [this] { monitoring_->setQuietTimes(QuietTimesFor(StoredQuietSeconds(settings_))); });
}

} // namespace tf
