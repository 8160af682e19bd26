// The program started twice on one configuration folder, as a user might from a menu and a
// terminal: the second start hands over to the first and ends; a first one that hangs is
// reported, and one that crashed does not keep the user out.
#include <csignal>
#include <memory>

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <sys/types.h>

namespace {

class Program {
 public:
  explicit Program(const QString& folder) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("BREVILO_CONFIG_DIR"), folder);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    Process_.setProcessEnvironment(environment);
    Process_.setReadChannel(QProcess::StandardError);
    Process_.start(QStringLiteral(BREVILO_PROGRAM), {});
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
    return Process_.waitForFinished(ms) && Process_.exitStatus() == QProcess::NormalExit && Process_.exitCode() == status;
  }
  // Waits until the first start listens for others (its lock file and socket are in place).
  static void WaitUntilListening(const QString& folder) {
    const QDeadlineTimer deadline(10000);
    while (!QFile::exists(folder + QStringLiteral("/Brevilo.lock")) && !deadline.hasExpired()) QThread::msleep(20);
    QThread::msleep(300);
  }

 private:
  QProcess Process_;
};

TEST(SingleInstance, ASecondStartOnTheSameFolderHandsOverAndEnds) {
  QTemporaryDir folder, other;
  Program first(folder.path());
  Program::WaitUntilListening(folder.path());
  Program second(folder.path());
  EXPECT_TRUE(second.EndsWith(0)) << second.Process().readAllStandardError().toStdString();
  EXPECT_TRUE(first.Stays(300));
  Program elsewhere(other.path());  // another configuration runs beside it
  EXPECT_TRUE(elsewhere.Stays());
}

TEST(SingleInstance, AFirstStartThatHangsIsReportedAndOneThatCrashedIsTakenOver) {
  QTemporaryDir folder;
  auto first = std::make_unique<Program>(folder.path());
  Program::WaitUntilListening(folder.path());
  ::kill(static_cast<pid_t>(first->Pid()), SIGSTOP);
  {
    Program second(folder.path());
    QByteArray err;
    const QDeadlineTimer deadline(15000);
    while (!err.contains("already running") && !deadline.hasExpired() && second.Process().state() != QProcess::NotRunning) {
      second.Process().waitForReadyRead(200);
      err += second.Process().readAllStandardError();
    }
    EXPECT_TRUE(err.contains("Brevilo is already running with the configuration in")) << err.toStdString();
  }
  ::kill(static_cast<pid_t>(first->Pid()), SIGKILL);
  first->Process().waitForFinished();
  first.reset();
  Program after(folder.path());  // the crashed program's lock keeps nobody out
  EXPECT_TRUE(after.Stays());
}

}  // namespace
