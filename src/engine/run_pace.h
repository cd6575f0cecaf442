#pragma once
// How fast a run goes, for its guess at the time left: the time it has been
// at work, less the time its questions waited for an answer, and what each
// file and each byte has cost it so far.

#include "platform/prompter.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace tf {

class RunPace {
  public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    // Tests pass a clock of their own.
    explicit RunPace(Clock clock = &std::chrono::steady_clock::now);

    // A run begins: nothing is measured yet.
    void start();
    // A question waits for the user from now until waitEnds(); waits may nest.
    void waitBegins();
    void waitEnds();
    // The time at work since start(), waits left out.
    std::chrono::duration<double> workTime() const;

    // What the run has done by now (files and bytes copied), taken into the
    // measure once per second of work at most.
    void note(std::int64_t files, std::uint64_t bytes);
    // The time that many files and bytes take at the pace measured so far;
    // none before anything was done.
    std::optional<double> secondsFor(std::int64_t files, std::uint64_t bytes) const;

  private:
    // The costs a file and a megabyte add up to in the steps measured: two
    // unknowns taken from many steps, so that a run of many small files and
    // one of a few large ones each get the weight the disk gives them.
    struct Fit {
        double ff = 0, fb = 0, bb = 0, tf = 0, tb = 0;
        int steps = 0;
    };
    std::chrono::steady_clock::time_point now() const { return clock_(); }

    Clock clock_;
    std::chrono::steady_clock::time_point started_{};
    std::chrono::steady_clock::duration waited_{};
    std::chrono::steady_clock::time_point waitStarted_{};
    int waits_ = 0;
    // The last step noted: its work time, files and bytes.
    double lastSeconds_ = 0;
    std::int64_t lastFiles_ = 0;
    std::uint64_t lastBytes_ = 0;
    Fit fit_;
};

// The run's prompter, whose every question is a wait of the run's pace.
class WaitTimingPrompter : public Prompter {
  public:
    WaitTimingPrompter(Prompter &prompter, RunPace &pace) : prompter_(prompter), pace_(pace) {}

    bool question(const std::string &text, const std::string &caption) override;
    bool confirm(const std::string &text, const std::string &caption) override;
    void warning(const std::string &text, const std::string &caption) override;
    void information(const std::string &text, const std::string &caption) override;
    void error(const std::string &text, const std::string &caption) override;
    AbortRetryIgnore abortRetryIgnore(const std::string &text, const std::string &caption) override;

  private:
    template <typename Ask> auto timed(Ask ask) {
        pace_.waitBegins();
        struct Ends {
            RunPace &pace;
            ~Ends() { pace.waitEnds(); }
        } ends{pace_};
        return ask();
    }

    Prompter &prompter_;
    RunPace &pace_;
};

} // namespace tf
