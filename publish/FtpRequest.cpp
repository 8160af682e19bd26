#include "FtpRequest.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include <sys/statvfs.h>

#include <QFileDevice>

#include "FtpReplies.h"
#include "PageText.h"
#include "PostBox.h"

namespace {

// Less than this in the time-out counts as no progress: a server that trickles a byte now and
// then must not hold the window for ever.
constexpr curl_off_t kTrickle = 1024;
// Bytes taken from or given to the data connection at a time: curl's 16 KB makes a large page
// cost a third more time on a fast line.
constexpr long kTransferBuffer = 256L << 10;
// Progress goes to the window this often at most, and once more at the end of the file.
constexpr auto kProgressInterval = std::chrono::milliseconds(100);
// Below a megabyte a thread costs more than the writes: a page of unknown size gets one.
constexpr qint64 kSpooledFrom = qint64(1) << 20;

// curl's bookkeeping notes, which tell the user nothing about the transfer.
bool IsChatter(const QByteArray& note) {
  static const char* const kChatter[] = {"Found bundle",
                                         "Re-using existing",
                                         "Request has same path",
                                         "ftp_perform ends",
                                         "Remembering we are in",
                                         "Maxdownload",
                                         "Entry path is",
                                         "Connect data stream",
                                         "We are completely uploaded",
                                         "Getting file with",
                                         "Connection #",
                                         "Closing connection",
                                         "Hostname ",
                                         "Server does not support",
                                         "sa_addr inet_ntop() failed"};
  const QByteArray text = note.trimmed();
  for (const char* prefix : kChatter)
    if (text.startsWith(prefix)) return true;
  return false;
}

curl_slist* CurlList(const std::vector<std::string>& lines) {
  curl_slist* list = nullptr;
  for (const std::string& line : lines) list = curl_slist_append(list, line.c_str());
  return list;
}

}  // namespace

QString FtpLogText(const QByteArray& bytes) {
  const QString text = QString::fromUtf8(bytes);
  return text.contains(QChar::ReplacementCharacter) ? QString::fromLatin1(bytes) : text;
}

FtpRequest::~FtpRequest() {
  curl_slist_free_all(BeforeList_);
  curl_slist_free_all(AfterList_);
}

void FtpRequest::Prepare(CURL* h, long seconds) {
  curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, &FtpRequest::Debug);
  curl_easy_setopt(h, CURLOPT_DEBUGDATA, this);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, Error);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &FtpRequest::Progress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, this);
  Seconds = seconds;
  Stirred();
  curl_slist_free_all(BeforeList_);
  curl_slist_free_all(AfterList_);
  BeforeList_ = CurlList(Before);
  AfterList_ = CurlList(After);
  if (BeforeList_) curl_easy_setopt(h, CURLOPT_QUOTE, BeforeList_);
  if (AfterList_) curl_easy_setopt(h, CURLOPT_POSTQUOTE, AfterList_);
  switch (What) {
    case Login:
      curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
      curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
      break;
    case Commands:
      curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
      break;
    case Goodbye:
      curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
      curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
      break;
    case Download:
      curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &FtpRequest::Write);
      curl_easy_setopt(h, CURLOPT_BUFFERSIZE, kTransferBuffer);
      curl_easy_setopt(h, CURLOPT_WRITEDATA, this);
      // A size the listing gave is not asked for again (SIZE); the bytes that arrive are checked against it.
      if (Listed >= 0) curl_easy_setopt(h, CURLOPT_IGNORE_CONTENT_LENGTH, 1L);
      if (Listing) curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, "MLSD");
      break;
    case Upload:
      curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
      curl_easy_setopt(h, CURLOPT_READFUNCTION, &FtpRequest::Read);
      curl_easy_setopt(h, CURLOPT_UPLOAD_BUFFERSIZE, kTransferBuffer);
      curl_easy_setopt(h, CURLOPT_READDATA, this);
      curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(Source->size()));
      break;
  }
}

int FtpRequest::Debug(CURL*, curl_infotype type, char* data, size_t size, void* context) {
  auto* request = static_cast<FtpRequest*>(context);
  if (type != CURLINFO_HEADER_OUT && type != CURLINFO_HEADER_IN && type != CURLINFO_TEXT) return 0;
  for (QByteArray& line : QByteArray(data, static_cast<qsizetype>(size)).split('\n'))
    request->Take(type, std::move(line));
  return 0;
}

