#pragma once
// What the engine needs from the window that shows a run: the status list,
// panel 0 of the status bar, the progress bar, and the message loop. The main
// window implements it; tests script it.

#include "engine/message_pump.h"

#include <string>

namespace tf {

// Image indexes of the status list's lines.
inline constexpr int kImageInformation = 2;
inline constexpr int kImageError = 3;

class RunHost : public MessageLoop {
  public:
    // Appends a line to the status list and scrolls it into view.
    virtual void addStatusItem(const std::string &caption, int imageIndex) = 0;
    // Panel 0 of the status bar. Called once per file: it must not force a
    // repaint, the next turn of the message loop shows the latest text.
    virtual void setStatusText(const std::string &text) = 0;
    virtual void stepProgress() = 0;
};

} // namespace tf
