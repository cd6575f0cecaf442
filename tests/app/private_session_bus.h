#pragma once
// A session bus of the test's own: a dbus-daemon that listens in a temporary
// folder, owns no services and starts none, so that what the program says on
// the bus is seen by the test and never reaches the desktop of whoever runs
// it. Qt connects to the session bus once per process: start it, and put its
// address into DBUS_SESSION_BUS_ADDRESS, before the application object.

#include "support/temp_dir.h"

#include <string>
#include <sys/types.h>

namespace tf::test {

class PrivateSessionBus {
  public:
    PrivateSessionBus();
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus &) = delete;
    PrivateSessionBus &operator=(const PrivateSessionBus &) = delete;

    bool ok() const { return !address_.empty(); }
    const std::string &whyNot() const { return why_; }
    const std::string &address() const { return address_; }

  private:
    TempDir folder_;
    pid_t pid_ = -1;
    std::string address_;
    std::string why_;
};

// The bus that the main of the test program started; ok() is false when it
// could not.
const PrivateSessionBus &TestSessionBus();

} // namespace tf::test

#define TF_SKIP_UNLESS_SESSION_BUS(bus)                                                            \
    if (!(bus).ok())                                                                               \
    GTEST_SKIP() << "needs a private session bus: " << (bus).whyNot()
