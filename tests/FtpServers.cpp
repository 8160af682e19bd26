/*
 * Runs real servers as child processes for tests: pyftpdlib through a script, vsftpd and sshd,
 * each with its files, keys and log in a temporary folder. The Start functions build the object,
 * make a certificate or host key where one is needed and hand over to Restart, which picks the
 * starter for the kind. vsftpd and sshd are given a port in a configuration and polled until they
 * accept connections; pyftpdlib prints its port instead. Port_ outlives a run, so a restarted
 * server keeps its address. Tests reach the served files directly on disk, beside whatever the
 * client under test does over the network.
 */
#include "FtpServers.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <set>

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/file.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Milliseconds. Bounds a server's start, each run of a helper tool, and how long a restart insists
// on its old port.
constexpr int kStartMs = 10000;
// Stop may wait this long twice, after SIGTERM and again after SIGKILL, so about four seconds at
// worst.
constexpr int kStopMs = 2000;
const char kVsftpdEmptyDir[] = "/var/run/vsftpd/empty";
const char kSftpUser[] = "brevilo-sftp";
const char kSftpPassword[] = "Sftp-Pw1!";

// Returning false lets callers report and leave in one statement. A null why drops the message.
bool Fail(QString* why, const QString& message) {
  if (why) *why = message;
  return false;
}

// An explicit chmod gives exactly these bits, while the mode of a newly made file or folder is cut
// down by the umask of whoever runs the tests.
bool SetMode(const QString& path, mode_t mode) { return ::chmod(QFile::encodeName(path).constData(), mode) == 0; }

// Address and port are stored in network byte order, hence htonl and htons.
sockaddr_in Loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  return address;
}

// A port nobody listens on right now; the server binds it a moment later. It lies below the ports
// the system hands to outgoing connections, so that no client takes it while the server restarts.
int FreePort() {
  // Ports run from 20000 to 31999, since the upper bound is excluded. After a hundred taken ports,
  // or without a socket, the result is 0.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const int port = static_cast<int>(QRandomGenerator::global()->bounded(20000, 32000));
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    const sockaddr_in address = Loopback(port);
    // SO_REUSEADDR is not set, so a port with leftovers of earlier connections counts as taken
    // too.
    const bool free = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    if (free) return port;
  }
  return 0;
}

// Connects and hangs up at once, so a server sees each probe as a session without commands. It
// tells only that somebody listens; ListensOn tells who.
bool Accepts(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  const sockaddr_in address = Loopback(port);
  const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return connected;
}

// The socket inodes listening on a port of this machine.
QList<QByteArray> ListeningInodes(int port) {
  QList<QByteArray> inodes;
  // The tables give address and port in upper-case hex, the port with four digits: 21000 is looked
  // for as ":5208". The colon keeps the match from starting inside the address.
  const QByteArray local = ':' + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    QFile file(QString::fromLatin1(table));
    if (!file.open(QIODevice::ReadOnly)) continue;
    for (const QByteArray& line : file.readAll().split('\n')) {
      const QList<QByteArray> fields = line.simplified().split(' ');
      // Field 1 is the local address, field 3 the state, where 0A means listening, and field 9 the
      // inode. The heading line fails the test on its second word.
      if (fields.size() > 9 && fields[1].endsWith(local) && fields[3] == "0A") inodes.append(fields[9]);
    }
  }
  return inodes;
}

// Whether the process itself listens on the port: another test's server that took the same port
// a moment earlier also accepts connections there.
bool ListensOn(qint64 pid, int port) {
  // A process's open sockets appear under /proc/<pid>/fd as links named after their inode, so a
  // common inode proves that this process owns the listening socket.
  const QList<QByteArray> inodes = ListeningInodes(port);
  const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
  // Links to sockets point to no existing path, and QDir lists such entries only with the System
  // filter.
  for (const QString& fd : fds.entryList(QDir::Files | QDir::System)) {
    // Qt turns the relative link text into an absolute path by putting the folder before it, so
    // the comparison below looks at the end only.
    const QByteArray target = QFile::encodeName(QFile::symLinkTarget(fds.filePath(fd)));
    for (const QByteArray& inode : inodes)
      if (target.endsWith("socket:[" + inode + "]")) return true;
  }
  return false;
}

