#pragma once
// A notice on the desktop (org.freedesktop.Notifications over the session
// bus). It is sent without waiting for an answer: with no notification
// service, or no session bus at all, nothing happens and nothing waits.

#include <QString>

namespace tf {

void SendDesktopNotice(const QString &summary, const QString &body);

} // namespace tf
