#include "support/mounts.h"

#include "support/temp_dir.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace tf::test {

namespace {

bool HaveTool(const char *tool) {
    std::string cmd = std::string("command -v ") + tool + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

std::string Quote(const std::string &s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

} // namespace

MountedVolume::~MountedVolume() {
    if (!unmountCommand_.empty()) {
        // A FUSE file system may still be busy for a moment after the last close.
        for (int i = 0; i < 20 && !run(unmountCommand_); ++i)
            usleep(100 * 1000);
    }
    // A loop device can be busy for a moment after the unmount too.
    for (int i = 0; i < 20 && !stopCommand_.empty() && !run(stopCommand_); ++i)
        usleep(100 * 1000);
    if (!workDir_.empty()) {
        std::error_code ec;
        fs::remove_all(workDir_, ec);
    }
}

bool MountedVolume::prepare(std::initializer_list<const char *> tools) {
    if (geteuid() != 0) {
        fail("not running as root");
        return false;
    }
    for (const char *tool : tools) {
        if (!HaveTool(tool)) {
            fail(std::string(tool) + " is not installed");
            return false;
        }
    }
    char tmpl[] = "/tmp/tandemfold-vol-XXXXXX";
    if (!mkdtemp(tmpl)) {
        fail("cannot make a work folder");
        return false;
    }
    workDir_ = tmpl;
    mountPoint_ = workDir_ + "/mnt";
    fs::create_directory(mountPoint_);
    return true;
}

bool MountedVolume::run(const std::string &command, std::string *output) {
    FILE *pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe)
        return false;
    char buf[256];
    std::string out;
    while (size_t n = fread(buf, 1, sizeof buf, pipe))
        out.append(buf, n);
    int status = pclose(pipe);
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    if (output)
        *output = out;
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool MountedVolume::mountOnLoopDevice(const std::string &image, std::string &device) {
    if (!run("losetup -f --show " + Quote(image), &device) || device.empty()) {
        fail("no free loop device (losetup failed)");
        return false;
    }
    if (!run("mount " + Quote(device) + " " + Quote(mountPoint_))) {
        run("losetup -d " + Quote(device));
        fail("mounting a loop device failed");
        return false;
    }
    unmountCommand_ = "umount " + Quote(mountPoint_);
    stopCommand_ = "losetup -d " + Quote(device);
    return true;
}

void MountedVolume::fail(const std::string &why) {
    ok_ = false;
    why_ = why;
}

Ext4Volume::Ext4Volume(int sizeMiB, const std::string &label, int inodeSize) {
    if (!prepare({"mkfs.ext4", "losetup", "e2label"}))
        return;
    std::string image = workDir_ + "/ext4.img";
    std::string labelArg = label.empty() ? "" : " -L " + Quote(label);
    if (inodeSize != 0)
        labelArg += " -I " + std::to_string(inodeSize);
    if (!run("truncate -s " + std::to_string(sizeMiB) + "M " + Quote(image)) ||
        !run("mkfs.ext4 -q -F" + labelArg + " " + Quote(image))) {
        fail("mkfs.ext4 failed");
        return;
    }
    ok_ = mountOnLoopDevice(image, device_);
}

bool Ext4Volume::relabel(const std::string &label) {
    return ok_ && run("e2label " + Quote(device_) + " " + Quote(label));
}

FatVolume::FatVolume(int sizeMiB) {
    if (!prepare({"fusefat", "mkfs.vfat", "fusermount"}))
        return;
    std::string image = workDir_ + "/fat.img";
    if (!run("truncate -s " + std::to_string(sizeMiB) + "M " + Quote(image)) ||
        !run("mkfs.vfat " + Quote(image))) {
        fail("mkfs.vfat failed");
        return;
    }
    if (!fs::exists("/dev/fuse")) {
        fail("/dev/fuse is missing");
        return;
    }
    if (!run("fusefat -o rw+ " + Quote(image) + " " + Quote(mountPoint_))) {
        fail("fusefat could not mount the image");
        return;
    }
    unmountCommand_ = "fusermount -u " + Quote(mountPoint_) + " || umount " + Quote(mountPoint_);
    ok_ = true;
}

ExfatVolume::ExfatVolume(int sizeMiB) {
    if (!prepare({"mkfs.exfat", "mount.exfat-fuse", "losetup", "fusermount"}))
        return;
    std::string image = workDir_ + "/exfat.img";
    if (!run("truncate -s " + std::to_string(sizeMiB) + "M " + Quote(image)) ||
        !run("mkfs.exfat " + Quote(image))) {
        fail("mkfs.exfat failed");
        return;
    }
    if (!fs::exists("/dev/fuse")) {
        fail("/dev/fuse is missing");
        return;
    }
    // exfat-fuse mounts block devices only.
    if (!run("losetup -f --show " + Quote(image), &device_) || device_.empty()) {
        fail("no free loop device (losetup failed)");
        return;
    }
    if (!run("mount.exfat-fuse " + Quote(device_) + " " + Quote(mountPoint_))) {
        run("losetup -d " + Quote(device_));
        fail("exfat-fuse could not mount the image");
        return;
    }
    unmountCommand_ = "fusermount -u " + Quote(mountPoint_) + " || umount " + Quote(mountPoint_);
    stopCommand_ = "losetup -d " + Quote(device_);
    ok_ = true;
}

RemovableDisk::RemovableDisk(Format format, int sizeMiB) : format_(format) {
    if (!prepare({format == Format::Fat ? "fusefat" : "mount.exfat-fuse",
                  format == Format::Fat ? "mkfs.vfat" : "mkfs.exfat", "losetup", "fusermount"}))
        return;
    if (!fs::exists("/dev/fuse")) {
        fail("/dev/fuse is missing");
        return;
    }
    image_ = workDir_ + "/disk.img";
    if (!run("truncate -s " + std::to_string(sizeMiB) + "M " + Quote(image_)) ||
        !makeFileSystem()) {
        fail("formatting the image failed");
        return;
    }
    ok_ = mountAgain();
}

namespace {

bool SomeProcessHolds(const std::string &device) {
    std::error_code ec;
    for (const auto &process : fs::directory_iterator("/proc", ec)) {
        std::error_code fdEc;
        for (const auto &fd : fs::directory_iterator(process.path() / "fd", fdEc)) {
            std::error_code linkEc;
            if (fs::read_symlink(fd.path(), linkEc) == device)
                return true;
        }
    }
    return false;
}

// Waits, for 10 s at most, until no process holds device open.
void WaitUntilNoneHolds(const std::string &device) {
    for (int i = 0; i < 500 && SomeProcessHolds(device); ++i)
        usleep(20 * 1000);
}

} // namespace

bool RemovableDisk::makeFileSystem() {
    return run((format_ == Format::Fat ? "mkfs.vfat " : "mkfs.exfat ") + Quote(image_));
}

bool RemovableDisk::mountAgain() {
    // The new device is taken while the old one is still held: it is
    // another one for sure.
    std::string device;
    if (!run("losetup -f --show " + Quote(image_), &device) || device.empty()) {
        fail("no free loop device (losetup failed)");
        return false;
    }
    if (!unmountCommand_.empty() && !run(unmountCommand_)) {
        run("losetup -d " + Quote(device));
        fail("the disk could not be unmounted");
        return false;
    }
    unmountCommand_.clear();
    // The FUSE driver may still be writing through the old device when its
    // unmount returns, and each loop device keeps a cache of its own over
    // the same image: wait until the driver let go, then write the old
    // cache out and drop the new one, or the disk comes back as it was a
    // moment before.
    if (!device_.empty()) {
        WaitUntilNoneHolds(device_);
        run("blockdev --flushbufs " + Quote(device_) + " && blockdev --flushbufs " + Quote(device));
    }
    if (!stopCommand_.empty())
        run(stopCommand_);
    device_ = device;
    stopCommand_ = "losetup -d " + Quote(device_);
    // fusefat names no device in the mount table unless told to.
    const std::string mount =
        format_ == Format::Fat
            ? "fusefat -o rw+,fsname=" + device_ + ",subtype=fusefat " + Quote(device_) + " "
            : "mount.exfat-fuse " + Quote(device_) + " ";
    if (!run(mount + Quote(mountPoint_))) {
        fail("the disk could not be mounted");
        return false;
    }
    unmountCommand_ = "fusermount -u " + Quote(mountPoint_) + " || umount " + Quote(mountPoint_);
    return true;
}

bool RemovableDisk::comeBackOnAnotherDevice() {
    return ok_ && mountAgain();
}

bool RemovableDisk::formatAnew() {
    if (!ok_ || !run(unmountCommand_))
        return false;
    unmountCommand_.clear();
    return makeFileSystem() && mountAgain();
}

SshfsVolume::SshfsVolume(double roundTripMs) {
    if (!prepare({"sshfs", "ssh", "ssh-keygen", "fusermount"}))
        return;
    if (!fs::exists("/usr/sbin/sshd")) {
        fail("sshd is not installed (openssh-server)");
        return;
    }
    if (!fs::exists("/dev/fuse")) {
        fail("/dev/fuse is missing");
        return;
    }
    remote_ = workDir_ + "/remote";
    fs::create_directory(remote_);
    int port = 0;
    if (!startServer(port))
        return;
    if (roundTripMs > 0 && !startRelay(port, roundTripMs, port))
        return;
    const std::string key = workDir_ + "/user_key";
    if (!run("sshfs -p " + std::to_string(port) + " -o IdentityFile=" + Quote(key) +
             ",StrictHostKeyChecking=no,UserKnownHostsFile=/dev/null,BatchMode=yes,LogLevel=ERROR"
             " root@127.0.0.1:" +
             Quote(remote_) + " " + Quote(mountPoint_))) {
        // The server's log says why (a locked root account, for example).
        std::string log;
        run("tail -n 3 " + Quote(workDir_ + "/sshd.log"), &log);
        fail("sshfs could not mount the share; sshd said: " + log);
        return;
    }
    unmountCommand_ = "fusermount -u " + Quote(mountPoint_) + " || umount " + Quote(mountPoint_);
    ok_ = true;
}

// sshd on 127.0.0.1 and a port that was free a moment ago, with keys made for
// this test alone; it accepts only the test's key.
bool SshfsVolume::startServer(int &port) {
    int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    if (probe < 0 || bind(probe, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 ||
        getsockname(probe, reinterpret_cast<sockaddr *>(&addr), &length) != 0) {
        if (probe >= 0)
            close(probe);
        fail("no free port on 127.0.0.1");
        return false;
    }
    port = ntohs(addr.sin_port);
    close(probe);

    const std::string hostKey = workDir_ + "/host_key", userKey = workDir_ + "/user_key";
    const std::string config = workDir_ + "/sshd_config", pidFile = workDir_ + "/sshd.pid";
    if (!run("ssh-keygen -q -t ed25519 -N '' -f " + Quote(hostKey)) ||
        !run("ssh-keygen -q -t ed25519 -N '' -f " + Quote(userKey)) ||
        !run("cp " + Quote(userKey + ".pub") + " " + Quote(workDir_ + "/authorized_keys"))) {
        fail("ssh-keygen failed");
        return false;
    }
    {
        std::ofstream out(config);
        out << "ListenAddress 127.0.0.1\nPort " << port << "\nHostKey " << hostKey
            << "\nAuthorizedKeysFile " << workDir_ << "/authorized_keys\nPidFile " << pidFile
            << "\nPasswordAuthentication no\nKbdInteractiveAuthentication no\n"
               "PermitRootLogin prohibit-password\nUsePAM no\nStrictModes no\n"
               "Subsystem sftp internal-sftp\n";
    }
    // The server's privilege separation wants its empty folder.
    fs::create_directories("/run/sshd");
    if (!run("/usr/sbin/sshd -f " + Quote(config) + " -E " + Quote(workDir_ + "/sshd.log"))) {
        fail("sshd did not start (see its log)");
        return false;
    }
    stopServer_ = "kill $(cat " + Quote(pidFile) + ")";
    stopCommand_ = stopServer_;
    // The server forks into the background before it listens.
    for (int i = 0; i < 50; ++i) {
        int s = socket(AF_INET, SOCK_STREAM, 0);
        bool up = s >= 0 && connect(s, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
        if (s >= 0)
            close(s);
        if (up && fs::exists(pidFile))
            return true;
        usleep(100 * 1000);
    }
    fail("sshd did not listen on 127.0.0.1:" + std::to_string(port));
    return false;
}

// The relay runs in the background until the volume is done with; it tells
// the port it listens on as its first line.
bool SshfsVolume::startRelay(int serverPort, double roundTripMs, int &port) {
    const std::string portFile = workDir_ + "/relay.port", pidFile = workDir_ + "/relay.pid";
    if (!run(Quote(TF_DELAY_RELAY) + " " + std::to_string(serverPort) + " " +
             std::to_string(roundTripMs / 2) + " >" + Quote(portFile) + " 2>/dev/null & echo $! >" +
             Quote(pidFile))) {
        fail("the delay relay did not start");
        return false;
    }
    stopRelay_ = "kill $(cat " + Quote(pidFile) + ")";
    stopCommand_ = stopServer_ + "; " + stopRelay_;
    for (int i = 0; i < 50; ++i) {
        std::ifstream in(portFile);
        if (in >> port && port > 0)
            return true;
        usleep(100 * 1000);
    }
    fail("the delay relay did not tell its port");
    return false;
}

bool SshfsVolume::cutConnection() {
    if (stopRelay_.empty() || !run(stopRelay_))
        return false;
    stopCommand_ = stopServer_;
    // sshfs may end on its own once its connection is gone, and take its
    // mount with it.
    unmountCommand_ = "fusermount -uz " + Quote(mountPoint_) + " 2>/dev/null; true";
    return true;
}

BtrfsVolume::BtrfsVolume(int sizeMiB) {
    if (!prepare({"mkfs.btrfs", "btrfs", "losetup"}))
        return;
    const std::string image = workDir_ + "/btrfs.img";
    if (!run("truncate -s " + std::to_string(sizeMiB) + "M " + Quote(image)) ||
        !run("mkfs.btrfs -q -f " + Quote(image))) {
        fail("mkfs.btrfs failed");
        return;
    }
    std::string device;
    ok_ = mountOnLoopDevice(image, device);
}

bool BtrfsVolume::makeSubvolume(const std::string &path) {
    return ok_ && run("btrfs -q subvolume create " + Quote(path));
}

TmpfsVolume::TmpfsVolume(int sizeKiB) {
    if (!prepare({"mount"}))
        return;
    if (!run("mount -t tmpfs -o size=" + std::to_string(sizeKiB) + "k tmpfs " +
             Quote(mountPoint_))) {
        fail("mounting a tmpfs failed");
        return;
    }
    unmountCommand_ = "umount " + Quote(mountPoint_);
    ok_ = true;
}

BindMount::BindMount(const std::string &folder, const std::string &at) {
    if (!prepare({"mount"}))
        return;
    std::error_code ec;
    fs::create_directories(at, ec);
    if (!run("mount --bind " + Quote(folder) + " " + Quote(at))) {
        fail("binding " + folder + " onto " + at + " failed");
        return;
    }
    mountPoint_ = at;
    unmountCommand_ = "umount -l " + Quote(at);
    ok_ = true;
}

bool BindMount::letGo() {
    if (!unmountCommand_.empty() && run(unmountCommand_))
        unmountCommand_.clear();
    return unmountCommand_.empty();
}

UseUtcTimeZone::UseUtcTimeZone() {
    if (const char *tz = std::getenv("TZ")) {
        had_ = true;
        old_ = tz;
    }
    setenv("TZ", "UTC", 1);
    tzset();
}

UseUtcTimeZone::~UseUtcTimeZone() {
    if (had_)
        setenv("TZ", old_.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

} // namespace tf::test
