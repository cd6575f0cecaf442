#include "fake_desktop.h"

#include "gui_test.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>

namespace tf::test {
namespace {

const char *const kPath = "/org/freedesktop/Notifications";
const char *const kInterface = "org.freedesktop.Notifications";

} // namespace

FakeDesktop::FakeDesktop(const std::string &busAddress, bool serveNotices)
    : connection_(QDBusConnection::connectToBus(QString::fromStdString(busAddress), "desktop")) {
    ok_ = connection_.isConnected() &&
          connection_.registerObject(kPath, this, QDBusConnection::ExportScriptableSlots) &&
          (!serveNotices || connection_.registerService(kInterface)) &&
          connection_.connect({}, {}, "com.canonical.Unity.LauncherEntry", "Update", this,
                              SLOT(launcherEntryUpdated(QString, QVariantMap)));
    // A call the bus answers comes back only after it has taken the match
    // rule above: no update sent from now on is missed.
    ok_ = ok_ && connection_.interface()->isServiceRegistered(connection_.baseService()).value();
}

FakeDesktop::~FakeDesktop() {
    connection_.unregisterObject(kPath);
    QDBusConnection::disconnectFromBus("desktop");
}

bool FakeDesktop::caughtUp() {
    // Asked of this connection itself, by its own name, whether or not it
    // serves the notices.
    const QDBusMessage call = QDBusMessage::createMethodCall(connection_.baseService(), kPath,
                                                             kInterface, "GetCapabilities");
    const QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(call);
    return RunEventsUntil([&] { return pending.isFinished(); }) && !pending.isError();
}

uint FakeDesktop::Notify(const QString &app, uint, const QString &icon, const QString &summary,
                         const QString &body, const QStringList &, const QVariantMap &hints, int) {
    notices.push_back({app, icon, summary, body, hints});
    return uint(notices.size());
}

QStringList FakeDesktop::GetCapabilities() {
    return {"body"};
}

void FakeDesktop::launcherEntryUpdated(const QString &uri, const QVariantMap &properties) {
    entryUpdates.push_back({uri, properties});
}

} // namespace tf::test
