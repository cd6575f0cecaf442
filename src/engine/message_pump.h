#pragma once
// Lets window messages run between entries of a walk, but not on every entry:
// over many small files the message loop would otherwise cost more than the
// copying. A click still reaches its handler within one interval, and the walk
// reads the stop flags at the next entry after that.

#include <chrono>

namespace tf {

class RunHost;

class MessagePump {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kInterval{15};

    explicit MessagePump(RunHost &host) : host_(host) {}

    // Runs pending messages when the last turn is at least one interval ago.
    void letMessagesRun();

  private:
    RunHost &host_;
    Clock::time_point last_{};
};

} // namespace tf
