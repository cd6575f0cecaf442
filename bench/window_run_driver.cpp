// Runs a task list from the main window, as a person clicking Run (or
// Operation > Preview, with --preview) would:
//   window_run_driver LIST.tsk DATA_FOLDER [--preview] [--stay]
// The window is shown (offscreen unless a display is chosen), the list is
// loaded, Run is clicked, and the driver ends when the status bar says
// "Run over.". It prints the seconds from the click to the end of the run,
// leaving out the program's start (its start-up timers alone take 200 ms).
// --stay keeps the window open afterwards (for a picture) until it is closed.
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
#include <cstring>

int main(int argc, char **argv) {
    bool preview = false;
    bool stay = false;
    bool known = argc >= 3;
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "--preview") == 0)
            preview = true;
        else if (std::strcmp(argv[i], "--stay") == 0)
            stay = true;
        else
            known = false;
    }
    if (!known) {
        std::fprintf(stderr,
                     "usage: window_run_driver LIST.tsk DATA_FOLDER [--preview] [--stay]\n");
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
    std::fflush(stdout);
    const bool over =
        program.Form1.StatusPanel0->text() == (preview ? "Preview over." : "Run over.");
    if (stay)
        return app.exec();
    return over ? 0 : 1;
}
