#include "cli/cli_arguments.h"

namespace tf {

const char *const kCliUsage =
    R"(Usage: tandemfold-cli run LIST.tsk [--all] [--dry-run] [--no-save] [--allow-empty-source]
                                     [--data-folder DIR]
       tandemfold-cli --help

Runs the tasks of a Tandemfold task list without a window, for scheduled use
(cron, a systemd timer). The same engine and rules as the Run command.

  run LIST.tsk        run the checked tasks of LIST.tsk in list order
  --all               run every task, checked or not (as Run All)
  --dry-run           walk the tasks and print what would be copied, moved and
                      removed; nothing on disk changes (no log, no list save)
  --no-save           leave LIST.tsk as it is; otherwise the tasks' new states
                      and last ran times are saved back into it, unless
                      another program saved LIST.tsk while the tasks ran
  --allow-empty-source
                      let a synchronization with removal, or a mutual one,
                      go on when its source folder is empty but its target is
                      not; without it such a task stops with an error line and
                      removes nothing (an unmounted disk leaves an empty folder)
  --data-folder DIR   read Settings.sts from DIR and write logs.log there,
                      instead of the folder the program itself chooses
  --help              show this text

The general options (log file, log days, log type, delete to trash) come from
Settings.sts in the data folder, as the Settings window stores them.

Standard output gets every status line as the status list shows it, then the
summary lines. On a terminal, a progress line is kept up to date on standard
error, and a target disk that runs out of space asks Abort, Retry or Ignore;
without a terminal the run aborts at that point, with its error line.

Exit status: 0 the run had no error line; 1 it had at least one, or the
             list could not be saved back (or was left as another program
             saved it);
             2 the list could not be read or the arguments are wrong.
)";

bool ParseCliArguments(const std::vector<std::string> &args, CliArguments &out,
                       std::string &error) {
    out = CliArguments{};
    bool sawRun = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        if (a == "--help" || a == "-h") {
            out.help = true;
            return true;
        }
        if (a == "--all") {
            out.all = true;
        } else if (a == "--dry-run") {
            out.dryRun = true;
        } else if (a == "--no-save") {
            out.noSave = true;
        } else if (a == "--allow-empty-source") {
            out.allowEmptySource = true;
        } else if (a == "--data-folder") {
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                error = "--data-folder needs a folder";
                return false;
            }
            out.dataFolder = args[++i];
        } else if (a.rfind("--", 0) == 0) {
            error = "unknown option " + a;
            return false;
        } else if (!sawRun) {
            if (a != "run") {
                error = "unknown command " + a;
                return false;
            }
            sawRun = true;
        } else if (out.listPath.empty()) {
            out.listPath = a;
        } else {
            error = "only one task list can be run at a time";
            return false;
        }
    }
    if (!sawRun) {
        error = "missing command: run LIST.tsk";
        return false;
    }
    if (out.listPath.empty()) {
        error = "missing task list: run LIST.tsk";
        return false;
    }
    return true;
}

} // namespace tf
