#include "platform/termination_signal.h"

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace tf {

namespace {

std::atomic<int> received{0};
// A pipe whose read end turns readable on the first signal; the handler may
// only make async-signal-safe calls, and write() is one.
int pipeEnds[2] = {-1, -1};

void RecordSignal(int signalNumber) {
    int expected = 0;
    if (received.compare_exchange_strong(expected, signalNumber) && pipeEnds[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = write(pipeEnds[1], &byte, 1);
    }
}

} // namespace

void CatchTerminationSignals() {
    if (pipeEnds[0] < 0 && pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0)
        pipeEnds[0] = pipeEnds[1] = -1;
    struct sigaction action {};
    action.sa_handler = RecordSignal;
    sigemptyset(&action.sa_mask);
    // Restart interrupted reads and writes: the copy sees the signal at its
    // next check, not as a failed write.
    action.sa_flags = SA_RESTART;
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP})
        sigaction(signalNumber, &action, nullptr);
}

int TerminationSignalReceived() { return received.load(); }

int TerminationSignalDescriptor() { return pipeEnds[0]; }

} // namespace tf
