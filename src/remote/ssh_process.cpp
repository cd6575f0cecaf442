/*
 * Runs ssh as a child process with its stdin and stdout on socket pairs and its stderr on a pipe.
 * start checks the address, builds arguments and environment, spawns ssh and starts a thread that
 * keeps the tail of stderr. waitForEnd turns that tail or the exit status into a reason, and close
 * ends the child, then the thread, then the descriptors. The mutex guards the stderr text and the
 * end flag that the thread shares with the callers. Call waitForEnd before close when the reason
 * matters, since close stops the thread without draining the pipe.
 */
#include "remote/ssh_process.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace tf {

namespace {

// What is kept of ssh's stderr: enough for its last few messages.
constexpr std::size_t kErrorsKept = 8192;

// A connection's ssh ends within moments once its input is closed; one that
// does not is ended.
constexpr std::chrono::milliseconds kEndPatience{1000};

// The -1 makes a second call do nothing, so close can run by hand and again from the destructor.
void CloseFd(int &fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// Whether the entry NAME=value sets one of the variables in added.
bool SetsOneOf(std::string_view entry, const std::vector<std::string> &added) {
    for (const std::string &variable : added) {
        // The '=' is part of the comparison: an added "LANG=C" replaces "LANG=de" but leaves
        // "LANGUAGE=de" alone. An added string without '=' replaces nothing.
        const std::size_t equals = variable.find('=');
        if (equals != std::string::npos && entry.starts_with(variable.substr(0, equals + 1)))
            return true;
    }
    return false;
}

std::vector<std::string> ChildEnvironment(const SshOptions &options) {
    std::vector<std::string> env;
    for (char **entry = environ; entry && *entry; ++entry) {
        const std::string_view text(*entry);
        // Inherited askpass settings go, or the child would find the same name twice in its
        // environment.
        if (!options.askpass.empty() &&
            (text.starts_with("SSH_ASKPASS=") || text.starts_with("SSH_ASKPASS_REQUIRE=")))
            continue;
        if (SetsOneOf(text, options.environment))
            continue;
        env.emplace_back(text);
    }
    env.insert(env.end(), options.environment.begin(), options.environment.end());
    if (!options.askpass.empty()) {
        env.push_back("SSH_ASKPASS=" + options.askpass);
        // With force, ssh uses the askpass program even when it has a terminal.
        env.push_back("SSH_ASKPASS_REQUIRE=force");
    }
    return env;
}

// The pointers lead into strings, which must stay alive and unchanged until the spawn is done. The
// closing null is how the child finds the end of the array.
std::vector<char *> PointersTo(std::vector<std::string> &strings) {
    std::vector<char *> pointers;
    for (std::string &s : strings)
        pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

SshProcess::~SshProcess() {
    close();
}

std::vector<std::string> SshProcess::Arguments(const SftpAddress &address,
                                               const SshOptions &options) {
    std::vector<std::string> args{options.program};
    // Port 0 and an empty user add no argument, which leaves both to ssh's configuration and
    // defaults.
    if (address.port != 0)
        args.insert(args.end(), {"-p", std::to_string(address.port)});
    if (!address.user.empty())
        args.insert(args.end(), {"-l", address.user});
    // No terminal, no X11 or agent forwarding and no port forwardings of
    // the configuration: this connection carries files only.
    args.insert(args.end(), {"-T", "-x", "-a", "-o", "ClearAllForwardings=yes"});
    // Together these bound how long a dead link goes unnoticed: an interval of 15 and a count of 3
    // make about 45 seconds.
    args.insert(args.end(),
                {"-o", "ServerAliveInterval=" + std::to_string(options.serverAliveInterval), "-o",
                 "ServerAliveCountMax=" + std::to_string(options.serverAliveCountMax)});
    if (options.connectTimeout > 0)
        args.insert(args.end(), {"-o", "ConnectTimeout=" + std::to_string(options.connectTimeout)});
    if (options.batchMode)
        args.insert(args.end(), {"-o", "BatchMode=yes"});
    // ssh keeps the first value it gets for most options, so an extra option does not override one
    // set above.
    for (const std::string &option : options.extraOptions)
        args.insert(args.end(), {"-o", option});
    // "--" ends the options, so that the host cannot be read as one. With -s, the last word names
    // a subsystem instead of a command.
    args.insert(args.end(), {"-s", "--", address.host, "sftp"});
    return args;
}

int SshProcess::start(const SftpAddress &address, const SshOptions &options, std::string *why) {
    int error = 0;
    // Returns error as it stands at the call, so each failure sets error first.
    auto fail = [&](std::string text) {
        if (why)
            *why = std::move(text);
        return error;
    };
    error = EINVAL;
    if (std::string bad = WhyNotHost(address.host); !bad.empty())
        return fail(bad);
    if (std::string bad = WhyNotUser(address.user); !bad.empty())
        return fail(bad);

    // End 0 of the first three stays here and end 1 goes to ssh; both ends of wake stay here.
    // Close-on-exec matters: another child that inherited toChild[0] would keep ssh's input open
    // after close.
    int toChild[2], fromChild[2], errors[2], wake[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, toChild) != 0) {
        error = errno;
        return fail(std::string("no socket for ssh: ") + std::strerror(error));
    }
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fromChild) != 0) {
        error = errno;
        ::close(toChild[0]), ::close(toChild[1]);
        return fail(std::string("no socket for ssh: ") + std::strerror(error));
    }
    if (pipe2(errors, O_CLOEXEC) != 0) {
        error = errno;
        for (int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1]})
            ::close(fd);
        return fail(std::string("no pipe for ssh: ") + std::strerror(error));
    }
    if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        error = errno;
        for (int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1], errors[0], errors[1]})
            ::close(fd);
        return fail(std::string("no pipe for ssh: ") + std::strerror(error));
    }
    // Our ends: the child's are only its stdin, stdout and stderr.
    shutdown(toChild[0], SHUT_RD);
    shutdown(fromChild[0], SHUT_WR);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copies made by dup2 do not carry close-on-exec, so these three survive into ssh.
    posix_spawn_file_actions_adddup2(&actions, toChild[1], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errors[1], STDERR_FILENO);
    // Descriptors this program opened without O_CLOEXEC stay here too.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);

    // ssh starts with the signals as a new program has them, whatever this
    // one blocks or ignores (a window program may ignore SIGPIPE).
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int signal : {SIGPIPE, SIGHUP, SIGINT, SIGTERM, SIGCHLD})
        sigaddset(&defaults, signal);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // Without these flags the spawn ignores the mask and the defaults set above.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<std::string> args = Arguments(address, options);
    std::vector<std::string> env = ChildEnvironment(options);
    std::vector<char *> argv = PointersTo(args), envp = PointersTo(env);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, options.program.c_str(), &actions, &attributes,
                                     argv.data(), envp.data());
    // ssh has its own copies by now. Ours of its ends must close, or the reads here would not see
    // the end when ssh exits.
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(toChild[1]);
    ::close(fromChild[1]);
    ::close(errors[1]);
    if (spawned != 0) {
        for (int fd : {toChild[0], fromChild[0], errors[0], wake[0], wake[1]})
            ::close(fd);
        // posix_spawnp returns its error number and does not report it through errno.
        error = spawned;
        if (spawned == ENOENT)
            return fail("there is no ssh program (" + options.program +
                        " was not found): install OpenSSH's client");
        return fail("ssh could not be started: " + std::string(std::strerror(spawned)));
    }
    pid_ = pid;
    input_ = toChild[0];
    output_ = fromChild[0];
    wakeRead_ = wake[0];
    wakeWrite_ = wake[1];
    // Started last, since the thread reads wakeRead_. It owns the read end of stderr and closes it
    // itself.
    errorReader_ = std::thread([this, fd = errors[0]] {
        readErrors(fd, wakeRead_);
        ::close(fd);
    });
    return 0;
}

