#include "FtpClient.h"

#include <cstdio>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include <curl/curl.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QRandomGenerator>
#include <QUrl>

#include "CurlSession.h"
#include "FtpReplies.h"
#include "FtpRequest.h"
#include "PostBox.h"
#include "PageText.h"
#include "TrustStore.h"

namespace {

// After the user stopped a command, cleaning up waits no longer than this for a silent server, so
// that Cancel ends the command within about a second also where the server answers no more.
constexpr long kCleanupSeconds = 1;

void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool HasControlCharacter(const std::string& text) {
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7f) return true;
  return false;
}

QString Shown(const std::string& name) { return FtpLogText(QByteArray::fromStdString(name)); }

}  // namespace

FtpClient::FtpClient(QObject* owner) : QObject(owner) {
  Box_ = new PostBox(this);
  InitCurlOnce();
  if (QCoreApplication* app = QCoreApplication::instance())
    connect(app, &QCoreApplication::aboutToQuit, this, [this] { Cancel(); });
}

FtpClient::~FtpClient() = default;

void FtpClient::Display(QByteArray line) {
  if (line.contains("PASS")) line = "> PASS ***";
  if (!PassWord.empty()) line.replace(QByteArray::fromStdString(PassWord), "***");
  if (!KeyPassphrase.empty()) line.replace(QByteArray::fromStdString(KeyPassphrase), "***");
  if (OnDisplay) OnDisplay(this, FtpLogText(line));
}

std::optional<FtpClient::Protocol> FtpClient::ProtocolNamed(std::string_view name) {
  for (const Protocol known : {Ftp, Ftpes, Ftps, Sftp})
    if (QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()))
            .compare(QLatin1String(ProtocolName(known)), Qt::CaseInsensitive) == 0)
      return known;
  return std::nullopt;
}

const char* FtpClient::ProtocolName(Protocol protocol) {
  switch (protocol) {
    case Ftpes:
      return "FTPES";
    case Ftps:
      return "FTPS";
    case Sftp:
      return "SFTP";
    case Ftp:
      break;
  }
  return "FTP";
}

int FtpClient::DefaultPort(Protocol protocol) { return protocol == Ftps ? 990 : protocol == Sftp ? 22 : 21; }

std::pair<std::string, int> FtpClient::Endpoint() const {
  QByteArray host = QByteArray::fromStdString(HostName).trimmed();
  int port = Port > 0 ? Port : DefaultPort(Transport);
  const qsizetype colon = host.lastIndexOf(':');
  const bool bracketed = host.startsWith('[');
  if (colon > 0 && (bracketed ? host.at(colon - 1) == ']' : host.count(':') == 1)) {
    bool ok = false;
    const int given = host.mid(colon + 1).toInt(&ok);
    if (ok && given > 0 && given < 65536) {
      port = given;
      host.truncate(colon);
    }
  }
  if (bracketed) host = host.mid(1, host.size() - 2);
  return {host.toStdString(), port};
}

QByteArray FtpClient::Url(const std::string& path) const {
  const auto [name, port] = Endpoint();
  QByteArray host = QByteArray::fromStdString(name);
  if (host.contains(':')) host = '[' + host + ']';
  // SFTP paths are absolute; "~" is the login folder.
  const QByteArray scheme = Transport == Ftps ? "ftps://" : Transport == Sftp ? "sftp://" : "ftp://";
  return scheme + host + ':' + QByteArray::number(port) + (Transport == Sftp ? "/~/" : "/") +
         QUrl::toPercentEncoding(QByteArray::fromStdString(path), "/");
}

