#pragma once
// Helpers for window tests under the offscreen platform.

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

namespace tf::test {

// Lets the event loop run until done() holds; false after timeoutMs.
inline bool RunEventsUntil(const std::function<bool()> &done, int timeoutMs = 5000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// The control of that type and name inside window itself (not inside another
// window it owns). Fails the test when there is none.
template <typename T> T *Control(QWidget *window, const char *name) {
    for (T *candidate : window->findChildren<T *>(QString::fromLatin1(name))) {
        const auto *widget = qobject_cast<const QWidget *>(candidate);
        if (!widget || widget->window() == window)
            return candidate;
    }
    ADD_FAILURE() << "no control " << name;
    return nullptr;
}

} // namespace tf::test