// Polls until the server takes connections; false when it exits or the deadline passes first.
bool AcceptsSoon(QProcess& process, int port) {
  const QDeadlineTimer deadline(kStartMs);
  while (!deadline.hasExpired()) {
    // The cheap probe comes first; the walk through /proc follows only once something answers on
    // the port.
    if (Accepts(port) && ListensOn(process.processId(), port)) return true;
    // This wait also paces the loop, one probe about every 50 ms, and ends it early when the
    // server exits.
    if (process.waitForFinished(50)) return false;
  }
  return false;
}

// A missing or unreadable file gives the same empty result as an empty one. Family counts on this
// for processes that end while it is looking.
QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray VsftpdConfig(int port, const QString& root, const QStringList& options) {
  // The port is filled in first and both paths together in one call, so a percent sign in one path
  // is not taken for the place of the other. The options are appended after that and stay
  // untouched.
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

// Runs a tool to its end; its output, when it fails, goes into *why.
bool RunTool(const QString& program, const QStringList& arguments, QString* why, QByteArray* output = nullptr) {
  // If the wait below runs out, the destructor of QProcess kills the tool, so none outlives this
  // call.
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(program, arguments);
  const bool ran =
      process.waitForFinished(kStartMs) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
  const QByteArray out = process.readAll();
  // Handed over on failure as well, so callers must go by the return value.
  if (output) *output = out;
  if (ran) return true;
  return Fail(why, QStringLiteral("%1 %2 failed: %3 %4")
                       .arg(program, arguments.join(QLatin1Char(' ')), process.errorString(), QString::fromUtf8(out)));
}

// The SFTP test user, made once for every server; parallel tests take turns through a lock.
bool EnsureSftpUser(QString* why) {
  // The lock belongs to the open descriptor and goes when it is closed, so a test process that
  // dies halfway does not block the others. The file itself stays.
  const int lock = ::open("/tmp/brevilo-sftp-user.lock", O_CREAT | O_RDWR, 0600);
  if (lock < 0 || ::flock(lock, LOCK_EX) != 0) return Fail(why, QStringLiteral("cannot lock the SFTP user's setup"));
  // Looked up under the lock, so two tests cannot both find the user missing and both run useradd.
  // The account has no home folder made for it and is not removed afterwards.
  bool ok = ::getpwnam(kSftpUser) ||
            RunTool(QStringLiteral("/usr/sbin/useradd"), {QStringLiteral("-M"), QString::fromLatin1(kSftpUser)}, why);
  if (ok) {
    QProcess chpasswd;
    chpasswd.start(QStringLiteral("/usr/sbin/chpasswd"));
    // chpasswd reads "name:password" lines until its input ends, so the channel must be closed or
    // it would wait on. The password is set each time, also for a user who was there before.
    chpasswd.write(QByteArray(kSftpUser) + ':' + kSftpPassword + '\n');
    chpasswd.closeWriteChannel();
    ok = chpasswd.waitForFinished(kStartMs) && chpasswd.exitCode() == 0;
    if (!ok) Fail(why, QStringLiteral("chpasswd failed: %1").arg(QString::fromUtf8(chpasswd.readAllStandardError())));
  }
  ::close(lock);
  return ok;
}

}  // namespace

std::unique_ptr<TestFtpServer> TestFtpServer::Start(Kind kind, QString* why, const QStringList& vsftpdOptions) {
  if (kind == Sshd) return Start(kind, Plain, why);  // with its host key
  std::unique_ptr<TestFtpServer> server(new TestFtpServer(kind, Plain));
  // Stored before Restart, which reads them, and kept for later restarts. Only vsftpd gets them.
  server->VsftpdOptions_ = vsftpdOptions;
  return server->Restart(why) ? std::move(server) : nullptr;
}

