#include "app/termination_watcher.h"

#include "platform/termination_signal.h"

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <QTimer>

namespace tf {
namespace {

// Often enough that a box shown while the program winds down goes at once.
constexpr int kDismissalIntervalMs = 10;

} // namespace

TerminationWatcher::TerminationWatcher(QObject *parent) : QObject(parent) {
    dismissal_ = new QTimer(this);
    dismissal_->setInterval(kDismissalIntervalMs);
    connect(dismissal_, &QTimer::timeout, this, &TerminationWatcher::dismissDialogs);
    const int descriptor = TerminationSignalDescriptor();
    if (descriptor < 0)
        return;
    notifier_ = new QSocketNotifier(descriptor, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TerminationWatcher::signalArrived);
}

void TerminationWatcher::signalArrived() {
    // The pipe stays readable: one wake-up is all the window needs.
    notifier_->setEnabled(false);
    dismissDialogs();
    // Dialogs opened by the code that the dismissed ones return to go too,
    // up to the end of the program.
    dismissal_->start();
    emit received(TerminationSignalReceived());
}

// A dismissed question counts as answered No, a dismissed Abort/Retry/Ignore
// as Abort: the safe answers.
void TerminationWatcher::dismissDialogs() {
    if (QWidget *popup = QApplication::activePopupWidget())
        popup->close();
    QWidget *modal = QApplication::activeModalWidget();
    if (auto *dialog = qobject_cast<QDialog *>(modal))
        dialog->reject();
    else if (modal)
        modal->close();
}

} // namespace tf
