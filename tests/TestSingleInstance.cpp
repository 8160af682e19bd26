// The program started twice on one configuration folder, as a user might from a menu and a
// terminal: the second start hands over to the first and ends; a first one that hangs is
// reported, and one that crashed does not keep the user out. The socket the starts meet on
// stands up to clients that misbehave, and a folder that cannot hold the configuration is
// reported at once.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QThread>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

class Program {
 public:
  struct Options {
    QString Runtime;         // XDG_RUNTIME_DIR, where the socket goes; unset when empty
    int FileLimit = 0;       // the program's own limit of open files, when not 0
    bool OpenUmask = false;  // started with the umask 0 of a careless session
    QString Program = QStringLiteral(BREVILO_PROGRAM);
  };
  Program(const QString& folder, const Options& options) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (folder.isEmpty())
      environment.remove(QStringLiteral("BREVILO_CONFIG_DIR"));
    else
      environment.insert(QStringLiteral("BREVILO_CONFIG_DIR"), folder);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    if (options.Runtime.isEmpty())
      environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    else
      environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), options.Runtime);
    Process_.setProcessEnvironment(environment);
    Process_.setReadChannel(QProcess::StandardError);
    const rlim_t limit = rlim_t(options.FileLimit);
    const bool openUmask = options.OpenUmask;
    Process_.setChildProcessModifier([limit, openUmask] {
      const rlimit files{limit, limit};
      if (limit > 0) ::setrlimit(RLIMIT_NOFILE, &files);
      if (openUmask) ::umask(0);
    });
    Process_.start(options.Program, {});
    EXPECT_TRUE(Process_.waitForStarted());
  }
  ~Program() {
    if (Process_.state() != QProcess::NotRunning) {
      ::kill(static_cast<pid_t>(Process_.processId()), SIGCONT);
      Process_.kill();
      Process_.waitForFinished();
    }
  }
  QProcess& Process() { return Process_; }
  qint64 Pid() const { return Process_.processId(); }
  // Still running after the time another start needs to hand over.
  bool Stays(int ms = 1500) { return !Process_.waitForFinished(ms); }
  bool EndsWith(int status, int ms = 10000) {
    return Process_.waitForFinished(ms) && Process_.exitStatus() == QProcess::NormalExit &&
           Process_.exitCode() == status;
  }
  // Standard error until it holds `text`, the program ends, or a generous time has passed.
  QByteArray ErrorUntil(const QByteArray& text) {
    QByteArray err;
    const QDeadlineTimer deadline(15000);
    while (!err.contains(text) && !deadline.hasExpired()) {
      err += Process_.readAllStandardError();
      if (err.contains(text) || Process_.state() == QProcess::NotRunning) break;
      Process_.waitForReadyRead(200);
    }
    return err + Process_.readAllStandardError();
  }

 private:
  QProcess Process_;
};

// The socket files in a runtime folder; the socket of a program that listens is the only one.
QStringList Sockets(const QString& runtime) {
  QStringList sockets;
  for (const QFileInfo& entry : QDir(runtime).entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
    struct stat info {};
    if (::lstat(QFile::encodeName(entry.filePath()).constData(), &info) == 0 && S_ISSOCK(info.st_mode))
      sockets << entry.filePath();
  }
  return sockets;
}

int Connect(const QString& socketFile);

// Waits until a program listens in the runtime folder: its socket stands there and takes a
// client (the socket a killed program left refuses one).
QString ListeningSocket(const QString& runtime) {
  const auto listening = [&] {
    const QStringList sockets = Sockets(runtime);
    if (sockets.size() != 1) return QString();
    const int client = Connect(sockets[0]);
    if (client < 0) return QString();
    ::close(client);
    return sockets[0];
  };
  QString socket;
  for (const QDeadlineTimer deadline(15000); (socket = listening()).isEmpty() && !deadline.hasExpired();)
    QThread::msleep(20);
  return socket;
}

// A client of the program's socket of the test's own, non-blocking; -1 when it cannot connect.
int Connect(const QString& socketFile) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const QByteArray path = QFile::encodeName(socketFile);
  std::memcpy(address.sun_path, path.constData(), std::min<std::size_t>(path.size(), sizeof address.sun_path - 1));
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Waits until the program closes the connection; false when it keeps it open for 20 s.
bool ClosedByProgram(int fd) {
  char byte;
  for (const QDeadlineTimer deadline(20000); !deadline.hasExpired();) {
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, 200) <= 0) continue;
    const ssize_t got = ::recv(fd, &byte, 1, 0);
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) return true;
  }
  return false;
}

