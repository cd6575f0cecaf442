#pragma once
// One window program per data folder. Two windows on the same task list would
// both save it at close, and the later save would silently drop the other's
// changes; so a second start asks the running one to come to the front and ends.

#include <QLocalServer>
#include <QLockFile>
#include <QObject>

#include <string>

namespace tf {

class SingleInstance : public QObject {
    Q_OBJECT
  public:
    // dataFolder holds the task list this program guards; it ends with "/".
    explicit SingleInstance(const std::string &dataFolder, QObject *parent = nullptr);

    // True when this program may go on: it is the first for the data folder,
    // or the data folder cannot hold a lock (a read-only folder: nothing can
    // be saved there either). False when another program holds the folder;
    // that one has then been asked to come to the front.
    bool claim();

  signals:
    // Another start wants the window in front.
    void activationRequested();

  private:
    // False when the running program did not answer.
    bool askRunningToActivate();
    void answerNewConnections();

    QLockFile lock_;
    QLocalServer server_;
    QString serverName_;
};

} // namespace tf