// TLS on both connections, or SSH, with the server's identity checked before the login.
void FtpClient::Secure(void* handle) {
  CURL* h = handle;
  const auto [host, port] = Endpoint();
  Check_.AuthorityFile = AuthorityFile;
  if (Transport == Ftpes || Transport == Ftps) {
    // CURLUSESSL_ALL: a server that refuses AUTH TLS ends the connection before the login.
    curl_easy_setopt(h, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    // The trusted certificate is read once per Connect, not for every page of a session.
    if (!Pinned_)
      Pinned_ = TrustStore(TrustFolder)
                    .TrustedCertificate(QStringLiteral("%1:%2").arg(QString::fromStdString(host)).arg(port));
    Check_.CheckCertificate(h, host, port, *Pinned_);
  } else if (Transport == Sftp) {
    Check_.CheckHostKey(h, host, port, TrustStore(TrustFolder).KnownHostsFile());
    long methods = CURLSSH_AUTH_PASSWORD;
    if (!KeyFile.isEmpty()) {
      methods |= CURLSSH_AUTH_PUBLICKEY;
      curl_easy_setopt(h, CURLOPT_SSH_PRIVATE_KEYFILE, QFile::encodeName(KeyFile).constData());
      curl_easy_setopt(h, CURLOPT_KEYPASSWD, KeyPassphrase.c_str());
    }
    curl_easy_setopt(h, CURLOPT_SSH_AUTH_TYPES, methods);
  }
}

// Why the server's identity stopped the connection.
QString FtpClient::PeerFailure() const {
  const PeerIdentity& peer = Check_.Seen();
  const QString what = peer.Type == PeerIdentity::HostKey ? QStringLiteral("host key") : QStringLiteral("certificate");
  return QStringLiteral("the server's %1 (%2) was not accepted: %3").arg(what, peer.Fingerprint, peer.Problem);
}

// SFTP has no command lines of its own to show: its operations are shown in their place.
void FtpClient::ShowOperation(const Request& request, bool done) {
  if (!done) {
    QByteArray line;
    switch (request.What) {
      case Request::Login:
        line = "login as " + QByteArray::fromStdString(UserName) +
               (KeyFile.isEmpty() ? "" : " with the key " + QFile::encodeName(KeyFile));
        break;
      case Request::Download:
        line = "open " + QByteArray::fromStdString(request.Path) + " for reading";
        break;
      case Request::Upload:
        line = "open " + QByteArray::fromStdString(request.Path) + " for writing";
        break;
      case Request::Goodbye:
        line = "close";
        break;
      case Request::Commands:
        if (request.Before.empty()) line = "stat " + QByteArray::fromStdString(request.Path);
        for (const std::string& command : request.Before) Display("> " + QByteArray::fromStdString(command));
        break;
    }
    if (!line.isEmpty()) Display("> " + line);
    return;
  }
  if (request.Result != CURLE_OK) {
    Display("< failed: " + request.Reason().toUtf8());
    return;
  }
  switch (request.What) {
    case Request::Download:
      Display("< " + QByteArray::number(request.Written) + " bytes read");
      break;
    case Request::Upload:
      Display("< " + QByteArray::number(request.Moved) + " bytes written");
      break;
    default:
      Display("< done");
      break;
  }
}

// "/" stands for the login folder, the root of the site: "/index.html" is "index.html" there,
// and a page's folder ("/news/") is kept, so that the page is found where the path says.
std::string FtpClient::RemotePath() const {
  std::string path = !HostFileName.empty() && HostFileName.front() == '/' ? HostFileName : HostDirName + HostFileName;
  const std::size_t start = path.find_first_not_of('/');
  return start == std::string::npos ? std::string() : path.substr(start);
}

// Names and account reach the server inside command lines: a line break would start a command of its own.
bool FtpClient::Validate(bool shielded) {
  if (Cancelled_) {
    Fail(QStringLiteral("the program is closing"));
    return false;
  }
  if (Interrupted_ && !shielded) {
    Fail(QStringLiteral("cancelled by the user"));
    return false;
  }
  if (!SettingError.isEmpty()) {
    Fail(SettingError + QStringLiteral("; nothing was sent"), {}, FailureCause::Setting);
    return false;
  }
  if (QByteArray::fromStdString(HostName).trimmed().isEmpty()) {
    Fail(QStringLiteral("no server host is set"), {}, FailureCause::Setting);
    return false;
  }
  const std::pair<const std::string*, const char*> checked[] = {{&HostName, "host name"},
                                                                {&UserName, "user name"},
                                                                {&PassWord, "password"},
                                                                {&HostDirName, "folder name"},
                                                                {&HostFileName, "file name"}};
  for (const auto& [text, what] : checked)
    if (HasControlCharacter(*text)) {
      Fail(QStringLiteral("the %1 contains a control character; nothing was sent").arg(QLatin1String(what)), {},
           FailureCause::Setting);
      return false;
    }
  return true;
}

bool FtpClient::Perform(Request& request) {
  request.Shielded = request.Shielded || Shielded_ > 0;
  if (Running_ || !Validate(request.Shielded)) return false;
  // A connection the user's interrupt cut is of no further use: the clean-up logs in afresh.
  if (SessionCut_) Session_.reset();
  SessionCut_ = false;
  if (!Session_) {
    Session_ = std::make_unique<CurlSession>();
    Binary_ = false;
  }
  request.Context = {Session_->Handle(),
                     Box_,
                     [this](const QByteArray& line) { Display(line); },
                     [this](qint64 done, qint64 total) { ReportProgress(done, total); },
                     &Cancelled_,
                     &Interrupted_,
                     MaxPageSize,
                     LimitText()};
  request.Reports = (request.What == Request::Download && !request.Listing) || request.What == Request::Upload;
  // What the server showed belongs to this request's connection: a reused one shows nothing new.
  Check_.Reset();
  Configure(request);
  if (OverSsh()) ShowOperation(request, false);
  RunOnSession(request);
  Settle(request);
  return request.Result == CURLE_OK;
}

// The connection's own settings; the request adds what it moves.
void FtpClient::Configure(Request& request) {
  CURL* h = Session_->Handle();
  const QByteArray url = Url(request.Path);
  long seconds = Timeout > 0 ? Timeout : 0;
  if (Interrupted_ && (seconds == 0 || seconds > kCleanupSeconds)) seconds = kCleanupSeconds;
  curl_easy_reset(h);
  curl_easy_setopt(h, CURLOPT_URL, url.constData());
  curl_easy_setopt(h, CURLOPT_USERNAME, UserName.c_str());
  curl_easy_setopt(h, CURLOPT_PASSWORD, PassWord.c_str());
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);
  Session_->WatchSockets();
  // Names are taken relative to the login folder, exactly as given.
  curl_easy_setopt(h, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
  if (ActiveMode) curl_easy_setopt(h, CURLOPT_FTPPORT, "-");
  Secure(h);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, seconds);
  curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, seconds);
  curl_easy_setopt(h, CURLOPT_ACCEPTTIMEOUT_MS, seconds * 1000);
  request.Prepare(h, seconds);
}