// One line of the dialogue: what the request learns from it, and the line on its way to the log.
void FtpRequest::Take(curl_infotype type, QByteArray line) {
  const char* prefix = type == CURLINFO_HEADER_OUT ? "> " : type == CURLINFO_HEADER_IN ? "< " : "! ";
  line = type == CURLINFO_TEXT ? line.trimmed() : line;
  while (line.endsWith('\r')) line.chop(1);
  if (line.trimmed().isEmpty() || (type == CURLINFO_TEXT && IsChatter(line))) return;
  // curl names the control connection again once a data connection is up: one note is enough.
  if (type == CURLINFO_TEXT) {
    const bool repeated = OpeningData && (line.startsWith("Trying ") || line.startsWith("Connected to "));
    OpeningData = repeated || line.startsWith("Connecting to ");
    if (repeated) return;
  }
  Stirred();
  if (type == CURLINFO_HEADER_OUT) LastSent = line;
  if (type == CURLINFO_HEADER_IN) Heard(line);
  if (Lines->Add(prefix + line))
    Context.Box->Post([show = Context.Show, lines = Lines] {
      for (const QByteArray& shown : lines->TakeAll()) show(shown);
    });
}

// A reply line: its code, and what it answers of the command sent last.
void FtpRequest::Heard(const QByteArray& line) {
  const int code = FtpReplyCode(line);
  Replies.append(line);
  if (code != 0) {
    LastCode = code;
    LastReply = line;
  }
  if (LastSent.startsWith("RNFR ") && code == 350) RenameFromAccepted = true;
  if (LastSent == "QUIT" && code == 221) QuitAccepted = true;
  if (LastSent.startsWith("MDTM ") && code == 213) Modified = line.mid(4).trimmed();
}

// A download is refused before its bytes pile up: when the server's size or the bytes so far
// pass the limit, or the size does not fit on the disk.
size_t FtpRequest::Write(char* data, size_t, size_t count, void* context) {
  auto* request = static_cast<FtpRequest*>(context);
  if (request->Written == 0 && request->Expected < 0 && request->RefusesSize()) return 0;
  if (request->Written + static_cast<qint64>(count) > request->Context.MaxPageSize) {
    request->Refused = QStringLiteral("the page is larger than the %1 a page may have").arg(request->Context.Limit);
    request->RefusedFor = FailureCause::TooLarge;
    return 0;
  }
  if (request->Spool && request->Written == 0 && !request->Spool->Started() &&
      ((request->Expected >= 0 && request->Expected < kSpooledFrom) || !request->Spool->Start()))
    request->Spool = nullptr;
  if (PageSpool* spool = request->Spool) {
    if (!spool->Append(data, static_cast<qsizetype>(count), request->Expected, request->WriteErrno)) return 0;
    request->Written += static_cast<qint64>(count);
    return count;
  }
  if (request->Target->write(data, static_cast<qint64>(count)) != static_cast<qint64>(count)) {
    request->WriteErrno = errno;
    return 0;
  }
  if (QByteArray* copy = request->Copy) {
    if (request->Written == 0 && request->Expected > 0) ReservePage(*copy, request->Expected);
    copy->append(data, static_cast<qsizetype>(count));
  }
  request->Written += static_cast<qint64>(count);
  return count;
}

// At the first bytes: the size the listing or the server gave, refused when it passes the limit
// or does not fit on the disk.
bool FtpRequest::RefusesSize() {
  curl_off_t size = Listed;
  if (size < 0) curl_easy_getinfo(Context.Handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &size);
  Expected = size;
  const qint64 free = FreeSpace();
  if (size > Context.MaxPageSize) {
    Refused = QStringLiteral("the page holds %1 bytes, more than the %2 a page may have").arg(size).arg(Context.Limit);
    RefusedFor = FailureCause::TooLarge;
    return true;
  }
  if (size > 0 && free >= 0 && size > free) {
    Refused = QStringLiteral("%1: the page holds %2 bytes and the disk has %3 free")
                  .arg(QString::fromLocal8Bit(std::strerror(ENOSPC)))
                  .arg(size)
                  .arg(free);
    RefusedFor = FailureCause::LocalFile;
    return true;
  }
  return false;
}

// The free space where a download's file lies, as a user may fill it, -1 when it cannot be told.
// Asked of the open file itself: no look-up of the disk by its path for every page.
qint64 FtpRequest::FreeSpace() const {
  const auto* file = qobject_cast<QFileDevice*>(Target);
  struct statvfs disk {};
  if (!file || file->handle() < 0 || ::fstatvfs(file->handle(), &disk) != 0) return -1;
  return static_cast<qint64>(disk.f_bavail) * static_cast<qint64>(disk.f_frsize);
}

size_t FtpRequest::Read(char* data, size_t size, size_t count, void* context) {
  auto* request = static_cast<FtpRequest*>(context);
  const qint64 got = request->Source->read(data, static_cast<qint64>(size * count));
  return got < 0 ? CURL_READFUNC_ABORT : static_cast<size_t>(got);
}

