/*
 * Fits a window's frame into a screen's usable area and finds the screen that shows most of a
 * frame.
 */
#include "app/window_fit.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace tf {

QRect FittedFrame(QRect frame, const QRect &available) {
    // Shrinking comes first: once the frame is no larger than available, pulling its right or
    // bottom edge in cannot push the opposite edge out.
    frame.setWidth(std::min(frame.width(), available.width()));
    frame.setHeight(std::min(frame.height(), available.height()));
    // The top left corner last: where nothing else fits, the title bar and
    // the menus stay within reach.
    if (frame.right() > available.right())
        frame.moveRight(available.right());
    if (frame.bottom() > available.bottom())
        frame.moveBottom(available.bottom());
    if (frame.left() < available.left())
        frame.moveLeft(available.left());
    if (frame.top() < available.top())
        frame.moveTop(available.top());
    return frame;
}

QScreen *ScreenShowing(const QRect &frame) {
    QScreen *best = QGuiApplication::primaryScreen();
    long long bestArea = 0;
    for (QScreen *screen : QGuiApplication::screens()) {
        const QRect shown = screen->availableGeometry().intersected(frame);
        // The available geometry leaves out panels and docks, so a part of the frame behind them
        // does not count. The product is taken as long long.
        const long long area = shown.isEmpty() ? 0 : 1LL * shown.width() * shown.height();
        if (area > bestArea) {
            best = screen;
            bestArea = area;
        }
    }
    return best;
}

} // namespace tf
