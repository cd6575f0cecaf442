#pragma once
// The run's progress on the program's taskbar or dock entry, where the
// desktop reads the com.canonical.Unity.LauncherEntry signal (KDE Plasma and
// several docks). A signal needs no listener: where nobody reads it, or there
// is no session bus, nothing happens.

namespace tf {

class TaskbarProgress {
  public:
    // Shows value out of maximum on the entry.
    void show(int value, int maximum);
    // Takes the progress off the entry.
    void clear();

  private:
    void update(double progress, bool visible);

    // What the entry shows now, in hundredths; -1 when it shows none. The
    // bar steps once per entry of a walk, and a signal per step would cost
    // more than copying a small file; a change the eye cannot see sends none.
    int shownPercent_ = -1;
};

} // namespace tf