TEST(SingleInstance, ASecondStartOnTheSameFolderHandsOverAndEnds) {
  QTemporaryDir folder, other, runtime;
  Program first(folder.path(), {runtime.path()});
  ASSERT_FALSE(ListeningSocket(runtime.path()).isEmpty());
  Program second(folder.path(), {runtime.path()});
  EXPECT_TRUE(second.EndsWith(0)) << second.Process().readAllStandardError().toStdString();
  EXPECT_TRUE(first.Stays(300));
  Program elsewhere(other.path(), {runtime.path()});  // another configuration runs beside it
  EXPECT_TRUE(elsewhere.Stays());
}

TEST(SingleInstance, AFirstStartThatHangsIsReportedAndOneThatCrashedIsTakenOver) {
  QTemporaryDir folder, runtime;
  auto first = std::make_unique<Program>(folder.path(), Program::Options{runtime.path()});
  ASSERT_FALSE(ListeningSocket(runtime.path()).isEmpty());
  ::kill(static_cast<pid_t>(first->Pid()), SIGSTOP);
  {
    Program second(folder.path(), {runtime.path()});
    const QByteArray err = second.ErrorUntil("already running");
    EXPECT_TRUE(err.contains("Brevilo is already running with the configuration in")) << err.toStdString();
  }
  ::kill(static_cast<pid_t>(first->Pid()), SIGKILL);
  first->Process().waitForFinished();
  first.reset();
  Program after(folder.path(), {runtime.path()});  // the crashed program's lock keeps nobody out
  EXPECT_TRUE(after.Stays());
}

