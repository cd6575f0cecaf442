#include "app/desktop_notice.h"

#include "app/application.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

namespace tf {

void SendDesktopNotice(const QString &summary, const QString &body) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage notify = QDBusMessage::createMethodCall("org.freedesktop.Notifications",
                                                         "/org/freedesktop/Notifications",
                                                         "org.freedesktop.Notifications", "Notify");
    const QString entry = QString::fromLatin1(kDesktopEntryName);
    // The desktop entry lets the notification centre group our notices
    // under the program's name and icon.
    const QVariantMap hints{{"desktop-entry", entry}};
    const int serverDefaultTimeout = -1;
    notify << QString::fromLatin1(kProgramName) << uint(0) << entry << summary << body
           << QStringList() << hints << serverDefaultTimeout;
    // send() queues the call and returns: the answer, or the bus's error
    // that nobody serves the name, is dropped unread.
    bus.send(notify);
}

} // namespace tf
