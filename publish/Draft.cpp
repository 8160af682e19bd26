/*
 * Keeps a page's edited records as draft files and reads them back. Changed notes a maker for a
 * file, the timer runs WriteDue, and Write puts the resulting draft on disk from the one writer
 * thread, posting the outcome back through Box_. Own_ names the files this run has written, so
 * that a draft found from an earlier run is renamed aside before a new one takes its place.
 * SetAside and Remove wait for the writer before they touch a file, or a queued write could bring
 * it back.
 */
#include "Draft.h"

#include <system_error>
#include <utility>

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTimeZone>

#include <cstdio>
#include <cstring>

#include <openssl/evp.h>

#include "lxDBData.h"
#include "lxText.h"
#include "PageText.h"

namespace {

// The order matters: Write fills the header in it, and Read compares the names in it and then
// takes the values by position, h[0] to h[5].
constexpr const char* kHeaderFields[] = {"Kind", "Server", "Path", "Size", "Sha256", "Saved"};
// The drafts' format: a later one is named in a header field "Format"; this first one needs none.
constexpr long long kFormat = 1;

// Makes one table of a draft file. ok only ever goes from true to false, so one flag can gather
// the outcome of several calls.
QByteArray Stream(const std::vector<std::string>& fields, const std::vector<MergeRecord>& records, bool& ok) {
  TlxDBData data;
  for (const std::string& field : fields) data.AddField(field);
  PutRecords(data, records);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  ok = data.SaveToStream(buffer) && ok;
  return bytes;
}

// Reads one table from where the buffer stands and leaves it behind that table, so that Read can
// call this three times in a row.
bool Load(QBuffer& buffer, std::vector<std::string>& fields, std::vector<MergeRecord>& records) {
  TlxDBData data;
  if (!data.LoadFromStream(buffer)) return false;
  fields = FieldsOf(data);
  records = RecordsOf(data);
  return true;
}

}  // namespace

// Lower-case hex, 64 characters. Qt's own hash steps in when OpenSSL's digest call fails, so the
// caller gets a result either way.
QByteArray Sha256Hex(const QByteArray& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes.constData(), static_cast<std::size_t>(bytes.size()), digest, &length, EVP_sha256(), nullptr) !=
      1)
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
  return QByteArray(reinterpret_cast<const char*>(digest), static_cast<qsizetype>(length)).toHex();
}

// Pages of 1,048,576 bytes or more are hashed on a thread of their own and the identity is
// returned at once; whoever asks for the hash first waits for it. The lambda holds its own
// QByteArray, so the caller's may go away. Copies of the identity share one future, and the last
// of them to go waits for a hash still running.
PageIdentity PageIdentity::Of(std::string path, const QByteArray& bytes) {
  constexpr qsizetype kHashedAside = qsizetype(1) << 20;  // below, a thread costs more than the hash
  PageIdentity page;
  page.Path = std::move(path);
  page.Size = bytes.size();
  if (bytes.size() >= kHashedAside) {
    try {
      page.Hash_ = std::async(std::launch::async, [bytes] { return Sha256Hex(bytes); }).share();
      return page;
    } catch (const std::system_error&) {
      // no thread to be had: hashed here
    }
  }
  std::promise<QByteArray> hash;
  hash.set_value(Sha256Hex(bytes));
  page.Hash_ = hash.get_future().share();
  return page;
}

// The hash is taken as given, not computed, and wrapped in a future that is already fulfilled, so
// both ways of making an identity are read alike.
PageIdentity PageIdentity::Known(std::string path, qint64 size, QByteArray sha256) {
  PageIdentity page;
  page.Path = std::move(path);
  page.Size = size;
  std::promise<QByteArray> hash;
  hash.set_value(std::move(sha256));
  page.Hash_ = hash.get_future().share();
  return page;
}

std::vector<std::string> FieldsOf(const TlxCustomDBData& data) {
  std::vector<std::string> fields;
  for (int column = 0; column < data.FieldCount(); ++column) fields.push_back(data.FieldName(column));
  return fields;
}

std::vector<MergeRecord> RecordsOf(const TlxCustomDBData& data) {
  std::vector<MergeRecord> records(static_cast<std::size_t>(data.RecordCount()));
  const int columns = data.FieldCount();
  for (int row = 0; row < data.RecordCount(); ++row) {
    MergeRecord& record = records[static_cast<std::size_t>(row)];
    record.reserve(static_cast<std::size_t>(columns));
    for (int column = 0; column < columns; ++column)
      record.emplace_back(std::string_view(TlxValueText(data, column, row)));
  }
  return records;
}

