#pragma once
// A scripted window for the engine: records the status list, the status bar
// and the message-loop turns, answers the free-space prompt from a script,
// and lets a test act at a chosen moment (for example when a file's copy is
// announced in the status bar).

#include "engine/engine_context.h"

#include <deque>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace tf::test {

struct StatusItem {
    std::string caption;
    int image = 0;
};

// The text of a status line without its time stamp ("date time text").
std::string WithoutTimeStamp(const std::string &caption);

// The window's calls must come from the thread that made the host, as a
// real window's must: a call from a copy's thread fails the test.
class ScriptedHost : public RunHost {
  public:
    void addStatusItem(const std::string &caption, int imageIndex) override;
    void setStatusText(const std::string &text) override;
    void stepProgress() override { ++progressSteps; }
    void processEvents() override;

    std::vector<StatusItem> items;
    std::vector<std::string> statusTexts;
    int progressSteps = 0;
    int eventTurns = 0;
    // Called with each status-bar text as it is set.
    std::function<void(const std::string &)> onStatusText;
    std::function<void()> onProcessEvents;

  private:
    void onWindowThread(const char *call) const;
    const std::thread::id windowThread_ = std::this_thread::get_id();
};

class ScriptedPrompter : public Prompter {
  public:
    bool question(const std::string &text, const std::string &caption) override;
    bool confirm(const std::string &text, const std::string &caption) override;
    void warning(const std::string &text, const std::string &caption) override;
    void information(const std::string &text, const std::string &caption) override;
    void error(const std::string &text, const std::string &caption) override;
    AbortRetryIgnore abortRetryIgnore(const std::string &text, const std::string &caption) override;

    std::deque<AbortRetryIgnore> answers;
    std::deque<bool> confirmAnswers;
    // Runs before each answer is given (to free space before a Retry, or to
    // change a file while a question waits).
    std::function<void()> beforeAnswer;
    std::vector<std::string> asked; // caption + "|" + text
};

class TestOptions : public Options {
  public:
    bool saveLog() const override { return log; }
    int logDays() const override { return days; }
    bool onlySaveErrors() const override { return onlyErrors; }
    bool showInfoPanel() const override { return false; }
    bool deleteToTrash() const override { return toTrash; }
    bool saveListOnExit() const override { return false; }
    bool showResults() const override { return false; }
    std::string defaultList() const override { return {}; }
    int removalShareToAsk() const override { return removalShare; }
    bool fatHourShiftIsSameTime() const override { return fatHourShift; }

    bool toTrash = false;
    bool log = false;
    int days = 0;
    bool onlyErrors = false;
    int removalShare = 0; // most tests are not about the question
    bool fatHourShift = true;
};

// The copy pool a harness's walks use: TANDEMFOLD_TEST_COPY_POOL forces one
// of that size on every volume, so that a whole test program also runs with
// copies in flight together, or none anywhere (-1); unset, the volumes
// decide as in a run.
int CopyPoolWorkersForTests();

struct EngineHarness {
    explicit EngineHarness(int copyMode = kModeSynchronize) {
        state.CopyMode = copyMode;
        ctx.copyPoolWorkers = CopyPoolWorkersForTests();
    }

    // The status lines as "text|image", time stamps left out.
    std::vector<std::string> lines() const;
    bool statusShowed(const std::string &text) const;

    ScriptedHost host;
    ScriptedPrompter prompter;
    TestOptions options;
    RunState state;
    EngineContext ctx{host, prompter, options, state};
};

// Runs body in a child process; returns what it reported ("" = fine).
std::string InChild(const std::function<std::string()> &body);

// The walks the run controller picks for a copy type and its options, for
// tests that go over each of them.
struct WalkCase {
    const char *name;
    int mode;
    const char *options;
};
extern const WalkCase kWalks[6];

// Runs the walk of a case as the run controller picks it; memory is the
// [Mem] store of a remembering walk.
void Walk(EngineHarness &h, const WalkCase &walk, const std::string &source,
          const std::string &target, const std::string &memory);

} // namespace tf::test
