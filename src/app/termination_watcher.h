#pragma once
// The window program's side of SIGTERM, SIGINT and SIGHUP: the message loop
// wakes up for the signal, every dialog and message box is dismissed as it
// appears (a box nobody answers must not keep the program alive), and
// received() tells the main window to close without asking.

#include <QObject>

class QSocketNotifier;
class QTimer;

namespace tf {

class TerminationWatcher : public QObject {
    Q_OBJECT
  public:
    // CatchTerminationSignals() must have been called.
    explicit TerminationWatcher(QObject *parent = nullptr);

  signals:
    void received(int signalNumber);

  private:
    void signalArrived();
    static void dismissDialogs();

    QSocketNotifier *notifier_ = nullptr;
    QTimer *dismissal_ = nullptr;
};

} // namespace tf
