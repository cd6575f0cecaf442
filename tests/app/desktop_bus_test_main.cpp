// Tests of what the window program says on the session bus. Qt connects to
// the session bus once per process, so the bus of the tests' own is started,
// and named in the environment, before the application object.

#include "private_session_bus.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

namespace tf::test {
namespace {
const PrivateSessionBus *theBus = nullptr;
}

const PrivateSessionBus &TestSessionBus() {
    return *theBus;
}

} // namespace tf::test

int main(int argc, char **argv) {
    testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    tf::test::PrivateSessionBus bus;
    tf::test::theBus = &bus;
    if (bus.ok())
        setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
