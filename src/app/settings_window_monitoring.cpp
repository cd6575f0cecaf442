// The Settings window's rows for tasks that run by themselves.
#include "app/settings_window.h"

#include "app/autostart_entry.h"
#include "app/monitor_settings.h"
#include "app/settings_file.h"
#include "platform/prompter.h"
#include "widgets/named_control.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

namespace tf {

// Creates the three controls with their starting values and hands back a layout without a parent:
// the caller has to place it in the window's layout, which also gives the controls their parent.
// It must run before the other two methods here, since they use the pointers set in it.
QLayout *TForm5::buildMonitoringRows() {
    QuietTimeLabel = Named(new QLabel("Run a task watched for changes when they have stopped for"),
                           "QuietTimeLabel");
    QuietTimeBox = Named(new QSpinBox, "QuietTimeBox");
    QuietTimeBox->setRange(1, kLongestQuietSeconds);
    QuietTimeBox->setSuffix(" s");
    // Set after the range, because a spin box cuts a value to the range it has at that moment.
    QuietTimeBox->setValue(kDefaultQuietSeconds);
    QuietTimeBox->setToolTip("Removals wait six times as long, at least a minute");
    QuietTimeLabel->setBuddy(QuietTimeBox);
    StartAtLoginBox = Named(new QCheckBox("Start Tandemfold when I log in"), "StartAtLoginBox");
    StartAtLoginBox->setToolTip("So that the tasks that run by themselves go on after a restart");

    auto *quiet = new QHBoxLayout;
    quiet->addWidget(QuietTimeLabel);
    quiet->addWidget(QuietTimeBox);
    quiet->addStretch();
    auto *rows = new QVBoxLayout;
    rows->addLayout(quiet);
    rows->addWidget(StartAtLoginBox);
    return rows;
}

void TForm5::applyMonitoringSettings() {
    QuietTimeBox->setValue(StoredQuietSeconds(settings_));
    // The entry itself is the setting: the user may remove it elsewhere.
    StartAtLoginBox->setChecked(AutostartEntryExists());
}

// The quiet time is written first, so it stays stored even when the autostart entry then fails and
// the result is false. Once the key exists, going back to the default is written too; otherwise
// the old number would return.
bool TForm5::storeMonitoringSettings() {
    // A settings file that never had the key stays as it was at the default.
    if (QuietTimeBox->value() != kDefaultQuietSeconds ||
        !settings_.ReadSetting(kQuietSecondsKey).empty())
        settings_.WriteSetting(kQuietSecondsKey, std::to_string(QuietTimeBox->value()));
    // With the box checked the entry is written anew at each store, so it follows the program to
    // its present path. An empty text means success.
    const std::string problem =
        StartAtLoginBox->isChecked()
            ? WriteAutostartEntry(QCoreApplication::applicationFilePath().toStdString())
            : RemoveAutostartEntry();
    if (problem.empty())
        return true;
    prompter_.error(problem, "Error");
    return false;
}

} // namespace tf
