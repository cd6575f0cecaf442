// tandemfold-cli: runs a task list without a window, for scheduled use.
#include "app/data_folder.h"
#include "app/settings_file.h"
#include "app/stored_options.h"
#include "cli/cli_arguments.h"
#include "cli/compare_command.h"
#include "cli/list_read_failure.h"
#include "cli/terminal_prompter.h"
#include "cli/terminal_run_view.h"
#include "cli/versions_command.h"
#include "cli/watch_command.h"
#include "engine/run_controller.h"
#include "platform/app_data_folder.h"
#include "platform/directory.h"
#include "platform/file_identity.h"
#include "platform/termination_signal.h"
#include "remote/ssh_login.h"
#include "remote/remote_sides.h"
#include "tasks/task_list_file.h"

#include <clocale>
#include <cstdio>
#include <unistd.h>

using namespace tf;

namespace {

constexpr int kExitClean = 0;
constexpr int kExitErrors = 1;
constexpr int kExitUsage = 2;

int Fail(const std::string &message) {
    std::fprintf(stderr, "tandemfold-cli: %s\n", message.c_str());
    return kExitUsage;
}

} // namespace

int main(int argc, char **argv) {
    std::setlocale(LC_ALL, "");
    // ssh asks on the terminal where there is one; a run from a timer or
    // cron has none, and a task that cannot log in stops with ssh's reason.
    SetRemoteSshOptions(SshOptionsForThisTerminal());
    CliArguments args;
    std::string error;
    if (!ParseCliArguments(std::vector<std::string>(argv + 1, argv + argc), args, error))
        return Fail(error + "\nTry 'tandemfold-cli --help'.");
    if (args.help) {
        std::fputs(kCliUsage, stdout);
        return kExitClean;
    }
    // On a terminal ssh asks there for a password, a passphrase or an
    // unknown host key; without one (cron, a timer) nobody could answer,
    // and a login that needs an answer fails at once with ssh's reason.
    if (!isatty(STDIN_FILENO))
        NeverAsk();

    // A comparison reads the settings too: it compares times as a run does.
    std::string dataFolder;
    if (!args.dataFolder.empty()) {
        if (!DirectoryExists(args.dataFolder))
            return Fail("no data folder at " + args.dataFolder);
        dataFolder = WithTrailingSlash(args.dataFolder);
    } else {
        dataFolder = ChooseDataFolder(DataCandidateFolder(ProgramFolder()), AppDataFolder());
    }

    // From here on a stop request of the system (shutdown, Ctrl+C, a closed
    // terminal, a stopped timer unit) ends the run as Stop All does, with its
    // summary and log, instead of killing it in the middle of a copy.
    if (args.command != CliCommand::Compare)
        CatchTerminationSignals();

    // Taken before reading, so that a save that races the read counts as a change.
    const FileIdentity listAsRead = IdentityOf(args.listPath);
    TaskList rows;
    const TaskListRead read = ReadTaskListFile(args.listPath, rows);
    if (read != TaskListRead::Loaded)
        return Fail(ReadFailure(read, args.listPath));
    if (args.command == CliCommand::Watch)
        return RunWatchCommand(argc, argv, args, dataFolder, std::move(rows), listAsRead);

    const bool interactive = isatty(STDIN_FILENO) && isatty(STDERR_FILENO);
    TerminalPrompter prompter(stdin, stderr, interactive);
    SettingsFile settings(dataFolder, prompter);
    settings.load();
    GeneralOptions options;
    ApplyStoredSettings(settings, options);
    if (args.command == CliCommand::Compare)
        return RunCompareCommand(rows, args, FatHourShiftOf(options), stdout, stderr);
    if (args.command == CliCommand::Versions)
        return RunVersionsCommand(rows, args, stdout, stderr);
    // The summary lines on standard output say what the results box would.
    options.showResult = false;
    if (args.dryRun)
        options.log = false;

    const bool showProgress = isatty(STDERR_FILENO);
    TerminalRunView view(rows, stdout, stderr, showProgress);
    RunController controller(view, prompter, options, settings.logPath());
    view.watch(controller);
    controller.setDryRun(args.dryRun);
    controller.setUnattended(!interactive);
    // Nobody is there to see the question, and an unmounted disk must not
    // empty a backup at night.
    controller.setEmptySourceAnswer(args.allowEmptySource ? EmptySourceAnswer::Yes
                                                          : EmptySourceAnswer::No);
    // The same for a source that is only half there.
    controller.setLargeRemovalAnswer(args.allowMassRemoval ? LargeRemovalAnswer::Yes
                                                           : LargeRemovalAnswer::No);
    // The figures are for the progress line only.
    controller.setCountAhead(showProgress);
    if (args.all)
        controller.state().RunAllRequested = true;
    controller.Run();
    view.clearProgressLine();

    // A run with the wrong settings, or one that was stopped, must be
    // noticed by whoever scheduled it.
    int status = view.errorLineCount() > 0 || settings.unreadable() || TerminationSignalReceived()
                     ? kExitErrors
                     : kExitClean;
    if (args.noSave || args.dryRun)
        return status;
    // The window program or another run may have saved the list while the
    // tasks ran; writing over it would lose what they saved.
    if (IdentityOf(args.listPath) != listAsRead) {
        std::fprintf(stderr,
                     "tandemfold-cli: The task list changed while the tasks ran; it is left as "
                     "it is and the tasks' states are not saved: %s\n",
                     args.listPath.c_str());
        return kExitErrors;
    }
    if (!WriteTaskListFile(args.listPath, rows)) {
        std::fprintf(stderr, "tandemfold-cli: Failed to save task list: %s\n",
                     args.listPath.c_str());
        return kExitErrors;
    }
    return status;
}
