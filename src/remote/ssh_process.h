#pragma once
// The system's ssh, started as a child process with the sftp subsystem, so
// that the user's ~/.ssh/config, agent, keys, known_hosts, ProxyJump and
// ControlMaster work as they do in a terminal. Host keys are checked as that
// configuration says: nothing here turns the check off.
//
// ssh is started with posix_spawn, never through a shell; every argument is
// an argv entry of its own and the host comes after "--", so that no part of
// an address is read as an option. Its stdin and stdout are sockets (a write
// to an ssh that ended fails with EPIPE instead of raising SIGPIPE in this
// program), its stderr is kept in a small buffer so that a failure can say
// ssh's own last message. No descriptor of this program reaches the child
// beyond those three.

#include "remote/sftp_address.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace tf {

struct SshOptions {
    std::string program = "ssh"; // looked up on PATH
    // No questions: ssh fails instead of asking for a password, passphrase
    // or an unknown host key (a scheduled run without a terminal).
    bool batchMode = false;
    // A program that asks the user in ssh's stead (SSH_ASKPASS, forced);
    // set only in the child's environment.
    std::string askpass;
    // More variables for ssh's environment only, each "NAME=value"; one of
    // the program's own environment with the same name gives way.
    std::vector<std::string> environment;
    // A connection that stops answering ends after interval * count seconds.
    int serverAliveInterval = 15;
    int serverAliveCountMax = 3;
    int connectTimeout = 30; // seconds; 0 leaves it to the configuration
    // More -o options, each "Name=value" (a test's IdentityFile and
    // UserKnownHostsFile, for example).
    std::vector<std::string> extraOptions;
};

class SshProcess {
  public:
    SshProcess() = default;
    ~SshProcess();
    SshProcess(const SshProcess &) = delete;
    SshProcess &operator=(const SshProcess &) = delete;

    // The argument list ssh is started with (argv[0] first).
    static std::vector<std::string> Arguments(const SftpAddress &address,
                                              const SshOptions &options);

    // Starts ssh. The address is checked again first: a host or user that
    // could be read as an option never reaches ssh (EINVAL). 0, else an
    // errno value (ENOENT: there is no ssh program) with why set.
    int start(const SftpAddress &address, const SshOptions &options, std::string *why);

    int input() const { return input_; }   // what is written here reaches the server
    int output() const { return output_; } // what the server sends arrives here

    // Waits, at most patience, until ssh has ended and said its last; then
    // describes how it ended: its last message, else its exit status.
    std::string waitForEnd(std::chrono::milliseconds patience);
    // ssh's last line on stderr so far ("" for none).
    std::string lastMessage() const;

    // Ends ssh (its input closed, then killed when it does not end at once)
    // and reaps it. Safe to call more than once.
    void close();

  private:
    void readErrors(int fd, int wake);
    bool reap(bool wait); // true once the child is reaped

    pid_t pid_ = -1;
    int input_ = -1, output_ = -1;
    int wakeRead_ = -1, wakeWrite_ = -1; // a byte here stops the stderr reader
    std::thread errorReader_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::string errors_; // the end of what ssh wrote on stderr
    bool errorsEnded_ = false;
    bool reaped_ = false;
    int status_ = 0;
};

} // namespace tf
