#pragma once
// The general options as plain values, and how the stored settings are taken
// into them. The Settings window shows them in its controls; the headless
// runner uses them as they are.

#include "engine/options.h"

#include <string>

namespace tf {

class SettingsFile;

struct GeneralOptions : Options {
    // The designed states of the Settings window's controls.
    bool log = true;
    int days = 30;
    bool onlyErrors = false;
    bool infoPanel = true;
    bool toTrash = true;
    bool saveList = true;
    bool showResult = true;
    std::string listBox; // the "Default task list" box

    bool saveLog() const override { return log; }
    int logDays() const override { return days; }
    bool onlySaveErrors() const override { return onlyErrors; }
    bool showInfoPanel() const override { return infoPanel; }
    bool deleteToTrash() const override { return toTrash; }
    bool saveListOnExit() const override { return saveList; }
    bool showResults() const override { return showResult; }
    std::string defaultList() const override { return listBox; }
};

// Takes the stored settings into options. A flag other than "1" or "0" leaves
// its option as it was; a "logdays" that is not a number ends the reading
// there, and the options after it keep their values. Days are held to 0..100.
void ApplyStoredSettings(const SettingsFile &settings, GeneralOptions &options);

} // namespace tf
