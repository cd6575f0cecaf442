/*
 * Turns a value and its maximum into a whole percentage and broadcasts it on the session bus as a
 * LauncherEntry signal. Showing and clearing both check the percentage last shown first, so a
 * repeated state sends nothing.
 */
#include "app/taskbar_progress.h"

#include "app/application.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>

#include <algorithm>

namespace tf {

void TaskbarProgress::show(int value, int maximum) {
    // The 64-bit product cannot overflow for int arguments. 1 of 3 gives 33, 5 of 4 is held at
    // 100, and a maximum of 0 gives 0 instead of a division by zero.
    const int percent = maximum > 0 ? int(std::clamp(100LL * value / maximum, 0LL, 100LL)) : 0;
    if (percent == shownPercent_)
        return;
    shownPercent_ = percent;
    update(percent / 100.0, true);
}

void TaskbarProgress::clear() {
    if (shownPercent_ < 0)
        return;
    shownPercent_ = -1;
    update(0.0, false);
}

void TaskbarProgress::update(double progress, bool visible) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage signal = QDBusMessage::createSignal("/com/brackwater/Tandemfold/LauncherEntry",
                                                     "com.canonical.Unity.LauncherEntry", "Update");
    const QString entry = "application://" + QString::fromLatin1(kDesktopEntryName) + ".desktop";
    signal << entry << QVariantMap{{"progress", progress}, {"progress-visible", visible}};
    bus.send(signal);
}

} // namespace tf
