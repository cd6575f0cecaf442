// The pace a run keeps, and the time left it gives: measured on a clock the
// test sets, so that no test waits or asserts a time of its own.

#include "engine/run_pace.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>

namespace tf {
namespace {

using namespace std::chrono_literals;
constexpr std::uint64_t kMiB = 1024 * 1024;

struct TestClock {
    std::chrono::steady_clock::time_point now{};
    RunPace::Clock clock() {
        return [this] { return now; };
    }
};

// Files of one size at a steady rate: the time left falls by a second every
// second and is what the rate gives, for small files and for large ones.
TEST(RunPace, SteadyRunCountsDown) {
    const struct {
        const char *what;
        std::int64_t filesPerSecond;
        std::uint64_t fileBytes;
    } cases[] = {{"small files", 40, 4096}, {"large files", 1, 200 * kMiB}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TestClock t;
        RunPace pace(t.clock());
        pace.start();
        const std::int64_t total = 60 * c.filesPerSecond;
        double before = 1e9;
        for (int second = 1; second < 60; ++second) {
            t.now += 1s;
            const std::int64_t done = second * c.filesPerSecond;
            pace.note(done, std::uint64_t(done) * c.fileBytes);
            const std::optional<double> left =
                pace.secondsFor(total - done, std::uint64_t(total - done) * c.fileBytes);
            ASSERT_TRUE(left) << second;
            EXPECT_NEAR(*left, 60 - second, 0.01) << second;
            EXPECT_LT(*left, before) << second;
            before = *left;
        }
    }
}

// What a file and what a megabyte cost is taken from the run itself: after
// large files and small ones, many small files left take their own time.
TEST(RunPace, MixedRunFollowsTheMeasuredCosts) {
    constexpr double kPerFile = 0.02, kPerMiB = 0.05;
    TestClock t;
    RunPace pace(t.clock());
    pace.start();
    std::int64_t files = 0;
    std::uint64_t bytes = 0;
    EXPECT_FALSE(pace.secondsFor(10, 0)) << "nothing done, no guess";
    for (int step = 0; step < 10; ++step) {
        const std::int64_t stepFiles = step % 2 ? 50 : 5;
        const std::uint64_t stepMiB = step % 2 ? 1 : 40;
        files += stepFiles;
        bytes += stepMiB * kMiB;
        t.now += std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(kPerFile * double(stepFiles) +
                                          kPerMiB * double(stepMiB)));
        pace.note(files, bytes);
    }
    EXPECT_NEAR(*pace.secondsFor(1000, 0), 1000 * kPerFile, 0.05 * 1000 * kPerFile);
    EXPECT_NEAR(*pace.secondsFor(1, 100 * kMiB), kPerFile + 100 * kPerMiB, 0.25);
}

class AdvancingPrompter : public Prompter {
  public:
    explicit AdvancingPrompter(TestClock &clock) : clock_(clock) {}
    bool question(const std::string &, const std::string &) override { return wait(true); }
    void warning(const std::string &, const std::string &) override { wait(0); }
    void information(const std::string &, const std::string &) override { wait(0); }
    void error(const std::string &, const std::string &) override { wait(0); }
    AbortRetryIgnore abortRetryIgnore(const std::string &, const std::string &) override {
        return wait(AbortRetryIgnore::Retry);
    }

  private:
    template <typename T> T wait(T answer) {
        clock_.now += 7min + 18s; // the user is away
        return answer;
    }
    TestClock &clock_;
};

// A question that waits for the user is no work of the run: neither the
// time at work nor the time left grows while it shows, whichever box it is.
TEST(RunPace, WaitingForAnAnswerIsNoWork) {
    TestClock t;
    RunPace pace(t.clock());
    AdvancingPrompter user(t);
    WaitTimingPrompter prompter(user, pace);
    pace.start();
    t.now += 4s;
    pace.note(100, 100 * kMiB);
    const double left = *pace.secondsFor(100, 100 * kMiB);
    EXPECT_NEAR(left, 4, 0.01);

    EXPECT_EQ(prompter.abortRetryIgnore("Can not continue copy to /t", "No enough space"),
              AbortRetryIgnore::Retry);
    EXPECT_TRUE(prompter.question("Do you want to Stop All running tasks?", "Confirmation"));
    prompter.warning("w", "Warning");
    pace.note(100, 100 * kMiB);
    EXPECT_NEAR(pace.workTime().count(), 4, 0.01);
    EXPECT_NEAR(*pace.secondsFor(100, 100 * kMiB), left, 0.01);

    // The work goes on at its pace after the wait.
    t.now += 4s;
    pace.note(200, 200 * kMiB);
    EXPECT_NEAR(*pace.secondsFor(100, 100 * kMiB), 4, 0.01);
}

} // namespace
} // namespace tf
