#pragma once
// Tells when a task list file was written anew: the window saves a list by
// writing a new file and renaming it over the old one, so the folder that
// holds it is watched for that name (one inotify watch, that folder only).

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>

class QSocketNotifier;

namespace tf {

class ListFileWatcher : public QObject {
    Q_OBJECT
  public:
    explicit ListFileWatcher(const std::string &listPath, QObject *parent = nullptr);
    ~ListFileWatcher() override;
    bool watching() const { return fd_ >= 0; }

    // Once the file has been quiet for a moment after a change.
    std::function<void()> onChanged;

  private:
    void readEvents();

    std::string name_;
    int fd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    QTimer settle_;
};

} // namespace tf
