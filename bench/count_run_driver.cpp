// Runs a task list headless, as tandemfold-cli does without a terminal, with
// the count pass on or off, and prints the seconds the run took:
//   count_run_driver LIST.tsk on|off
#include "app/stored_options.h"
#include "cli/terminal_prompter.h"
#include "cli/terminal_run_view.h"
#include "engine/run_controller.h"
#include "tasks/task_list_file.h"

#include <chrono>
#include <cstdio>
#include <string>

int main(int argc, char **argv) {
    using namespace tf;
    if (argc != 3 || (std::string(argv[2]) != "on" && std::string(argv[2]) != "off")) {
        std::fprintf(stderr, "usage: count_run_driver LIST.tsk on|off\n");
        return 2;
    }
    TaskList rows;
    if (ReadTaskListFile(argv[1], rows) != TaskListRead::Loaded) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 2;
    }
    TerminalPrompter prompter(stdin, stderr, false);
    GeneralOptions options;
    options.log = false;
    options.showResult = false;
    std::FILE *nowhere = std::fopen("/dev/null", "w");
    TerminalRunView view(rows, nowhere, stderr, false);
    RunController controller(view, prompter, options, "");
    controller.setUnattended(true);
    controller.setCountAhead(std::string(argv[2]) == "on");
    const auto started = std::chrono::steady_clock::now();
    controller.Run();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    std::printf("%.3f\n", took.count());
    return view.errorLineCount() > 0 ? 1 : 0;
}
