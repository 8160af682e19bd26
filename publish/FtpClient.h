// The program's FTP client: one control connection from Connect to Quit, binary transfers,
// downloads that replace the local file only when complete and uploads that replace the
// server file by a rename. It speaks plain FTP, FTP over TLS (explicit or implicit) and SFTP,
// and goes on over a secured connection only with a server whose identity checks out. Each operation returns when it
// has ended, while the caller's event loop keeps running, so the window repaints and the log fills meanwhile.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <QObject>
#include <QtGlobal>
#include <QString>

#include "FailureText.h"
#include "FtpReplies.h"
#include "PeerCheck.h"
#include "PendingUploads.h"

class CurlSession;
struct FileReply;
struct FtpRequest;
class PostBox;
class QByteArray;
class QFile;
class QFileDevice;
class QIODevice;

class FtpClient : public QObject {
  Q_OBJECT
 public:
  explicit FtpClient(QObject* owner = nullptr);
  ~FtpClient() override;

  // FTP; FTP after AUTH TLS, never without it; FTP over TLS from the first byte; SFTP over SSH.
  enum Protocol { Ftp, Ftpes, Ftps, Sftp };
  Protocol Transport = Ftp;
  static const char* ProtocolName(Protocol protocol);
  // The protocol a setting names ("SFTP", "ftpes"), in any case; none for any other name.
  static std::optional<Protocol> ProtocolNamed(std::string_view name);
  static int DefaultPort(Protocol protocol);
  // Names and account are bytes, sent as they stand in the configuration and on the pages.
  std::string HostName;  // may carry a port: "example.org:2121"
  int Port = 0;          // used when HostName names none; 0 for the protocol's own
  std::string UserName;
  std::string PassWord;
  // SFTP: a private key to log in with (the password is tried too), and its passphrase.
  QString KeyFile;
  std::string KeyPassphrase;
  // Where the certificates and host keys the user trusts are kept (see TrustStore); the
  // system's authorities vouch for the others. AuthorityFile replaces those, for tests.
  QString TrustFolder;
  QString AuthorityFile;
  // Where the temporary names of uploads are written down (the configuration folder): each is kept
  // until its file is gone, and Connect deletes on the same server what earlier uploads left.
  void KeepPendingUploadsIn(const QString& folder) { Pending_ = PendingUploads(folder); }
  // A setting that cannot be used (an unknown protocol): every operation fails with it.
  QString SettingError;
  // Where the file lies, relative to the login folder: the folder ("/" for the login folder
  // itself) and the name; a name starting with "/" is taken from the login folder.
  std::string HostDirName = "/";
  std::string HostFileName;
  // The working copy: Get replaces it only with a whole page, without waiting for the disk to
  // hold it, since it is read or sent on at once; Put sends it.
  QString LocalFileName;
  int Timeout = 60;                        // seconds without progress before an operation gives up; 0 waits forever
  bool ActiveMode = false;                 // data connections by PORT instead of EPSV/PASV
  qint64 MaxPageSize = qint64(256) << 20;  // a larger download is refused before or while it arrives

  // Every line sent ("> "), received ("< ") and noted ("! "), with the password masked.
  std::function<void(QObject* sender, const QString& msg)> OnDisplay;
  // How far the running download or upload is: bytes moved and the file's size (0 where the
  // server gives none), a few times a second and at its end, on the caller's thread.
  std::function<void(qint64 done, qint64 total)> OnProgress;

  // A file's size and the time of its last change (MDTM) as the server reports them: -1 and empty
  // for what it reports none of.
  using FileStamp = FtpFileStamp;

  bool Connect();
  // With bytes given, they hold the downloaded file as well, so that it need not be read back;
  // they are left empty when the download fails. With stamp given, the file's time is asked for
  // right before the download and its size is the one the download reported (never over SFTP).
  // With listed given, it stands for the file's size and time (from ListFolder): none is asked for
  // again, and the download must bring the listed size, or the size the server reports afterwards.
  bool Get(QByteArray* bytes = nullptr, FileStamp* stamp = nullptr, const FileStamp* listed = nullptr);
  bool Put();
  bool Quit();
  // Whether the file can be read, without writing anything: its size from SIZE or MLST, or from a
  // download into memory where the server reports no sizes. False, with LastFailure, when it cannot.
  bool Readable(qint64& size);
  // The file's size and time of its last change as the server reports them (SIZE or MLST, and
  // MDTM), without a transfer: -1 and empty for what it reports none of, SFTP's time included.
  // False, with LastFailure, when they cannot be asked for.
  bool Stamp(qint64& size, QByteArray& modified);
  // The files of HostDirName with their sizes and times, by name, from one MLSD listing where the
  // server's FEAT names MLST with both facts. Left empty over SFTP, by servers without it and where
  // the listing is refused: the files are then asked for one by one. False, with LastFailure, when
  // the connection failed or the user stopped.
  using FolderStamps = FtpFolderStamps;
  bool ListFolder(FolderStamps& files);
  // Whether the user may write beside the file: a few bytes go up under a name of the kind uploads
  // use, their size is asked for and the file is removed again. The file itself is not touched.
  struct WriteCheck {
    std::string Name;        // the temporary file on the server
    bool Stored = false;     // the server took it, and holds all of it where it reports sizes
    bool SizeShown = false;  // the server reported its size
    bool Removed = false;    // it is gone again (or was never made)
    bool Kept = false;       // written down among the pending uploads, for the next login to remove
    QString Failure;         // why it could not be stored, in plain words with the server's own
    QString Advice;          // what the user can do about that
    QString RemoveFailure;   // why it could not be removed
  };
  // False when the connection failed or the user stopped; check tells how far it came.
  bool CheckWritable(WriteCheck& check);
  // Drops both connections at once, without a word to the server.
  void Abort();
  // The program is closing: the running operation and every later one fail at once.
  void Cancel();
  bool Cancelled() const { return Cancelled_; }
  // The user stopped the command: the running operation ends at once and fails, and so does every
  // later one until Resume. Its unfinished upload is removed over a fresh connection, and a
  // replace that has begun to move the page is finished first, so the page stays whole.
  void Interrupt();
  void Resume() { Interrupted_ = false; }
  bool Interrupted() const { return Interrupted_; }
  // Why the last operation failed, in the server's own words where it gave any; empty after one
  // that succeeded.
  const QString& LastFailure() const { return LastFailure_; }
  // What kind of failure that was, the server's reply code (0 where it gave none) and its own
  // words, or the system's: what the user is told to do rests on them.
  FailureCause LastCause() const { return LastCause_; }
  int LastReplyCode() const { return LastCode_; }
  const QString& LastWords() const { return LastWords_; }
  // The server's certificate or host key as the last connection met it; Refused() when the last
  // operation stopped because it does not check out.
  const PeerIdentity& Peer() const { return Check_.Seen(); }
  bool PeerRefused() const { return PeerRefused_; }

