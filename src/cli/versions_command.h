#pragma once
// tandemfold-cli versions: the old versions a task keeps, newest first,
// with their dates and sizes; of the whole task or of one path.

#include "cli/cli_arguments.h"
#include "tasks/task_row.h"

#include <cstdio>

namespace tf {

// Lists the versions of task args.taskNumber of rows (of args.versionPath
// when given) to out; a folder that could not be read goes to err. Returns
// the exit status: 0 listed, 1 a folder could not be read, 2 no such task or
// one that keeps no versions (said on err).
int RunVersionsCommand(const TaskList &rows, const CliArguments &args, std::FILE *out,
                       std::FILE *err);

} // namespace tf
