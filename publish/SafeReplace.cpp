#include "SafeReplace.h"

#include <QBuffer>

#include "FtpRequest.h"

namespace {

constexpr const char* kRenamesNoFiles = "- the server renames no files: the page was written in place";

QString Shown(const std::string& name) { return FtpLogText(QByteArray::fromStdString(name)); }

// Operations made while one lives are not cut short by an interrupt: the steps that move the page.
class Shielded {
 public:
  explicit Shielded(ServerFiles& files) : Files_(files) { Files_.Shield(true); }
  ~Shielded() { Files_.Shield(false); }
  Shielded(const Shielded&) = delete;
  Shielded& operator=(const Shielded&) = delete;

 private:
  ServerFiles& Files_;
};

}  // namespace

bool SafeReplace::Put(QIODevice& source, const std::string& target, const std::string& tag) {
  const std::string temporary = target + kUploadSuffix + tag;
  Files_.Remember(temporary);
  const FileReply upload = Files_.Store(temporary, source);
  if (!upload.Done) {
    if (Files_.Reachable(upload)) RemoveUpload(temporary);
    if (upload.RefusedNewFile && !Files_.Cancelled() && !Files_.Interrupted()) {
      Files_.Note(QStringLiteral("the server refused the new file \"%1\": %2").arg(Shown(temporary), upload.Reply));
      return PutInPlace(source, target, "- the folder allows no temporary file: the page was written in place");
    }
    Files_.Fail(QStringLiteral("upload of \"%1\" failed: %2").arg(Shown(target), upload.Reason), upload);
    return false;
  }
  if (!HasSize(temporary, source.size())) {
    RemoveUpload(temporary);
    return false;
  }
  const FileReply rename = Files_.Rename(temporary, target);
  if (rename.Done) {
    Files_.Forget(temporary);
    const Shielded replaced(Files_);  // the page is the new one: the check tells the truth of it
    return HasSize(target, source.size());
  }
  // A server that renames nothing at all gets the page written in place, as one that will not
  // rename onto the page does below.
  if (!rename.Interrupted && !Files_.Interrupted() && !Files_.Cancelled() && rename.RenameRefused) {
    Files_.Note(QStringLiteral("the server refused to rename \"%1\": %2").arg(Shown(temporary), rename.Reply));
    RemoveUpload(temporary);
    return PutInPlace(source, target, kRenamesNoFiles);
  }
  if (!rename.RenameStarted || rename.Interrupted) {
    if (Files_.Reachable(rename)) RemoveUpload(temporary);
    Files_.Fail(QStringLiteral("upload of \"%1\" failed: %2").arg(Shown(target), rename.Reason), rename);
    return false;
  }
  return ReplaceAside(source, target, temporary, target + kAsideSuffix + tag);
}

// Some servers do not rename onto an existing file: the old page waits aside until the new one is
// in place. Once the page starts to move, the steps are finished whatever the user does.
bool SafeReplace::ReplaceAside(QIODevice& source, const std::string& target, const std::string& temporary,
                               const std::string& aside) {
  const Shielded moving(Files_);
  Files_.Note(QStringLiteral("the server refused to rename \"%1\" over \"%2\"; moving \"%2\" aside first")
                  .arg(Shown(temporary), Shown(target)));
  Files_.Remember(aside);  // should the post end before the new page takes its name, the next login puts it back
  const FileReply away = Files_.Rename(target, aside);
  if (!away.Done) {
    if (away.Refused) Files_.Forget(aside);  // refused: the page has not moved
    if (!Files_.Reachable(away) || Files_.Cancelled()) return false;
    RemoveUpload(temporary);
    if (Files_.Interrupted()) {
      Files_.Fail(QStringLiteral("upload of \"%1\" failed: cancelled by the user").arg(Shown(target)),
                  QStringLiteral("cancelled by the user"), FailureCause::Unknown);
      return false;
    }
    return PutInPlace(source, target, kRenamesNoFiles);
  }
  const FileReply over = Files_.Rename(temporary, target);
  if (!over.Done) {
    Files_.Fail(
        QStringLiteral("upload of \"%1\" failed: %2; putting the old page back").arg(Shown(target), over.Reason), over);
    PutBackAside(aside, target, temporary);
    return false;
  }
  Files_.Forget(temporary);
  if (!HasSize(target, source.size())) return false;
  QString why;
  if (!Remove(aside, &why))
    Files_.Note(QStringLiteral("the old page \"%1\" could not be deleted: %2").arg(Shown(aside), why));
  return true;
}

