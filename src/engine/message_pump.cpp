#include "engine/message_pump.h"

namespace tf {

void MessagePump::letMessagesRun() {
    if (Clock::now() - last_ < kInterval)
        return;
    loop_.processEvents();
    // Measured after the turn, so a slow handler does not make the next turn
    // come at once.
    last_ = Clock::now();
}

} // namespace tf
