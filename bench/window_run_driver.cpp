// Runs a task list from the main window, as a person clicking Run (or
// Operation > Preview, with --preview) would:
//   window_run_driver LIST.tsk DATA_FOLDER [--preview]
// The window is shown (offscreen unless a display is chosen), the list is
// loaded, Run is clicked, and the driver ends when the status bar says
// "Run over.". It prints the seconds from the click to the end of the run,
// leaving out the program's start (its start-up timers alone take 200 ms).
// Messages that would need an answer are answered No/Abort.
#include "bench_program.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QToolButton>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char **argv) {
    const bool preview = argc == 4 && std::string(argv[3]) == "--preview";
    if (argc != 3 && !preview) {
        std::fprintf(stderr, "usage: window_run_driver LIST.tsk DATA_FOLDER [--preview]\n");
        return 2;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    std::setlocale(LC_ALL, "");
    BenchProgram bench(argv[1], argv[2]);
    tf::Program &program = bench.program;
    QElapsedTimer clock;
    clock.start();
    // The run happens inside the click.
    if (preview)
        program.Form1.Preview2->trigger();
    else
        program.Form1.SpeedButton1->click();
    std::printf("%.3f\n", clock.nsecsElapsed() / 1e9);
    const bool over = program.Form1.StatusPanel0->text() == "Run over.";
    return over ? 0 : 1;
}
