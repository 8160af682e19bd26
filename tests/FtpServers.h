// Real FTP servers on 127.0.0.1 for the publishing tests: pyftpdlib with switchable faults, and
// vsftpd as a production server. Each instance has its own port and folders, so test processes
// can run in parallel.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

class TestFtpServer {
 public:
  enum Kind { Pyftpdlib, Vsftpd };

  // Starts a server on 127.0.0.1 with a free port and a fresh temporary root. Returns nullptr and
  // fills *why when it cannot start (e.g. vsftpd not installed or not running as root).
  // vsftpdOptions: configuration lines added for vsftpd ("cmds_denied=RNTO").
  static std::unique_ptr<TestFtpServer> Start(Kind kind, QString* why = nullptr, const QStringList& vsftpdOptions = {});
  ~TestFtpServer();  // stops the server, removes the temporary folder
  TestFtpServer(const TestFtpServer&) = delete;
  TestFtpServer& operator=(const TestFtpServer&) = delete;

  Kind kind() const { return Kind_; }
  QString Host() const;  // "127.0.0.1:<port>"
  int Port() const { return Port_; }
  QString User() const;      // pyftpdlib: "webmaster"; vsftpd: "anonymous"
  QString Password() const;  // pyftpdlib: "s3cret-Pw!"; vsftpd: "" (no password asked)
  // The path to give the client, relative to the login folder: pyftpdlib "name", vsftpd "pub/name".
  QString PagePath(const QString& name) const;
  QString LocalPath(const QString& name) const;  // the file on disk for that page
  // Places a page on the server, readable and writable by the server's user.
  void PutFile(const QString& name, const QByteArray& bytes) const;
  QByteArray FileBytes(const QString& name) const;  // current bytes on disk, "" if missing
  QStringList FileNames() const;  // entries of the pages folder, sorted (shows leftover temporary files)
  void SetFault(const QString& fault) const;  // pyftpdlib only; "" clears
  QStringList Commands() const;               // pyftpdlib only: command lines received so far

 private:
  explicit TestFtpServer(Kind kind) : Kind_(kind) {}
  bool StartPyftpdlib(QString* why);
  bool StartVsftpd(QString* why, const QStringList& options);
  bool Launch(const QString& program, const QStringList& arguments, QString* why);
  void Stop();
  QString RootPath() const;   // the login folder
  QString PagesPath() const;  // where the pages live, below the login folder
  QString ControlPath() const;
  QString LogPath() const;
  bool Abandon(QString* why, const QString& what);  // stops; *why = what and the server's own output

  Kind Kind_;
  QTemporaryDir Folder_;
  QProcess Process_;
  int Port_ = 0;
};
