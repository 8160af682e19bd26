#include "FtpServers.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kStartMs = 10000;
constexpr int kStopMs = 2000;
const char kVsftpdEmptyDir[] = "/var/run/vsftpd/empty";

bool Fail(QString* why, const QString& message) {
  if (why) *why = message;
  return false;
}

bool SetMode(const QString& path, mode_t mode) { return ::chmod(QFile::encodeName(path).constData(), mode) == 0; }

sockaddr_in Loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  return address;
}

// A port nobody listens on right now; the server binds it a moment later.
int FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return 0;
  sockaddr_in address = Loopback(0);
  socklen_t length = sizeof address;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  ::close(fd);
  return port;
}

bool Accepts(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  const sockaddr_in address = Loopback(port);
  const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return connected;
}

// Polls until the server takes connections; false when it exits or the deadline passes first.
bool AcceptsSoon(QProcess& process, int port) {
  const QDeadlineTimer deadline(kStartMs);
  while (!deadline.hasExpired()) {
    if (Accepts(port)) return true;
    if (process.waitForFinished(50)) return false;
  }
  return false;
}

QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray VsftpdConfig(int port, const QString& root, const QStringList& options) {
  return QStringLiteral(
             "listen=YES\nlisten_address=127.0.0.1\nlisten_port=%1\nlisten_ipv6=NO\nbackground=NO\n"
             "seccomp_sandbox=NO\nanonymous_enable=YES\nlocal_enable=NO\nanon_root=%2\nno_anon_password=YES\n"
             "ftp_username=ftp\nsecure_chroot_dir=%3\nwrite_enable=YES\nanon_upload_enable=YES\n"
             "anon_mkdir_write_enable=YES\nanon_other_write_enable=YES\nanon_umask=022\n"
             "pasv_enable=YES\npasv_address=127.0.0.1\nxferlog_enable=NO\n")
      .arg(port)
      .arg(root, QString::fromLatin1(kVsftpdEmptyDir))
      .append(options.isEmpty() ? QString() : options.join(QLatin1Char('\n')) + QLatin1Char('\n'))
      .toUtf8();
}

}  // namespace

std::unique_ptr<TestFtpServer> TestFtpServer::Start(Kind kind, QString* why, const QStringList& vsftpdOptions) {
  std::unique_ptr<TestFtpServer> server(new TestFtpServer(kind));
  if (!server->Folder_.isValid()) {
    Fail(why, QStringLiteral("cannot create a temporary folder: %1").arg(server->Folder_.errorString()));
    return nullptr;
  }
  const bool started = kind == Pyftpdlib ? server->StartPyftpdlib(why) : server->StartVsftpd(why, vsftpdOptions);
  return started ? std::move(server) : nullptr;
}

TestFtpServer::~TestFtpServer() { Stop(); }

