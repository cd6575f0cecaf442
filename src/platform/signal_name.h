#pragma once
// The name a signal goes by in messages ("SIGTERM").

#include <string.h>
#include <string>

namespace tf {

inline std::string SignalName(int signalNumber) {
    const char *abbreviation = sigabbrev_np(signalNumber);
    return abbreviation ? std::string("SIG") + abbreviation
                        : "signal " + std::to_string(signalNumber);
}

} // namespace tf
