#pragma once
// What a desktop session offers the program on its session bus, as seen from
// a connection of the test's own: a notification service that keeps the
// notices it is sent, and a taskbar that keeps the launcher entry updates.

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <string>
#include <vector>

namespace tf::test {

class FakeDesktop : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
  public:
    struct Notice {
        QString app;
        QString icon;
        QString summary;
        QString body;
        QVariantMap hints;
    };
    struct EntryUpdate {
        QString uri;
        QVariantMap properties;
    };

    // Without serveNotices nobody owns the notification service's name, as on
    // a desktop that has none.
    FakeDesktop(const std::string &busAddress, bool serveNotices);
    ~FakeDesktop() override;

    bool ok() const { return ok_; }
    // Waits until all that the program has sent on its session bus so far
    // has arrived here: the bus keeps one sender's messages in order.
    bool caughtUp();

    std::vector<Notice> notices;
    std::vector<EntryUpdate> entryUpdates;

  public slots:
    Q_SCRIPTABLE uint Notify(const QString &app, uint replacesId, const QString &icon,
                             const QString &summary, const QString &body,
                             const QStringList &actions, const QVariantMap &hints, int timeout);
    Q_SCRIPTABLE QStringList GetCapabilities();

  private slots:
    void launcherEntryUpdated(const QString &uri, const QVariantMap &properties);

  private:
    QDBusConnection connection_;
    bool ok_ = false;
};

} // namespace tf::test