std::unique_ptr<TestFtpServer> TestFtpServer::Start(Kind kind, Security security, QString* why) {
  // Security_ concerns TLS alone. sshd encrypts by its own protocol, so it is entered as Plain
  // whatever was asked.
  std::unique_ptr<TestFtpServer> server(new TestFtpServer(kind, kind == Sshd ? Plain : security));
  if (kind == Pyftpdlib && security == ImplicitTls) {
    Fail(why, QStringLiteral("pyftpdlib offers no implicit TLS"));
    return nullptr;
  }
  // Checked here as well as in Restart, because MakeIdentity writes into the folder before Restart
  // is reached.
  if (!server->Folder_.isValid()) {
    Fail(why, QStringLiteral("cannot create a temporary folder: %1").arg(server->Folder_.errorString()));
    return nullptr;
  }
  // The identity has to exist before the launch, since the configuration or the arguments name its
  // files.
  if ((kind == Sshd || security != Plain) && !server->MakeIdentity(why)) return nullptr;
  return server->Restart(why) ? std::move(server) : nullptr;
}

// Starts the server, on the port it had when it ran before.
bool TestFtpServer::Restart(QString* why) {
  if (!Folder_.isValid())
    return Fail(why, QStringLiteral("cannot create a temporary folder: %1").arg(Folder_.errorString()));
  switch (Kind_) {
    case Pyftpdlib: {
      // Started again on its old port, it may find the port still held for a moment.
      const int port = Port_;
      // On a first start port is 0 and one failure is final. With an old port to win back there
      // are up to five attempts, each preceded by a wait of at most kStopMs for the port to fall
      // silent.
      for (int attempt = 1;; ++attempt) {
        for (const QDeadlineTimer released(kStopMs); port > 0 && Accepts(port) && !released.hasExpired();)
          QThread::msleep(20);
        if (StartPyftpdlib(why)) return true;
        if (port == 0 || attempt == 5) return false;
        // A failed start may have set Port_ to 0 or to a number it could not use; the next attempt
        // must ask for the old port again.
        Port_ = port;
        QThread::msleep(200);
      }
    }
    case Vsftpd:
      return StartVsftpd(why, VsftpdOptions_);
    case Sshd:
      return StartSshd(why);
  }
  return false;
}

bool TestFtpServer::MakeIdentity(QString* why) {
  if (Kind_ == Sshd) {
    const QString key = Folder_.filePath(QStringLiteral("hostkey"));
    // ssh-keygen asks before it overwrites a key, and nobody is there to answer. Removing the old
    // pair first lets ReplaceIdentity make a new one.
    QFile::remove(key);
    QFile::remove(key + QStringLiteral(".pub"));
    return RunTool(QStringLiteral("ssh-keygen"),
                   {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"), QStringLiteral("-N"),
                    QString(), QStringLiteral("-f"), key},
                   why);
  }
  const QString key = Folder_.filePath(QStringLiteral("key.pem"));
  // The certificate signs itself and is valid for two days. The address stands in subjectAltName
  // because clients compare it there, and -nodes leaves the key without a passphrase, so the
  // server can start unattended.
  if (!RunTool(QStringLiteral("openssl"),
               {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1/O=Brevilo tests"), QStringLiteral("-addext"),
                QStringLiteral("subjectAltName=IP:127.0.0.1"), QStringLiteral("-days"), QStringLiteral("2"),
                QStringLiteral("-keyout"), key, QStringLiteral("-out"), CertificatePath()},
               why))
    return false;
  // pyftpdlib takes the certificate and its key from one file.
  QFile both(Folder_.filePath(QStringLiteral("identity.pem")));
  // write only fills a buffer; flush brings a full disk or similar trouble to light while it can
  // still be reported.
  if (!both.open(QIODevice::WriteOnly) || both.write(ReadFile(CertificatePath()) + ReadFile(key)) < 0 || !both.flush())
    return Fail(why, QStringLiteral("cannot write %1: %2").arg(both.fileName(), both.errorString()));
  return true;
}