// The fields must have been added before, since they bound the columns. A record that is too short
// leaves its last fields unset, and surplus values are dropped.
void PutRecords(TlxCustomDBData& data, const std::vector<MergeRecord>& records) {
  data.ClearRecords();
  const int columns = data.FieldCount();
  for (const MergeRecord& record : records) {
    const int row = data.AppendRecord();
    for (int column = 0; column < columns && column < static_cast<int>(record.size()); ++column)
      data.SetValueAtIndex(column, row, record[static_cast<std::size_t>(column)]);
  }
}

// One "field: value" line for each value that is not empty. Fields Name and City with the values
// "Ann" and "" give just "Name: Ann". No record at all gives the same empty text as a record with
// only empty values.
QString RecordText(const std::vector<std::string>& fields, const std::optional<MergeRecord>& record,
                   const TlxTextCodec& codec) {
  QString text;
  if (!record) return text;
  for (std::size_t column = 0; column < fields.size() && column < record->size(); ++column) {
    if ((*record)[column].empty()) continue;
    if (!text.isEmpty()) text += QLatin1Char('\n');
    text += QString::fromStdString(fields[column]) + QStringLiteral(": ") + codec.ToText((*record)[column]);
  }
  return text;
}

// configFolder must end in a slash, as "drafts/" is appended to it directly.
DraftStore::DraftStore(QString configFolder, QObject* owner)
    : QObject(owner),
      Folder_(configFolder.isEmpty() ? QString() : configFolder + QStringLiteral("drafts/")),
      Box_(new PostBox(this)) {
  Timer_.setSingleShot(true);
  Timer_.setInterval(kDelayMs);
  connect(&Timer_, &QTimer::timeout, this, &DraftStore::WriteDue);
  // With a single thread the writes run in the order they were started, so the newest draft of a
  // file lands last.
  Writer_.setMaxThreadCount(1);
  Prune();
}

// Queued writes use this object, so they must end first. Changes still waiting in Due_ are not
// written here; that takes a Flush.
DraftStore::~DraftStore() { Writer_.waitForDone(); }

// The readable part is only for people: up to 60 characters of the last path segment, others than
// letters, digits, dot and hyphen turned to "_". The 16 hex digits, taken from server and path
// together, tell pages apart: /a/my page.htm and /b/my page.htm both start with "my_page.htm-" but
// end differently.
QString DraftStore::FileFor(const std::string& server, const std::string& path) const {
  const std::string name = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
  QString safe;
  for (const char c : name.substr(0, 60)) {
    const bool plain =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
    safe += plain ? QLatin1Char(c) : QLatin1Char('_');
  }
  const QByteArray key = QByteArray::fromStdString(server + '\n' + path);
  const QString hash = QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(16));
  return Folder_ + safe + QLatin1Char('-') + hash + QStringLiteral(".draft");
}

// Files set aside end in their suffix, not in ".draft", and so do not count. Hidden files do,
// since a page name may start with a dot.
bool DraftStore::AnyOnDisk() const {
  return Enabled() && !QDir(Folder_, QStringLiteral("*.draft")).isEmpty(QDir::Files | QDir::Hidden | QDir::System);
}

namespace {

constexpr const char* kAside = ".aside-";
constexpr const char* kAsideTime = "yyyyMMdd-hhmmss";

// The next name of "<file><suffix>", "<file><suffix>.2", ... that no file has.
QString FreeName(const QString& file, const QString& suffix) {
  QString name = file + suffix;
  // A link with a missing target does not "exist" for Qt, so links are asked for separately. The
  // name must be free because rename would replace what stands there.
  for (int copy = 2; QFileInfo(name).exists() || QFileInfo(name).isSymLink(); ++copy)
    name = file + suffix + QStringLiteral(".%1").arg(copy);
  return name;
}

// Renames what stands at file (a link itself, never its target); the new name, or empty.
QString MoveAside(const QString& file, const QString& suffix) {
  const QString aside = FreeName(file, suffix);
  return ::rename(QFile::encodeName(file).constData(), QFile::encodeName(aside).constData()) == 0 ? aside : QString();
}

QString AsideSuffix() {
  return QLatin1String(kAside) + QDateTime::currentDateTimeUtc().toString(QLatin1String(kAsideTime));
}

}  // namespace

