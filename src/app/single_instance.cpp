#include "app/single_instance.h"

#include "app/data_folder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include <unistd.h>

namespace tf {
namespace {

// The socket's address is the same for every start on one data folder by one
// user. The user's runtime folder is private to them; where there is none the
// name carries the user id so that users of one machine do not meet.
QString ServerNameFor(const std::string &dataFolder) {
    const QByteArray hash =
        QCryptographicHash::hash(QByteArray::fromStdString(dataFolder), QCryptographicHash::Sha256)
            .toHex()
            .left(16);
    const QString name = QString("tandemfold-%1-%2").arg(getuid()).arg(QString::fromLatin1(hash));
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime.isEmpty() ? name : QDir(runtime).filePath(name);
}

} // namespace

SingleInstance::SingleInstance(const std::string &dataFolder, QObject *parent)
    : QObject(parent), lock_(QString::fromStdString(InstanceLockFileOf(dataFolder))),
      serverName_(ServerNameFor(dataFolder)) {
    // The lock is held for as long as the program runs, however long that is;
    // a lock left by a program that crashed is found stale by its process id.
    lock_.setStaleLockTime(0);
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::answerNewConnections);
}

bool SingleInstance::claim() {
    if (lock_.tryLock(0)) {
        // The lock says no other program listens: a socket file left behind
        // by a crash is in the way and goes.
        QLocalServer::removeServer(serverName_);
        server_.listen(serverName_);
        return true;
    }
    if (lock_.error() != QLockFile::LockFailedError)
        return true;
    askRunningToActivate();
    return false;
}

bool SingleInstance::askRunningToActivate() {
    // The running program takes the lock before it listens, so a start right
    // after it may find no listener yet: try for a few seconds.
    for (int attempt = 0; attempt < 30; ++attempt) {
        QLocalSocket socket;
        socket.connectToServer(serverName_);
        // The connection itself is the request; nothing is read from it.
        if (socket.waitForConnected(100)) {
            socket.disconnectFromServer();
            return true;
        }
        QThread::msleep(100);
    }
    return false;
}

void SingleInstance::answerNewConnections() {
    while (QLocalSocket *socket = server_.nextPendingConnection()) {
        socket->abort();
        socket->deleteLater();
        emit activationRequested();
    }
}

} // namespace tf
