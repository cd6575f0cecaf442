// Runs a task list from the main window, as a person clicking Run would:
//   window_run_driver LIST.tsk DATA_FOLDER
// The window is shown (offscreen unless a display is chosen), the list is
// loaded, Run is clicked, and the driver ends when the status bar says
// "Run over.". It prints the seconds from the click to the end of the run,
// leaving out the program's start (its start-up timers alone take 200 ms).
// Messages that would need an answer are answered No/Abort.
#include "app/dialog_file_chooser.h"
#include "app/program.h"
#include "unattended_prompter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QToolButton>
#include <clocale>
#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: window_run_driver LIST.tsk DATA_FOLDER\n");
        return 2;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    std::setlocale(LC_ALL, "");
    UnattendedPrompter prompter;
    tf::DialogFileChooser chooser;
    tf::Program program(argv[2], prompter, chooser);
    QEventLoop startup;
    QObject::connect(&program.Form1, &tf::TForm1::startupFinished, &startup, &QEventLoop::quit);
    program.Form1.show();
    startup.exec();

    program.Form1.LoadTaskList(argv[1], false);
    QElapsedTimer clock;
    clock.start();
    program.Form1.SpeedButton1->click(); // the run happens inside the click
    std::printf("%.3f\n", clock.nsecsElapsed() / 1e9);
    const bool over = program.Form1.StatusPanel0->text() == "Run over.";
    return over ? 0 : 1;
}
