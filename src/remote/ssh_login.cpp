/*
 * Keeps one set of ssh options for the whole program behind a mutex. A setter replaces all of it,
 * and readers get a copy that later choices do not change.
 */
#include "remote/ssh_login.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace tf {

namespace {

std::mutex chosenMutex;

// Callers hold chosenMutex for as long as they use the reference.
SshOptions &Chosen() {
    static SshOptions options;
    return options;
}

} // namespace

void SetSshOptionsForThisProgram(const SshOptions &options) {
    std::lock_guard lock(chosenMutex);
    Chosen() = options;
}

void AskThroughProgram(const std::string &programPath) {
    SshOptions options;
    options.askpass = programPath;
    options.environment = {std::string(kAskpassVariable) + "=1"};
    SetSshOptionsForThisProgram(options);
}

void NeverAsk() {
    SshOptions options;
    options.batchMode = true;
    SetSshOptionsForThisProgram(options);
}

SshOptions SshOptionsForThisProgram() {
    std::lock_guard lock(chosenMutex);
    return Chosen();
}

bool StartedAsAskpass(int argc, char **argv) {
    const char *marker = std::getenv(kAskpassVariable);
    return marker && std::strcmp(marker, "1") == 0 && argc == 2 && argv[1];
}

} // namespace tf