// Deletes drafts set aside more than kAsideDays ago. The age comes from the stamp in the name, not
// from the file's times, and a name whose stamp cannot be read is kept. Files kept as
// ".unreadable" do not match the pattern and stay.
void DraftStore::Prune() const {
  if (!Enabled()) return;
  const QDateTime oldest = QDateTime::currentDateTimeUtc().addDays(-kAsideDays);
  const QDir folder(Folder_);
  for (const QString& name : folder.entryList({QStringLiteral("*.draft") + QLatin1String(kAside) + QLatin1Char('*')},
                                              QDir::Files | QDir::Hidden | QDir::System)) {
    // The stamp is 15 characters, 8 for the date, a hyphen and 6 for the time, so a ".2" added by
    // FreeName is cut off.
    const QString stamp = name.mid(name.lastIndexOf(QLatin1String(kAside)) + int(std::strlen(kAside)), 15);
    QDateTime set = QDateTime::fromString(stamp, QLatin1String(kAsideTime));
    // The stamp was written in UTC but is parsed as local time; without this the age would be off
    // by the zone's offset.
    set.setTimeZone(QTimeZone::utc());
    if (set.isValid() && set < oldest) QFile::remove(folder.filePath(name));
  }
}

QString DraftStore::SetAside(const QString& file) {
  Writer_.waitForDone();
  Own_.remove(file);
  return MoveAside(file, AsideSuffix());
}

QString DraftStore::KeepUnreadable(const QString& file) {
  Writer_.waitForDone();
  Own_.remove(file);
  return MoveAside(file, QStringLiteral(".unreadable"));
}

// No draft and an empty error means there is none for this page; no draft and a message means a
// file is there but could not be used.
std::optional<Draft> DraftStore::Read(const std::string& server, const std::string& path, QString& error) {
  error.clear();
  if (!Enabled()) return std::nullopt;
  const QString name = FileFor(server, path);
  const QFileInfo info(name);
  if (!info.exists() && !info.isSymLink()) return std::nullopt;
  // What is wrong with the file, kept aside under a name of its own so that no draft is written over it.
  const auto unreadable = [&](const QString& what) {
    const QString kept = KeepUnreadable(name);
    error = kept.isEmpty()
                ? QStringLiteral("\"%1\" %2; it could not be renamed aside").arg(QDir::toNativeSeparators(name), what)
                : QStringLiteral("\"%1\" %2; it is kept as \"%3\"")
                      .arg(QDir::toNativeSeparators(name), what, QFileInfo(kept).fileName());
    return std::nullopt;
  };
  QString why;
  if (!PlainFileOrNone(name, why)) return unreadable(why);  // a link is never followed
  QFile file(name);
  if (!file.open(QIODevice::ReadOnly)) {
    // Unlike damaged content, a file that cannot be opened stays under its name.
    error = FileMessage("read", name, file.errorString());
    return std::nullopt;
  }
  QByteArray bytes = file.readAll();
  file.close();
  if (bytes.isEmpty()) return unreadable(QStringLiteral("is empty"));
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  Draft draft;
  std::vector<std::string> headerFields, mineFields;
  std::vector<MergeRecord> header, base;
  if (!Load(buffer, headerFields, header) || header.size() != 1) return unreadable(QStringLiteral("is damaged"));
  // A later version names its format, or writes fields this one does not know.
  long long version = 1;
  std::vector<std::string> named;
  for (std::size_t column = 0; column < headerFields.size(); ++column) {
    if (headerFields[column] != "Format")
      named.push_back(headerFields[column]);
    else if (column < header[0].size())
      version = QByteArray::fromStdString(header[0][column]).toLongLong();
  }
  // A Format that is not a number reads as 0 and is refused too. The last test makes sure that
  // h[0] to h[5] below exist.
  if (version != kFormat || named != std::vector<std::string>(std::begin(kHeaderFields), std::end(kHeaderFields)) ||
      header[0].size() != headerFields.size())
    return unreadable(QStringLiteral("was written by a newer version of Brevilo"));
  // The downloaded records come first, then the edited ones, as Write puts them. Both tables must
  // have the same fields, because Draft keeps only one list for the two.
  if (!Load(buffer, draft.Fields, base) || !Load(buffer, mineFields, draft.Records) || mineFields != draft.Fields)
    return unreadable(QStringLiteral("is damaged or cut short"));
  draft.Base = Shared(std::move(base));
  const MergeRecord& h = header[0];
  draft.Kind = QString::fromStdString(h[0]);
  draft.Server = h[1];
  draft.Page = PageIdentity::Known(h[2], QByteArray::fromStdString(h[3]).toLongLong(), QByteArray::fromStdString(h[4]));
  draft.Saved = QDateTime::fromString(QString::fromStdString(h[5]), Qt::ISODateWithMs);
  if (draft.Server != server || draft.Page.Path != path) return std::nullopt;  // another page's name hash
  Own_.remove(name);  // found on the disk, it is the records' only until they take it over (Adopt)
  return draft;
}

// A later change to the same file replaces the maker before it. The timer is not restarted, so
// steady typing cannot put the write off: it comes kDelayMs after the first change. What make
// refers to must still be there then.
void DraftStore::Changed(const QString& file, std::function<std::optional<Draft>()> make) {
  if (!Enabled()) return;
  Due_[file] = std::move(make);
  if (!Timer_.isActive()) Timer_.start();
}