bool TestFtpServer::StartPyftpdlib(QString* why) {
  if (!QDir().mkpath(RootPath())) return Fail(why, QStringLiteral("cannot create %1").arg(RootPath()));
  Process_.setStandardErrorFile(LogPath());
  // Debian's pyftpdlib belongs to the system interpreter, which need not be the first on PATH.
  if (!Launch(QStringLiteral("/usr/bin/python3"),
              {QStringLiteral(BREVILO_FTP_SERVER_SCRIPT), QStringLiteral("--root"), RootPath(),
               QStringLiteral("--user"), User(), QStringLiteral("--password"), Password(),
               QStringLiteral("--control"), ControlPath()},
              why))
    return false;
  const QDeadlineTimer deadline(kStartMs);
  QByteArray out;
  while (!out.endsWith('\n')) {
    if (!Process_.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
      return Abandon(why, Process_.state() == QProcess::NotRunning
                              ? QStringLiteral("pyftpdlib exited before reporting its port")
                              : QStringLiteral("pyftpdlib did not report its port within %1 s").arg(kStartMs / 1000));
    out += Process_.readAllStandardOutput();
  }
  bool number = false;
  Port_ = out.startsWith("PORT ") ? out.mid(5).trimmed().toInt(&number) : 0;
  if (number && Port_ > 0) return true;
  return Abandon(why,
                 QStringLiteral("pyftpdlib printed \"%1\" instead of its port").arg(QString::fromUtf8(out.trimmed())));
}

bool TestFtpServer::StartVsftpd(QString* why, const QStringList& options) {
  QString program = QStandardPaths::findExecutable(
      QStringLiteral("vsftpd"), {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/local/sbin"), QStringLiteral("/sbin")});
  if (program.isEmpty()) program = QStandardPaths::findExecutable(QStringLiteral("vsftpd"));
  if (program.isEmpty()) return Fail(why, QStringLiteral("vsftpd is not installed"));
  if (::geteuid() != 0) return Fail(why, QStringLiteral("vsftpd needs root: it locks anonymous sessions into their folder"));
  if (!::getpwnam("ftp")) return Fail(why, QStringLiteral("vsftpd runs anonymous sessions as user ftp, and there is none"));
  if (!QDir().mkpath(QString::fromLatin1(kVsftpdEmptyDir)))
    return Fail(why, QStringLiteral("cannot create %1 for vsftpd").arg(QString::fromLatin1(kVsftpdEmptyDir)));
  // User ftp must reach the pages; vsftpd refuses an anonymous root that it could write to.
  if (!SetMode(Folder_.path(), 0755) || !QDir().mkpath(PagesPath()) || !SetMode(RootPath(), 0755) ||
      !SetMode(PagesPath(), 0777))
    return Fail(why, QStringLiteral("cannot prepare the folders in %1").arg(Folder_.path()));

  const QString config = Folder_.filePath(QStringLiteral("vsftpd.conf"));
  Process_.setProcessChannelMode(QProcess::MergedChannels);
  Process_.setStandardOutputFile(LogPath());
  for (int attempt = 1;; ++attempt) {
    Port_ = FreePort();
    QFile file(config);  // owned by root and private, as vsftpd wants its configuration
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate, QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        file.write(VsftpdConfig(Port_, RootPath(), options)) < 0 || !file.flush())
      return Fail(why, QStringLiteral("cannot write %1: %2").arg(config, file.errorString()));
    file.close();
    if (!Launch(program, {config}, why)) return false;
    if (AcceptsSoon(Process_, Port_)) return true;
    // Exiting at once most likely means another process took the port in between: try another.
    if (Process_.state() != QProcess::NotRunning || attempt == 3)
      return Abandon(why, QStringLiteral("vsftpd did not accept connections on port %1").arg(Port_));
  }
}

bool TestFtpServer::Launch(const QString& program, const QStringList& arguments, QString* why) {
  // A process group of its own, so stopping also ends the session processes that vsftpd forks.
  Process_.setChildProcessModifier([] { ::setsid(); });
  Process_.start(program, arguments);
  if (Process_.waitForStarted(kStartMs)) return true;
  return Fail(why, QStringLiteral("cannot run %1: %2").arg(program, Process_.errorString()));
}

void TestFtpServer::Stop() {
  if (Process_.state() == QProcess::NotRunning) return;
  const pid_t group = static_cast<pid_t>(Process_.processId());
  ::kill(-group, SIGTERM);
  if (!Process_.waitForFinished(kStopMs)) {
    ::kill(-group, SIGKILL);
    Process_.waitForFinished(kStopMs);
  }
}

bool TestFtpServer::Abandon(QString* why, const QString& what) {
  Stop();
  const QByteArray output = ReadFile(LogPath()).trimmed();
  return Fail(why, output.isEmpty() ? what : QStringLiteral("%1: %2").arg(what, QString::fromUtf8(output)));
}

QString TestFtpServer::Host() const { return QStringLiteral("127.0.0.1:%1").arg(Port_); }

QString TestFtpServer::User() const {
  return Kind_ == Pyftpdlib ? QStringLiteral("webmaster") : QStringLiteral("anonymous");
}

QString TestFtpServer::Password() const { return Kind_ == Pyftpdlib ? QStringLiteral("s3cret-Pw!") : QString(); }

QString TestFtpServer::PagePath(const QString& name) const {
  return Kind_ == Pyftpdlib ? name : QStringLiteral("pub/") + name;
}

QString TestFtpServer::LocalPath(const QString& name) const { return PagesPath() + QLatin1Char('/') + name; }

void TestFtpServer::PutFile(const QString& name, const QByteArray& bytes) const {
  // Folders on the way are writable too, so the server's user can store and rename beside the page.
  const QStringList parts = name.split(QLatin1Char('/'));
  QString folder = PagesPath();
  for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
    folder += QLatin1Char('/') + parts[i];
    QDir().mkdir(folder);
    SetMode(folder, 0777);
  }
  const QString path = LocalPath(name);
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
    ADD_FAILURE() << "cannot write " << path.toStdString() << ": " << file.errorString().toStdString();
    return;
  }
  file.close();
  SetMode(path, 0666);
}

QByteArray TestFtpServer::FileBytes(const QString& name) const { return ReadFile(LocalPath(name)); }

QStringList TestFtpServer::FileNames() const {
  return QDir(PagesPath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                     QDir::Name);
}

void TestFtpServer::SetFault(const QString& fault) const {
  if (Kind_ != Pyftpdlib) {
    ADD_FAILURE() << "SetFault(\"" << fault.toStdString() << "\"): only the pyftpdlib server has faults";
    return;
  }
  // Replaced in one step, so the server never reads a half-written word.
  QSaveFile file(ControlPath());
  if (!file.open(QIODevice::WriteOnly) || file.write(fault.toUtf8()) < 0 || !file.commit())
    ADD_FAILURE() << "cannot write " << ControlPath().toStdString() << ": " << file.errorString().toStdString();
}

QStringList TestFtpServer::Commands() const {
  if (Kind_ != Pyftpdlib) return {};
  const QString lines = QString::fromUtf8(ReadFile(ControlPath() + QStringLiteral(".commands")));
  return lines.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString TestFtpServer::RootPath() const { return Folder_.filePath(QStringLiteral("root")); }

QString TestFtpServer::PagesPath() const {
  return Kind_ == Pyftpdlib ? RootPath() : RootPath() + QStringLiteral("/pub");
}

QString TestFtpServer::ControlPath() const { return Folder_.filePath(QStringLiteral("fault")); }

QString TestFtpServer::LogPath() const { return Folder_.filePath(QStringLiteral("server.log")); }
