#pragma once
// Tells when a file system is mounted or unmounted: the kernel marks the
// mount table /proc/self/mountinfo as changed (POLLPRI), so nothing is read or
// polled while the table stays as it is.

#include <QObject>

#include <functional>
#include <memory>

class QSocketNotifier;

namespace tf {

class MountWatcher : public QObject {
    Q_OBJECT
  public:
    explicit MountWatcher(QObject *parent = nullptr);
    ~MountWatcher() override;
    // False when the mount table cannot be watched (no /proc).
    bool watching() const { return fd_ >= 0; }

    std::function<void()> onMountsChanged;

  private:
    int fd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace tf
