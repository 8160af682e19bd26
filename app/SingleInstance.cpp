#include "SingleInstance.h"

#include <cerrno>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSysInfo>
#include <QThread>

#if defined(Q_OS_UNIX)
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace {

const QByteArray kShow = "show\n";
const QByteArray kShown = "shown\n";
constexpr int kRequestLimit = 64;    // bytes: a request is one short line
constexpr int kClientTimeMs = 2000;  // a client has this long to ask
constexpr int kClientsAtOnce = 8;    // the rest wait in the socket's queue
constexpr int kWatchMs = 2000;
constexpr qint64 kUnreadableLockMs = 1000;  // a lock's owner writes it at once after making it

// The same folder gives the same name, however it is written; the socket lies in the user's
// runtime folder where there is one, so that nobody else sees it and it ends with the session.
QString ServerName(const QString& folder) {
  const QString canonical =
      QDir(folder).canonicalPath().isEmpty() ? QDir(folder).absolutePath() : QDir(folder).canonicalPath();
  const QString name =
      QStringLiteral("brevilo-") +
      QString::fromLatin1(QCryptographicHash::hash(canonical.toUtf8(), QCryptographicHash::Sha256).toHex().left(24));
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (runtime.isEmpty() || !QFileInfo(runtime).isDir()) return name;
  const QString path = QDir(runtime).filePath(name);
#if defined(Q_OS_UNIX)
  if (QFile::encodeName(path).size() >= qsizetype(sizeof(sockaddr_un::sun_path))) return name;
#endif
  return path;
}

// Whether pid is a running process of this program: its executable has this program's name.
bool IsThisProgram(qint64 pid) {
#if defined(Q_OS_LINUX)
  if (pid <= 0 || pid == QCoreApplication::applicationPid()) return false;
  if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH) return false;
  QString program = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
  if (program.isEmpty()) return true;            // another user's process, or no /proc: it may be ours
  program.remove(QStringLiteral(" (deleted)"));  // the program was updated while it runs
  return QFileInfo(program).fileName() == QFileInfo(QCoreApplication::applicationFilePath()).fileName();
#else
  return pid > 0 && pid != QCoreApplication::applicationPid();
#endif
}

// A lock that names no running Brevilo on this machine. One that cannot be read is stale once
// it is older than the moment its owner needs to write it.
bool IsStale(const QLockFile& lock, const QString& path) {
  qint64 pid = 0;
  QString host, program;
  if (!lock.getLockInfo(&pid, &host, &program)) {
    const QDateTime written = QFileInfo(path).lastModified();
    return written.isValid() && qAbs(written.msecsTo(QDateTime::currentDateTime())) > kUnreadableLockMs;
  }
  if (!host.isEmpty() && host != QSysInfo::machineHostName()) return false;  // another machine's: no telling
  return !IsThisProgram(pid);
}

}  // namespace

TSingleInstance::TSingleInstance(const QString& configFolder, QObject* parent)
    : QObject(parent),
      Name_(ServerName(configFolder)),
      LockPath_(QDir(configFolder).filePath(QStringLiteral("Brevilo.lock"))),
      Lock_(LockPath_) {
  // A lock is stale only when it names no running Brevilo, never because it is old: a program may run for days.
  Lock_.setStaleLockTime(0);
  First_ = TakeLock();
  if (!First_ && Lock_.error() == QLockFile::LockFailedError) return;
  if (!First_) {
    // The folder cannot hold a lock (a full disk, say): nothing to share it with can be found either.
    First_ = true;
    return;
  }
  Server_ = std::make_unique<QLocalServer>();
  Server_->setSocketOptions(QLocalServer::UserAccessOption);
  Server_->setMaxPendingConnections(kClientsAtOnce);
  connect(Server_.get(), &QLocalServer::newConnection, this, &TSingleInstance::ServeWaiting);
  Listen();
  // Qt closes a server whose accept failed (no file left to take the client): listen again.
  Watch_.setInterval(kWatchMs);
  connect(&Watch_, &QTimer::timeout, this, [this] {
    if (!Server_->isListening()) Listen();
  });
  Watch_.start();
}

TSingleInstance::~TSingleInstance() {
  Watch_.stop();
  if (!Server_) return;
  Server_->disconnect(this);
  Server_->close();  // removes the socket
  Server_.reset();
}

bool TSingleInstance::TakeLock() {
  // An unreadable lock is looked at again until it is old enough to tell a broken one from one being written.
  const QDeadlineTimer deadline(3 * kUnreadableLockMs);
  for (;;) {
    if (Lock_.tryLock(0)) return true;
    if (Lock_.error() != QLockFile::LockFailedError) return false;
    if (IsStale(Lock_, LockPath_)) {
      // Removed only when no process holds it (a file lock guards it), then taken as usual.
      if (Lock_.removeStaleLockFile() && Lock_.tryLock(0)) return true;
      if (Lock_.error() != QLockFile::LockFailedError) return false;
    }
    qint64 pid = 0;
    QString host, program;
    if (Lock_.getLockInfo(&pid, &host, &program) || deadline.hasExpired()) return false;
    QThread::msleep(100);
  }
}

void TSingleInstance::Listen() {
  QLocalServer::removeServer(Name_);  // a socket left by a program that was killed; this start holds the lock
  Server_->listen(Name_);
}

void TSingleInstance::ServeWaiting() {
  while (Serving_ < kClientsAtOnce) {
    QLocalSocket* socket = Server_->nextPendingConnection();
    if (!socket) return;
    Serve(socket);
  }
}

void TSingleInstance::Serve(QLocalSocket* socket) {
  ++Serving_;
  connect(socket, &QObject::destroyed, this, [this] {
    --Serving_;
    QMetaObject::invokeMethod(this, &TSingleInstance::ServeWaiting, Qt::QueuedConnection);
  });
  const auto drop = [socket] {
    socket->abort();
    socket->deleteLater();
  };
  // A request longer than a line, or one that does not come, ties up neither memory nor the socket.
  socket->setReadBufferSize(kRequestLimit);
  auto* deadline = new QTimer(socket);
  deadline->setSingleShot(true);
  connect(deadline, &QTimer::timeout, socket, drop);
  deadline->start(kClientTimeMs);
  const auto answer = [this, socket, drop] {
    if (!socket->canReadLine()) {
      if (socket->bytesAvailable() >= kRequestLimit) drop();
      return;
    }
    const bool show = socket->readLine(kRequestLimit + 1) == kShow;
    socket->readAll();
    if (show) {
      emit ShowRequested();
      socket->write(kShown);
      socket->flush();
    }
    socket->disconnectFromServer();
  };
  connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
  connect(socket, &QLocalSocket::readyRead, this, answer);
  // A client that waited its turn may have asked, or gone, meanwhile.
  if (socket->state() != QLocalSocket::ConnectedState)
    drop();
  else if (socket->bytesAvailable() > 0)
    answer();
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
