/*
 * Turns the command line's words into a CliArguments and holds the help text. ParseCliArguments()
 * goes through the words once, from left to right: options may stand anywhere, while the other
 * words fill the command, the list and, for versions, a path, in that order. Whether an option
 * suits the command is settled after the loop by MisplacedOption(), because the option may come
 * before the command. The first mistake ends the parsing with one error text.
 */
#include "cli/cli_arguments.h"

namespace tf {

// A raw string: line breaks, indentation and backslashes are printed exactly as they stand here,
// so the escapes shown for tabs and line feeds must not be doubled. A closing parenthesis directly
// followed by a double quote would end the text early. Option names, accepted values and the count
// from 1 are repeated by hand from the parser below, so a change there needs one here too.
const char *const kCliUsage =
    R"(Usage: tandemfold-cli run LIST.tsk [--all] [--dry-run] [--no-save] [--allow-empty-source]
                                     [--allow-mass-removal] [--data-folder DIR]
       tandemfold-cli watch LIST.tsk [--data-folder DIR]
       tandemfold-cli compare LIST.tsk [--task N] [--list source|target] [--data-folder DIR]
       tandemfold-cli versions LIST.tsk [--task N] [PATH]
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
  --allow-mass-removal
                      let a synchronization with removal go on when it would
                      remove more of its target's files than the share set in
                      the Settings window ("Ask before removing more than N %
                      of a target's files"; 10 files or more); without it
                      such a task stops with an error line before it removes
                      anything (a half-mounted or wrongly chosen source); a
                      mutual task that remembers likewise carries that many
                      deletions over to a side only with it
  --data-folder DIR   read Settings.sts from DIR and write logs.log there,
                      instead of the folder the program itself chooses
  --help              show this text

A task that another program runs at that moment (the window, a watcher, or
another call) stops with the error line "Stopped for another program runs the
task now: NAME" and the run goes on with the other tasks; --dry-run previews
it all the same.

A source or target may be a folder on a server reached with ssh:
sftp://[user@]server[:port]/path, the path from the server's root, or
sftp://server/~/path in the login folder (sftp://server alone: the login
folder). The system's ssh logs in, with ~/.ssh/config, keys, the agent and
known_hosts as in a terminal; an address never holds a password. On a
terminal ssh asks there for a password, a passphrase or an unknown host key;
without one (a timer, cron) it runs with BatchMode=yes and never asks, so it
logs in with a key without a passphrase or the ssh agent, and a task that
cannot log in stops with one error line that gives ssh's reason and what to
do (see the REMOTE FOLDERS section of man tandemfold-cli for a key and a
systemd timer).

The general options (log file, log days, log type, delete to trash, the share
of a target's files that may be removed without asking, times on FAT disks
exactly one or two hours apart taken as the same) come from Settings.sts in
the data folder, as the Settings window stores them.

A mutual task that remembers its last synchronization ([Mut][Mem]) keeps what
both sides agreed on after each run in "Sync memory" in the data folder. Its
first run is a plain mutual synchronization. Later runs copy what changed on
one side to the other; remove what was deleted on one side and not changed on
the other since (with the line "Removed (deleted in source since the last run)
PATH" and where it went); copy back what was deleted on one side and changed on
the other; and keep both versions of a file changed on both sides: the newer
keeps its name, the other is kept on both sides as "name (conflict YYYY-MM-DD
hhmmss).ext", with the error line "Conflict, both versions kept: PATH; the
target's version stays under the name, the source's is kept as NAME". A side
that is empty while the
memory says it held files removes nothing (see --allow-empty-source); a dry run
changes neither the files nor the memory. A run that finds the task being
synchronized by another run (the window, or another call) leaves it alone with
an error line, and goes on with the other tasks.

Standard output gets every status line as the status list shows it, then the
summary lines. On a terminal, a progress line is kept up to date on standard
error ("N of M files, X of Y, about T left" once the files to copy are
counted, "N files, X so far" before), and a target disk that runs out of space
asks Abort, Retry or Ignore;
without a terminal the run aborts at that point, with its error line.

Exit status of run: 0 the run had no error line; 1 it had at least one,
                    Settings.sts could not be read (the run used the
                    defaults), the run was stopped by SIGTERM, SIGINT or
                    SIGHUP (the copy in flight is abandoned, the summary and
                    the log are written), or the list could not be saved
                    back (or was left as another program saved it); 2 the
                    list could not be read or the arguments are wrong.

