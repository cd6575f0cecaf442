#include "tasks/task_list_file.h"

#include "platform/directory.h"
#include "platform/line_splitter.h"
#include "platform/text_file.h"

#include <cstdint>
#include <string_view>

namespace tf {
namespace {

constexpr std::size_t kRecordLines = 7;

// Some tens of thousands of tasks fit many times over; a larger file is not a
// task list and would only stall the window while it loads.
constexpr std::uint64_t kMaxTaskListBytes = std::uint64_t(64) << 20;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

std::vector<std::string> TaskListLines(const TaskList &rows) {
    std::vector<std::string> lines;
    lines.reserve(rows.size() * kRecordLines);
    for (const TaskRow &row : rows) {
        lines.emplace_back();
        lines.push_back(std::to_string(row.state) + (row.checked ? " 1" : " 0"));
        lines.push_back(row.name);
        lines.push_back(row.source);
        lines.push_back(row.target);
        lines.push_back(row.lastRan);
        lines.push_back(row.options);
    }
    return lines;
}

namespace {

// Gathers the rows of the lines a LineSplitter hands out. Lines are looked at
// seven at a time and never all held at once: a file of millions of tiny
// lines must not take tens of bytes per line.
class RecordSink {
  public:
    RecordSink(TaskList &rows, std::size_t maxRows) : rows_(rows), maxRows_(maxRows) {}

    void text(std::string_view piece) { lines_[got_].append(piece); }
    void lineEnd() {
        if (++got_ < kRecordLines)
            return;
        take();
        got_ = 0;
        for (std::string &line : lines_)
            line.clear();
    }
    // More records than maxRows came.
    bool tooMany() const { return tooMany_; }

  private:
    void take() {
        const std::string &separator = lines_[0];
        const std::string &mark = lines_[1];
        if (!separator.empty() || mark.empty() || !IsDigit(mark[0]))
            return;
        if (rows_.size() == maxRows_) {
            tooMany_ = true;
            return;
        }
        TaskRow row;
        // Only the first character is the state, so a record written with
        // any single-digit image index reads back the same.
        row.state = mark[0] - '0';
        row.checked = mark.size() < 3 || mark.back() != '0';
        row.name = lines_[2];
        row.source = lines_[3];
        row.target = lines_[4];
        row.lastRan = lines_[5];
        row.options = lines_[6];
        rows_.push_back(std::move(row));
    }

    TaskList &rows_;
    std::size_t maxRows_;
    std::string lines_[kRecordLines];
    std::size_t got_ = 0; // lines of the record in hand
    bool tooMany_ = false;
};

} // namespace

TaskList TaskRowsFromLines(const std::vector<std::string> &lines) {
    TaskList rows;
    RecordSink sink(rows, lines.size());
    for (const std::string &line : lines) {
        sink.text(line);
        sink.lineEnd();
    }
    return rows;
}

TaskListRead ReadTaskListFile(const std::string &path, TaskList &rows) {
    if (!FileExists(path))
        return TaskListRead::Missing;
    TextFileReader reader;
    switch (reader.open(path, kMaxTaskListBytes)) {
    case ReadResult::Ok:
        break;
    case ReadResult::Missing:
        return TaskListRead::Missing;
    case ReadResult::TooLarge:
        return TaskListRead::TooLarge;
    case ReadResult::Unreadable:
        return TaskListRead::Unreadable;
    }
    TaskList read;
    RecordSink sink(read, kMaxTasks);
    LineSplitter splitter;
    for (std::string text; reader.read(text) && !sink.tooMany();)
        splitter.feed(text, sink);
    if (sink.tooMany())
        return TaskListRead::TooMany;
    switch (reader.status()) {
    case ReadResult::Ok:
        break;
    case ReadResult::TooLarge:
        return TaskListRead::TooLarge;
    default:
        return TaskListRead::Unreadable;
    }
    splitter.finish(sink);
    // A file that gave no task is no task list, whatever else it holds.
    if (read.empty())
        return TaskListRead::NoTask;
    rows = std::move(read);
    return TaskListRead::Loaded;
}

std::string TooManyTasksText(const std::string &path) {
    return "The task list holds more than " + std::to_string(kMaxTasks) + " tasks: " + path;
}

bool WriteTaskListFile(const std::string &path, const TaskList &rows) {
    // A line break inside a field would shift every later record of the file.
    for (const TaskRow &row : rows)
        for (const std::string *field :
             {&row.name, &row.source, &row.target, &row.lastRan, &row.options})
            if (field->find_first_of("\r\n") != std::string::npos)
                return false;
    // Always UTF-8 without a mark, whatever the file was read in.
    return WriteTextFile(path, TaskListLines(rows), TextEncoding::Utf8) && FileExists(path);
}

} // namespace tf