// curl asks at least once a second. The time-out counts from the last byte moved or line
// received, on the control and the data connection alike.
int FtpRequest::Progress(void* context, curl_off_t toDownload, curl_off_t downloaded, curl_off_t toUpload,
                         curl_off_t uploaded) {
  auto* request = static_cast<FtpRequest*>(context);
  if (toDownload <= 0 && request->Listed > 0) toDownload = request->Listed;  // curl was not told the size
  if (*request->Context.Cancelled) return 1;
  if (*request->Context.Interrupted && !request->Shielded) {
    request->Interrupted = true;
    return 1;
  }
  const curl_off_t moved = downloaded + uploaded;
  if (moved != request->Moved) request->Moving(moved, toDownload, toUpload);
  if (request->Seconds <= 0) return 0;
  const auto quiet =
      std::chrono::steady_clock::now() -
      std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(request->LastActivity.load()));
  if (quiet < std::chrono::seconds(request->Seconds)) return 0;
  request->TimedOut = true;
  return 1;
}

// Bytes moved: the time-out starts again, and the window hears of it now and then.
void FtpRequest::Moving(curl_off_t moved, curl_off_t toDownload, curl_off_t toUpload) {
  Moved = moved;
  // A trickle is a stall: the time-out counts until a kilobyte more has moved.
  if (moved - MovedAtMark >= kTrickle || moved == (What == Upload ? toUpload : toDownload)) {
    MovedAtMark = moved;
    Stirred();
  }
  const qint64 total = What == Upload ? toUpload : toDownload;
  const auto now = std::chrono::steady_clock::now();
  if (Reports && (now - LastReport >= kProgressInterval || moved == total)) {
    LastReport = now;
    const qint64 done = moved;
    Context.Box->Post([report = Context.Report, done, total] { report(done, total); });
  }
}

QString FtpRequest::Reason() const {
  if (Interrupted) return QStringLiteral("cancelled by the user");
  const QString timeOut = QStringLiteral("nothing moved for %1 seconds, the time-out").arg(Seconds);
  if (TimedOut) return timeOut;
  const QString curl = Error[0] ? QString::fromUtf8(Error) : QString::fromUtf8(curl_easy_strerror(Result));
  if (Result == CURLE_OPERATION_TIMEDOUT && Seconds > 0) return curl + QStringLiteral(": ") + timeOut;
  // The server's own words say more than curl's summary of them ("Access denied: 530").
  const QString reply = FtpLogText(LastReply);
  if (Result == CURLE_LOGIN_DENIED)
    return reply.isEmpty() ? curl : QStringLiteral("the server refused the login (%1)").arg(reply);
  if (Result == CURLE_USE_SSL_FAILED)
    return QStringLiteral("the server does not offer TLS (%1), so nothing was sent")
        .arg(reply.isEmpty() ? curl : reply);
  if (Result == CURLE_COULDNT_CONNECT || Result == CURLE_COULDNT_RESOLVE_HOST)
    return QStringLiteral("the server could not be reached (%1)").arg(curl);
  if (LastCode >= 400 && Result != CURLE_OK) return reply;
  return curl;
}

FailureCause FtpRequest::Cause() const {
  if (TimedOut || Result == CURLE_OPERATION_TIMEDOUT) return FailureCause::TimedOut;
  if (PeerRefused) return FailureCause::NotTrusted;
  switch (Result) {
    case CURLE_LOGIN_DENIED:
      return FailureCause::LoginRefused;
    case CURLE_USE_SSL_FAILED:
      return FailureCause::NoTls;
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return FailureCause::Unreachable;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSH:
      return FailureCause::SecureFailed;
    case CURLE_REMOTE_FILE_NOT_FOUND:
      return FailureCause::NotFound;
    case CURLE_REMOTE_DISK_FULL:
      return FailureCause::ServerFull;
    case CURLE_REMOTE_ACCESS_DENIED:
      return FailureCause::Refused;
    default:
      break;
  }
  if (LastCode >= 400 && Result != CURLE_OK) return FailureCause::Refused;
  switch (Result) {
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
      return FailureCause::ConnectionLost;
    default:
      return FailureCause::Unknown;
  }
}

QString FtpRequest::Words() const {
  if (TimedOut || (Result == CURLE_OPERATION_TIMEDOUT && Seconds > 0))
    return QStringLiteral("nothing moved for %1 seconds, the time-out").arg(Seconds);
  if (LastCode >= 400 && Result != CURLE_OK && !LastReply.isEmpty() && !PeerRefused) return FtpLogText(LastReply);
  return Error[0] ? QString::fromUtf8(Error) : QString::fromUtf8(curl_easy_strerror(Result));
}
