// Drafts: the records of an open page as the user changed them, kept in a file beside the
// configuration until they are posted, so that a crash or a failed post loses nothing.
//
// drafts/<page name>-<16 hex digits>.draft, one file per server page; the digits are a hash of
// the server, the account and the page's path, and the name keeps only letters, digits, "." and
// "-" of the page's file name. Each file holds three record streams: the header (one record:
// Kind, Server, Path, Size, Sha256, Saved), the page's records as downloaded at Connect, and the
// user's records.
#pragma once

#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QString>
#include <QThreadPool>
#include <QTimer>

#include "PostBox.h"
#include "PageMerge.h"

class TlxCustomDBData;
class TlxTextCodec;

// A page as it was downloaded: where, how long, and the SHA-256 of its bytes.
struct PageIdentity {
  std::string Path;
  qint64 Size = -1;
  QByteArray Modified;  // the server's time of its last change (MDTM); empty when unknown
  // A large page is hashed on a thread of its own while the page is read; Sha256 waits for it.
  static PageIdentity Of(std::string path, const QByteArray& bytes);
  static PageIdentity Known(std::string path, qint64 size, QByteArray sha256);
  QByteArray Sha256() const { return Hash_.valid() ? Hash_.get() : QByteArray(); }  // in hex
  bool SameBytes(const PageIdentity& other) const { return Size == other.Size && Sha256() == other.Sha256(); }

 private:
  std::shared_future<QByteArray> Hash_;
};
// The SHA-256 of the bytes, in hex.
QByteArray Sha256Hex(const QByteArray& bytes);

// Records shared between the cycle and the drafts it hands to the writer, copied never.
using SharedRecords = std::shared_ptr<const std::vector<MergeRecord>>;
inline SharedRecords Shared(std::vector<MergeRecord> records) {
  return std::make_shared<const std::vector<MergeRecord>>(std::move(records));
}

struct Draft {
  QString Kind;        // "news" or "links"
  std::string Server;  // host and account
  PageIdentity Page;   // the page the changes were made to
  QDateTime Saved;
  std::vector<std::string> Fields;
  SharedRecords Base;                // the page's records as downloaded
  std::vector<MergeRecord> Records;  // the user's records
};

// A holder's records as values, field by field, and back.
std::vector<MergeRecord> RecordsOf(const TlxCustomDBData& data);
std::vector<std::string> FieldsOf(const TlxCustomDBData& data);
void PutRecords(TlxCustomDBData& data, const std::vector<MergeRecord>& records);
// A record as the conflict dialog shows it, a "Field: value" line for each field with a value;
// empty for none.
QString RecordText(const std::vector<std::string>& fields, const std::optional<MergeRecord>& record,
                   const TlxTextCodec& codec);

// A page's draft moves aside rather than being lost: a draft the user turned down, or one of an
// earlier run that this run's changes would replace, is renamed "<file>.aside-<time>" and kept until
// the page is next posted, or for a week; one that cannot be read is renamed "<file>.unreadable"
// and kept, like an unreadable configuration. A draft on the disk goes only once what it holds is
// posted or is back in the records.
class DraftStore : public QObject {
  Q_OBJECT
 public:
  // folder: the configuration folder, ending with a separator; empty keeps no drafts. Drafts set
  // aside more than a week before now are removed.
  explicit DraftStore(QString configFolder, QObject* owner = nullptr);
  ~DraftStore() override;

  bool Enabled() const { return !Folder_.isEmpty(); }
  QString FileFor(const std::string& server, const std::string& path) const;
  // The draft kept for the page; none when there is none. A file that cannot be read (damaged,
  // empty, of a newer version, a link) is renamed aside, and error says what is wrong and where it is.
  // A draft read is neither written over nor removed until Adopt.
  std::optional<Draft> Read(const std::string& server, const std::string& path, QString& error);
  // Whether any draft file is on the disk: where none is, no page need look for its own.
  bool AnyOnDisk() const;

  // The records of the page changed: within a second `make` is asked for the draft and it is
  // written (none: the records are those downloaded, and a draft this run wrote goes).
  void Changed(const QString& file, std::function<std::optional<Draft>()> make);
  // Writes every draft now due, and waits until it is on the disk.
  void Flush();
  // The page was posted: its draft goes, written or due, with the drafts set aside for it.
  void Remove(const QString& file);
  // The draft's changes are back in the records: the page's next draft replaces it.
  void Adopt(const QString& file) { Own_.insert(file); }
  // The user turned the draft down: it is renamed aside; the new name, or empty when it could not be.
  QString SetAside(const QString& file);
  // A draft this version cannot use: renamed "<file>.unreadable"; the new name, or empty.
  QString KeepUnreadable(const QString& file);
  // A draft could not be written: the reason, once for each run of failures.
  std::function<void(const QString&)> OnError;
  // Drafts are written again after a failure.
  std::function<void()> OnRecovered;

  static constexpr int kDelayMs = 500;  // from the first unsaved change to its write
  static constexpr int kAsideDays = 7;  // how long a draft set aside is kept without a post

 private:
  void WriteDue();
  void Write(const QString& file, Draft draft, bool replacesForeign);
  void Failed(const QString& reason);
  void Prune() const;

  QString Folder_;
  QTimer Timer_;
  std::map<QString, std::function<std::optional<Draft>()>> Due_;
  QThreadPool Writer_;  // one thread: the writes of a file keep their order
  PostBox* Box_;        // a child: the writer's outcome comes back to this thread
  bool Failing_ = false;
  QSet<QString> Own_;  // drafts this run wrote or took over; any other on the disk is never written over
};
