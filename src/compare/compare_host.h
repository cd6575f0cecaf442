#pragma once
// What the folder comparison needs from the window that shows it: its
// progress bar, its message loop, and the moment the source side is done.
// The compare window implements it; tandemfold-cli and tests script it.

#include "compare/side_summary.h"
#include "engine/message_pump.h"

namespace tf {

class CompareHost : public MessageLoop {
  public:
    // One step per directory entry; the window's bar starts over at its end.
    virtual void stepProgress() = 0;
    // The source column is complete; the target side is walked next.
    virtual void sourceSideReady(const SideSummary &source) = 0;
};

} // namespace tf