// A lock cut short by a crash or a disk error, or one whose process is now another program, names
// no running Brevilo: the start takes it over and runs, with a lock of its own.
TEST(SingleInstance, ALockThatNamesNoRunningBreviloIsTakenOver) {
  QProcess sleeper;
  sleeper.start(QStringLiteral("sleep"), {QStringLiteral("300")});
  ASSERT_TRUE(sleeper.waitForStarted());
  const QByteArray host = QSysInfo::machineHostName().toUtf8();
  const struct {
    const char* What;
    QByteArray Lock;
    qint64 AgeSeconds;
  } cases[] = {
      {"an empty lock two days old", "", 2 * 24 * 3600},
      {"a lock of garbage", "\x01\xff garbage\n\nnot a lock", 0},
      {"a lock naming a live process that is not Brevilo",
       QByteArray::number(sleeper.processId()) + "\nbrevilo\n" + host + "\n", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    QTemporaryDir folder, runtime;
    const QString lockPath = folder.filePath(QStringLiteral("Brevilo.lock"));
    {
      QFile lock(lockPath);
      ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
      lock.write(c.Lock);
      lock.close();
      if (c.AgeSeconds > 0) {
        ASSERT_TRUE(lock.open(QIODevice::ReadWrite));
        ASSERT_TRUE(
            lock.setFileTime(QDateTime::currentDateTime().addSecs(-c.AgeSeconds), QFileDevice::FileModificationTime));
      }
    }
    Program start(folder.path(), {runtime.path()});
    QByteArray lock;
    for (const QDeadlineTimer deadline(15000); !deadline.hasExpired() && start.Process().state() == QProcess::Running;
         QThread::msleep(20)) {
      QFile file(lockPath);
      if (file.open(QIODevice::ReadOnly)) lock = file.readAll();
      if (lock.startsWith(QByteArray::number(start.Pid()) + '\n')) break;
    }
    EXPECT_TRUE(lock.startsWith(QByteArray::number(start.Pid()) + '\n'))
        << lock.toStdString() << start.ErrorUntil("\n").toStdString();
    EXPECT_EQ(start.Process().state(), QProcess::Running);
  }
  sleeper.kill();
  sleeper.waitForFinished();
}

// The socket lies in the user's runtime folder under a name of the configuration folder: a
// program that was killed leaves it behind, and the next start on that folder takes it over.
TEST(SingleInstanceSocket, TheSocketOfAKilledProgramIsReusedByTheNextStart) {
  QTemporaryDir folder, runtime;
  QString socket;
  {
    Program first(folder.path(), {runtime.path()});
    socket = ListeningSocket(runtime.path());
    ASSERT_FALSE(socket.isEmpty()) << "no socket in the runtime folder";
    ::kill(static_cast<pid_t>(first.Pid()), SIGKILL);
    first.Process().waitForFinished();
  }
  Program second(folder.path(), {runtime.path()});
  ASSERT_EQ(ListeningSocket(runtime.path()), socket);
  {
    Program third(folder.path(), {runtime.path()});
    EXPECT_TRUE(third.EndsWith(0)) << third.Process().readAllStandardError().toStdString();
  }
  EXPECT_EQ(Sockets(runtime.path()), QStringList{socket});
  EXPECT_EQ(second.Process().state(), QProcess::Running);
}

// Clients that send a line without end, say nothing, or come by the thousand are dropped in
// turn, the program's memory and files stay its own, and later starts still hand over to it.
TEST(SingleInstanceSocket, ClientsThatMisbehaveAreDroppedAndTheProgramStillAnswers) {
  QTemporaryDir folder, runtime;
  ::signal(SIGPIPE, SIG_IGN);
  // The program may keep 128 files open; the test itself needs more than it connects.
  rlimit files{};
  ::getrlimit(RLIMIT_NOFILE, &files);
  const int connections = static_cast<int>(std::min<rlim_t>(2000, files.rlim_max - 64));
  ASSERT_GT(connections, 300) << "the test's own limit of open files is too low";
  if (files.rlim_cur < rlim_t(connections + 64)) {
    files.rlim_cur = rlim_t(connections + 64);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &files), 0);
  }
  Program first(folder.path(), {runtime.path(), 128});
  const QString socket = ListeningSocket(runtime.path());
  ASSERT_FALSE(socket.isEmpty());
  const auto handsOver = [&] {
    Program later(folder.path(), {runtime.path()});
    return later.EndsWith(0, 20000);
  };

  {  // a line of 64 MiB: dropped long before the program has taken it all
    const int client = Connect(socket);
    ASSERT_GE(client, 0);
    const QByteArray block(1 << 16, 'x');
    qint64 sent = 0;
    bool dropped = false;
    for (const QDeadlineTimer deadline(30000); !dropped && sent < (qint64(64) << 20) && !deadline.hasExpired();) {
      pollfd ready{client, POLLOUT, 0};
      if (::poll(&ready, 1, 200) <= 0) continue;
      const ssize_t put = ::send(client, block.constData(), block.size(), MSG_NOSIGNAL);
      if (put > 0) sent += put;
      dropped = put < 0 && errno != EAGAIN && errno != EINTR;
    }
    EXPECT_TRUE(dropped) << sent << " bytes were taken";
    ::close(client);
  }
  {  // a client that says nothing
    const int client = Connect(socket);
    ASSERT_GE(client, 0);
    EXPECT_TRUE(ClosedByProgram(client));
    ::close(client);
  }
  EXPECT_TRUE(handsOver());

  // Thousands of clients: as many as the program lets in until it takes no more for a while.
  std::vector<int> clients;
  QDeadlineTimer quiet(2000);
  while (int(clients.size()) < connections && !quiet.hasExpired()) {
    const int client = Connect(socket);
    if (client < 0) {
      QThread::msleep(5);
      continue;
    }
    clients.push_back(client);
    quiet.setRemainingTime(2000);
  }
  for (int client : clients) ::close(client);
  EXPECT_TRUE(handsOver()) << clients.size() << " clients were let in";
  EXPECT_EQ(Sockets(runtime.path()), QStringList{socket});
  EXPECT_EQ(first.Process().state(), QProcess::Running);
}

