#pragma once
// The desktop notice at the end of a run started from the main window: when
// the run ends while the user is away from the window (another window is
// active, or ours is minimized or hidden), the desktop tells how the run
// went, for example "3 tasks ran over, 2 errors".

#include "engine/run_view.h"

#include <QString>

#include <map>

namespace tf {

class RunNotice {
  public:
    // A run begins: what the last one did is forgotten.
    void start();
    void taskStateSet(TaskId task, int state);
    void errorLineAdded();
    // The run is over; the notice goes out when the user is away.
    void finish(bool userAway);

  private:
    // "3 tasks ran over, 2 errors"; stopped tasks are named when there are any.
    QString text() const;

    bool running_ = false;
    // Each task's last state in this run: a task counts once, by how it ended.
    std::map<TaskId, int> endStates_;
    int errorLines_ = 0;
};

} // namespace tf