// Replaces the server's certificate by one for the given name, signed by an authority made afresh
// on each call. A client that is to accept it must therefore be given AuthorityPath after this
// call. vsftpd and sshd are stopped first and started again at the end; pyftpdlib is left as it
// is.
bool TestFtpServer::UseIssuedCertificate(const QString& name, QString* why) {
  if (Kind_ != Pyftpdlib) Stop();
  const QString authorityKey = Folder_.filePath(QStringLiteral("authority-key.pem"));
  const QString key = Folder_.filePath(QStringLiteral("key.pem"));
  const QString request = Folder_.filePath(QStringLiteral("request.csr"));
  const QString extensions = Folder_.filePath(QStringLiteral("extensions.cnf"));
  const QStringList ec{QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                       QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
  QFile names(extensions);
  const bool address = !name.isEmpty() && name.front().isDigit();
  if (!names.open(QIODevice::WriteOnly) ||
      names.write(QStringLiteral("subjectAltName=%1:%2\n").arg(address ? "IP" : "DNS", name).toUtf8()) < 0 ||
      !names.flush())
    return Fail(why, QStringLiteral("cannot write %1").arg(extensions));
  names.close();
  const QString openssl = QStringLiteral("openssl");
  // Three steps, each needing the files of the one before: the authority with its key, the
  // server's key with a request, and the certificate signed from both. The name goes in through
  // the extensions file, as x509 -req does not take extensions over from a request by itself.
  if (!RunTool(openssl,
               QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ec +
                   QStringList{QStringLiteral("-subj"), QStringLiteral("/CN=Brevilo test authority"),
                               QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-keyout"), authorityKey,
                               QStringLiteral("-out"), AuthorityPath()},
               why) ||
      !RunTool(openssl,
               QStringList{QStringLiteral("req")} + ec +
                   QStringList{QStringLiteral("-subj"), QStringLiteral("/CN=") + name, QStringLiteral("-keyout"), key,
                               QStringLiteral("-out"), request},
               why) ||
      !RunTool(openssl,
               {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), request, QStringLiteral("-CA"),
                AuthorityPath(), QStringLiteral("-CAkey"), authorityKey, QStringLiteral("-CAcreateserial"),
                QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-extfile"), extensions,
                QStringLiteral("-out"), CertificatePath()},
               why))
    return false;
  QFile both(Folder_.filePath(QStringLiteral("identity.pem")));
  if (!both.open(QIODevice::WriteOnly) || both.write(ReadFile(CertificatePath()) + ReadFile(key)) < 0 || !both.flush())
    return Fail(why, QStringLiteral("cannot write %1: %2").arg(both.fileName(), both.errorString()));
  both.close();
  return Kind_ == Pyftpdlib || Restart(why);
}

// sshd's sessions lead process groups of their own: the server's processes are found by parent.
std::set<pid_t> TestFtpServer::Family() const {
  // The walk starts from the id of the running process, so the server must be running when this is
  // called.
  std::set<pid_t> family{static_cast<pid_t>(Process_.processId())};
  // Passes repeat until one adds nobody, because a child may be listed before its parent: sorted
  // by name, 1000 comes before 999, so a child 1000 of 999 is found only in the next pass.
  for (bool grew = true; grew;) {
    grew = false;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
      bool number = false;
      const pid_t pid = entry.toInt(&number);
      if (!number || family.count(pid)) continue;
      // "pid (name) state ppid ...": the name may hold blanks, the fields after its ")" do not.
      const QByteArray stat = ReadFile(QStringLiteral("/proc/%1/stat").arg(pid));
      // From "812 (a b) S 790 ..." this leaves "S 790 ...", so fields[1] is the parent, 790. A
      // process that has just ended yields a single empty field and is passed over.
      const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
      if (fields.size() > 1 && family.count(static_cast<pid_t>(fields[1].toInt()))) {
        family.insert(pid);
        grew = true;
      }
    }
  }
  return family;
}

// Stopped processes keep their sockets open, so a client meets a server that falls silent instead
// of a closed connection.
void TestFtpServer::Pause(bool paused) const {
  for (const pid_t pid : Family()) ::kill(pid, paused ? SIGSTOP : SIGCONT);
}

// Folder, identity and port are kept, so to a client it is the same server after an interruption.
bool TestFtpServer::StartAgain(QString* why) {
  Stop();
  return Restart(why);
}

bool TestFtpServer::ReplaceIdentity(QString* why) {
  // pyftpdlib takes a new certificate file on the next connection; the others start again.
  if (Kind_ == Pyftpdlib) return MakeIdentity(why);
  Stop();
  return MakeIdentity(why) && Restart(why);
}