// curl blocks in the session's thread; its lines and its end arrive here as queued calls, in order.
void FtpClient::RunOnSession(Request& request) {
  Running_ = true;
  Current_ = &request;
  QEventLoop loop;
  CurlSession* session = Session_.get();
  const bool started = session->Run([this, session, &request, &loop] {
    request.Result = session->Perform();
    Box_->Post([&loop] { loop.quit(); });
    session->Finished();
  });
  if (started) {
    loop.exec();
    session->AwaitFinished();  // the loop also ends when the program quits
  } else {
    request.Result = CURLE_FAILED_INIT;
    std::snprintf(request.Error, sizeof request.Error, "no thread could be started for the transfer");
  }
  Running_ = false;
  Current_ = nullptr;
}

// What the ended request leaves for the next one: the connection's mode, and why it failed.
void FtpClient::Settle(Request& request) {
  // A control connection curl had to open afresh starts in text mode; a transfer leaves it in binary.
  long connects = 0;
  if (curl_easy_getinfo(Session_->Handle(), CURLINFO_NUM_CONNECTS, &connects) != CURLE_OK || connects != 0)
    Binary_ = false;
  if (request.Result == CURLE_OK && (request.What == Request::Download || request.What == Request::Upload))
    Binary_ = true;
  if (request.Listing) Binary_ = false;  // curl lists in text mode
  if (request.Result == CURLE_OK && request.What == Request::Commands && !request.Before.empty() &&
      request.Before.front() == "TYPE I")
    Binary_ = true;
  if (request.Result != CURLE_OK && Interrupted_ && !request.Shielded) request.Interrupted = true;
  PeerRefused_ = request.Result != CURLE_OK && Check_.Seen().Refused();
  request.PeerRefused = PeerRefused_;
  if (PeerRefused_) std::snprintf(request.Error, sizeof request.Error, "%s", PeerFailure().toUtf8().constData());
  if (OverSsh()) {
    if (request.What == Request::Commands && request.Result == CURLE_QUOTE_ERROR && !request.Before.empty() &&
        request.Before.front().rfind("rename ", 0) == 0)
      request.RenameFromAccepted = true;
    ShowOperation(request, true);
  }
}

bool FtpClient::Connect() {
  LastFailure_.clear();
  Session_.reset();
  Pinned_.reset();
  Request request;
  if (Perform(request)) {
    const PeerIdentity& peer = Check_.Seen();
    if (peer.Type == PeerIdentity::Certificate)
      Note(QStringLiteral("%1: the server's certificate, SHA-256 %2, issued to %3 by %4")
               .arg(QLatin1String(ProtocolName(Transport)), peer.Fingerprint, peer.Subject, peer.Issuer));
    else if (peer.Type == PeerIdentity::HostKey)
      Note(QStringLiteral("SFTP: the server's %1 host key %2").arg(peer.KeyType, peer.Fingerprint));
    else
      Note(QStringLiteral("%1: the connection is not encrypted").arg(QLatin1String(ProtocolName(Transport))));
    RemoveLeftovers();
    LastFailure_.clear();  // the login stands, whatever the clean-up met
    return true;
  }
  Fail(QStringLiteral("could not connect and log in: %1").arg(request.Reason()), request);
  return false;
}

