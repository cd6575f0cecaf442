#pragma once
// A task: one row of the main window's task list, and the option string that
// says how it copies. Text is UTF-8.

#include <string>
#include <vector>

namespace tf {

enum TaskState : int {
    kTaskRunning = 0,
    kTaskStopped = 1,
    kTaskNew = 4,
    kTaskRanOver = 5,
};

// "running", "stopped", "new", "ran over"; "" for any other value.
std::string TaskStateWord(int state);

struct TaskRow {
    std::string name;
    std::string source;  // may carry a volume prefix
    std::string target;  // may carry a volume prefix
    std::string lastRan; // "" until the task has run once
    std::string options; // the option string
    bool checked = true; // the run mark
    int state = kTaskNew;

    bool operator==(const TaskRow &) const = default;
};

// The rows in list order.
using TaskList = std::vector<TaskRow>;

// The option codes, brackets included; all case-sensitive.
namespace code {
inline constexpr const char *Syn = "[Syn]";
inline constexpr const char *Rem = "[Rem]";
inline constexpr const char *Mut = "[Mut]";
// With "[Mut]" only, written right after it: the two-way synchronization
// remembers what both sides held after its last run.
inline constexpr const char *Mem = "[Mem]";
inline constexpr const char *Cop = "[Cop]";
inline constexpr const char *Mov = "[Mov]";
inline constexpr const char *Ren = "[Ren]";
inline constexpr const char *FD = "[FD]";
inline constexpr const char *FL = "[FL]";
inline constexpr const char *Li = "[Li]";
inline constexpr const char *Liw = "[Liw]";
inline constexpr const char *Le = "[Le]";
inline constexpr const char *Lew = "[Lew]";
inline constexpr const char *Ti = "[Ti]";
inline constexpr const char *Te = "[Te]";
inline constexpr const char *Di = "[Di]";
inline constexpr const char *Diw = "[Diw]";
inline constexpr const char *De = "[De]";
inline constexpr const char *Dew = "[Dew]";
inline constexpr const char *Es = "[Es]";
inline constexpr const char *Eh = "[Eh]";
inline constexpr const char *Er = "[Er]";
inline constexpr const char *Ln = "[Ln]"; // symbolic links are copied as links
} // namespace code

// A code is present when it occurs anywhere in the option string.
bool HasOption(const std::string &options, const std::string &code);

// The value after the first occurrence of code, up to the next "[" or the end;
// empty when the code is absent or nothing follows it. Not trimmed.
std::string OptionValue(const std::string &options, const std::string &code);

} // namespace tf