QString TestFtpServer::CertificateFingerprint() const {
  QByteArray out;
  if (!RunTool(QStringLiteral("openssl"),
               {QStringLiteral("x509"), QStringLiteral("-noout"), QStringLiteral("-fingerprint"),
                QStringLiteral("-sha256"), QStringLiteral("-in"), CertificatePath()},
               nullptr, &out))
    return {};
  // openssl prints a label, an equals sign and the digits in pairs parted by colons; only what
  // follows the sign is returned.
  return QString::fromLatin1(out.mid(out.indexOf('=') + 1).trimmed());
}

QString TestFtpServer::HostKeyFingerprint() const {
  QByteArray out;
  if (!RunTool(QStringLiteral("ssh-keygen"),
               {QStringLiteral("-l"), QStringLiteral("-E"), QStringLiteral("sha256"), QStringLiteral("-f"),
                Folder_.filePath(QStringLiteral("hostkey.pub"))},
               nullptr, &out))
    return {};
  // The line reads "256 SHA256:... comment (ED25519)". The second word is returned with its
  // "SHA256:" prefix.
  const QList<QByteArray> words = out.split(' ');
  return words.size() > 1 ? QString::fromLatin1(words[1]) : QString();
}

QString TestFtpServer::ClientKey(const QString& passphrase) const {
  // Counted across all servers of the test process, so each key gets a file name of its own and
  // ssh-keygen never has to ask about overwriting.
  static int made = 0;
  const QString key = Folder_.filePath(QStringLiteral("clientkey%1").arg(++made));
  QString why;
  if (!RunTool(QStringLiteral("ssh-keygen"),
               {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"), QStringLiteral("-N"), passphrase,
                QStringLiteral("-f"), key},
               &why)) {
    ADD_FAILURE() << why.toStdString();
    return {};
  }
  // Appended, so keys made earlier go on working. sshd reads this file at each login, and a
  // running server accepts the new key without a restart.
  QFile authorized(Folder_.filePath(QStringLiteral("authorized_keys")));
  if (!authorized.open(QIODevice::Append) || authorized.write(ReadFile(key + QStringLiteral(".pub"))) < 0)
    ADD_FAILURE() << "cannot write " << authorized.fileName().toStdString();
  return key;
}

// Runs while Folder_ and Process_ still exist, so the server ends before its files can go.
TestFtpServer::~TestFtpServer() { Stop(); }

