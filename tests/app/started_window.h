#pragma once
// Shows the main window and lets its start-up chain run to its end.

#include "app/main_window.h"
#include "gui_test.h"

namespace tf::test {

inline void ShowAndWaitForStartup(TForm1 &window) {
    bool finished = false;
    QObject::connect(&window, &TForm1::startupFinished, [&] { finished = true; });
    window.show();
    EXPECT_TRUE(RunEventsUntil([&] { return finished; }));
}

} // namespace tf::test
