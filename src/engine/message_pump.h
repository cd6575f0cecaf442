#pragma once
// Lets window messages run between entries of a walk, but not on every entry:
// over many small files the message loop would otherwise cost more than the
// copying. A click still reaches its handler within one interval, and the walk
// reads the stop flags at the next entry after that.

#include <chrono>

namespace tf {

// The window's message loop, as the pump sees it: the run window and the
// compare window each let their pending messages run.
class MessageLoop {
  public:
    virtual ~MessageLoop() = default;
    // Lets pending window messages run (Pause, Stop, repaints). The pump
    // decides how often; the loop just runs them.
    virtual void processEvents() = 0;
};

class MessagePump {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kInterval{15};

    explicit MessagePump(MessageLoop &loop) : loop_(loop) {}

    // Runs pending messages when the last turn is at least one interval ago.
    void letMessagesRun();

  private:
    MessageLoop &loop_;
    Clock::time_point last_{};
};

} // namespace tf
