#include "SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>

namespace {

const QByteArray kShow = "show\n";
const QByteArray kShown = "shown\n";

// The same folder gives the same name, however it is written.
QString ServerName(const QString& folder) {
  const QString canonical = QDir(folder).canonicalPath().isEmpty() ? QDir(folder).absolutePath() : QDir(folder).canonicalPath();
  return QStringLiteral("brevilo-") +
         QString::fromLatin1(QCryptographicHash::hash(canonical.toUtf8(), QCryptographicHash::Sha256).toHex().left(24));
}

}  // namespace

TSingleInstance::TSingleInstance(const QString& configFolder, QObject* parent)
    : QObject(parent), Name_(ServerName(configFolder)), Lock_(QDir(configFolder).filePath(QStringLiteral("Brevilo.lock"))) {
  QDir().mkpath(configFolder);
  // A lock is stale only when its process is gone, never because it is old: a program may run for days.
  Lock_.setStaleLockTime(0);
  First_ = Lock_.tryLock(0);
  if (!First_ && Lock_.error() == QLockFile::LockFailedError) return;
  if (!First_) {
    // The folder cannot hold a lock (read-only, say): nothing to share it with can be found either.
    First_ = true;
    return;
  }
  Server_ = std::make_unique<QLocalServer>();
  Server_->setSocketOptions(QLocalServer::UserAccessOption);
  QLocalServer::removeServer(Name_);  // a socket left by a program that crashed
  if (!Server_->listen(Name_)) return;
  connect(Server_.get(), &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* socket = Server_->nextPendingConnection()) {
      connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
        if (!socket->canReadLine()) return;
        if (socket->readLine() == kShow) {
          emit ShowRequested();
          socket->write(kShown);
          socket->flush();
        }
        socket->disconnectFromServer();
      });
    }
  });
}

TSingleInstance::~TSingleInstance() {
  if (Server_) Server_->close();
}

bool TSingleInstance::AskFirstToShow(int waitMs) const {
  QLocalSocket socket;
  socket.connectToServer(Name_);
  if (!socket.waitForConnected(waitMs)) return false;
  socket.write(kShow);
  if (!socket.waitForBytesWritten(waitMs)) return false;
  while (!socket.canReadLine())
    if (!socket.waitForReadyRead(waitMs)) return false;
  return socket.readLine() == kShown;
}