void DraftStore::WriteDue() {
  Timer_.stop();
  // Moved out first, so that a maker which calls Changed does not alter the map being walked.
  auto due = std::move(Due_);
  Due_.clear();
  for (auto& [file, make] : due) {
    std::optional<Draft> draft = make();
    if (draft) {
      // Asked before the insert, after which the answer would be no for every file.
      const bool foreign = !Own_.contains(file);
      Own_.insert(file);
      Write(file, std::move(*draft), foreign);
    } else if (Own_.contains(file)) {
      // The records are back to those downloaded: this run's draft has nothing left to keep.
      Writer_.waitForDone();
      QFile::remove(file);
      Own_.remove(file);
    }
  }
}

void DraftStore::Flush() {
  WriteDue();
  Writer_.waitForDone();
}

// The pending change goes first, then the running writes are awaited, so nothing brings the draft
// back. Copies set aside go with it, those kept as ".unreadable" do not. FileFor's names contain
// no wildcard characters, so the pattern finds this draft's copies alone.
void DraftStore::Remove(const QString& file) {
  Due_.erase(file);
  Own_.remove(file);
  if (Due_.empty()) Timer_.stop();
  Writer_.waitForDone();
  if ((QFileInfo::exists(file) || QFileInfo(file).isSymLink()) && !QFile::remove(file))
    Failed(QStringLiteral("%1 could not be removed").arg(file));
  const QFileInfo info(file);
  for (const QString& aside : info.dir().entryList({info.fileName() + QLatin1String(kAside) + QLatin1Char('*')},
                                                   QDir::Files | QDir::Hidden | QDir::System))
    QFile::remove(info.dir().filePath(aside));
}

// The values are copied on the window's thread; the stream is made and written on the writer's.
void DraftStore::Write(const QString& file, Draft draft, bool replacesForeign) {
  // The lambda owns its draft, so later edits do not reach it. Asking for the page's hash may
  // wait, which here holds up only the writer.
  Writer_.start([this, file, replacesForeign, draft = std::move(draft)] {
    bool ok = true;
    const std::vector<std::string> headerFields(std::begin(kHeaderFields), std::end(kHeaderFields));
    const MergeRecord header{draft.Kind.toStdString(),
                             draft.Server,
                             draft.Page.Path,
                             std::to_string(draft.Page.Size),
                             draft.Page.Sha256().toStdString(),
                             draft.Saved.toString(Qt::ISODateWithMs).toStdString()};
    // Header, downloaded records, edited records: Read loads the three in this order.
    const QByteArray bytes = Stream(headerFields, {header}, ok) + Stream(draft.Fields, *draft.Base, ok) +
                             Stream(draft.Fields, draft.Records, ok);
    QString reason;
    QSaveFile out(file);
    QString why;
    // The steps run in the conditions, and the first to fail ends the chain. The branch for the
    // folder is empty because MakePrivateFolder has filled reason itself. QSaveFile writes to a
    // temporary file, so a draft already there stays whole until the commit.
    if (!ok) {
      reason = QStringLiteral("its records could not be written");
    } else if (!MakePrivateFolder(QFileInfo(file).absolutePath(), reason)) {
    } else if (!PlainFileOrNone(file, why) && MoveAside(file, QStringLiteral(".unreadable")).isEmpty()) {
      reason = QStringLiteral("\"%1\" %2 and could not be renamed aside").arg(QDir::toNativeSeparators(file), why);
    } else if (replacesForeign && QFileInfo::exists(file) && MoveAside(file, AsideSuffix()).isEmpty()) {
      // An earlier run's draft that was not restored stays beside this run's.
      reason =
          QStringLiteral("the earlier draft \"%1\" could not be renamed aside").arg(QDir::toNativeSeparators(file));
    } else if (!out.open(QIODevice::WriteOnly) || !MakePrivate(out) || out.write(bytes) != bytes.size()) {
      reason = out.errorString();
      out.cancelWriting();
    } else {
      CommitWhole(out, reason);
    }
    // Failing_ has no lock and Remove reaches it too, through Failed, so the writer hands the
    // outcome over instead of setting it here.
    Box_->Post([this, reason] {
      if (!reason.isEmpty()) {
        Failed(reason);
      } else if (Failing_) {
        Failing_ = false;
        if (OnRecovered) OnRecovered();
      }
    });
  });
}

// Reports the first failure of a row only. Three failed writes and then a good one give one
// OnError and one OnRecovered.
void DraftStore::Failed(const QString& reason) {
  if (Failing_) return;
  Failing_ = true;
  if (OnError) OnError(reason);
}
