// The replace of a page on the server so that the server holds one whole page at every moment,
// built on five operations on the server's files. FtpClient gives them over curl; tests give them
// over a fake. Runs on the caller's thread, one operation after the other.
#pragma once

#include <string>

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include "FailureText.h"

class QIODevice;

// Uploads go to a name of their own beside the target first, so that a cut upload never
// replaces a page; a page that must make room for its successor waits under the other name.
inline constexpr const char* kUploadSuffix = ".brevilo-upload-";
inline constexpr const char* kAsideSuffix = ".brevilo-old-";

// How one operation on the server's files ended, as far as the replace acts on it.
struct FileReply {
  bool Done = false;
  bool Unsent = false;          // stopped before anything was sent, by a check that already said why
  bool Lost = false;            // the connection is of no use to clean up with (time-out, no login)
  bool Interrupted = false;     // ended by the user's interrupt
  bool Refused = false;         // the server refused the command itself
  bool RefusedNewFile = false;  // a store refused for want of right or room: the file is untouched
  bool RenameStarted = false;   // a rename whose first half the server took: it may rename, not onto the page
  bool RenameRefused = false;   // a rename refused at its first half: the server renames no files
  QString Reason;               // why it failed, in the server's words where it gave any
  QString Reply;                // the server's last line
  FailureCause Cause = FailureCause::Unknown;
  int Code = 0;   // the server's last reply code
  QString Words;  // the server's or the system's own words
};

class ServerFiles {
 public:
  virtual ~ServerFiles() = default;

  virtual FileReply Store(const std::string& path, QIODevice& source) = 0;
  virtual FileReply Fetch(const std::string& path, QIODevice& target) = 0;
  virtual FileReply Rename(const std::string& from, const std::string& to) = 0;
  // Done once the file is gone: deleted, or the server has no file by that name.
  virtual FileReply Delete(const std::string& path) = 0;
  // The size the server reports, -1 where it reports none, -2 when asking failed (told as a failure).
  virtual qint64 Size(const std::string& path) = 0;

  virtual bool Cancelled() const = 0;
  virtual bool Interrupted() const = 0;
  // Whether the server can still be asked to clean up after the failed operation.
  virtual bool Reachable(const FileReply& failed) const = 0;
  // While shielded, operations are not cut short by the user's interrupt.
  virtual void Shield(bool on) = 0;
  // A note in the log; a line shown as it stands; a note that ends the operation with its reason.
  virtual void Note(const QString& text) = 0;
  virtual void Show(const QByteArray& line) = 0;
  virtual void Fail(const QString& text, const QString& reason, FailureCause cause) = 0;
  virtual void Fail(const QString& text, const FileReply& failed) = 0;
  // The temporary names written down until their file is gone, for the next login to remove.
  virtual void Remember(const std::string& name) = 0;
  virtual void Forget(const std::string& name) = 0;
};

// The new page is stored under a name of its own and checked, then renamed over the page; a server
// that will not rename onto an existing name gets the old page moved aside first and deleted last,
// and where no second file can be made or renamed, the page is written in place. The new page's name
// is written down before it is sent, so that what a cut upload leaves goes at the next login.
class SafeReplace {
 public:
  explicit SafeReplace(ServerFiles& files) : Files_(files) {}

  // Replaces target by the bytes of source; tag makes the temporary names this attempt's own.
  bool Put(QIODevice& source, const std::string& target, const std::string& tag);

 private:
  bool ReplaceAside(QIODevice& source, const std::string& target, const std::string& temporary,
                    const std::string& aside);
  void PutBackAside(const std::string& aside, const std::string& target, const std::string& temporary);
  bool PutInPlace(QIODevice& source, const std::string& target, const char* logLine);
  void WriteBack(QIODevice& old, const std::string& target);
  bool HasSize(const std::string& name, qint64 expected);
  void RemoveUpload(const std::string& name);
  bool Remove(const std::string& name, QString* why = nullptr);

  ServerFiles& Files_;
};