// Only the error output goes to the log; standard output stays a pipe, because the script reports
// its port there. Whatever port was passed, the reported one ends up in Port_.
bool TestFtpServer::StartPyftpdlib(QString* why) {
  if (!QDir().mkpath(RootPath())) return Fail(why, QStringLiteral("cannot create %1").arg(RootPath()));
  Process_.setStandardErrorFile(LogPath());
  // Debian's pyftpdlib belongs to the system interpreter, which need not be the first on PATH.
  QStringList arguments{QStringLiteral(BREVILO_FTP_SERVER_SCRIPT),
                        QStringLiteral("--root"),
                        RootPath(),
                        QStringLiteral("--user"),
                        User(),
                        QStringLiteral("--password"),
                        Password(),
                        QStringLiteral("--control"),
                        ControlPath(),
                        QStringLiteral("--port"),
                        QString::number(Port_)};
  if (Security_ != Plain)
    arguments << QStringLiteral("--certificate") << Folder_.filePath(QStringLiteral("identity.pem"));
  if (!Launch(QStringLiteral("/usr/bin/python3"), arguments, why)) return false;
  const QDeadlineTimer deadline(kStartMs);
  QByteArray out;
  // The line may arrive in pieces, so output is gathered up to the line break. All waits share one
  // deadline.
  while (!out.endsWith('\n')) {
    // The wait fails both when the script exits and when time runs out; the state of the process
    // tells the two apart.
    if (!Process_.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
      return Abandon(why, Process_.state() == QProcess::NotRunning
                              ? QStringLiteral("pyftpdlib exited before reporting its port")
                              : QStringLiteral("pyftpdlib did not report its port within %1 s").arg(kStartMs / 1000));
    out += Process_.readAllStandardOutput();
  }
  bool number = false;
  // "PORT 21000" and a line break give 21000. Without the prefix number stays false, and the
  // output is quoted in the error.
  Port_ = out.startsWith("PORT ") ? out.mid(5).trimmed().toInt(&number) : 0;
  if (number && Port_ > 0) return true;
  return Abandon(why,
                 QStringLiteral("pyftpdlib printed \"%1\" instead of its port").arg(QString::fromUtf8(out.trimmed())));
}

bool TestFtpServer::StartVsftpd(QString* why, const QStringList& options) {
  // The system folders are searched first, since an ordinary user's PATH often lacks them; PATH
  // itself is the second choice.
  QString program = QStandardPaths::findExecutable(
      QStringLiteral("vsftpd"),
      {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/local/sbin"), QStringLiteral("/sbin")});
  if (program.isEmpty()) program = QStandardPaths::findExecutable(QStringLiteral("vsftpd"));
  if (program.isEmpty()) return Fail(why, QStringLiteral("vsftpd is not installed"));
  if (::geteuid() != 0)
    return Fail(why, QStringLiteral("vsftpd needs root: it locks anonymous sessions into their folder"));
  if (!::getpwnam("ftp"))
    return Fail(why, QStringLiteral("vsftpd runs anonymous sessions as user ftp, and there is none"));
  if (!QDir().mkpath(QString::fromLatin1(kVsftpdEmptyDir)))
    return Fail(why, QStringLiteral("cannot create %1 for vsftpd").arg(QString::fromLatin1(kVsftpdEmptyDir)));
  // User ftp must reach the pages; vsftpd refuses an anonymous root that it could write to.
  if (!SetMode(Folder_.path(), 0755) || !QDir().mkpath(PagesPath()) || !SetMode(RootPath(), 0755) ||
      !SetMode(PagesPath(), 0777))
    return Fail(why, QStringLiteral("cannot prepare the folders in %1").arg(Folder_.path()));

  QStringList lines = options;
  // Logins and transfers without TLS are refused. Session reuse is not demanded, as vsftpd would
  // otherwise turn away data connections that do not resume the control connection's session.
  // Despite the names of the rsa settings, the key made here is an elliptic-curve one.
  if (Security_ != Plain)
    lines << QStringLiteral("ssl_enable=YES") << QStringLiteral("allow_anon_ssl=YES")
          << QStringLiteral("force_anon_logins_ssl=YES") << QStringLiteral("force_anon_data_ssl=YES")
          << QStringLiteral("require_ssl_reuse=NO") << QStringLiteral("rsa_cert_file=") + CertificatePath()
          << QStringLiteral("rsa_private_key_file=") + Folder_.filePath(QStringLiteral("key.pem"))
          << QStringLiteral("implicit_ssl=%1")
                 .arg(Security_ == ImplicitTls ? QStringLiteral("YES") : QStringLiteral("NO"));
  const QString config = Folder_.filePath(QStringLiteral("vsftpd.conf"));
  // The file is written anew for each attempt, as the port may differ. The lambda may hold locals
  // by reference because StartListening calls it only before returning.
  return StartListening(program, {config}, why, [&](int port) {
    QFile file(config);  // owned by root and private, as vsftpd wants its configuration
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate, QFileDevice::ReadOwner | QFileDevice::WriteOwner) &&
           file.write(VsftpdConfig(port, RootPath(), lines)) >= 0 && file.flush();
  });
}

bool TestFtpServer::StartSshd(QString* why) {
  if (::geteuid() != 0) return Fail(why, QStringLiteral("sshd needs root: it logs in a user of the system"));
  if (!QFileInfo::exists(QStringLiteral("/usr/sbin/sshd"))) return Fail(why, QStringLiteral("sshd is not installed"));
  if (!EnsureSftpUser(why)) return false;
  if (!QDir().mkpath(QStringLiteral("/run/sshd")))
    return Fail(why, QStringLiteral("cannot create /run/sshd, the folder sshd separates its privileges in"));
  // The user's sessions start in the pages folder (internal-sftp -d), which they may write.
  if (!SetMode(Folder_.path(), 0755) || !QDir().mkpath(RootPath()) || !SetMode(RootPath(), 0777))
    return Fail(why, QStringLiteral("cannot prepare the folders in %1").arg(Folder_.path()));
  const QString config = Folder_.filePath(QStringLiteral("sshd_config"));
  // -D keeps sshd in the foreground, so Process_ stays tied to the server itself, and -e sends its
  // messages to the error output and thereby into the log.
  return StartListening(
      QStringLiteral("/usr/sbin/sshd"), {QStringLiteral("-D"), QStringLiteral("-e"), QStringLiteral("-f"), config}, why,
      [&](int port) {
        QFile file(config);
        // ForceCommand gives SFTP whatever the client asks to run, and AllowUsers keeps out
        // everyone but the test user. StrictModes is off because sshd would otherwise check the
        // owner and permissions of the key file and the folders above it.
        const QByteArray text =
            QStringLiteral(
                "Port %1\nListenAddress 127.0.0.1\nHostKey %2\nPidFile %3\nUsePAM yes\nPasswordAuthentication yes\n"
                "KbdInteractiveAuthentication no\nPubkeyAuthentication yes\nAuthorizedKeysFile %4\nStrictModes no\n"
                "Subsystem sftp internal-sftp\nForceCommand internal-sftp -d %5\nAllowUsers %6\n")
                .arg(port)
                .arg(Folder_.filePath(QStringLiteral("hostkey")), Folder_.filePath(QStringLiteral("sshd.pid")),
                     Folder_.filePath(QStringLiteral("authorized_keys")), RootPath(), QString::fromLatin1(kSftpUser))
                .toUtf8();
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) >= 0 && file.flush();
      });
}

// Writes the configuration for a port and starts the server on it: the port it had before when it
// starts again, otherwise a free one, and another when someone took it in between.
bool TestFtpServer::StartListening(const QString& program, const QStringList& arguments, QString* why,
                                   const std::function<bool(int port)>& configure) {
  // Both channels go to the log file, so nobody has to read a pipe, and a talkative server cannot
  // block on a full one.
  Process_.setProcessChannelMode(QProcess::MergedChannels);
  Process_.setStandardOutputFile(LogPath());
  // Noted before the loop, which gives Port_ a value on a first start too.
  const bool again = Port_ > 0;
  // A server stopped a moment ago may take a while to let go of its port.
  for (const QDeadlineTimer released(kStopMs); again && Accepts(Port_) && !released.hasExpired();) QThread::msleep(20);
  // The same port may stay taken for a while on a busy machine, by the old server's last sessions.
  const QDeadlineTimer patience(kStartMs);
  // A first start tries up to five ports. A restart repeats the same one until patience runs out,
  // because clients already know the address. A server that still runs but has not accepted
  // connections within kStartMs is given up at once in either case.
  for (int attempt = 1;; ++attempt) {
    if (!again) Port_ = FreePort();
    if (!configure(Port_)) return Fail(why, QStringLiteral("cannot write the configuration of %1").arg(program));
    if (!Launch(program, arguments, why)) return false;
    if (AcceptsSoon(Process_, Port_)) return true;
    // Exiting at once most likely means another process took the port in between: try another,
    // or the same again a moment later when it must be the same.
    if (Process_.state() != QProcess::NotRunning || (again ? patience.hasExpired() : attempt == 5))
      return Abandon(why, QStringLiteral("%1 did not accept connections on port %2").arg(program).arg(Port_));
    if (again) QThread::msleep(200);
  }
}

bool TestFtpServer::Launch(const QString& program, const QStringList& arguments, QString* why) {
  // A process group of its own, so stopping also ends the session processes that vsftpd forks.
  Process_.setChildProcessModifier([] { ::setsid(); });
  // setsid makes the child's process id its group id as well, and Stop relies on that when it
  // signals the negative id.
  Process_.start(program, arguments);
  if (Process_.waitForStarted(kStartMs)) return true;
  return Fail(why, QStringLiteral("cannot run %1: %2").arg(program, Process_.errorString()));
}

void TestFtpServer::Stop() {
  // Makes a second call do nothing, so the destructor may follow an explicit Stop.
  if (Process_.state() == QProcess::NotRunning) return;
  // The sessions too, found before the server ends and they lose their parent; a paused one takes
  // its SIGTERM only once continued.
  const std::set<pid_t> family = Family();
  // Copied now because processId() is 0 once the process has ended, and a signal to group 0 would
  // hit the test program itself.
  const pid_t group = static_cast<pid_t>(Process_.processId());
  ::kill(-group, SIGTERM);
  // The group signal misses sessions that lead groups of their own, so each process found is
  // signalled singly as well.
  for (const pid_t pid : family) {
    ::kill(pid, SIGTERM);
    ::kill(pid, SIGCONT);
  }
  if (!Process_.waitForFinished(kStopMs)) {
    ::kill(-group, SIGKILL);
    // SIGKILL takes effect without the server's consent; this wait lets QProcess collect the ended
    // process and note its state.
    Process_.waitForFinished(kStopMs);
  }
  // Ends sessions that outlived the server despite SIGTERM. For those already gone the call merely
  // fails, and its result is not needed.
  for (const pid_t pid : family) ::kill(pid, SIGKILL);
}

// The server is stopped before its log is read, so that its last messages are included. Returns
// false, so starters can return its result directly.
bool TestFtpServer::Abandon(QString* why, const QString& what) {
  Stop();
  const QByteArray output = ReadFile(LogPath()).trimmed();
  return Fail(why, output.isEmpty() ? what : QStringLiteral("%1: %2").arg(what, QString::fromUtf8(output)));
}

QString TestFtpServer::Host() const { return QStringLiteral("127.0.0.1:%1").arg(Port_); }

// User and Password must agree with what the servers are told: pyftpdlib receives both as
// arguments, and sshd's pair is the one EnsureSftpUser sets up.
QString TestFtpServer::User() const {
  return Kind_ == Pyftpdlib ? QStringLiteral("webmaster")
         : Kind_ == Sshd    ? QString::fromLatin1(kSftpUser)
                            : QStringLiteral("anonymous");
}

QString TestFtpServer::Password() const {
  return Kind_ == Pyftpdlib ? QStringLiteral("s3cret-Pw!")
         : Kind_ == Sshd    ? QString::fromLatin1(kSftpPassword)
                            : QString();
}

// The path as a client names it: "index.htm" becomes "pub/index.htm" on vsftpd, whose root is not
// writable, and stays the same on the others. LocalPath gives the place on disk for the same name.
QString TestFtpServer::PagePath(const QString& name) const {
  return Kind_ == Vsftpd ? QStringLiteral("pub/") + name : name;
}

QString TestFtpServer::LocalPath(const QString& name) const { return PagesPath() + QLatin1Char('/') + name; }

void TestFtpServer::PutFile(const QString& name, const QByteArray& bytes) const {
  // Folders on the way are writable too, so the server's user can store and rename beside the page.
  const QStringList parts = name.split(QLatin1Char('/'));
  QString folder = PagesPath();
  // Stops before the last part, which is the file: "a/b/c.htm" makes "a" and "a/b". mkdir fails
  // for a folder that exists already, which is fine here.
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
  // The tests may run as root while the server acts as another user, who must be able to overwrite
  // the page.
  SetMode(path, 0666);
}

// Empty for a missing file as well; FileNames tells whether it exists.
QByteArray TestFtpServer::FileBytes(const QString& name) const { return ReadFile(LocalPath(name)); }

QStringList TestFtpServer::FileNames() const {
  // Hidden and special entries are listed too, so a temporary file left behind by an upload shows
  // up. Folders appear by name, without their contents.
  return QDir(PagesPath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

// The word travels through the file that pyftpdlib was given as --control. The other servers get
// no such file, so calling this for them fails the test instead of passing unnoticed.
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
  // Read from a file beside the control file, one command a line. Without that file the list is
  // empty.
  const QString lines = QString::fromUtf8(ReadFile(ControlPath() + QStringLiteral(".commands")));
  return lines.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString TestFtpServer::RootPath() const { return Folder_.filePath(QStringLiteral("root")); }

// vsftpd needs a writable folder below its unwritable root; the other servers serve their pages
// from the root itself.
QString TestFtpServer::PagesPath() const { return Kind_ == Vsftpd ? RootPath() + QStringLiteral("/pub") : RootPath(); }

QString TestFtpServer::ControlPath() const { return Folder_.filePath(QStringLiteral("fault")); }

// Opened afresh at each launch, so what Abandon quotes comes from the latest attempt only.
QString TestFtpServer::LogPath() const { return Folder_.filePath(QStringLiteral("server.log")); }
