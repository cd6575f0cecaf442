#include "cli/watch_command.h"

#include "app/data_folder.h"
#include "app/monitor_settings.h"
#include "app/own_files.h"
#include "app/settings_file.h"
#include "app/stored_options.h"
#include "cli/list_file_watcher.h"
#include "cli/list_read_failure.h"
#include "cli/terminal_prompter.h"
#include "cli/terminal_run_view.h"
#include "engine/monitored_runs.h"
#include "engine/run_controller.h"
#include "engine/task_monitor.h"
#include "platform/termination_signal.h"
#include "platform/time_stamp.h"
#include "tasks/task_list_file.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cstdio>

namespace tf {
namespace {

void Tell(const std::string &text) {
    std::fprintf(stderr, "tandemfold-cli: %s\n", text.c_str());
}

} // namespace

int RunWatchCommand(int argc, char **argv, const CliArguments &args, const std::string &dataFolder,
                    TaskList rows, FileIdentity listAsRead) {
    QCoreApplication app(argc, argv);
    // Nobody is there to answer: every question is declined, as by run.
    TerminalPrompter prompter(stdin, stderr, false);
    SettingsFile settings(dataFolder, prompter);
    settings.load();
    GeneralOptions options;
    ApplyStoredSettings(settings, options);
    options.showResult = false;

    TerminalRunView view(rows, stdout, stderr, false);
    RunController controller(view, prompter, options, settings.logPath());
    controller.setUnattended(true);
    controller.setCountAhead(false);
    // An unmounted disk or a half-there source must not empty a backup
    // while nobody watches.
    controller.setEmptySourceAnswer(EmptySourceAnswer::No);
    controller.setLargeRemovalAnswer(LargeRemovalAnswer::No);

    SystemMonitorClock clock;
    TaskMonitor monitor(clock, QuietTimesFor(StoredQuietSeconds(settings)));
    monitor.setOwnFiles(ProgramOwnFiles(settings, args.listPath));
    monitor.onLine = [&view](const std::string &line) {
        view.addStatusItem(TimeStampNow() + " " + line, kImageInformation);
    };
    MonitoredRuns runs(view, controller, monitor);
    // A run that a signal stopped is the last one.
    runs.mayRunNow = [] { return TerminationSignalReceived() == 0; };

    const std::string &listPath = args.listPath;
    ListFileWatcher listWatcher(listPath);
    if (!listWatcher.watching())
        Tell("can not watch " + listPath + " for changes; it is read once");
    listWatcher.onChanged = [&] {
        if (IdentityOf(listPath) == listAsRead)
            return;
        const FileIdentity identity = IdentityOf(listPath);
        TaskList fresh;
        if (const TaskListRead read = ReadTaskListFile(listPath, fresh);
            read != TaskListRead::Loaded) {
            Tell(ReadFailure(read, listPath) + "; its tasks are watched as they were");
            return;
        }
        rows = std::move(fresh);
        listAsRead = identity;
        runs.listChanged();
    };
    // The tasks' states and last ran times go back into the list, as after
    // run, unless another program saved it meanwhile: its version is read.
    // While the window program runs on the same data folder the list is the
    // window's to save: a save of ours would make the window leave the file
    // alone until it closes, and its edits would never reach this watcher.
    runs.afterRun = [&](TaskId, RunController::MonitoredRun result) {
        if (result != RunController::MonitoredRun::Ran || WindowProgramRunsOn(dataFolder))
            return;
        if (IdentityOf(listPath) != listAsRead) {
            listWatcher.onChanged();
            return;
        }
        if (!WriteTaskListFile(listPath, rows)) {
            Tell("Failed to save task list: " + listPath);
            return;
        }
        listAsRead = IdentityOf(listPath);
    };

    QSocketNotifier stop(TerminationSignalDescriptor(), QSocketNotifier::Read);
    QObject::connect(&stop, &QSocketNotifier::activated, &app, [&] {
        stop.setEnabled(false);
        QCoreApplication::quit();
    });
    runs.listChanged();
    if (monitor.count() == 0)
        Tell("no checked task of " + listPath + " runs by itself; the list is watched for one");
    // A signal that came before the loop began.
    if (TerminationSignalReceived())
        return 0;
    app.exec();
    return 0;
}

} // namespace tf