 private:
  using Request = FtpRequest;
  bool Perform(Request& request);
  void Configure(Request& request);
  void RunOnSession(Request& request);
  void Settle(Request& request);
  bool Validate(bool shielded = false);
  void FailDownload(const Request& request, const QFileDevice& target, bool performed);
  bool NamesFile();
  QString LimitText() const;
  void Display(QByteArray line);
  void Note(const QString& text) { Display("! " + text.toUtf8()); }
  // A note that ends an operation: the reason is what LastFailure gives (the whole note without one).
  void Fail(const QString& text, const QString& reason = {}, FailureCause cause = FailureCause::Unknown) {
    LastFailure_ = reason.isEmpty() ? text : reason;
    LastCause_ = cause;
    LastCode_ = 0;
    LastWords_ = LastFailure_;
    Note(text);
  }
  // A note that ends an operation because this request failed: its reason and its kind.
  void Fail(const QString& text, const Request& request);
  void Fail(const QString& text, const FileReply& failed);
  // How the request ended, for the safe replace; done is what Perform returned.
  FileReply ReplyOf(const Request& request, bool done) const;
  // The five operations the safe replace is built on, over this client's requests.
  class Files;
  QByteArray Url(const std::string& path) const;
  // The host and port the connection goes to.
  std::pair<std::string, int> Endpoint() const;
  void Secure(void* handle);
  QString PeerFailure() const;
  bool OverSsh() const { return Transport == Sftp; }
  void ShowOperation(const Request& request, bool done);
  std::string RemotePath() const;
  bool Rename(const std::string& from, const std::string& to, Request& request);
  bool Delete(const std::string& name, Request& request);
  std::string SshPath(const std::string& name) const;
  bool Send(std::vector<std::string> commands, Request& request);
  bool Store(const std::string& path, QIODevice& source, Request& request);
  bool Fetch(const std::string& path, QIODevice& target, Request& request);
  // The file's size as the server reports it: the size, -1 when it reports none, -2 on a failure.
  qint64 ReportedFileSize(const std::string& name);
  void ExplainRefusal(WriteCheck& check, const Request& upload) const;
  bool Reachable(const Request& request) const;
  bool Reachable(const FileReply& failed) const;
  bool ListsFacts(Request& features);
  void ConfirmListedSize(Request& request, const FileStamp& listed);
  // True once the file is known to be gone: deleted, or the server has none by that name.
  bool DeleteLeftover(const std::string& name, QString* why = nullptr);
  // Whether a file stands at name, as far as the server tells.
  enum Presence { There, Gone, Unknown };
  Presence Find(const std::string& name);
  bool Missing(const std::string& name) { return Find(name) == Gone; }
  // An old page moved aside goes back where the page is missing and is deleted beside it; true once done.
  bool PutBack(const std::string& aside, const std::string& page, QString& why);
  void RemoveLeftovers();
  // The server and account that a pending upload's name belongs to.
  QByteArray ServerKey() const;
  void Remember(const std::string& name);
  void Forget(const std::string& name);
  // The server refused to start the rename at all (RNFR): it renames no file.
  bool RefusesRename(const Request& rename) const;
  void ReportProgress(qint64 done, qint64 total);
  // Requests made while one lives are not cut short by an interrupt: the steps that move the page.
  struct Shield {
    explicit Shield(FtpClient& client) : Client(client) { ++Client.Shielded_; }
    ~Shield() { --Client.Shielded_; }
    FtpClient& Client;
  };

  std::unique_ptr<CurlSession> Session_;
  PostBox* Box_ = nullptr;  // a child: hands the transfer thread's lines, progress and end to this thread
  std::atomic<bool> Cancelled_{false};
  std::atomic<bool> Interrupted_{false};
  int Shielded_ = 0;
  bool SessionCut_ = false;     // an interrupt cut the connection: the next request logs in again
  bool Binary_ = false;         // the control connection is in binary mode, as a transfer left it
  Request* Current_ = nullptr;  // the request running now
  bool Running_ = false;
  QString LastFailure_;
  FailureCause LastCause_ = FailureCause::Unknown;
  int LastCode_ = 0;
  QString LastWords_;
  PeerCheck Check_;
  PendingUploads Pending_{QString()};
  std::optional<QString> Pinned_;  // the certificate trusted for the host, once read
  bool PeerRefused_ = false;
};
