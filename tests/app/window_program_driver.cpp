// The window program as a user starts it, on the program folder given as its
// first argument, with a hand that does what the second argument says once
// the task list is loaded, then waits for a termination signal:
//   idle     says "ready"
//   run      clicks Run and says "ready" once the run is under way
//   asking   clicks Run, then Exit during the run, and says "ready" while
//            "There are tasks are running, exit now ?" waits for an answer
//   options  opens the Settings window and says "ready" while it is open
//   hidden   hides the window, clicks Run, closes the results box, and says
//            "ready" once the run is over
// The tests start it and send the signal.

#include "app/application.h"
#include "app/main_window.h"
#include "app/window_program.h"
#include "platform/termination_signal.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QToolButton>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void SayReady() {
    std::puts("ready");
    std::fflush(stdout);
}

// Lets messages run until the window has taken the signal in.
void WaitForTheSignal(tf::TForm1 &window) {
    QElapsedTimer clock;
    clock.start();
    while (!tf::TerminationSignalReceived() ||
           (window.runInProgress() && window.exitStatus() == 0)) {
        if (clock.elapsed() > 30000) {
            std::fputs("window_program_driver: no signal came\n", stderr);
            std::_Exit(99);
        }
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

// Says "ready" once a dialog or message box is open.
void SayReadyWhenADialogShows(tf::TForm1 &window) {
    QTimer *poll = new QTimer(&window);
    QObject::connect(poll, &QTimer::timeout, [poll] {
        if (QApplication::activeModalWidget()) {
            poll->stop();
            SayReady();
        }
    });
    poll->start(10);
}

// Closes the first message box that opens: the run's results box.
void CloseTheResultsBox(tf::TForm1 &window) {
    QTimer *poll = new QTimer(&window);
    QObject::connect(poll, &QTimer::timeout, [poll] {
        if (QWidget *box = QApplication::activeModalWidget()) {
            poll->stop();
            box->close();
        }
    });
    poll->start(10);
}

void Drive(tf::TForm1 &window, const std::string &mode) {
    if (mode == "idle") {
        SayReady();
        return;
    }
    if (mode == "options") {
        SayReadyWhenADialogShows(window);
        window.SpeedButton30->click();
        return;
    }
    if (mode == "hidden") {
        window.hide();
        CloseTheResultsBox(window);
        window.SpeedButton1->click();
        SayReady();
        return;
    }
    // Runs at the first entry of the run's walk, which lets messages run.
    QTimer::singleShot(0, &window, [&window, mode] {
        if (mode == "asking") {
            SayReadyWhenADialogShows(window);
            window.close();
        } else {
            SayReady();
        }
        WaitForTheSignal(window);
    });
    window.SpeedButton1->click();
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fputs("usage: window_program_driver PROGRAM-FOLDER idle|options|run|asking|hidden\n",
                   stderr);
        return 2;
    }
    std::setlocale(LC_ALL, "");
    tf::CatchTerminationSignals();
    tf::Application app(argc, argv);
    const std::string mode = argv[2];
    QTimer::singleShot(0, [mode] {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *window = qobject_cast<tf::TForm1 *>(widget))
                QObject::connect(
                    window, &tf::TForm1::startupFinished, window,
                    [window, mode] { Drive(*window, mode); }, Qt::QueuedConnection);
    });
    return tf::RunWindowProgram(app, argv[1]);
}
