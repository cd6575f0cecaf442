#pragma once
// tandemfold-cli compare: one task's comparison, printed as the compare
// window's summary table and, on request, one side's differing files.

#include "cli/cli_arguments.h"
#include "engine/write_time.h"
#include "tasks/task_row.h"

#include <cstdio>

namespace tf {

// Compares task args.taskNumber of rows, FAT times as fatHours says, and
// prints to out; the folders that could not be read go to err. Returns the
// exit status: 0 both sides compared, 1 a side absent or on another volume,
// or a folder not read, 2 no such task (said on err).
int RunCompareCommand(const TaskList &rows, const CliArguments &args, FatHourShift fatHours,
                      std::FILE *out, std::FILE *err);

} // namespace tf