  watch LIST.tsk      run the checked tasks of LIST.tsk that run by themselves
                      (the wizard's "Realtime" group), as the window does,
                      until SIGTERM or SIGINT: when the source has been quiet
                      for the quiet time after a change (Settings window; 10 s,
                      a minute and more after a removal), at the task's
                      interval counted from the end of its last run, at its
                      times of day (a time missed while nothing watched runs
                      once at start), once an hour while it is watched for
                      changes, and once when its source or target disk appears
                      with its volume name. A task whose disk is not there
                      waits without a line. One task runs at a time, alone; a
                      task that another program runs now is left with a line
                      and tried at its next turn. Each run's lines go to
                      standard output and the log; every question is answered
                      No (--allow-empty-source and --allow-mass-removal are
                      not taken). The tasks' states and last ran times are
                      saved back into LIST.tsk after each run, unless another
                      program saved it or the window program runs on the same
                      data folder (the list is then the window's to save): a
                      changed LIST.tsk is read again.
  --data-folder DIR   as for run

Exit status of watch: 0 after SIGTERM or SIGINT; 2 the list could not be
                      read or the arguments are wrong.

  compare LIST.tsk    compare the source of a task with its target, as the
                      Compare window does; nothing on disk changes
  --task N            the task to compare, counted from 1 in list order
                      (default 1)
  --list SIDE         after the summary, list the files of SIDE (source or
                      target) that differ, the file found last first
  --data-folder DIR   read Settings.sts from DIR: times on FAT disks are
                      compared as a run compares them

The summary has one row per line: the caption, the source's text and the
target's text, separated by tabs (Type, Total Size, Total Subfolders, Total
Files, Identical Files, Different Files). Each listed file is one line: its
path, last write time and size, separated by tabs. In the paths, a backslash
is written as \\, a tab as \t, a line feed as \n and a carriage return as
\r; every other byte as it is.

A folder of either side that could not be read, wholly or in part, is left
out of the counts: each one is named on standard error with the reason.

Exit status of compare: 0 both sides were compared; 1 a side was not found
                        or its disk has another volume name, or a folder
                        could not be read; 2 the list could not be read, has
                        no such task, or the arguments are wrong.

  versions LIST.tsk   list the old versions that a task keeping them in a
                      versions folder holds, newest first
  --task N            the task, counted from 1 in list order (default 1)
  PATH                only the versions of this file or folder: a path in
                      the task's source or target, or one relative to them

Each version is one line: its date (the start of the run that kept it, local
time, "YYYY-MM-DD hh:mm:ss"), its size in bytes (a folder kept whole: the files
in it), the path it had relative to its side, and where it lies now, separated
by tabs and escaped as above. A file goes back by copying it from where it lies
now to its place (cp -a "VERSION" "PLACE"); a whole run's folder by copying its
contents over the target (cp -a "FOLDER/." "TARGET/").

Exit status of versions: 0 listed; 1 a folder of the versions could not be
                         read (named on standard error); 2 the list could not
                         be read, has no such task, the task keeps no
                         versions, or the arguments are wrong.
)";

namespace {

// Takes plain decimal digits alone: "+2", "-1", " 2" and "2x" all fail, though std::stoi would
// accept each of them at least in part. Leading zeros are allowed, so "007" gives 7.
bool ParseTaskNumber(const std::string &text, int &number) {
    // At most nine digits keep std::stoi from throwing: 999999999 still fits a 32-bit int, while a
    // ten-digit number such as 3000000000 would not. The empty text is refused here because
    // std::stoi throws on it as well.
    if (text.empty() || text.size() > 9 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    number = std::stoi(text);
    // "0" gets this far and is refused, but number has already been set to 0; a caller must not
    // use it after a false.
    return number >= 1;
}

// The options that only one of the commands takes.
std::string MisplacedOption(const CliArguments &a, bool sawTask) {
    if (a.command != CliCommand::Run) {
        // versions takes a task number but no side, whereas compare takes both.
        if (a.command == CliCommand::Versions && !a.listSide.empty())
            return "--list";
        // With several misplaced options, the order of these tests decides which one is named, not
        // the order on the command line: "versions L.tsk --dry-run --all" complains about --all.
        if (a.all)
            return "--all";
        if (a.dryRun)
            return "--dry-run";
        if (a.noSave)
            return "--no-save";
        if (a.allowEmptySource)
            return "--allow-empty-source";
        if (a.allowMassRemoval)
            return "--allow-mass-removal";
        // The empty text tells the caller that no option is to be complained about.
        return "";
    }
    if (a.command == CliCommand::Watch) {
        // Nobody answers while it watches: the guards always hold.
        for (const auto &[set, option] : {std::pair{a.all, "--all"},
                                          {a.dryRun, "--dry-run"},
                                          {a.noSave, "--no-save"},
                                          {a.allowEmptySource, "--allow-empty-source"},
                                          {a.allowMassRemoval, "--allow-mass-removal"}})
            if (set)
                return option;
    }
    // This needs a flag of its own: an explicit "--task 1" leaves the same number as the
    // documented default, so the number alone cannot tell whether the option was given.
    if (sawTask)
        return "--task";
    // No flag is needed for the side: the parser stores nothing but "source" or "target" in it, so
    // a text that is not empty means that the option was given.
    if (!a.listSide.empty())
        return "--list";
    return "";
}

} // namespace

// args must not hold the program's own name, since the first word that is no option is taken as
// the command. On false, error is set and out may be partly filled. On true, error is left as it
// was, so a caller must go by the result and not by the text.
bool ParseCliArguments(const std::vector<std::string> &args, CliArguments &out,
                       std::string &error) {
    // Starts from the defaults, so nothing from an earlier call stays in an out that is used
    // again.
    out = CliArguments{};
    bool sawCommand = false;
    bool sawTask = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        // Help ends the parsing at once, without a command or a list: "run --help" succeeds, and
        // whatever follows is not looked at. The caller therefore has to test help before it uses
        // the other fields. A mistake further left still wins: "--bogus --help" fails.
        if (a == "--help" || a == "-h") {
            out.help = true;
            return true;
        }
        // The switches are just noted here, whatever the command, and giving one twice changes
        // nothing. For the options with a value, the last one given counts.
        if (a == "--all") {
            out.all = true;
        } else if (a == "--dry-run") {
            out.dryRun = true;
        } else if (a == "--no-save") {
            out.noSave = true;
        } else if (a == "--allow-empty-source") {
            out.allowEmptySource = true;
        } else if (a == "--allow-mass-removal") {
            out.allowMassRemoval = true;
        } else if (a == "--data-folder") {
            // The test for a next word has to come first, as args[i + 1] would otherwise read past
            // the end. The next word is taken as the folder whatever it looks like: "--data-folder
            // --all" names a folder "--all" and does not set all.
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                error = "--data-folder needs a folder";
                return false;
            }
            // The increment also steps over the value, which would otherwise be read as a command
            // or a list in the next round.
            out.dataFolder = args[++i];
        } else if (a == "--task") {
            // The number goes straight into out.taskNumber. After a failure it may hold 0 there,
            // which does no harm because the whole parsing fails with it.
            if (i + 1 >= args.size() || !ParseTaskNumber(args[i + 1], out.taskNumber)) {
                error = "--task needs a task number from 1";
                return false;
            }
            sawTask = true;
            ++i;
        } else if (a == "--list") {
            // The side must match exactly, in lower case; "Source" is refused.
            if (i + 1 >= args.size() || (args[i + 1] != "source" && args[i + 1] != "target")) {
                error = "--list needs source or target";
                return false;
            }
            out.listSide = args[++i];
        } else if (a.rfind("--", 0) == 0) {
            // The rfind() from position 0 is a test for a leading "--". It must stay behind all
            // known options, or it would refuse them too. A list whose name starts with two dashes
            // has to be given as "./--name". A word with a single dash, other than -h, passes on
            // and is treated as a plain word.
            error = "unknown option " + a;
            return false;
        } else if (!sawCommand) {
            // "run" is accepted without an assignment: out.command keeps the value of a fresh
            // CliArguments, which therefore has to stay Run.
            if (a == "compare") {
                out.command = CliCommand::Compare;
            } else if (a == "watch") {
                out.command = CliCommand::Watch;
            } else if (a == "versions") {
                out.command = CliCommand::Versions;
            } else if (a != "run") {
                error = "unknown command " + a;
                return false;
            }
            // From here on plain words are paths, so a list that is itself called "run" or "watch"
            // can be given as the second word.
            sawCommand = true;
        } else if (out.listPath.empty()) {
            // An empty word leaves listPath empty, so the next plain word takes the place, or the
            // check after the loop reports a missing list.
            out.listPath = a;
        } else if (out.command == CliCommand::Versions) {
            // The command is known by now, because the first plain word had to be one. For
            // "versions L.tsk docs notes", "docs" is stored and "notes" ends up in this error.
            if (!out.versionPath.empty()) {
                error = "versions lists the versions of one path at a time";
                return false;
            }
            out.versionPath = a;
        } else {
            // The other commands take one list and no further path, so an unquoted list name with
            // a space in it ends here too.
            error = "only one task list can be run at a time";
            return false;
        }
    }
    // These checks wait until all words are read. A missing command comes first, since the two
    // messages after it name the command; an empty args ends here as well.
    if (!sawCommand) {
        error = "missing command: run LIST.tsk, watch LIST.tsk or compare LIST.tsk";
        return false;
    }
    // The command as the user typed it, for the messages below. A new command needs its own case
    // here, or it would be called "run".
    const char *command = out.command == CliCommand::Compare    ? "compare"
                          : out.command == CliCommand::Watch    ? "watch"
                          : out.command == CliCommand::Versions ? "versions"
                                                                : "run";
    if (out.listPath.empty()) {
        error = std::string("missing task list: ") + command + " LIST.tsk";
        return false;
    }
    // For "run L.tsk --task 2", sawTask is set and the error becomes "--task is not an option of
    // run". "--task 2 compare L.tsk" passes, although the option stands before the command.
    if (const std::string option = MisplacedOption(out, sawTask); !option.empty()) {
        error = option + " is not an option of " + command;
        return false;
    }
    // True speaks for the form of the words alone: whether the list or the data folder exists, and
    // whether the list has a task of that number, is not checked here.
    return true;
}

} // namespace tf
