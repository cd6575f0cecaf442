#include "app/run_notice.h"

#include "app/application.h"
#include "app/desktop_notice.h"
#include "tasks/task_row.h"

#include <algorithm>

namespace tf {
namespace {

QString Counted(int count, const char *one, const char *many) {
    return QString::number(count) + " " + (count == 1 ? one : many);
}

} // namespace

void RunNotice::start() {
    running_ = true;
    endStates_.clear();
    errorLines_ = 0;
}

void RunNotice::taskStateSet(TaskId task, int state) {
    if (running_)
        endStates_[task] = state;
}

void RunNotice::errorLineAdded() {
    if (running_)
        ++errorLines_;
}

void RunNotice::finish(bool userAway) {
    if (!running_)
        return;
    running_ = false;
    // A run that set no task's state ran nothing of the list: a preview, which
    // keeps the states to itself, has nothing to tell the desktop either.
    if (userAway && !endStates_.empty())
        SendDesktopNotice(kProgramName, text());
}

QString RunNotice::text() const {
    const auto ended = [this](int state) {
        return int(std::count_if(endStates_.begin(), endStates_.end(),
                                 [state](const auto &task) { return task.second == state; }));
    };
    QString text = Counted(ended(kTaskRanOver), "task ran over", "tasks ran over");
    if (const int stopped = ended(kTaskStopped); stopped > 0)
        text += ", " + QString::number(stopped) + " stopped";
    text +=
        ", " + (errorLines_ == 0 ? QString("no errors") : Counted(errorLines_, "error", "errors"));
    return text;
}

} // namespace tf
