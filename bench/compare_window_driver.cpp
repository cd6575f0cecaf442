// Compares a task from the compare window, as a person clicking "Comp." would:
//   compare_window_driver LIST.tsk DATA_FOLDER [--view source|target] [--stay]
// The main window is shown (offscreen unless a display is chosen), the list is
// loaded, the first task selected and "Comp." clicked. The driver prints the
// seconds from the click to the end of the target side (the window's own
// 100 ms wait included) and the longest time in milliseconds that the
// window's messages waited for a turn during the comparison, then the seconds
// from the first message turn inside the comparison to its end (about the
// walk itself). --view clicks
// that side's "View" afterwards; --stay keeps the windows open (for a
// screenshot) until the process is ended.
#include "app/task_list_view.h"
#include "bench_program.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: compare_window_driver LIST.tsk DATA_FOLDER "
                             "[--view source|target] [--stay]\n");
        return 2;
    }
    std::string view;
    bool stay = false;
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "--view") == 0 && i + 1 < argc)
            view = argv[++i];
        else if (std::strcmp(argv[i], "--stay") == 0)
            stay = true;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    std::setlocale(LC_ALL, "");
    BenchProgram bench(argv[1], argv[2]);
    tf::Program &program = bench.program;
    QAbstractItemView *tasks = program.Form1.ListView1;
    tasks->selectionModel()->select(tasks->model()->index(0, 0),
                                    QItemSelectionModel::ClearAndSelect |
                                        QItemSelectionModel::Rows);

    // A timer that is due at every turn of the message loop: the time between
    // two of its calls is how long a click would have waited.
    QElapsedTimer clock;
    qint64 lastTurn = 0, longestWait = 0;
    // The first turn inside the comparison: about when the walk began.
    qint64 started = 0;
    QTimer turns;
    turns.setInterval(0);
    QObject::connect(&turns, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (program.Form6.comparing()) {
            longestWait = std::max(longestWait, now - lastTurn);
            if (started == 0)
                started = now;
        }
        lastTurn = now;
    });
    QEventLoop comparison;
    QObject::connect(&program.Form6, &tf::TForm6::comparisonFinished, &comparison,
                     &QEventLoop::quit);

    clock.start();
    turns.start();
    program.Form1.SpeedButton5->click();
    comparison.exec();
    const double seconds = clock.nsecsElapsed() / 1e9;
    turns.stop();
    std::printf("%.3f %.1f %.3f\n", seconds, longestWait / 1e6, seconds - started / 1e9);
    std::fflush(stdout);

    if (view == "source")
        program.Form6.Button1->click();
    else if (view == "target")
        program.Form6.Button2->click();
    return stay ? app.exec() : 0;
}
