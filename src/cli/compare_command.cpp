/*
 * Runs the comparison of one task and prints it as tab-separated lines: first the summary rows,
 * each with a caption and both sides' texts, then on request one side's differing files. The
 * figures come from the returned result, but the file lists, unreadable folders and a changed side
 * are read from the comparison object afterwards, so it has to outlive the printing. Problems go
 * to err, which keeps out parseable.
 */
#include "cli/compare_command.h"

#include "cli/printed_fields.h"
#include "compare/folder_comparison.h"
#include "platform/size_and_time_text.h"
#include "engine/status_lines.h"

#include <string>

namespace tf {

namespace {

// Nothing to show and no one to click Stop: the comparison just runs.
class TerminalCompareHost : public CompareHost {
  public:
    void stepProgress() override {}
    void processEvents() override {}
    void sourceSideReady(const SideSummary &) override {}
};

} // namespace

int RunCompareCommand(const TaskList &rows, const CliArguments &args, FatHourShift fatHours,
                      std::FILE *out, std::FILE *err) {
    // The task number counts from 1 and must be at least 1 here: with 3 rows, 3 picks rows[2] and
    // 4 ends with status 2.
    if (args.taskNumber > static_cast<int>(rows.size())) {
        std::fprintf(err, "tandemfold-cli: there is no task %d in %s (it holds %zu)\n",
                     args.taskNumber, args.listPath.c_str(), rows.size());
        return 2;
    }
    const TaskRow &task = rows[static_cast<std::size_t>(args.taskNumber - 1)];
    TerminalCompareHost host;
    FolderComparison comparison(host);
    comparison.fatHours = fatHours;
    const ComparisonResult result = comparison.RunComparison(task.source, task.target);

    for (int row = 0; row < kSummaryRows; ++row) {
        const std::string caption = kSummaryCaptions[static_cast<std::size_t>(row)];
        PrintFields(out, {&caption, &result.source.texts[static_cast<std::size_t>(row)],
                          &result.target.texts[static_cast<std::size_t>(row)]});
    }
    // A side's list is printed where the window would offer it for viewing.
    const bool source = args.listSide == "source";
    // With no list asked for, this falls to the target side; the test for an empty listSide below
    // keeps it from being printed.
    const SideSummary &listed = source ? result.source : result.target;
    if (!args.listSide.empty() && listed.listViewable) {
        for (const DifferentFile &file :
             source ? comparison.SourceDifferences : comparison.TargetDifferences) {
            // PrintFields takes pointers, so each text needs a named string that lives until the
            // call returns.
            const std::string path = Escaped(file.path);
            const std::string time = FileTimeText(file.lastWrite);
            const std::string size = SizeText(file.size);
            // Last, so that the fields before it stay where they were.
            const std::string reason = DifferenceReasonText(file.reason);
            PrintFields(out, {&path, &time, &size, &reason});
        }
    }
    // What these hold is in no count: the summary alone would pass for
    // complete.
    for (const UnreadableFolder &folder : comparison.UnreadableFolders)
        std::fprintf(err, "tandemfold-cli: Can not read folder %s (%s)\n",
                     Escaped(folder.path).c_str(), ErrorReason(folder.error).c_str());
    if (const std::optional<SideChange> &change = comparison.ChangedSide)
        std::fprintf(err,
                     "tandemfold-cli: The comparison stopped: the %s changed under it: %s (%s)\n",
                     change->side == TreeSide::Source ? "source" : "target",
                     Escaped(change->folder).c_str(), change->why.c_str());
    // One side not compared, one unreadable folder or a changed side is enough for status 1,
    // although the table has been printed by then.
    const bool complete = result.source.compared() && result.target.compared() &&
                          comparison.UnreadableFolders.empty() && !comparison.ChangedSide;
    return complete ? 0 : 1;
}

} // namespace tf
