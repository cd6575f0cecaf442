// Task lists as they are read: any file gives rows without failing, the rows
// written out read back the same, and the parts of a row that the program
// reads further (volume prefix, copy type, filters) take any text.

#include "engine/copy_type.h"
#include "engine/filters.h"
#include "fuzz_support.h"
#include "platform/text_file.h"
#include "tasks/task_list_file.h"
#include "tasks/volume_prefix.h"

using namespace tf;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const TextFile file = DecodeTextBytes(std::string(fuzz::Bytes(data, size)));
    const TaskList rows = TaskRowsFromLines(file.lines);
    fuzz::Check(rows.size() <= file.lines.size() / 7, "a row takes seven lines");
    fuzz::Check(TaskRowsFromLines(TaskListLines(rows)) == rows, "rows written read back the same");

    for (const TaskRow &row : rows) {
        fuzz::Check(row.state >= 0 && row.state <= 9, "a state is one digit");
        fuzz::Check(StripVolumePrefix(row.source).size() <= row.source.size(),
                    "a prefix only shortens a path");
        StripVolumePrefix(row.target);
        if (const std::optional<CopyType> type = CopyTypeOf(row.options))
            fuzz::Check(!type->word.empty(), "a copy type has a word");
        TaskFiltersFromOptions(row.options);
        TaskStateWord(row.state);
    }
    return 0;
}
