#pragma once
// The general options as plain values, and how the stored settings are taken
// into them. The Settings window shows them in its controls; the headless
// runner uses them as they are.

#include "engine/options.h"

#include <string>

namespace tf {

class SettingsFile;

// The key of "Ask before removing more than N % of a target's files". Settings
// files written before it lack the key and read as the default.
inline constexpr const char *kRemovalShareKey = "removalshare";
inline constexpr int kDefaultRemovalShare = 50;
// The key of "On FAT disks, times exactly one or two hours apart are the
// same time"; absent, it is on.
inline constexpr const char *kFatHourShiftKey = "fathourshift";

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
    int removalShare = kDefaultRemovalShare;
    bool fatHourShift = true;

    bool saveLog() const override { return log; }
    int logDays() const override { return days; }
    bool onlySaveErrors() const override { return onlyErrors; }
    bool showInfoPanel() const override { return infoPanel; }
    bool deleteToTrash() const override { return toTrash; }
    bool saveListOnExit() const override { return saveList; }
    bool showResults() const override { return showResult; }
    std::string defaultList() const override { return listBox; }
    int removalShareToAsk() const override { return removalShare; }
    bool fatHourShiftIsSameTime() const override { return fatHourShift; }
};

// Takes the stored settings into options. A flag other than "1" or "0" leaves
// its option as it was; a "logdays" that is not a number ends the reading of
// the window's keys there, and the options after it keep their values. The
// removal share and the FAT hour setting are read on their own. Days and the
// removal share are held to 0..100; a removal share that is not a number is
// left.
void ApplyStoredSettings(const SettingsFile &settings, GeneralOptions &options);

} // namespace tf
