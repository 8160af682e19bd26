// Files of the user's own, private to the user, and the scratch file a page is written to beside
// its name before it takes the name.
#include "PageText.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSaveFile>

namespace {

// A name beside path that no file has yet: path, a dot and eight hex digits.
QString ScratchName(const QString& path) {
  return path + QLatin1Char('.') +
         QString::number(QRandomGenerator::global()->generate(), 16).rightJustified(8, QLatin1Char('0'));
}

}  // namespace

bool MakePrivateFolder(const QString& path, QString& reason) {
  const QByteArray name = QFile::encodeName(QDir::cleanPath(path));
  struct stat folder {};
  if (::lstat(name.constData(), &folder) != 0) {
    if (!QDir().mkpath(path) || ::lstat(name.constData(), &folder) != 0) {
      reason = QStringLiteral("the folder \"%1\" could not be made").arg(QDir::toNativeSeparators(path));
      return false;
    }
  }
  if (S_ISLNK(folder.st_mode) || !S_ISDIR(folder.st_mode)) {
    reason = QStringLiteral("\"%1\" is %2, not a folder of Brevilo's own")
                 .arg(QDir::toNativeSeparators(path),
                      S_ISLNK(folder.st_mode) ? QStringLiteral("a symbolic link") : QStringLiteral("a file"));
    return false;
  }
  if ((folder.st_mode & 0077) != 0 && ::chmod(name.constData(), folder.st_mode & 0700) != 0) {
    reason = QStringLiteral("the folder \"%1\" could not be made private: %2")
                 .arg(QDir::toNativeSeparators(path), QString::fromLocal8Bit(std::strerror(errno)));
    return false;
  }
  return true;
}

bool MakePrivate(QFileDevice& file) { return file.handle() >= 0 && ::fchmod(file.handle(), 0600) == 0; }

bool PlainFileOrNone(const QString& path, QString& reason) {
  struct stat found {};
  if (::lstat(QFile::encodeName(path).constData(), &found) != 0 || S_ISREG(found.st_mode)) return true;
  reason =
      S_ISLNK(found.st_mode) ? QStringLiteral("it is a symbolic link") : QStringLiteral("it is not a regular file");
  return false;
}

bool WritePrivateFile(const QString& path, const QByteArray& bytes, QString& reason) {
  if (!PlainFileOrNone(path, reason)) return false;
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || !MakePrivate(file) || file.write(bytes) != bytes.size()) {
    reason = file.errorString();
    file.cancelWriting();
    return false;
  }
  return CommitWhole(file, reason);
}

ScratchFile::~ScratchFile() { cancelWriting(); }

bool ScratchFile::open(OpenMode mode) {
  if (isOpen()) return false;
  // A link planted where the working copy belongs would have the download written elsewhere.
  struct stat target {};
  const bool exists = ::lstat(QFile::encodeName(Path_).constData(), &target) == 0;
  if (exists && S_ISLNK(target.st_mode)) {
    setErrorString(QStringLiteral("it is a symbolic link, and Brevilo writes no file through one; remove the link"));
    return false;
  }
  if (exists && !S_ISREG(target.st_mode)) {
    setErrorString(QStringLiteral("it is not a regular file"));
    return false;
  }
  // Unbuffered: every write reaches the system at once, so that a full disk shows at the write.
  const OpenMode writing =
      (mode & ~QIODevice::ReadOnly) | QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered;
  for (int attempt = 0; attempt < 8; ++attempt) {
    setFileName(ScratchName(Path_));
    if (QFile::open(writing)) {
      ::fchmod(handle(), exists ? target.st_mode & 07777 : 0600);  // the file keeps its permissions
      Pending_ = true;
      return true;
    }
    if (error() != QFileDevice::OpenError || !QFile::exists(fileName())) break;  // a name in use is tried again
  }
  return false;
}

namespace {

// Removes a file by name at once; dropping the cached pages of a large one, which takes a few
// milliseconds, is left to a thread of its own that holds the file open until then.
void RemoveByName(const QByteArray& path, off_t size) {
  constexpr off_t kLarge = off_t{1} << 20;
  const int held = size < kLarge ? -1 : ::open(path.constData(), O_RDONLY | O_CLOEXEC);
  ::unlink(path.constData());
  if (held < 0) return;
  try {
    std::thread([held] { ::close(held); }).detach();
  } catch (const std::system_error&) {
    ::close(held);
  }
}

// Gives written the name target. ext4 writes a file out at once when a rename replaces another
// one (its guard for programs that skip fsync), so an existing target swaps names with the new
// file and is removed under the other name; the bytes stay in the cache as a scratch file may.
bool ReplaceByName(const QByteArray& written, const QByteArray& target) {
#if defined(__linux__) && defined(RENAME_EXCHANGE)
  struct stat existing {};
  if (::lstat(target.constData(), &existing) == 0 && S_ISREG(existing.st_mode) &&
      ::renameat2(AT_FDCWD, written.constData(), AT_FDCWD, target.constData(), RENAME_EXCHANGE) == 0) {
    RemoveByName(written, existing.st_size);
    return true;
  }
#endif
  return ::rename(written.constData(), target.constData()) == 0;
}

}  // namespace

bool ScratchFile::commit() {
  if (!Pending_) return false;
  close();
  if (error() == QFileDevice::NoError) {
    if (ReplaceByName(QFile::encodeName(fileName()), QFile::encodeName(Path_))) {
      Pending_ = false;
      return true;
    }
    const int failure = errno;
    setErrorString(QString::fromLocal8Bit(std::strerror(failure)));
  }
  const QString why = errorString();
  cancelWriting();
  setErrorString(why);
  return false;
}

void ScratchFile::cancelWriting() {
  if (!Pending_) return;
  Pending_ = false;
  close();
  QFile::remove(fileName());
}