// The new page did not take the page's name: the old one goes back under it.
void SafeReplace::PutBackAside(const std::string& aside, const std::string& target, const std::string& temporary) {
  if (Files_.Rename(aside, target).Done) {
    Files_.Forget(aside);
    RemoveUpload(temporary);
    return;
  }
  Files_.Note(
      QStringLiteral("the old page could not be put back: the server holds it as \"%1\" and the new one as \"%2\"")
          .arg(Shown(aside), Shown(temporary)));
}

// Where no second file can be made, the page itself is written; its old bytes are held in memory
// first and written back should the new page not arrive whole.
bool SafeReplace::PutInPlace(QIODevice& source, const std::string& target, const char* logLine) {
  QBuffer old;
  old.open(QIODevice::WriteOnly);
  const FileReply keep = Files_.Fetch(target, old);
  if (!keep.Done) {
    Files_.Fail(
        QStringLiteral("\"%1\" could not be read before writing it in place: %2").arg(Shown(target), keep.Reason),
        keep);
    return false;
  }
  old.close();
  source.seek(0);
  const FileReply write = Files_.Store(target, source);
  if (write.Done && HasSize(target, source.size())) {
    Files_.Show(logLine);
    return true;
  }
  if (!write.Done) Files_.Fail(QStringLiteral("upload of \"%1\" failed: %2").arg(Shown(target), write.Reason), write);
  // A refused store has not touched the page; anything else may have left it cut.
  if (!Files_.Reachable(write) || Files_.Cancelled() || (!write.Done && write.RefusedNewFile)) return false;
  old.open(QIODevice::ReadOnly);
  WriteBack(old, target);
  return false;
}

void SafeReplace::WriteBack(QIODevice& old, const std::string& target) {
  const Shielded restoring(Files_);
  const FileReply restore = Files_.Store(target, old);
  if (restore.Done && HasSize(target, old.size()))
    Files_.Note(QStringLiteral("the old page \"%1\" was written back").arg(Shown(target)));
  else
    Files_.Note(QStringLiteral("the old page \"%1\" could not be written back: %2").arg(Shown(target), restore.Reason));
}

// The file on the server holds as many bytes as were sent, as far as the server reports sizes.
bool SafeReplace::HasSize(const std::string& name, qint64 expected) {
  const qint64 size = Files_.Size(name);
  if (size == -2) return false;
  if (size == -1) {
    Files_.Note(QStringLiteral("the server reports no file sizes: \"%1\" could not be checked").arg(Shown(name)));
    return true;
  }
  if (size == expected) return true;
  Files_.Fail(
      QStringLiteral("\"%1\" holds %2 bytes on the server, but %3 were sent").arg(Shown(name)).arg(size).arg(expected),
      {}, FailureCause::Incomplete);
  return false;
}

void SafeReplace::RemoveUpload(const std::string& name) {
  Files_.Note(QStringLiteral("removing the unfinished upload \"%1\"").arg(Shown(name)));
  const Shielded cleaning(Files_);
  Remove(name);
}

// A file that cannot be removed stays on the list of pending uploads, for the next login.
bool SafeReplace::Remove(const std::string& name, QString* why) {
  const FileReply remove = Files_.Delete(name);
  if (!remove.Done) {
    if (why) *why = remove.Reason;
    return false;
  }
  Files_.Forget(name);
  return true;
}
