/*
 * Builds throwaway volumes on the running system by sending mkfs, losetup and mount commands
 * through the shell. The constructors of the volumes follow one path: prepare() checks root and
 * tools and makes a work folder, the volume is formatted where it needs an image, then mounted,
 * and ok_ turns true last. Failures are recorded with fail() and not thrown, so the object still
 * exists and its destructor undoes what was done. What there is to undo is held as shell text in
 * unmountCommand_ and stopCommand_, empty when there is nothing to do.
 */
#include "support/mounts.h"

#include "support/shell_command.h"
#include "support/ssh_server.h"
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

// The order matters: the mount goes first, then the loop device beneath it, and last the folder
// that holds both the image and the mount point. The commands are plain strings of the base class,
// so they still work here, after the members of the derived class are gone.
MountedVolume::~MountedVolume() {
    unmount();
    // A loop device can be busy for a moment after the unmount too.
    for (int i = 0; i < 20 && !stopCommand_.empty() && !run(stopCommand_); ++i)
        usleep(100 * 1000);
    if (!workDir_.empty()) {
        std::error_code ec;
        fs::remove_all(workDir_, ec);
    }
}

void MountedVolume::unmount() {
    // Up to 20 tries, 100 ms apart, so about 2 s at most.
    if (!unmountCommand_.empty()) {
        // A FUSE file system may still be busy for a moment after the last close.
        for (int i = 0; i < 20 && !run(unmountCommand_); ++i)
            usleep(100 * 1000);
    }
    // Cleared even when every try failed, so a second call, as from a derived destructor and then
    // the base one, does nothing.
    unmountCommand_.clear();
}

// The first step of each constructor. On false the reason is already set and the constructor has
// only to return; on true workDir_ and mountPoint_ are set.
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
    // mkdtemp writes the folder's name over the X's, so this must be a writable array and not a
    // pointer to a literal.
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
    return RunCommand(command, output);
}

bool MountedVolume::mountOnLoopDevice(const std::string &image, std::string &device) {
    if (!run("losetup -f --show " + Quote(image), &device) || device.empty()) {
        fail("no free loop device (losetup failed)");
        return false;
    }
    // Until stopCommand_ is set the destructor knows nothing of the loop device, so a failed mount
    // has to free it here.
    if (!run("mount " + Quote(device) + " " + Quote(mountPoint_))) {
        run("losetup -d " + Quote(device));
        fail("mounting a loop device failed");
        return false;
    }
    unmountCommand_ = "umount " + Quote(mountPoint_);
    stopCommand_ = "losetup -d " + Quote(device);
    return true;
}

// Also reached after construction, through mountAgain(): a disk that was ok stops being so, and
// its later calls return false.
void MountedVolume::fail(const std::string &why) {
    ok_ = false;
    why_ = why;
}

// For example, label "Data" and inodeSize 128 give "mkfs.ext4 -q -F -L 'Data' -I 128" and the
// image; an inodeSize of 0 leaves the choice to mkfs.
Ext4Volume::Ext4Volume(int sizeMiB, const std::string &label, int inodeSize) {
    if (!prepare({"mkfs.ext4", "losetup", "e2label"}))
        return;
    std::string image = workDir_ + "/ext4.img";
    std::string labelArg = label.empty() ? "" : " -L " + Quote(label);
    if (inodeSize != 0)
        labelArg += " -I " + std::to_string(inodeSize);
    // truncate makes a sparse file, which takes up disk space only as blocks are written. -F lets
    // mkfs.ext4 work on a plain file.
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
    // The tools can be installed where the kernel's FUSE device is absent, as in a container, so
    // it is checked apart from them.
    if (!fs::exists("/dev/fuse")) {
        fail("/dev/fuse is missing");
        return;
    }
    // fusefat reads the image file itself. No loop device is taken, and stopCommand_ stays empty.
    if (!run("fusefat -o rw+ " + Quote(image) + " " + Quote(mountPoint_))) {
        fail("fusefat could not mount the image");
        return;
    }
    // The plain umount is tried only when fusermount fails; the whole command fails, and is tried
    // again, only when both do.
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
        // stopCommand_ is not set yet, so the device must be freed by hand.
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
    // The first mount takes the same way as later ones: with device_ and both commands still
    // empty, the steps for an old device are skipped.
    ok_ = mountAgain();
}

