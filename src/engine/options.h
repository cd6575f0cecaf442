#pragma once
// The live general options, as the Settings window's controls hold them at the
// moment of asking. The Settings window implements this; the headless runner
// serves it from the settings file; tests set the values directly.

#include <string>

namespace tf {

class Options {
public:
    virtual ~Options() = default;
    virtual bool saveLog() const = 0;           // "Save Log of days:"
    virtual int logDays() const = 0;            // 0 to 100
    virtual bool onlySaveErrors() const = 0;    // "Only save errors" selected
    virtual bool showInfoPanel() const = 0;     // "Display information panel"
    virtual bool deleteToTrash() const = 0;     // "Delete to Recycle Bin when delete file"
    virtual bool saveListOnExit() const = 0;    // "Save task list automatically when exit program"
    virtual bool showResults() const = 0;       // "Show result information window after finish all tasks"
    virtual std::string defaultList() const = 0;// "Default task list" box, may be empty
    // "Ask before removing more than N % of a target's files": 0 to 100, 0 never asks.
    virtual int removalShareToAsk() const = 0;
    // "On FAT disks, times exactly one or two hours apart are the same time".
    virtual bool fatHourShiftIsSameTime() const = 0;
};

} // namespace tf
