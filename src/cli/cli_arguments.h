#pragma once
// The command line of tandemfold-cli.

#include <string>
#include <vector>

namespace tf {

enum class CliCommand { Run, Compare, Watch, Versions };

struct CliArguments {
    CliCommand command = CliCommand::Run;
    std::string listPath;          // the task list to run or compare from
    std::string dataFolder;        // --data-folder; "" for the program's own choice
    bool all = false;              // --all: every task, as Run All
    bool dryRun = false;           // --dry-run: change nothing on disk
    bool noSave = false;           // --no-save: leave the list file as it was
    bool allowEmptySource = false; // --allow-empty-source: an empty source may empty its target
    bool allowMassRemoval = false; // --allow-mass-removal: a large share of a target may go
    bool help = false;             // --help
    int taskNumber = 1;            // compare and versions --task N: 1-based
    std::string listSide;          // compare --list source|target; "" for no list
    std::string versionPath;       // versions PATH: one path's versions; "" for all
};

// Parses the arguments after the program name. False with a message in error
// when they do not form a valid call.
bool ParseCliArguments(const std::vector<std::string> &args, CliArguments &out, std::string &error);

extern const char *const kCliUsage;

} // namespace tf