mode_t ModeOf(const QString& path) {
  struct stat info {};
  return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Waits until the program holds its folder: the lock names it.
bool HoldsLock(Program& program, const QString& folder) {
  const QByteArray pid = QByteArray::number(program.Pid()) + '\n';
  for (const QDeadlineTimer deadline(15000); !deadline.hasExpired() && program.Process().state() == QProcess::Running;
       QThread::msleep(20)) {
    QFile lock(QDir(folder).filePath(QStringLiteral("Brevilo.lock")));
    if (lock.open(QIODevice::ReadOnly) && lock.readAll().startsWith(pid)) return true;
  }
  return false;
}

// The folder of the configuration is the user's alone: made private when the program makes it,
// whatever the umask, and made private at start when others could read it. A portable install's
// folder, which holds the program itself, keeps its mode.
TEST(ConfigFolderAtStart, TheFolderIsPrivateButAPortableProgramsFolderKeepsItsMode) {
  QTemporaryDir scratch, runtime;
  const QString fresh = scratch.filePath(QStringLiteral("new/Brevilo"));
  {
    Program start(fresh, {runtime.path(), 0, true});
    ASSERT_TRUE(HoldsLock(start, fresh)) << start.ErrorUntil("\n").toStdString();
    EXPECT_EQ(ModeOf(fresh), 0700u);
    EXPECT_EQ(ModeOf(scratch.filePath(QStringLiteral("new"))), 0700u);
  }
  const QString open = scratch.filePath(QStringLiteral("open"));
  ASSERT_TRUE(QDir().mkpath(open));
  ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 0755), 0);
  {
    Program start(open, {runtime.path()});
    ASSERT_TRUE(HoldsLock(start, open)) << start.ErrorUntil("\n").toStdString();
    EXPECT_EQ(ModeOf(open), 0700u);
  }
  // A copy of the program beside its configuration, linked where the build put it.
  QTemporaryDir portable(QFileInfo(QStringLiteral(BREVILO_PROGRAM)).absolutePath() +
                         QStringLiteral("/portable-XXXXXX"));
  const QString program = portable.filePath(QStringLiteral("brevilo"));
  ASSERT_EQ(::link(BREVILO_PROGRAM, QFile::encodeName(program).constData()), 0) << std::strerror(errno);
  {
    QFile config(portable.filePath(QStringLiteral("Brevilo.dbd")));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
  }
  ASSERT_EQ(::chmod(QFile::encodeName(portable.path()).constData(), 0755), 0);
  {
    Program start(QString(), {runtime.path(), 0, false, program});
    ASSERT_TRUE(HoldsLock(start, portable.path())) << start.ErrorUntil("\n").toStdString();
    EXPECT_EQ(ModeOf(portable.path()), 0755u);
  }
}

// A configuration folder that cannot hold the configuration ends the start with one sentence
// that names it, before any window, lock or socket: a file in its place, a folder that cannot be
// made, a read-only one, and the root of the file system.
TEST(ConfigFolderAtStart, AFolderThatCannotHoldTheConfigurationIsReportedAndNothingIsWritten) {
  QTemporaryDir scratch, runtime;
  const QString file = scratch.filePath(QStringLiteral("a-file"));
  {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a folder");
  }
  QTemporaryDir readOnly;
  const bool mounted = ::geteuid() == 0 &&
                       QProcess::execute(QStringLiteral("mount"),
                                         {"-t", "tmpfs", "-o", "ro,size=64k,mode=755", "tmpfs", readOnly.path()}) == 0;
  if (!mounted) ::chmod(QFile::encodeName(readOnly.path()).constData(), 0500);  // enough for a user who is not root
  const bool rootWasClean = !QFile::exists(QStringLiteral("/Brevilo.lock"));
  const struct {
    QString Folder;
    const char* Why;
  } cases[] = {
      {file, "is a file"},
      {file + QStringLiteral("/sub"), "could not be created"},
      {readOnly.path(), "cannot be written"},
      {readOnly.path() + QStringLiteral("/sub"), "could not be created"},
      {QStringLiteral("/"), "\"/\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Folder.toStdString());
    Program start(c.Folder, {runtime.path()});
    const QByteArray err = start.ErrorUntil("\n");
    EXPECT_TRUE(err.startsWith("brevilo: ")) << err.toStdString();
    EXPECT_TRUE(err.contains(QFile::encodeName(QDir::cleanPath(c.Folder)))) << err.toStdString();
    EXPECT_TRUE(err.contains(c.Why)) << err.toStdString();
    EXPECT_EQ(err.count('\n'), 1) << err.toStdString();
    EXPECT_TRUE(Sockets(runtime.path()).isEmpty());
  }
  EXPECT_EQ(QFile(file).size(), 12);
  EXPECT_TRUE(QDir(readOnly.path()).isEmpty());
  if (rootWasClean) {
    EXPECT_FALSE(QFile::exists(QStringLiteral("/Brevilo.lock")));
    QFile::remove(QStringLiteral("/Brevilo.lock"));  // a start that failed this test leaves nothing behind
  }
  if (mounted) QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), readOnly.path()});
}

}  // namespace