// A page path that ends in a folder would make curl list the folder and take the listing for a page.
bool FtpClient::NamesFile() {
  const std::string path = RemotePath();
  if (!path.empty() && path.back() != '/') return true;
  Fail(QStringLiteral("the page's path \"%1\" names no file, only a folder; set it to the page's file name")
           .arg(Shown(HostDirName + HostFileName)),
       {}, FailureCause::Setting);
  return false;
}

QString FtpClient::LimitText() const {
  return MaxPageSize >= (qint64(1) << 20) ? QStringLiteral("%1 MB").arg(MaxPageSize >> 20)
                                          : QStringLiteral("%1 bytes").arg(MaxPageSize);
}

// A download that did not arrive: refused on this side, its file refused the bytes, or it failed.
void FtpClient::FailDownload(const Request& request, const QFileDevice& target, bool performed) {
  if (!request.Refused.isEmpty())
    Fail(QStringLiteral("download of \"%1\" refused: %2").arg(Shown(request.Path), request.Refused), request.Refused,
         request.RefusedFor);
  else if ((request.Result == CURLE_WRITE_ERROR || performed) && !Cancelled_)
    Fail(FileMessage("written", LocalFileName, WriteFailure(target, request.WriteErrno)), {}, FailureCause::LocalFile);
  else
    Fail(QStringLiteral("download of \"%1\" failed: %2").arg(Shown(request.Path), request.Reason()), request);
}