void SshProcess::readErrors(int fd, int wake) {
    char buffer[1024];
    for (;;) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        // Looked at before stderr, so a wake stops the thread even while a helper keeps writing.
        if (fds[1].revents != 0)
            break;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        // Taken only after the read, so that callers are not held up while the thread waits for
        // ssh.
        std::lock_guard lock(mutex_);
        errors_.append(buffer, static_cast<std::size_t>(n));
        // Drops the oldest bytes: 8192 kept plus 1024 new makes 9216, and the first 1024 go.
        if (errors_.size() > kErrorsKept)
            errors_.erase(0, errors_.size() - kErrorsKept);
    }
    std::lock_guard lock(mutex_);
    // Set on each way out of the loop, so that waitForEnd does not wait longer than it has to.
    errorsEnded_ = true;
    changed_.notify_all();
}

std::string SshProcess::lastMessage() const {
    std::lock_guard lock(mutex_);
    std::size_t end = errors_.size();
    while (end > 0) {
        while (end > 0 &&
               (errors_[end - 1] == '\n' || errors_[end - 1] == '\r' || errors_[end - 1] == ' '))
            --end;
        std::size_t start = errors_.rfind('\n', end == 0 ? 0 : end - 1);
        start = start == std::string::npos ? 0 : start + 1;
        std::string line = errors_.substr(start, end - start);
        while (!line.empty() && line.front() == '\r')
            line.erase(0, 1);
        if (!line.empty())
            return line;
        end = start;
    }
    return {};
}

