/*
 * Runs a dbus-daemon as a child process for the lifetime of one object. The constructor writes a
 * config, forks, and takes the bus address from the first line the daemon prints into a pipe. A
 * failed step leaves the address empty and the reason in why_. The destructor stops the child.
 */
#include "private_session_bus.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tf::test {
namespace {

// No <servicedir>: a name nobody owns stays unowned, as on a desktop
// without that service.
std::string BusConfig(const std::string &folder) {
    return "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig>\n"
           "  <type>session</type>\n"
           "  <listen>unix:dir=" +
           folder +
           "</listen>\n"
           "  <policy context=\"default\">\n"
           "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
           "    <allow eavesdrop=\"true\"/>\n"
           "    <allow own=\"*\"/>\n"
           "  </policy>\n"
           "</busconfig>\n";
}

// The first line the daemon writes to fd, without its line end.
std::string FirstLine(int fd) {
    std::string line;
    char c;
    while (true) {
        const ssize_t got = read(fd, &c, 1);
        if (got < 0 && errno == EINTR)
            continue;
        // End of file or an error returns what has arrived so far, so a daemon that dies silently
        // gives an empty string.
        if (got <= 0 || c == '\n')
            return line;
        line += c;
    }
}

} // namespace

PrivateSessionBus::PrivateSessionBus() {
    const char *daemon = "/usr/bin/dbus-daemon";
    if (access(daemon, X_OK) != 0) {
        why_ = std::string(daemon) + " is missing (Debian package dbus-daemon)";
        return;
    }
    const std::string config = folder_ / "bus.conf";
    WriteFile(config, BusConfig(folder_.path()));
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
        why_ = std::string("no pipe: ") + std::strerror(errno);
        return;
    }
    // What the daemon says goes to a file, read back only when it fails.
    const std::string log = folder_ / "bus.log";
    pid_ = fork();
    if (pid_ == 0) {
        // The copy made by dup2 lacks close-on-exec, so stdout survives execl while both original
        // pipe ends close.
        dup2(pipeEnds[1], STDOUT_FILENO);
        const int logFile = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (logFile >= 0)
            dup2(logFile, STDERR_FILENO);
        execl(daemon, daemon, ("--config-file=" + config).c_str(), "--nofork", "--print-address=1",
              static_cast<char *>(nullptr));
        _exit(127);
    }
    // Without this the parent would itself hold the pipe open, and FirstLine would never see end
    // of file if the child exits early.
    close(pipeEnds[1]);
    if (pid_ > 0)
        address_ = FirstLine(pipeEnds[0]);
    close(pipeEnds[0]);
    if (address_.empty())
        why_ = "dbus-daemon did not start: " + ReadFile(log);
}

PrivateSessionBus::~PrivateSessionBus() {
    // After a failed fork pid_ is -1, and kill would then signal every process it may reach.
    if (pid_ <= 0)
        return;
    kill(pid_, SIGTERM);
    // Reaps the child, so no zombie remains.
    waitpid(pid_, nullptr, 0);
}

} // namespace tf::test
