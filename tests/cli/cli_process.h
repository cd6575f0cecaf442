#pragma once
// tandemfold-cli started as a real process, the way the tests of the headless
// runner need it: without a terminal, on a terminal, several at once, or as
// another user.

#include "support/temp_dir.h"

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace tf::test {

// Where the process reads and writes. errorPath empty: standard error goes
// where standard input comes from (a terminal).
struct CliStreams {
    std::string inputPath = "/dev/null";
    std::string outputPath;
    std::string errorPath;
};

// Starts tandemfold-cli with args, as user when given (so that permissions
// apply to it: the tests may run as root). -1 when it cannot be started.
pid_t StartCli(const std::vector<std::string> &args, const CliStreams &streams,
               std::optional<uid_t> user = std::nullopt);

// Waits for a started process: its exit status, -1 when it did not exit.
int WaitForCli(pid_t pid);

struct CliResult {
    int status = -1;
    std::string out, err;
    std::vector<std::string> lines() const;      // of standard output
    std::vector<std::string> errorLines() const; // of standard error
};

// Runs tandemfold-cli to its end without a terminal, its output caught in
// cli.out and cli.err of scratch.
CliResult RunCli(const std::vector<std::string> &args, const TempDir &scratch,
                 std::optional<uid_t> user = std::nullopt);

} // namespace tf::test
