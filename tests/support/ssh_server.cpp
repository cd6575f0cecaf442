/*
 * Starts a private sshd on the loopback address and, when a round trip is asked for, a delay relay
 * in front of it. The constructor makes the work folder, then the password user if wanted, then
 * the server, then the relay, since each step uses what the earlier ones left in the members. A
 * failed step sets why_ and ends the constructor early, and the destructor clears up from the
 * process ids, the user name and the folder recorded so far. Clients use port_, which is the
 * server's own port until the relay has told another.
 */
#include "support/ssh_server.h"

#include "support/shell_command.h"

#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <random>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace tf::test {

namespace {

// Binding to port 0 lets the kernel choose a free port, and getsockname tells which. The probe is
// closed so that sshd can bind the port itself. 0 means that none was found.
int FreePort() {
    int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    int port = 0;
    if (probe >= 0 && bind(probe, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0 &&
        getsockname(probe, reinterpret_cast<sockaddr *>(&addr), &length) == 0)
        port = ntohs(addr.sin_port);
    if (probe >= 0)
        close(probe);
    return port;
}

bool Listens(int port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    int s = socket(AF_INET, SOCK_STREAM, 0);
    const bool up = s >= 0 && connect(s, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
    if (s >= 0)
        close(s);
    return up;
}

// -1 when the file is missing, still empty or does not begin with a number, so it can be polled
// while a process starts.
int ReadPid(const std::string &file) {
    std::ifstream in(file);
    int pid = -1;
    return in >> pid ? pid : -1;
}

// The parent of process pid, from /proc (-1 when it is gone).
int ParentOf(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The process name stands in parentheses and may itself hold spaces or a ")", so the fields
    // are counted from the last one. From "12 (a) b) S 1 ..." the rest is " S 1 ...", which gives
    // the parent 1.
    const std::size_t nameEnd = stat.rfind(')');
    if (nameEnd == std::string::npos)
        return -1;
    std::istringstream fields(stat.substr(nameEnd + 1));
    std::string state;
    int parent = -1;
    fields >> state >> parent;
    return parent;
}

// pid and every process below it.
std::vector<int> ProcessTree(int pid) {
    std::vector<int> tree{pid};
    // The list grows while it is walked: children found for one entry are searched for children of
    // their own later. Parents therefore come before their children.
    for (std::size_t i = 0; i < tree.size(); ++i) {
        std::error_code ec;
        for (const auto &entry : fs::directory_iterator("/proc", ec)) {
            const std::string name = entry.path().filename();
            if (name.find_first_not_of("0123456789") != std::string::npos)
                continue;
            const int child = std::atoi(name.c_str());
            if (ParentOf(child) == tree[i])
                tree.push_back(child);
        }
    }
    return tree;
}

} // namespace

SshServer::SshServer(double roundTripMs, bool passwordUser) {
    if (geteuid() != 0) {
        fail("not running as root");
        return;
    }
    for (const char *tool : {"ssh", "ssh-keygen"}) {
        if (!HaveTool(tool)) {
            fail(std::string(tool) + " is not installed (openssh-client)");
            return;
        }
    }
    if (!fs::exists("/usr/sbin/sshd")) {
        fail("sshd is not installed (openssh-server)");
        return;
    }
    char tmpl[] = "/tmp/tandemfold-sshd-XXXXXX";
    if (!mkdtemp(tmpl)) {
        fail("cannot make a work folder");
        return;
    }
    workDir_ = tmpl;
    folder_ = workDir_ + "/remote";
    fs::create_directory(folder_);
    // Before the server starts, because startServer() writes the user's login rule into the
    // configuration.
    if (passwordUser && !makePasswordUser())
        return;
    if (!startServer())
        return;
    // Holds without a relay; startRelay() puts its own port here.
    port_ = serverPort_;
    if (roundTripMs > 0 && !startRelay(roundTripMs))
        return;
    ok_ = true;
}

SshServer::~SshServer() {
    if (relayPid_ > 0)
        ::kill(relayPid_, SIGTERM);
    if (serverPid_ > 0)
        ::kill(serverPid_, SIGTERM);
    if (!passwordUser_.empty())
        RunCommand("userdel -f " + Quote(passwordUser_));
    if (!workDir_.empty()) {
        std::error_code ec;
        fs::remove_all(workDir_, ec);
    }
}

void SshServer::fail(const std::string &why) {
    ok_ = false;
    why_ = why;
}

// A local user whose name and password are the test's own, at home in the
// work folder; only this server lets it in, and only with its password.
bool SshServer::makePasswordUser() {
    for (const char *tool : {"useradd", "userdel", "chpasswd"}) {
        if (!HaveTool(tool)) {
            fail(std::string(tool) + " is not installed (passwd)");
            return false;
        }
    }
    // The six characters mkdtemp chose, in lower case, make the name differ from run to run: a
    // folder ending in aB3xYz gives tfpwab3xyz.
    const std::string suffix = workDir_.substr(workDir_.size() - 6);
    std::string name = "tfpw";
    for (char c : suffix)
        name += std::isalnum(static_cast<unsigned char>(c)) ? char(std::tolower(c)) : 'x';
    const std::string home = workDir_ + "/home";
    if (!RunCommand("useradd -M -N -s /bin/sh -d " + Quote(home) + " " + Quote(name))) {
        fail("useradd could not make a throwaway user");
        return false;
    }
    // Recorded as soon as the user exists, so the destructor removes it even when a later step
    // fails.
    passwordUser_ = name;
    // Letters and digits only: the password passes through chpasswd's line.
    std::random_device random;
    std::string password = "Pw";
    // The alphabet has 33 characters, without the letter l and the digits 0 and 1, which are
    // easily misread. The password comes to 18 characters.
    for (int i = 0; i < 16; ++i)
        password += "abcdefghijkmnopqrstuvwxyz23456789"[random() % 33];
    if (!RunCommand("echo " + Quote(name + ":" + password) + " | chpasswd")) {
        fail("chpasswd could not set the throwaway user's password");
        return false;
    }
    password_ = password;
    // useradd -M made no home, so it is made here and handed to the user.
    fs::create_directory(home);
    RunCommand("chown " + Quote(name) + " " + Quote(home));
    // mkdtemp leaves the folder open to its owner alone. Mode 0711 lets the user pass through to
    // its home without listing what else is there.
    fs::permissions(workDir_,
                    fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    return true;
}

// The server forks into the background before it listens; it accepts the
// test's key only.
bool SshServer::startServer() {
    serverPort_ = FreePort();
    if (serverPort_ == 0) {
        fail("no free port on 127.0.0.1");
        return false;
    }
    const std::string hostKey = workDir_ + "/host_key";
    userKey_ = workDir_ + "/user_key";
    knownHosts_ = workDir_ + "/known_hosts";
    const std::string config = workDir_ + "/sshd_config", pidFile = workDir_ + "/sshd.pid";
    if (!RunCommand("ssh-keygen -q -t ed25519 -N '' -f " + Quote(hostKey)) ||
        !RunCommand("ssh-keygen -q -t ed25519 -N '' -f " + Quote(userKey_)) ||
        !RunCommand("cp " + Quote(userKey_ + ".pub") + " " +
                    Quote(workDir_ + "/authorized_keys"))) {
        fail("ssh-keygen failed");
        return false;
    }
    {
        // The inner block closes the file, and so writes it out, before sshd reads it. StrictModes
        // is off because sshd would otherwise refuse a key file below a folder that everyone can
        // write to, such as /tmp.
        std::ofstream out(config);
        out << "ListenAddress 127.0.0.1\nPort " << serverPort_ << "\nHostKey " << hostKey
            << "\nAuthorizedKeysFile " << workDir_ << "/authorized_keys\nPidFile " << pidFile
            << "\nPasswordAuthentication no\nKbdInteractiveAuthentication no\n"
               "PermitRootLogin prohibit-password\nUsePAM no\nStrictModes no\n"
               "Subsystem sftp internal-sftp\n";
        // Must stay last: a Match block reaches to the next Match or the end of the file, so
        // settings written after it would hold for this user only.
        if (!passwordUser_.empty())
            out << "Match User " << passwordUser_ << "\n  PasswordAuthentication yes\n";
    }
    // The server's privilege separation wants its empty folder.
    fs::create_directories("/run/sshd");
    if (!RunCommand("/usr/sbin/sshd -f " + Quote(config) + " -E " +
                    Quote(workDir_ + "/sshd.log"))) {
        fail("sshd did not start (see its log)");
        return false;
    }
    // Waits about 5 s at most. The pid file gives the process to stop later, and the connection
    // shows that logins can begin; both are needed.
    for (int i = 0; i < 50; ++i) {
        serverPid_ = ReadPid(pidFile);
        if (serverPid_ > 0 && Listens(serverPort_))
            return rememberHostKeyAt(serverPort_);
        usleep(100 * 1000);
    }
    fail("sshd did not listen on 127.0.0.1:" + std::to_string(serverPort_));
    return false;
}

// The relay runs in the background until the server is done with; it tells
// the port it listens on as its first line.
bool SshServer::startRelay(double roundTripMs) {
    const std::string portFile = workDir_ + "/relay.port", pidFile = workDir_ + "/relay.pid";
    // The relay's output goes to a file, not to the pipe RunCommand reads, which would otherwise
    // stay open as long as the relay runs. The exit status is that of echo, so a relay that fails
    // to start is noticed only by its missing port. Each direction gets half the round trip: 50 ms
    // becomes 25 each way.
    if (!RunCommand(Quote(TF_DELAY_RELAY) + " " + std::to_string(serverPort_) + " " +
                    std::to_string(roundTripMs / 2) + " >" + Quote(portFile) +
                    " 2>/dev/null & echo $! >" + Quote(pidFile))) {
        fail("the delay relay did not start");
        return false;
    }
    relayPid_ = ReadPid(pidFile);
    for (int i = 0; i < 50; ++i) {
        std::ifstream in(portFile);
        if (in >> port_ && port_ > 0)
            break;
        usleep(100 * 1000);
    }
    // While the port file is empty, reading from it leaves port_ at the server's own port, so that
    // value too means the relay has said nothing.
    if (port_ <= 0 || port_ == serverPort_) {
        fail("the delay relay did not tell its port");
        return false;
    }
    return rememberHostKeyAt(port_);
}

// ssh names a server on another port than 22 "[host]:port" in known_hosts.
bool SshServer::rememberHostKeyAt(int port) {
    std::string type, blob;
    std::ifstream key(workDir_ + "/host_key.pub");
    if (!(key >> type >> blob)) {
        fail("the server's key cannot be read");
        return false;
    }
    // Appended, since with a relay the same key is listed twice, once for the server's port and
    // once for the relay's.
    std::ofstream(knownHosts_, std::ios::app)
        << "[127.0.0.1]:" << port << " " << type << " " << blob << "\n";
    return true;
}

std::vector<std::string> SshServer::sshOptions() const {
    // IdentitiesOnly keeps ssh from offering keys of a running agent as well.
    return {"IdentityFile=" + userKey_, "IdentitiesOnly=yes", "UserKnownHostsFile=" + knownHosts_,
            "GlobalKnownHostsFile=/dev/null", "LogLevel=ERROR"};
}

// Names no host; the tool that takes the command adds it.
std::string SshServer::sshCommand() const {
    std::string command = "ssh -p " + std::to_string(port_);
    for (const std::string &option : sshOptions())
        command += " -o " + Quote(option);
    return command;
}

bool SshServer::writeSshProgram(const std::string &folder) const {
    // The full path matters: with the folder on PATH, a bare "ssh" would start this script again
    // without end. No port is set here, so the caller's arguments have to give it.
    std::string script = "#!/bin/sh\nexec /usr/bin/ssh";
    for (const std::string &option : sshOptions())
        script += " -o " + Quote(option);
    script += " \"$@\"\n";
    const std::string path = folder + "/ssh";
    FILE *file = std::fopen(path.c_str(), "w");
    if (!file)
        return false;
    const bool written = std::fputs(script.c_str(), file) >= 0;
    // fclose comes first so that the file is closed even after a failed write; it also reports
    // errors of the buffered output.
    return std::fclose(file) == 0 && written && chmod(path.c_str(), 0755) == 0;
}

bool SshServer::cutConnection() {
    if (relayPid_ <= 0 || ::kill(relayPid_, SIGKILL) != 0)
        return false;
    // Forgotten, so that the destructor does not signal a number that may by then belong to
    // another process.
    relayPid_ = -1;
    return true;
}

bool SshServer::kill() {
    if (serverPid_ <= 0)
        return false;
    // The tree is read before anything is killed, because children of a dead process get another
    // parent and could no longer be found. Going backwards ends sessions before the server that
    // started them.
    const std::vector<int> tree = ProcessTree(serverPid_);
    for (auto pid = tree.rbegin(); pid != tree.rend(); ++pid)
        ::kill(*pid, SIGKILL);
    serverPid_ = -1;
    return true;
}

// Empty when the log cannot be read.
std::string SshServer::logTail() const {
    std::string log;
    RunCommand("tail -n 3 " + Quote(workDir_ + "/sshd.log"), &log);
    return log;
}

} // namespace tf::test
