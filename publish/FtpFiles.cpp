// The FTP client's operations on the server's files: the five the safe replace is built on, the
// check that the user may write beside the page, and the clean-up of what cut uploads left.
#include <QBuffer>
#include <QRandomGenerator>

#include "CurlSession.h"
#include "FtpClient.h"
#include "FtpReplies.h"
#include "FtpRequest.h"
#include "PageText.h"
#include "SafeReplace.h"

namespace {

// A tag that no earlier attempt used, so that a retry never waits on a stalled upload's file.
std::string AttemptTag() {
  return QByteArray::number(QRandomGenerator::global()->generate(), 16).rightJustified(8, '0').toStdString();
}

// Replies that mean the server will not take a new file here (no right, no room), rather than
// that the connection failed.
bool RefusesNewFile(int code) { return code == 550 || code == 553 || code == 532 || code == 552 || code == 452; }

QString Shown(const std::string& name) { return FtpLogText(QByteArray::fromStdString(name)); }

}  // namespace

// The safe replace's view of the client: each operation one request over the client's session.
class FtpClient::Files : public ServerFiles {
 public:
  explicit Files(FtpClient& client) : Client_(client) {}

  FileReply Store(const std::string& path, QIODevice& source) override {
    Request request;
    const bool done = Client_.Store(path, source, request);
    return Client_.ReplyOf(request, done);
  }
  FileReply Fetch(const std::string& path, QIODevice& target) override {
    Request request;
    const bool done = Client_.Fetch(path, target, request);
    return Client_.ReplyOf(request, done);
  }
  FileReply Rename(const std::string& from, const std::string& to) override {
    Request request;
    const bool done = Client_.Rename(from, to, request);
    return Client_.ReplyOf(request, done);
  }
  // A refused delete counts as done where the server says that no such file is there.
  FileReply Delete(const std::string& path) override {
    Request request;
    const bool done = Client_.Delete(path, request) || (request.Result == CURLE_QUOTE_ERROR && Client_.Missing(path));
    return Client_.ReplyOf(request, done);
  }
  qint64 Size(const std::string& path) override { return Client_.ReportedFileSize(path); }

  bool Cancelled() const override { return Client_.Cancelled_; }
  bool Interrupted() const override { return Client_.Interrupted_; }
  bool Reachable(const FileReply& failed) const override { return Client_.Reachable(failed); }
  void Shield(bool on) override { Client_.Shielded_ += on ? 1 : -1; }
  void Note(const QString& text) override { Client_.Note(text); }
  void Show(const QByteArray& line) override { Client_.Display(line); }
  void Fail(const QString& text, const QString& reason, FailureCause cause) override {
    Client_.Fail(text, reason, cause);
  }
  void Fail(const QString& text, const FileReply& failed) override { Client_.Fail(text, failed); }
  void Remember(const std::string& name) override { Client_.Remember(name); }
  void Forget(const std::string& name) override { Client_.Forget(name); }

 private:
  FtpClient& Client_;
};

// The page is replaced so that the server holds one whole page at every moment (see SafeReplace).
bool FtpClient::Put() {
  LastFailure_.clear();
  if (!Validate() || !NamesFile()) return false;
  QFile source(LocalFileName);
  if (!source.open(QIODevice::ReadOnly)) {
    Fail(FileMessage("read", LocalFileName, source.errorString()), {}, FailureCause::LocalFile);
    return false;
  }
  Files files(*this);
  return SafeReplace(files).Put(source, RemotePath(), AttemptTag());
}

// What the replace and the clean-up act on: how the request ended and why.
FileReply FtpClient::ReplyOf(const Request& request, bool done) const {
  const CURLcode r = request.Result;
  FileReply reply;
  reply.Done = done;
  reply.Unsent = r == CURLE_OK && !done;
  reply.Lost = r == CURLE_OPERATION_TIMEDOUT || r == CURLE_ABORTED_BY_CALLBACK || r == CURLE_LOGIN_DENIED ||
               r == CURLE_COULDNT_CONNECT || r == CURLE_COULDNT_RESOLVE_HOST;
  reply.Interrupted = request.Interrupted;
  reply.Refused = r == CURLE_QUOTE_ERROR;
  reply.RefusedNewFile = r == CURLE_UPLOAD_FAILED && RefusesNewFile(request.LastCode);
  reply.RenameStarted = request.RenameFromAccepted;
  reply.RenameRefused = RefusesRename(request);
  reply.Reason = request.Reason();
  reply.Reply = FtpLogText(request.LastReply);
  reply.Cause = request.Cause();
  reply.Code = request.LastCode;
  reply.Words = request.Words();
  return reply;
}