namespace {

// Looks through the open file links of the processes in /proc. An entry that is no process, or one
// that has just ended, yields an error code and no links. Whole paths are compared, so /dev/loop1
// does not match /dev/loop10.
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
    // Running out of time is not reported; the caller goes on either way.
    for (int i = 0; i < 500 && SomeProcessHolds(device); ++i)
        usleep(20 * 1000);
}

} // namespace

bool RemovableDisk::makeFileSystem() {
    return run((format_ == Format::Fat ? "mkfs.vfat " : "mkfs.exfat ") + Quote(image_));
}

// Say the disk is on /dev/loop3: /dev/loop4 is attached to the same image, loop3 is unmounted,
// flushed and freed, and loop4 is mounted at the same mount point.
bool RemovableDisk::mountAgain() {
    // The new device is taken while the old one is still held: it is
    // another one for sure.
    std::string device;
    if (!run("losetup -f --show " + Quote(image_), &device) || device.empty()) {
        fail("no free loop device (losetup failed)");
        return false;
    }
    // When the unmount fails, only the new device is given back; device_ and both commands still
    // describe the old one. After formatAnew() the command is empty and this step is skipped.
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
    // Set before the mount is tried, so that the destructor frees the new device when mounting
    // fails.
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
    // When the unmount fails the image is left untouched. It must not be formatted beneath a
    // mounted file system.
    if (!ok_ || !run(unmountCommand_))
        return false;
    unmountCommand_.clear();
    return makeFileSystem() && mountAgain();
}

SshfsVolume::SshfsVolume(double roundTripMs) {
    if (!prepare({"sshfs", "fusermount"}))
        return;
    if (!fs::exists("/dev/fuse")) {
        fail("/dev/fuse is missing");
        return;
    }
    server_ = std::make_unique<SshServer>(roundTripMs);
    if (!server_->ok()) {
        fail(server_->whyNot());
        return;
    }
    remote_ = server_->folder();
    // port() is the relay's port when there is a round trip. The quoted pieces touch the text
    // around them, so the shell joins them into single words. BatchMode makes ssh fail where it
    // would ask a question and hang the test.
    if (!run("sshfs -p " + std::to_string(server_->port()) +
             " -o IdentityFile=" + Quote(server_->userKey()) +
             ",StrictHostKeyChecking=no,UserKnownHostsFile=/dev/null,BatchMode=yes,LogLevel=ERROR"
             " root@127.0.0.1:" +
             Quote(remote_) + " " + Quote(mountPoint_))) {
        // The server's log says why (a locked root account, for example).
        fail("sshfs could not mount the share; sshd said: " + server_->logTail());
        return;
    }
    unmountCommand_ = "fusermount -u " + Quote(mountPoint_) + " || umount " + Quote(mountPoint_);
    ok_ = true;
}

// The share goes before its server.
SshfsVolume::~SshfsVolume() {
    // server_ is destroyed after this body but before the base destructor runs; left to the base,
    // the unmount would come when the server is already gone.
    unmount();
}

// False without a relay, and on a second call. The new unmount command is lazy and ends in "true",
// so unmount() runs it once and does not retry over a mount that has already gone.
bool SshfsVolume::cutConnection() {
    if (!server_ || !server_->cutConnection())
        return false;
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
    // A local is enough: stopCommand_ keeps the name for the clean-up.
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

// prepare() is used for its checks; its own mount point stays unused, as path() becomes at once
// the bind has worked. An error in making the folder shows up as a failed mount.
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

// A failed try keeps the command for the destructor. True also when there was nothing left to let
// go.
bool BindMount::letGo() {
    if (!unmountCommand_.empty() && run(unmountCommand_))
        unmountCommand_.clear();
    return unmountCommand_.empty();
}

UseUtcTimeZone::UseUtcTimeZone() {
    // The value is copied because setenv may invalidate the pointer. had_ tells an unset TZ from
    // one set to nothing.
    if (const char *tz = std::getenv("TZ")) {
        had_ = true;
        old_ = tz;
    }
    setenv("TZ", "UTC", 1);
    // The C library takes up the changed variable here.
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
