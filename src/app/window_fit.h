#pragma once
// Keeping a window on the screen that shows it: a placement stored at another
// scale or on another screen, or a designed size larger than a small screen,
// must not leave the window's edges, its Exit or its status bar out of reach.

#include <QRect>

class QScreen;

namespace tf {

// The outer frame moved, and where it is larger than available shrunk, as
// little as it takes to lie within available.
QRect FittedFrame(QRect frame, const QRect &available);

// The screen that shows the largest part of frame; the primary screen when
// none shows any of it.
QScreen *ScreenShowing(const QRect &frame);

} // namespace tf
