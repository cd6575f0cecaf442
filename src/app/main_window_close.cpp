// Closing the main window: the question during a run, the list saved at
// close, and a close that a termination signal asks for.

#include "app/main_window.h"

#include "app/list_auto_save.h"
#include "app/settings_window.h"
#include "app/window_monitoring.h"
#include "app/window_run_options.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QThread>
#include <QTimer>

namespace tf {

void TForm1::closeEvent(QCloseEvent *event) {
    bool CanClose = true;
    FormCloseQuery(CanClose);
    if (!CanClose) {
        event->ignore();
        return;
    }
    FormClose();
    listAutoSave_->cancel();
    event->accept();
}

// The run lets messages run, so a close during a run comes from inside it:
// the window stays until the run has wound down (its last task closed as
// stopped, the log written), then closes and saves a list in which no task is
// left "running".
void TForm1::FormCloseQuery(bool &CanClose) {
    if (Timer1->isActive()) {
        CanClose = false;
        if (!closeAfterRun_ &&
            prompter_.question("There are tasks are running, exit now ?", "Confirmation")) {
            SpeedButton7Click();
            // The user chose to exit: the run stops whatever the answer to Stop All.
            stopRunForClose();
        }
        return;
    }
    // Until the start-up chain has loaded the list, the empty list on screen
    // says nothing about the file, which must not be saved over or deleted.
    if (Timer2->isActive() || Timer3->isActive())
        return;
    if (!settingsWindow_->CheckBox3->isChecked())
        return;
    if (taskCount() > 0) {
        saveListAtClose();
        return;
    }
    // A file that another program has written there since is not this
    // window's to remove.
    if (FileExists(CurrentListPath()) && listFileIsOurs())
        RemoveFile(CurrentListPath());
}

void TForm1::closeWithoutQuestions(int signalNumber) {
    closingWithoutQuestions_ = true;
    if (runInProgress()) {
        exitStatus_ = 128 + signalNumber;
        stopRunForClose();
        return;
    }
    closeFromOutermostLoop();
}

// A dialog dismissed for the same reason returns first, so that no code after
// it runs on a window that has closed under it.
void TForm1::closeFromOutermostLoop() {
    if (QThread::currentThread()->loopLevel() > 1) {
        QTimer::singleShot(10, this, &TForm1::closeFromOutermostLoop);
        return;
    }
    close();
}

// Stop All without its question; the walk in progress ends at its next entry.
void TForm1::stopRunForClose() {
    closeAfterRun_ = true;
    runOptions_->windowClosing();
    RunState &state = activeRunState();
    state.StopAllRequested = true;
    state.StopTaskRequested = true;
}

void TForm1::closeIfAskedDuringRun() {
    if (closeAfterRun_ && !runInProgress())
        close();
}

void TForm1::FormClose() {
    if (monitoring_)
        monitoring_->stop();
    if (windowState() & Qt::WindowMaximized) {
        settings_.WriteSetting("Maximize", "1");
        return;
    }
    const QRect frame = frameGeometry();
    settings_.WriteSettings({
        {"Maximize", "0"},
        {"Top", std::to_string(frame.top())},
        {"Left", std::to_string(frame.left())},
        {"Height", std::to_string(height())},
        {"Width", std::to_string(width())},
    });
}

// ---- commands ----------------------------------------------------------------------

} // namespace tf