// A request that never ran was stopped by a check that already said why.
void FtpClient::Fail(const QString& text, const FileReply& failed) {
  if (failed.Unsent && !failed.Interrupted && !LastFailure_.isEmpty()) {
    Note(text);
    return;
  }
  Fail(text, failed.Reason, failed.Interrupted ? FailureCause::Unknown : failed.Cause);
  LastCode_ = failed.Code >= 400 ? failed.Code : 0;
  LastWords_ = failed.Interrupted ? LastFailure_ : failed.Words;
}

void FtpClient::Fail(const QString& text, const Request& request) { Fail(text, ReplyOf(request, false)); }

bool FtpClient::Rename(const std::string& from, const std::string& to, Request& request) {
  if (OverSsh()) return Send({"rename \"" + SshPath(from) + "\" \"" + SshPath(to) + "\""}, request);
  return Send({"RNFR " + from, "RNTO " + to}, request);
}

bool FtpClient::Delete(const std::string& name, Request& request) {
  return Send({OverSsh() ? "rm \"" + SshPath(name) + "\"" : "DELE " + name}, request);
}

// Relative paths in SFTP's commands start where the login does, as "~" does in its addresses.
std::string FtpClient::SshPath(const std::string& name) const { return name; }

bool FtpClient::Send(std::vector<std::string> commands, Request& request) {
  request.What = Request::Commands;
  request.Before = std::move(commands);
  return Perform(request);
}

bool FtpClient::Fetch(const std::string& path, QIODevice& target, Request& request) {
  request.What = Request::Download;
  request.Path = path;
  request.Target = &target;
  return Perform(request);
}

bool FtpClient::Store(const std::string& path, QIODevice& source, Request& request) {
  request.What = Request::Upload;
  request.Path = path;
  request.Source = &source;
  return Perform(request);
}

