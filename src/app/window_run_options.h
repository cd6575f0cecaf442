#pragma once
// The options a run of the main window works with: the Settings window's, but
// a run that the window is closing on ends without its results box, which
// would otherwise keep the program open after its window has gone.

#include "engine/options.h"

#include <functional>

namespace tf {

class WindowRunOptions : public Options {
  public:
    explicit WindowRunOptions(const Options &live) : live_(live) {}

    // From now on, no results box.
    void windowClosing() { closing_ = true; }

    bool saveLog() const override { return live_.saveLog(); }
    int logDays() const override { return live_.logDays(); }
    bool onlySaveErrors() const override { return live_.onlySaveErrors(); }
    bool showInfoPanel() const override { return live_.showInfoPanel(); }
    bool deleteToTrash() const override { return live_.deleteToTrash(); }
    bool saveListOnExit() const override { return live_.saveListOnExit(); }
    bool showResults() const override {
        return !closing_ && live_.showResults() && (!resultsBoxAllowed || resultsBoxAllowed());
    }
    std::string defaultList() const override { return live_.defaultList(); }
    int removalShareToAsk() const override { return live_.removalShareToAsk(); }
    bool fatHourShiftIsSameTime() const override { return live_.fatHourShiftIsSameTime(); }

    // Set during a run that started by itself: whether its results box may show.
    std::function<bool()> resultsBoxAllowed;

  private:
    const Options &live_;
    bool closing_ = false;
};

} // namespace tf
