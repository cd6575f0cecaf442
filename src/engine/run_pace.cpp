#include "engine/run_pace.h"

#include <algorithm>

namespace tf {

namespace {

// What one file costs beyond its bytes (opening, creating, closing, setting
// its time), as bytes of copying: the weight a run's first steps get, before
// they tell the two costs apart, and whenever they cannot (files all of one
// size).
constexpr double kMegabytesPerFile = 0.125;
constexpr double kMegabyte = 1024.0 * 1024.0;

} // namespace

RunPace::RunPace(Clock clock) : clock_(std::move(clock)) {}

void RunPace::start() {
    started_ = now();
    waited_ = {};
    waits_ = 0;
    lastSeconds_ = 0;
    lastFiles_ = 0;
    lastBytes_ = 0;
    fit_ = {};
}

void RunPace::waitBegins() {
    if (waits_++ == 0)
        waitStarted_ = now();
}

void RunPace::waitEnds() {
    if (waits_ > 0 && --waits_ == 0)
        waited_ += now() - waitStarted_;
}

std::chrono::duration<double> RunPace::workTime() const {
    const auto until = waits_ > 0 ? waitStarted_ : now();
    return std::max(std::chrono::steady_clock::duration{}, until - started_ - waited_);
}

void RunPace::note(std::int64_t files, std::uint64_t bytes) {
    const double seconds = workTime().count();
    const double dt = seconds - lastSeconds_;
    if (dt < 1.0 || files < lastFiles_ || bytes < lastBytes_)
        return;
    const double df = double(files - lastFiles_);
    const double db = double(bytes - lastBytes_) / kMegabyte;
    fit_.ff += df * df;
    fit_.fb += df * db;
    fit_.bb += db * db;
    fit_.tf += dt * df;
    fit_.tb += dt * db;
    ++fit_.steps;
    lastSeconds_ = seconds;
    lastFiles_ = files;
    lastBytes_ = bytes;
}

std::optional<double> RunPace::secondsFor(std::int64_t files, std::uint64_t bytes) const {
    const double leftFiles = double(files);
    const double leftMegabytes = double(bytes) / kMegabyte;
    // Least squares over the steps: seconds = perFile * files + perMegabyte * megabytes.
    const double det = fit_.ff * fit_.bb - fit_.fb * fit_.fb;
    if (fit_.steps >= 5 && det > 0.01 * fit_.ff * fit_.bb) {
        const double perFile = (fit_.tf * fit_.bb - fit_.tb * fit_.fb) / det;
        const double perMegabyte = (fit_.tb * fit_.ff - fit_.tf * fit_.fb) / det;
        if (perFile >= 0 && perMegabyte >= 0)
            return perFile * leftFiles + perMegabyte * leftMegabytes;
    }
    // Until then, the pace of the run so far on one weight of work.
    const double done = double(lastFiles_) * kMegabytesPerFile + double(lastBytes_) / kMegabyte;
    if (done <= 0)
        return std::nullopt;
    return lastSeconds_ / done * (leftFiles * kMegabytesPerFile + leftMegabytes);
}

bool WaitTimingPrompter::question(const std::string &text, const std::string &caption) {
    return timed([&] { return prompter_.question(text, caption); });
}

bool WaitTimingPrompter::confirm(const std::string &text, const std::string &caption) {
    return timed([&] { return prompter_.confirm(text, caption); });
}

void WaitTimingPrompter::warning(const std::string &text, const std::string &caption) {
    timed([&] { prompter_.warning(text, caption); });
}

void WaitTimingPrompter::information(const std::string &text, const std::string &caption) {
    timed([&] { prompter_.information(text, caption); });
}

void WaitTimingPrompter::error(const std::string &text, const std::string &caption) {
    timed([&] { prompter_.error(text, caption); });
}

AbortRetryIgnore WaitTimingPrompter::abortRetryIgnore(const std::string &text,
                                                      const std::string &caption) {
    return timed([&] { return prompter_.abortRetryIgnore(text, caption); });
}

} // namespace tf
