#pragma once
// Real volumes for tests that need them: a labelled loop-mounted ext4, a FUSE
// FAT volume, a FUSE exFAT volume, a size-limited tmpfs, an SFTP share
// through sshfs. Each needs root and the tools of
// the build's set-up; when something is missing, ok() is false and whyNot() says what, so the test
// can skip. Each unmounts and cleans up when destroyed, also when the test failed.
//
// fusefat stores times in UTC but reads them back in local time: tests on a
// FAT volume run with TZ=UTC (see UseUtcTimeZone).

#include <initializer_list>
#include <memory>
#include <string>

namespace tf::test {

class SshServer;

class MountedVolume {
  public:
    virtual ~MountedVolume();
    bool ok() const { return ok_; }
    const std::string &whyNot() const { return why_; }
    const std::string &path() const { return mountPoint_; } // the mount point

  protected:
    MountedVolume() = default;
    bool prepare(std::initializer_list<const char *> tools);
    bool run(const std::string &command, std::string *output = nullptr);
    void fail(const std::string &why);
    void unmount(); // with unmountCommand_, once
    // Mounts image through a new loop device (named in device) with the
    // kernel's own driver.
    bool mountOnLoopDevice(const std::string &image, std::string &device);

    bool ok_ = false;
    std::string why_;
    std::string workDir_; // holds the image and the mount point
    std::string mountPoint_;
    std::string unmountCommand_;
    std::string stopCommand_; // after the unmount: frees the loop device, stops the server
};

// ext4 on a loop device, made with the given label ("" for none). With
// inodeSize 128 the volume keeps whole-second times.
class Ext4Volume : public MountedVolume {
  public:
    Ext4Volume(int sizeMiB, const std::string &label, int inodeSize = 0);
    bool relabel(const std::string &label); // e2label on the mounted volume
  private:
    std::string device_;
};

// A FAT image (no label) mounted read-write through fusefat.
class FatVolume : public MountedVolume {
  public:
    explicit FatVolume(int sizeMiB);
};

// A folder of this machine shared over SFTP: an SshServer of the test's own
// (support/ssh_server.h), and sshfs mounting its folder. With a round trip
// in milliseconds, sshfs reaches the server through the server's delay
// relay, as a share across a network. remote() is the shared folder as the
// server sees it.
class SshfsVolume : public MountedVolume {
  public:
    explicit SshfsVolume(double roundTripMs = 0);
    ~SshfsVolume() override;
    const std::string &remote() const { return remote_; }
    // Cuts the connection mid-run, as a server that goes away: the relay
    // stops, the share stays mounted. Only a share with a round trip has one.
    bool cutConnection();

  private:
    std::unique_ptr<SshServer> server_;
    std::string remote_;
};

// An exFAT image on a loop device mounted through exfat-fuse, a FUSE file
// system whose type says nothing of how it keeps times.
class ExfatVolume : public MountedVolume {
  public:
    explicit ExfatVolume(int sizeMiB);

  private:
    std::string device_;
};

// A FAT or exFAT image on a loop device, as a removable disk: the mount
// table names its device, as it names a USB stick's /dev/sdX1. It can be
// taken out and come back on another loop device, or be formatted anew (a
// disk of its own, with its own serial) and mounted at the same place.
class RemovableDisk : public MountedVolume {
  public:
    enum class Format { Fat, Exfat };
    RemovableDisk(Format format, int sizeMiB);
    bool comeBackOnAnotherDevice();
    bool formatAnew();
    const std::string &device() const { return device_; }

  private:
    bool makeFileSystem();
    // Mounts the image through a new loop device, and lets go of the old one.
    bool mountAgain();
    Format format_;
    std::string image_;
    std::string device_;
};

// btrfs on a loop device.
class BtrfsVolume : public MountedVolume {
  public:
    explicit BtrfsVolume(int sizeMiB);
    // A subvolume at path below the mount point, a device of its own.
    bool makeSubvolume(const std::string &path);
};

// tmpfs limited to sizeKiB.
class TmpfsVolume : public MountedVolume {
  public:
    explicit TmpfsVolume(int sizeKiB);
};

// folder bound onto the folder at (made when missing), as "mount --bind"
// does: the same file system, reached through another mount; path() is at.
// Lets go lazily when destroyed. folder must outlive the object.
class BindMount : public MountedVolume {
  public:
    BindMount(const std::string &folder, const std::string &at);
    // Lets go now, lazily, as a disk pulled out: at shows what it held
    // beneath again, while what is held open there stays readable.
    bool letGo();
};

// Sets TZ=UTC for the life of the object (and restores the old value).
class UseUtcTimeZone {
  public:
    UseUtcTimeZone();
    ~UseUtcTimeZone();

  private:
    std::string old_;
    bool had_ = false;
};

} // namespace tf::test

#define TF_SKIP_UNLESS_MOUNTED(volume)                                                             \
    if (!(volume).ok())                                                                            \
    GTEST_SKIP() << "needs a mounted volume: " << (volume).whyNot()
