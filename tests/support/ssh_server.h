#pragma once
// An sshd of the test's own: bound to 127.0.0.1 on a free port, with keys
// made for it alone, accepting only its own user key for root, with the
// sftp subsystem. With a round trip in milliseconds, clients reach it
// through a relay that delays each direction by half of it, as a server
// across a network. It is stopped, with every session it started, when the
// object goes, also when the test failed.
//
// Needs root (sshd's privilege separation) and OpenSSH's server and client;
// ok() is false and whyNot() says what is missing, so that a test can skip.
//
// With a password user, the server also lets one throwaway local user of
// its own in with a password (and with nothing else); the user is made for
// the server and removed with it.

#include <string>
#include <vector>

namespace tf::test {

class SshServer {
  public:
    explicit SshServer(double roundTripMs = 0, bool passwordUser = false);
    ~SshServer();
    SshServer(const SshServer &) = delete;
    SshServer &operator=(const SshServer &) = delete;

    bool ok() const { return ok_; }
    const std::string &whyNot() const { return why_; }

    int port() const { return port_; } // where clients connect: the relay's port when there is one
    const std::string &folder() const { return folder_; } // a folder of the server's own, empty
    const std::string &userKey() const { return userKey_; }
    // The password user's name and password ("" without one).
    const std::string &passwordUser() const { return passwordUser_; }
    const std::string &password() const { return password_; }
    // A known_hosts file that holds the server's key as ssh names it at port().
    const std::string &knownHosts() const { return knownHosts_; }
    // The -o options with which ssh logs in here without a question: the
    // user key, this known_hosts file and nothing of the machine's own.
    std::vector<std::string> sshOptions() const;
    // The same as one ssh command line for tools that take one (sshfs's -o, rsync's -e).
    std::string sshCommand() const;
    // Writes folder/ssh, an ssh that logs in here as sshOptions() say, for
    // a program that starts "ssh" from its PATH with the user's settings
    // (which ssh reads from the home folder, not from the environment).
    bool writeSshProgram(const std::string &folder) const;

    // Cuts the connection: the relay goes, the server stays. Only a server
    // with a round trip has a relay.
    bool cutConnection();
    // Kills the server and every session it runs at once (SIGKILL), as a
    // server that crashes or is switched off.
    bool kill();
    // The end of the server's log, to say why a login failed.
    std::string logTail() const;

  private:
    bool startServer();
    bool makePasswordUser();
    bool startRelay(double roundTripMs);
    bool rememberHostKeyAt(int port);
    void fail(const std::string &why);

    bool ok_ = false;
    std::string why_;
    std::string workDir_, folder_, userKey_, knownHosts_;
    std::string passwordUser_, password_;
    int serverPort_ = 0, port_ = 0;
    int serverPid_ = -1, relayPid_ = -1;
};

} // namespace tf::test