bool FtpClient::Get(QByteArray* bytes, FileStamp* stamp, const FileStamp* listed) {
  LastFailure_.clear();
  if (bytes) bytes->clear();
  if (stamp) *stamp = {};
  if (!Validate() || !NamesFile()) return false;
  ScratchFile target(LocalFileName);
  if (!target.open(QIODevice::WriteOnly)) {
    Fail(FileMessage("written", LocalFileName, target.errorString()), {}, FailureCause::LocalFile);
    return false;
  }
  Request request;
  request.What = Request::Download;
  request.Path = RemotePath();
  request.Target = &target;
  request.Copy = bytes;
  // On the download's own connection, before its transfer; a server without MDTM still sends the page.
  if (stamp && !OverSsh() && !listed) request.Before = {"*MDTM " + request.Path};
  if (listed && !OverSsh()) request.Listed = listed->Size;
  // Whatever fails below, the caller is left without a part of the page.
  struct Dropped {
    QByteArray* Bytes;
    bool Kept = false;
    ~Dropped() {
      if (Bytes && !Kept) Bytes->clear();
    }
  } dropped{bytes};
  // The bytes kept of a large page are written to the working copy beside the transfer.
  std::optional<PageSpool> spool;
  if (bytes) request.Spool = &spool.emplace(target, *bytes);
  const bool performed = Perform(request);
  const bool written = !request.Spool || request.Spool->Finish(performed, &request.WriteErrno);
  if (!performed || !written) {
    target.cancelWriting();
    FailDownload(request, target, performed);
    return false;
  }
  if (request.Listed >= 0) ConfirmListedSize(request, *listed);
  // The page is whole only when it holds the bytes the server said it has, every one of them written.
  if (request.Expected >= 0 && request.Written != request.Expected) {
    target.cancelWriting();
    const QString reason = QStringLiteral("%1 of the %2 bytes arrived").arg(request.Written).arg(request.Expected);
    Fail(QStringLiteral("download of \"%1\" failed: %2").arg(Shown(request.Path), reason), reason,
         FailureCause::Incomplete);
    return false;
  }
  QString reason;
  if (!CommitWhole(target, reason)) {
    Fail(FileMessage("written", LocalFileName, reason), reason, FailureCause::LocalFile);
    return false;
  }
  dropped.Kept = true;
  if (stamp) {
    curl_off_t size = request.Expected;  // an empty file gave no bytes to look at it with
    if (size < 0) curl_easy_getinfo(Session_->Handle(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &size);
    *stamp = {static_cast<qint64>(size), request.Modified};
  }
  return true;
}

bool FtpClient::Readable(qint64& size) {
  LastFailure_.clear();
  if (!Validate() || !NamesFile()) return false;
  const std::string path = RemotePath();
  size = ReportedFileSize(path);
  if (size == -2) return false;
  if (size >= 0) return true;
  QBuffer bytes;
  bytes.open(QIODevice::WriteOnly);
  Request read;
  if (!Fetch(path, bytes, read)) {
    Fail(QStringLiteral("download of \"%1\" failed: %2").arg(Shown(path), read.Reason()), read);
    return false;
  }
  size = bytes.size();
  return true;
}

bool FtpClient::Stamp(qint64& size, QByteArray& modified) {
  LastFailure_.clear();
  size = -1;
  modified.clear();
  if (!Validate() || !NamesFile()) return false;
  const std::string path = RemotePath();
  size = ReportedFileSize(path);
  if (size == -2) return false;
  if (OverSsh()) return true;
  Request ask;
  if (!Send({"MDTM " + path}, ask)) {
    if (ask.LastCode == 500 || ask.LastCode == 502 || ask.LastCode == 504) return true;  // not a command of this server
    Fail(QStringLiteral("the time of \"%1\" could not be read: %2").arg(Shown(path), ask.Reason()), ask);
    return false;
  }
  for (const QByteArray& line : ask.Replies)
    if (line.startsWith("213 ")) modified = line.mid(4).trimmed();
  return true;
}

// Whether the server lists files with their sizes and times: FEAT names MLST with both facts.
bool FtpClient::ListsFacts(Request& features) { return Send({"FEAT"}, features) && FtpListsFacts(features.Replies); }

bool FtpClient::ListFolder(FolderStamps& files) {
  LastFailure_.clear();
  files.clear();
  if (OverSsh()) return true;
  if (!Validate()) return false;
  std::string folder = HostDirName.substr(std::min(HostDirName.find_first_not_of('/'), HostDirName.size()));
  if (!folder.empty() && folder.back() != '/') folder += '/';
  Request features;
  const bool listsFacts = ListsFacts(features);
  QBuffer listing;
  listing.open(QIODevice::WriteOnly);
  Request list;
  list.Listing = true;
  if (listsFacts && Fetch(folder, listing, list)) {
    files = FtpReadFactListing(listing.data());
    return true;
  }
  const Request& failed = listsFacts ? list : features;
  if (Interrupted_ || (failed.Result != CURLE_OK && !Reachable(failed))) {
    const QString reason = Interrupted_ ? QStringLiteral("cancelled by the user") : failed.Reason();
    if (Interrupted_)
      Fail(QStringLiteral("the folder \"%1\" could not be listed: %2").arg(Shown(HostDirName), reason), reason);
    else
      Fail(QStringLiteral("the folder \"%1\" could not be listed: %2").arg(Shown(HostDirName), reason), failed);
    return false;
  }
  if (listsFacts)
    Note(QStringLiteral("the folder \"%1\" could not be listed: its files are asked for one by one")
             .arg(Shown(HostDirName)));
  return true;
}

// A listed size that the download did not bring stands only when the server reports that size
// still: otherwise the file changed since the listing and is whole with the size it has now.
void FtpClient::ConfirmListedSize(Request& request, const FileStamp& listed) {
  request.Expected = listed.Size;  // an empty download gave no bytes to take it from
  if (request.Written == listed.Size) {
    request.Modified = listed.Modified;
    return;
  }
  if (ReportedFileSize(request.Path) != request.Written) return;
  request.Expected = request.Written;
  request.Modified.clear();  // its time is not the listed one
}

bool FtpClient::Quit() {
  LastFailure_.clear();
  Request request;
  request.What = Request::Goodbye;
  Perform(request);
  Session_.reset();
  // SFTP ends its session without a reply of its own.
  if (request.QuitAccepted || (OverSsh() && request.Result == CURLE_OK)) return true;
  const QString reason = request.Result == CURLE_OK ? QStringLiteral("no 221 reply") : request.Reason();
  Fail(QStringLiteral("the server did not confirm QUIT: %1").arg(reason), reason);
  return false;
}

void FtpClient::Abort() {
  if (Running_) {
    if (Session_) Session_->CutSockets();
    return;
  }
  if (Session_) Session_->CutSockets();
  Session_.reset();
  SessionCut_ = false;
}

void FtpClient::Interrupt() {
  if (Interrupted_.exchange(true)) return;
  if (Running_ && Current_ && !Current_->Shielded && Session_) {
    Session_->CutSockets();
    SessionCut_ = true;
  }
}

void FtpClient::ReportProgress(qint64 done, qint64 total) {
  if (OnProgress) OnProgress(done, total);
}

void FtpClient::Cancel() {
  Cancelled_ = true;
  if (Session_) Session_->CutSockets();
}