qint64 FtpClient::ReportedFileSize(const std::string& name) {
  if (OverSsh()) {
    Request ask;
    ask.What = Request::Commands;
    ask.Path = name;
    if (!Perform(ask)) {
      Fail(QStringLiteral("the size of \"%1\" could not be read: %2").arg(Shown(name), ask.Reason()), ask);
      return -2;
    }
    curl_off_t size = -1;
    curl_easy_getinfo(Session_->Handle(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &size);
    return size;
  }
  for (const char* command : {"SIZE ", "MLST "}) {
    Request ask;
    // Servers give the size in bytes only in binary mode, which a fresh connection is not in.
    std::vector<std::string> commands{command + name};
    if (!Binary_) commands.insert(commands.begin(), "TYPE I");
    if (!Send(std::move(commands), ask)) {
      if (ask.LastCode == 500 || ask.LastCode == 502 || ask.LastCode == 504) continue;  // not a command of this server
      Fail(QStringLiteral("the size of \"%1\" could not be read: %2").arg(Shown(name), ask.Reason()), ask);
      return -2;
    }
    const qint64 size = FtpReportedSize(ask.Replies);
    if (size >= 0) return size;
  }
  return -1;
}

// Why the probe could not be stored, and what the user can do about it.
void FtpClient::ExplainRefusal(WriteCheck& check, const Request& upload) const {
  const QString reply = upload.Reason();
  const bool noRoom = upload.LastCode == 552 || upload.LastCode == 452 || upload.Result == CURLE_REMOTE_DISK_FULL;
  const bool refused = (upload.Result == CURLE_UPLOAD_FAILED && RefusesNewFile(upload.LastCode)) ||
                       upload.Result == CURLE_REMOTE_ACCESS_DENIED ||
                       (OverSsh() && upload.Result == CURLE_UPLOAD_FAILED);
  if (noRoom) {
    check.Failure = QStringLiteral("the server has no room for it (%1)").arg(reply);
    check.Advice = QStringLiteral("Make room on the server, or ask the host for more space.");
  } else if (refused) {
    check.Failure = QStringLiteral("the server refused to store it (%1)").arg(reply);
    check.Advice = QStringLiteral("Check that the user may write in that folder, or ask the host to allow it.");
  } else {
    check.Failure = reply;
    check.Advice = QStringLiteral("Check the connection and try again.");
  }
}

bool FtpClient::CheckWritable(WriteCheck& check) {
  check = {};
  LastFailure_.clear();
  if (!Validate() || !NamesFile()) {
    check.Failure = LastFailure_;
    check.Removed = true;  // nothing was sent
    return !Cancelled_ && !Interrupted_;
  }
  check.Name = RemotePath() + kUploadSuffix + AttemptTag();
  // Written down first, as an upload's name is: a file that stays behind goes at the next login.
  QString listed;
  check.Kept = !Pending_.Path().isEmpty() && Pending_.Add(ServerKey(), check.Name, listed);
  if (!listed.isEmpty())
    Note(FileMessage("written", Pending_.Path(), listed) +
         QStringLiteral("; should the check be cut, its file \"%1\" stays on the server").arg(Shown(check.Name)));
  const QByteArray probe = "Brevilo checks that it may write in this folder; this file is removed at once.\r\n";
  QBuffer source;
  source.setData(probe);
  source.open(QIODevice::ReadOnly);
  Request upload;
  if (Store(check.Name, source, upload)) {
    const qint64 size = ReportedFileSize(check.Name);
    check.SizeShown = size >= 0;
    check.Stored = size == -1 || size == probe.size();
    if (size == -2) {
      check.Failure = QStringLiteral("the server took it but did not tell its size (%1)").arg(LastFailure_);
      check.Advice = QStringLiteral("Try again; should it fail again, ask the host what the server refuses.");
    } else if (!check.Stored) {
      check.Failure = QStringLiteral("the server kept %1 of the %2 bytes sent").arg(size).arg(probe.size());
      check.Advice = QStringLiteral("Posts would arrive cut: ask the host whether the space on the server is used up.");
    }
  } else {
    ExplainRefusal(check, upload);
  }
  if (!Reachable(upload)) {
    check.RemoveFailure = upload.Reason();
    return false;
  }
  const Shield cleaning(*this);
  Request remove;
  check.Removed = Delete(check.Name, remove) || (remove.Result == CURLE_QUOTE_ERROR && Missing(check.Name));
  if (!check.Removed) {
    check.RemoveFailure = remove.Reason();
    return Reachable(remove) && !Interrupted_;
  }
  QString forgotten;
  if (check.Kept && !Pending_.Remove(ServerKey(), check.Name, forgotten))
    Note(FileMessage("written", Pending_.Path(), forgotten) +
         QStringLiteral("; \"%1\" is looked for again at the next connection").arg(Shown(check.Name)));
  return !Interrupted_ && !Cancelled_;
}

// Whether the server can still be asked to clean up after a failed request.
bool FtpClient::Reachable(const FileReply& failed) const {
  if (Interrupted_ && !Cancelled_) return true;  // over a fresh connection
  return !Cancelled_ && !PeerRefused_ && !failed.Lost;
}

bool FtpClient::Reachable(const Request& request) const { return Reachable(ReplyOf(request, false)); }

// A refused delete leaves the name on the list unless the server says that no such file is there.
bool FtpClient::DeleteLeftover(const std::string& name, QString* why) {
  const FileReply remove = Files(*this).Delete(name);
  if (!remove.Done) {
    if (why) *why = remove.Reason;
    return false;
  }
  Forget(name);
  return true;
}

// Whether a file stands at name, as far as the server tells: its size is given, or refused as that
// of no file.
FtpClient::Presence FtpClient::Find(const std::string& name) {
  if (OverSsh()) {
    Request ask;
    ask.What = Request::Commands;
    ask.Path = name;
    if (Perform(ask)) return There;
    return ask.Result == CURLE_REMOTE_FILE_NOT_FOUND ? Gone : Unknown;
  }
  for (const char* command : {"SIZE ", "MLST "}) {
    Request ask;
    // Always binary: this follows a refused command, after which curl may have logged in afresh in
    // text mode, where servers refuse SIZE with the 550 that would mean no such file.
    std::vector<std::string> commands{"TYPE I", command + name};
    if (Send(std::move(commands), ask)) return There;
    if (ask.LastCode == 550) return Gone;
    // 500, 502 and 504: not a command of this server; any other refusal tells nothing of the file.
    if (ask.LastCode != 500 && ask.LastCode != 502 && ask.LastCode != 504) return Unknown;
  }
  return Unknown;
}

// An old page moved aside for its successor goes back in place where the successor never took its
// name; beside the page, it is only a leftover.
bool FtpClient::PutBack(const std::string& aside, const std::string& page, QString& why) {
  switch (Find(page)) {
    case There:
      return DeleteLeftover(aside, &why);
    case Unknown:
      why = QStringLiteral("the server does not tell whether \"%1\" is there").arg(Shown(page));
      return false;
    case Gone:
      break;
  }
  Request back;
  if (Rename(aside, page, back)) {
    Note(QStringLiteral("the old page \"%1\" was put back in place").arg(Shown(page)));
  } else if (!(back.Result == CURLE_QUOTE_ERROR && Missing(aside))) {
    why = back.Reason();
    return false;
  }
  Forget(aside);
  return true;
}

// What uploads that did not finish left on this server, taken away once it is logged in again.
void FtpClient::RemoveLeftovers() {
  std::vector<std::string> names;
  QString reason;
  if (!Pending_.Names(ServerKey(), names, reason)) {
    Note(FileMessage("read", Pending_.Path(), reason) +
         QStringLiteral("; files that unfinished uploads left on the server stay there until it can be read"));
    return;
  }
  for (const std::string& name : names) {
    const std::size_t aside = name.rfind(kAsideSuffix);
    if (aside != std::string::npos) {
      Note(QStringLiteral("\"%1\" was moved aside by a post that did not finish").arg(Shown(name)));
      if (!PutBack(name, name.substr(0, aside), reason))
        Note(QStringLiteral("\"%1\" could not be put back or removed: %2; it is tried again at the next connection")
                 .arg(Shown(name), reason));
      continue;
    }
    Note(QStringLiteral("removing \"%1\", left by an upload that did not finish").arg(Shown(name)));
    if (!DeleteLeftover(name, &reason))
      Note(QStringLiteral("\"%1\" could not be removed: %2; it is tried again at the next connection")
               .arg(Shown(name), reason));
  }
}

// The account, the host and the protocol's family: FTP, with or without TLS, sees one login folder and
// SFTP another.
QByteArray FtpClient::ServerKey() const {
  const auto [host, port] = Endpoint();
  return (OverSsh() ? "sftp://" : "ftp://") + QByteArray::fromStdString(UserName).toPercentEncoding() + '@' +
         QByteArray::fromStdString(host) + ':' + QByteArray::number(port);
}

void FtpClient::Remember(const std::string& name) {
  QString reason;
  if (!Pending_.Add(ServerKey(), name, reason))
    Note(FileMessage("written", Pending_.Path(), reason) +
         QStringLiteral("; should this upload be cut, its file \"%1\" stays on the server").arg(Shown(name)));
}

void FtpClient::Forget(const std::string& name) {
  QString reason;
  if (!Pending_.Remove(ServerKey(), name, reason))
    Note(FileMessage("written", Pending_.Path(), reason) +
         QStringLiteral("; \"%1\" is looked for again at the next connection").arg(Shown(name)));
}

bool FtpClient::RefusesRename(const Request& rename) const {
  if (OverSsh() || rename.Result != CURLE_QUOTE_ERROR || rename.RenameFromAccepted) return false;
  return rename.LastSent.startsWith("RNFR ") && rename.LastCode >= 500 && rename.LastCode < 600;
}