bool SshProcess::reap(bool wait) {
    // Once reaped, the pid may belong to another process, so it must not be waited for again.
    if (pid_ < 0 || reaped_)
        return true;
    int status = 0;
    pid_t done;
    do {
        done = waitpid(pid_, &status, wait ? 0 : WNOHANG);
    } while (done < 0 && errno == EINTR);
    // 0 means that ssh still runs, which happens only without wait. Any other result counts as
    // ended, so the loops that poll this stop.
    if (done == 0)
        return false;
    std::lock_guard lock(mutex_);
    reaped_ = true;
    status_ = status;
    return true;
}

std::string SshProcess::waitForEnd(std::chrono::milliseconds patience) {
    const auto until = std::chrono::steady_clock::now() + patience;
    // reap comes first in the condition, so even a patience of zero looks once.
    while (!reap(false) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    {
        std::unique_lock lock(mutex_);
        // ssh can exit before the thread has read its last words. This wait shares the deadline
        // above, so both together stay within patience.
        changed_.wait_until(lock, until, [this] { return errorsEnded_; });
    }
    if (std::string message = lastMessage(); !message.empty())
        return message;
    std::lock_guard lock(mutex_);
    // Reached only when stderr gave no message; status_ means nothing until ssh is reaped.
    if (!reaped_)
        return "ssh does not answer";
    if (WIFEXITED(status_))
        return "ssh ended with exit status " + std::to_string(WEXITSTATUS(status_));
    if (WIFSIGNALED(status_))
        return "ssh was ended by signal " + std::to_string(WTERMSIG(status_));
    return "ssh ended";
}

void SshProcess::close() {
    // The end of its input is what tells ssh to finish, so this comes before the wait.
    CloseFd(input_);
    if (pid_ >= 0 && !reaped_) {
        const auto until = std::chrono::steady_clock::now() + kEndPatience;
        while (!reap(false) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // Until it is reaped, even an ended child keeps its pid, so the signal cannot hit another
        // process. The wait that follows SIGKILL leaves no zombie.
        if (!reap(false)) {
            kill(pid_, SIGKILL);
            reap(true);
        }
    }
    if (errorReader_.joinable()) {
        // ssh may have left a helper behind that holds its stderr (a
        // connection master that stays): stop listening to it.
        const char byte = 0;
        (void)!::write(wakeWrite_, &byte, 1);
        errorReader_.join();
    }
    // Only after the join: the thread polls wakeRead_, and a closed number could be given to
    // another file meanwhile.
    CloseFd(wakeRead_);
    CloseFd(wakeWrite_);
    CloseFd(output_);
}

} // namespace tf
