#pragma once
// The hold of this machine's runs on the temporaries they write on a server.
// A lock taken on the server's file would not reach over SFTP, so a copy
// holds a lock file of this machine named after its temporary's address
// instead, for as long as the temporary may be in use. Another run here
// tells a copy in progress (held) from the leftover of a killed one (free)
// by it; the temporary's name carries this machine's tag, so a temporary of
// another machine is never taken for one of ours.

#include "platform/temporary_file.h"

#include <string>

namespace tf {

class RemoteTemporaryHold {
  public:
    RemoteTemporaryHold() = default;
    // Takes the hold of the temporary at address: 0, or errno when the lock
    // file cannot be made (then nothing may be written under that name).
    int take(const std::string &address);
    // Lets go and removes the lock file: the temporary is gone or named.
    ~RemoteTemporaryHold();
    RemoteTemporaryHold(const RemoteTemporaryHold &) = delete;
    RemoteTemporaryHold &operator=(const RemoteTemporaryHold &) = delete;

  private:
    int fd_ = -1;
    std::string lockFile_;
};

// Whether a run of this machine holds the temporary at address (Free also
// where no lock file is left); CannotTell when the lock folder cannot be read.
TemporaryHold RemoteTemporaryHeld(const std::string &address);

} // namespace tf
