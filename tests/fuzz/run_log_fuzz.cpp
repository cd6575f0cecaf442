// The log as a run rewrites it: any existing log takes a new block in front,
// and the blocks that stay are exactly those that pruning the whole log as a
// list of lines keeps, whatever pieces the log is read in.

#include "engine/run_log.h"
#include "fuzz_support.h"
#include "platform/atomic_file.h"
#include "platform/line_splitter.h"
#include "platform/text_file.h"
#include "platform/time_stamp.h"

#include <cstdlib>

using namespace tf;

namespace {

std::chrono::sys_days LocalDay(std::time_t t) {
    std::tm local{};
    localtime_r(&t, &local);
    return std::chrono::sys_days(std::chrono::year(local.tm_year + 1900) /
                                 std::chrono::month(unsigned(local.tm_mon + 1)) /
                                 std::chrono::day(unsigned(local.tm_mday)));
}

// The pruning of a whole log held as lines: from the second-to-last line up
// to line 1, each line that is empty before a line that is not starts a
// block; an unreadable date stops, an old one cuts the list there.
std::size_t KeptLines(const std::vector<std::string> &lines, int logDays,
                      std::chrono::sys_days today) {
    std::size_t kept = lines.size();
    for (std::size_t i = lines.size() < 2 ? 0 : lines.size() - 2; i >= 1; --i) {
        if (i + 1 >= kept || !lines[i].empty() || lines[i + 1].empty())
            continue;
        const std::optional<std::chrono::sys_days> date =
            lines[i + 1].size() <= LogPruner::kMaxStampBytes ? LogBlockDate(lines[i + 1])
                                                             : std::nullopt;
        if (!date)
            break;
        if (std::llabs((today - *date).count()) > logDays)
            kept = i;
    }
    return kept;
}

// The pruner fed with the decoded text in pieces of pieceSize, counting
// positions in lines.
std::optional<std::uint64_t> PrunedAt(const std::string &text, int logDays,
                                      std::chrono::sys_days today, std::size_t pieceSize) {
    struct Sink {
        LogPruner pruner;
        std::uint64_t line = 0;
        void text(std::string_view piece) { pruner.text(piece); }
        void lineEnd() { pruner.lineEnd(++line); }
    } sink{LogPruner(logDays, today, 0)};
    LineSplitter splitter;
    for (std::size_t at = 0; at < text.size(); at += pieceSize)
        splitter.feed(std::string_view(text).substr(at, pieceSize), sink);
    splitter.finish(sink);
    return sink.pruner.keptEnd();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size < 2)
        return 0;
    // The first byte sets the kept days, the second moves today by up to
    // half a year either way from a fixed day, so that a replay is the same
    // on any day.
    const int logDays = data[0] % 101;
    const std::time_t now = 1750000000 + (int(data[1]) - 128) * 86400L;
    const std::chrono::sys_days today = LocalDay(now);
    const std::string old(fuzz::Bytes(data + 2, size - 2));

    const TextFile before = DecodeTextBytes(old);
    const std::size_t kept = KeptLines(before.lines, logDays, today);

    std::string text;
    for (std::size_t i = 0; i < before.lines.size(); ++i)
        text += before.lines[i] + (i % 3 == 0 ? "\r\n" : i % 3 == 1 ? "\n" : "\r");
    const std::optional<std::uint64_t> at = PrunedAt(text, logDays, today, 1 + data[1] % 5);
    fuzz::Check(at.value_or(before.lines.size()) == kept,
                "the pruner in pieces cuts where pruning the whole list does");

    const std::string path = fuzz::ScratchFolder() + "/logs.log";
    fuzz::Check(WriteFileAtomically(path, old), "the scratch folder takes the input");
    const std::vector<std::string> contents = {"Error Report", "Errors: 0"};
    const auto nothing = [] {};
    fuzz::Check(AddRunToLog(path, contents, logDays, now, nothing, nothing) == LogWrite::Written,
                "a log that can be read is written");

    TextFile after;
    fuzz::Check(ReadTextFile(path, after) == ReadResult::Ok, "the new log reads");
    std::vector<std::string> expected = {"", TimeStampText(now)};
    expected.insert(expected.end(), contents.begin(), contents.end());
    expected.insert(expected.end(), before.lines.begin(), before.lines.begin() + kept);
    fuzz::Check(after.lines == expected, "the new block, then the lines that stay");
    fuzz::Check(
        after.encoding ==
            (before.encoding == TextEncoding::Windows1252 ? TextEncoding::Utf8 : before.encoding),
        "the log keeps its encoding");
    return 0;
}
