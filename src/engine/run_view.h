#pragma once
// What the run controller needs, beyond the walks' RunHost, from whoever
// shows a run: the task rows it works through, the run clock, the progress
// bar and the commands it enables. The main window implements it with its
// task list, Timer1, ProgressBar1 and toolbar; the headless runner with its
// list file and terminal.

#include "engine/run_host.h"
#include "tasks/task_row.h"

#include <cstdint>
#include <string>

namespace tf {

// A task's identity for as long as it is in the list, wherever it stands.
using TaskId = std::uint64_t;

class RunView : public RunHost {
  public:
    // The task rows by position. Rows can be moved, added or deleted while a
    // walk lets messages run: a run holds on to its tasks by their ids and
    // asks for their positions anew. An index past the end reads as an empty
    // row and writes nothing.
    virtual int taskCount() const = 0;
    virtual TaskId taskIdAt(int index) const = 0;
    // -1 when the task is no longer in the list.
    virtual int taskIndexOf(TaskId id) const = 0;
    virtual TaskRow taskAt(int index) const = 0;
    // Whether the user has selected the row (the rows that Pause stops).
    virtual bool taskSelected(int index) const = 0;
    virtual void setTaskChecked(int index) = 0;
    virtual void setTaskState(int index, int state) = 0;
    virtual void setTaskLastRan(int index, const std::string &timeStamp) = 0;
    // The row ran over with errors: a view that can show it marks the row
    // until the row's state changes again, at its next run.
    virtual void markTaskErrors(int /*index*/) {}

    // The run clock. A run is in progress exactly while it goes. Starting it
    // clears the elapsed-time text; the host counts the seconds itself (the
    // window by its timer's ticks, into RunState::ElapsedSeconds).
    virtual bool clockRunning() const = 0;
    virtual void startClock() = 0;
    virtual void stopClock() = 0;
    // The elapsed-time text as shown ("Past: 2min 5s"); "" before the first
    // whole second.
    virtual std::string elapsedText() const = 0;

    // The progress bar; stepProgress() of RunHost stops at the maximum.
    virtual void setProgressMaximum(int maximum) = 0;
    virtual void setProgressPosition(int position) = 0;
    virtual void setProgressVisible(bool visible) = 0;

    // The status list: brought to the front and emptied as a run starts.
    virtual void showStatusList() = 0;
    virtual void clearStatusList() = 0;

    // The command groups the run switches: Run (button and both menu items),
    // Run All, Pause, Stop All, and Delete.
    virtual void setRunEnabled(bool enabled) = 0;
    virtual void setRunAllEnabled(bool enabled) = 0;
    virtual void setPauseEnabled(bool enabled) = 0;
    virtual void setStopAllEnabled(bool enabled) = 0;
    virtual void setDeleteEnabled(bool enabled) = 0;
};

} // namespace tf
