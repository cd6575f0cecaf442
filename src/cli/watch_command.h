#pragma once
// tandemfold-cli watch: runs the checked tasks of a list that run by
// themselves, as the window does, until SIGTERM or SIGINT. Each run's lines go
// to standard output and the log; questions are answered No, as by run.

#include "cli/cli_arguments.h"
#include "platform/file_identity.h"
#include "tasks/task_row.h"

#include <string>

namespace tf {

// rows are the list as read, listAsRead its file as it was then. Returns the
// exit status: 0 after a signal.
int RunWatchCommand(int argc, char **argv, const CliArguments &args, const std::string &dataFolder,
                    TaskList rows, FileIdentity listAsRead);

} // namespace tf
