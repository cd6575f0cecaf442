// Times the watch of a whole tree as a task that runs by itself sets it up:
//   watch_setup_driver FOLDER
// prints the milliseconds the watch took and the number of folders watched.
#include "engine/tree_watcher.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: watch_setup_driver FOLDER\n");
        return 2;
    }
    tf::TreeWatcher watcher;
    std::string problem;
    const auto start = std::chrono::steady_clock::now();
    if (watcher.watch(argv[1], problem) != tf::TreeWatcher::Start::Watching) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        return 1;
    }
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("%.1f %d\n", ms, watcher.watchCount());
    return 0;
}
