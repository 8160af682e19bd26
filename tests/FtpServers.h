// Real servers on 127.0.0.1 for the publishing tests: pyftpdlib with switchable faults, vsftpd as
// a production server (both also over TLS, with a certificate made for the test), and OpenSSH's
// sshd for SFTP. Each instance has its own port and folders, so test processes can run in parallel.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <set>

#include <sys/types.h>

class TestFtpServer {
 public:
  enum Kind { Pyftpdlib, Vsftpd, Sshd };
  // FTP servers only: TLS after AUTH TLS on the usual connection (required), or from the first byte.
  enum Security { Plain, ExplicitTls, ImplicitTls };

  // Starts a server on 127.0.0.1 with a free port and a fresh temporary root. Returns nullptr and
  // fills *why when it cannot start (e.g. vsftpd not installed or not running as root).
  // vsftpdOptions: configuration lines added for vsftpd ("cmds_denied=RNTO").
  static std::unique_ptr<TestFtpServer> Start(Kind kind, QString* why = nullptr, const QStringList& vsftpdOptions = {});
  static std::unique_ptr<TestFtpServer> Start(Kind kind, Security security, QString* why = nullptr);
  ~TestFtpServer();  // stops the server, removes the temporary folder
  TestFtpServer(const TestFtpServer&) = delete;
  TestFtpServer& operator=(const TestFtpServer&) = delete;

  Kind kind() const { return Kind_; }
  Security security() const { return Security_; }
  QString Host() const;  // "127.0.0.1:<port>"
  int Port() const { return Port_; }
  QString User() const;      // pyftpdlib: "webmaster"; vsftpd: "anonymous"; sshd: "brevilo-sftp"
  QString Password() const;  // pyftpdlib and sshd: a password; vsftpd: "" (no password asked)
  // The path to give the client, relative to the login folder: pyftpdlib and sshd "name",
  // vsftpd "pub/name".
  QString PagePath(const QString& name) const;
  QString LocalPath(const QString& name) const;  // the file on disk for that page
  // Places a page on the server, readable and writable by the server's user.
  void PutFile(const QString& name, const QByteArray& bytes) const;
  QByteArray FileBytes(const QString& name) const;  // current bytes on disk, "" if missing
  QStringList FileNames() const;              // entries of the pages folder, sorted (shows leftover temporary files)
  void SetFault(const QString& fault) const;  // pyftpdlib only; "" clears
  // Stops or continues the server and every process it started, as a host that hangs mid-transfer.
  void Pause(bool paused) const;
  QStringList Commands() const;  // pyftpdlib only: command lines received so far

  // TLS: the server's certificate (PEM) and its SHA-256 fingerprint as "AB:CD:...".
  QString CertificatePath() const { return Folder_.filePath(QStringLiteral("certificate.pem")); }
  QString CertificateFingerprint() const;
  // sshd: its host key's SHA-256 fingerprint as ssh-keygen shows it ("SHA256:base64").
  QString HostKeyFingerprint() const;
  // sshd: a private key that logs in as User() (OpenSSH format), with `passphrase` or none.
  QString ClientKey(const QString& passphrase = {}) const;
  // A server that ended or was stopped, started again on the same port with its files as they are.
  bool StartAgain(QString* why = nullptr);
  // A new certificate or host key, and the server started again on the same port.
  bool ReplaceIdentity(QString* why = nullptr);
  // TLS: a certificate for `name` issued by an authority of the test's own (AuthorityPath()), in
  // place of the self-signed one; the server starts again on the same port.
  bool UseIssuedCertificate(const QString& name, QString* why = nullptr);
  QString AuthorityPath() const { return Folder_.filePath(QStringLiteral("authority.pem")); }

 private:
  TestFtpServer(Kind kind, Security security) : Kind_(kind), Security_(security) {}
  bool StartPyftpdlib(QString* why);
  bool StartVsftpd(QString* why, const QStringList& options);
  bool StartSshd(QString* why);
  bool MakeIdentity(QString* why);  // the certificate or host key
  bool Restart(QString* why);
  bool StartListening(const QString& program, const QStringList& arguments, QString* why,
                      const std::function<bool(int port)>& configure);
  bool Launch(const QString& program, const QStringList& arguments, QString* why);
  void Stop();
  std::set<pid_t> Family() const;  // the server's process and all it started, found by parent
  QString RootPath() const;        // the login folder
  QString PagesPath() const;       // where the pages live, below the login folder
  QString ControlPath() const;
  QString LogPath() const;
  bool Abandon(QString* why, const QString& what);  // stops; *why = what and the server's own output

  Kind Kind_;
  Security Security_;
  QStringList VsftpdOptions_;
  QTemporaryDir Folder_;
  QProcess Process_;
  int Port_ = 0;
};
