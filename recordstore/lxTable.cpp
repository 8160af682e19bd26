/*
 * Keeps a table as a list of named columns of equal length, so a record is one row index across
 * all of them. Changes to records or fields are applied to the columns while a lock count is
 * raised, which silences notices from the columns and from the modified flag, and a single notice
 * follows once the lock is released. Large appends and clears hand work to other threads.
 * Streaming writes all names before the columns, and reading builds a separate column list that
 * replaces the current one only when the stream proves whole.
 */
#include "lxTable.h"

#include <cstdint>
#include <exception>
#include <memory>

#include <QString>
#include <QStringDecoder>

#include "lxStream.h"
#include "WorkCrew.h"
#include "lxTablePrivate.h"

namespace {

// Tables with at least this many values free their records in the background when cleared.
constexpr std::int64_t kClearInBackground = 64 * 1024;
// Batches of at least this many values fill the table's columns side by side.
constexpr std::int64_t kFillSideBySide = 64 * 1024;

bool IsAscii(std::string_view s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

bool IsUtf8(std::string_view text) {
  QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
  // The decoder converts only when its result becomes a QString, so this otherwise unused variable
  // is what gives hasError something to report.
  const QString decoded = decoder.decode(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
  return !decoder.hasError();
}

bool SameBytesIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}
}  // namespace

bool TlxSameFieldName(std::string_view a, std::string_view b) {
  if (IsAscii(a) && IsAscii(b)) return SameBytesIgnoringAsciiCase(a, b);
  // Names in another encoding would all decode to the same replacement characters.
  if (!IsUtf8(a) || !IsUtf8(b)) return SameBytesIgnoringAsciiCase(a, b);
  // Two valid UTF-8 names, at least one of them beyond ASCII, are compared by Unicode case rules,
  // so É matches é.
  return QString::fromUtf8(a.data(), static_cast<qsizetype>(a.size()))
             .compare(QString::fromUtf8(b.data(), static_cast<qsizetype>(b.size())), Qt::CaseInsensitive) == 0;
}

TlxTable::~TlxTable() {
  Cleaner_.Wait();
  // Changed notifies only while this count is zero. It is set before the columns are destroyed,
  // because a listener called then would find a half-emptied table.
  LockCount_ = kDestroyLock;
  while (!Fields_.empty()) Fields_.erase(Fields_.begin());
}

void TlxTable::ColumnListener(void* context, void*) { static_cast<TlxTable*>(context)->ColumnChanged(); }

void TlxTable::ColumnChanged() {
  {
    // SetModified calls Changed itself when the flag flips; the lock mutes that call, so the
    // listener hears of a column's change once.
    LockScope lock(LockCount_);
    SetModified(true);
  }
  Changed();
}

// Columns before the current one count as done: halfway through the second of four columns, (1 +
// 0.5) * 100 / 4 gives 37.5, reported as 37.
void TlxTable::ReportProgress(const TlxProgressEvent& handler, int columnPercent) {
  if (!handler || ColumnTotal_ <= 0) return;
  handler(this, static_cast<int>((CurrentColumn_ + columnPercent / 100.0) * 100.0 / ColumnTotal_));
}

void TlxTable::LoadBridge(void* context, void*, int percent) {
  auto* table = static_cast<TlxTable*>(context);
  table->ReportProgress(table->OnLoadProgress, percent);
}

void TlxTable::SaveBridge(void* context, void*, int percent) {
  auto* table = static_cast<TlxTable*>(context);
  table->ReportProgress(table->OnSaveProgress, percent);
}

std::unique_ptr<TlxFields> TlxTable::NewColumn() {
  auto column = std::make_unique<TlxFields>();
  column->OnChange_ = ColumnEvent();
  // The bridges cast this context back to the table, so a column must not outlive the table that
  // made it.
  column->OnLoadProgress = {&TlxTable::LoadBridge, this};
  column->OnSaveProgress = {&TlxTable::SaveBridge, this};
  return column;
}

// Key is computed from the member Name, as the parameter has been moved from by then; Name must
// therefore be declared before Key.
TlxTable::FieldEntry::FieldEntry(std::string name, std::unique_ptr<TlxFields> column)
    : Name(std::move(name)), Column(std::move(column)), Key(NameKey(Name)) {}

// Packs the low byte of the length and the first seven bytes of the name into one integer: "ID"
// gives 2, then 0x49 and 0x44, together 0x444902. Equal names have equal keys, but different long
// names can share one.
std::uint64_t TlxTable::NameKey(std::string_view name) {
  std::uint64_t key = static_cast<std::uint8_t>(name.size());
  for (std::size_t i = 0; i < name.size() && i < 7; ++i)
    key |= std::uint64_t{static_cast<unsigned char>(name[i])} << (8 * i + 8);
  return key;
}

int TlxTable::FieldIndex(std::string_view name) const {
  // Callers nearly always give the name as it was added, so the exact match is tried first; it
  // runs for every value a page reads or writes.
  const std::uint64_t key = NameKey(name);
  // A name of up to seven bytes lies entirely in its key, so the text is compared only for longer
  // ones. The length is checked too, because the key holds it modulo 256.
  for (std::size_t i = 0; i < Fields_.size(); ++i)
    if (Fields_[i].Key == key && Fields_[i].Name.size() == name.size() && (name.size() <= 7 || Fields_[i].Name == name))
      return static_cast<int>(i);
  for (std::size_t i = 0; i < Fields_.size(); ++i)
    if (TlxSameFieldName(Fields_[i].Name, name)) return static_cast<int>(i);
  return -1;
}

void TlxTable::AddField(std::string_view name) {
  if (FieldIndex(name) >= 0) return;
  {
    LockScope lock(LockCount_);
    auto column = NewColumn();
    const int rows = RecordCount();
    // The records already there need an empty value in the new column, or the columns would differ
    // in length.
    for (int i = 0; i < rows; ++i) column->PutNewValue(static_cast<std::size_t>(i));
    Fields_.push_back({std::string(name), std::move(column)});
    SetModified(true);
  }
  Changed();
}

void TlxTable::DeleteField(std::string_view name) {
  {
    LockScope lock(LockCount_);
    const int index = FieldIndex(name);
    if (index >= 0) Fields_.erase(Fields_.begin() + index);
  }
  Changed();
}

void TlxTable::ClearFields() {
  {
    LockScope lock(LockCount_);
    while (!Fields_.empty()) Fields_.erase(Fields_.begin());
    SetModified(false);
  }
  Changed();
}

std::string TlxTable::FieldName(int index) const {
  if (index < 0 || index >= FieldCount()) return {};
  return Fields_[static_cast<std::size_t>(index)].Name;
}

// The first column speaks for all, which is right only while the columns hold equally many values.
// A table without fields has no records.
int TlxTable::RecordCount() const { return Fields_.empty() ? 0 : Fields_.front().Column->Count(); }

int TlxTable::AppendRecord() {
  int row = 0;
  {
    LockScope lock(LockCount_);
    // The row returned is the one the last column reports, or 0 when there are no fields.
    for (auto& field : Fields_) row = field.Column->AddValue();
    SetModified(true);
  }
  Changed();
  return row;
}

int TlxTable::AppendRecords(const TlxRecordBatch& batch) {
  const int first = RecordCount();
  if (batch.Count() == 0 || Fields_.empty()) return first;
  {
    LockScope lock(LockCount_);
    const std::vector<int>& columns = batch.Columns();
    // Gathers the batch fields meant for one column. With batch columns 2, 0 and 2, table column 2
    // gets fields 0 and 2, while column 1 gets an empty list but is still appended to, so that the
    // columns grow alike. Calls may run at the same time because each changes a column of its own
    // and AppendLoaded sends no notice.
    const auto fill = [&](std::size_t column) {
      std::vector<int> fields;
      for (std::size_t field = 0; field < columns.size(); ++field)
        if (columns[field] == static_cast<int>(column)) fields.push_back(static_cast<int>(field));
      Fields_[column].Column->AppendLoaded(batch, fields);
    };
    // A large batch fills its columns side by side, each in a thread of its own but the first.
    const bool sideBySide = static_cast<std::int64_t>(batch.Count()) * FieldCount() >= kFillSideBySide;
    try {
      // The crew is local to the try block, so unwinding destroys it before the handler truncates
      // the columns its threads were filling.
      WorkCrew crew;
      for (std::size_t column = 1; column < Fields_.size(); ++column)
        if (!sideBySide || !crew.Start([&fill, column] { fill(column); }))
          fill(column);  // no thread to be had, or no need: this column is filled here
      fill(0);
      crew.Join();
    } catch (...) {
      // Without the memory for all of them, none of the records stays.
      for (auto& field : Fields_) field.Column->TruncateValues(static_cast<std::size_t>(first));
      // Leaving here skips SetModified and Changed, so a failed append neither marks the table nor
      // notifies.
      throw;
    }
    SetModified(true);
  }
  Changed();
  return first;
}

bool TlxTable::InsertRecord(int row) {
  const int rows = RecordCount();
  // A row equal to the count is allowed and puts the record at the end.
  if (rows > 0 && (row < 0 || row > rows)) return false;
  {
    LockScope lock(LockCount_);
    for (auto& field : Fields_) field.Column->InsertValue(row);
    SetModified(true);
  }
  Changed();
  return true;
}

bool TlxTable::DeleteRecord(int row) {
  const int rows = RecordCount();
  if (rows > 0 && (row < 0 || row >= rows)) return false;
  {
    LockScope lock(LockCount_);
    for (auto& field : Fields_) field.Column->DeleteValue(row);
    // Deleting the last remaining record leaves the table unmodified, as ClearRecords does.
    SetModified(RecordCount() > 0);
  }
  Changed();
  return true;
}

bool TlxTable::ExchangeRecords(int a, int b) {
  const int rows = RecordCount();
  if (FieldCount() > 0 && (a < 0 || b < 0 || a >= rows || b >= rows)) return false;
  {
    LockScope lock(LockCount_);
    for (auto& field : Fields_) field.Column->ExchangeValues(a, b);
    SetModified(true);
  }
  Changed();
  return true;
}

void TlxTable::ClearRecords() {
  {
    LockScope lock(LockCount_);
    // Freeing a large table's records takes a while, so it is done in a thread of its own.
    if (static_cast<std::int64_t>(RecordCount()) * FieldCount() >= kClearInBackground) {
      // Retired values can be moved but not copied; behind a shared pointer the job that frees
      // them stays copyable.
      auto retired = std::make_shared<std::vector<TlxFields::Retired>>();
      // Retire empties each column at once, so the table can take new records while the old ones
      // are still being freed.
      for (auto& field : Fields_) retired->push_back(field.Column->Retire());
      Cleaner_.Wait();  // one large clear at a time is still being freed
      // Without a thread to be had the job is not taken, and the records go here with it.
      (void)Cleaner_.Post([retired = std::move(retired)]() mutable { retired.reset(); });
    } else {
      for (auto& field : Fields_) field.Column->ClearValues();
    }
    SetModified(false);
  }
  Changed();
}

TlxField* TlxTable::FieldAt(std::string_view name, int row) const {
  const int index = FieldIndex(name);
  return index < 0 ? nullptr : Fields_[static_cast<std::size_t>(index)].Column->ValueAt(row);
}

TlxField* TlxTable::FieldAtIndex(int column, int row) const {
  if (column < 0 || column >= FieldCount()) return nullptr;
  return Fields_[static_cast<std::size_t>(column)].Column->ValueAt(row);
}

TlxFields* TlxTable::Column(int index) const {
  if (index < 0 || index >= FieldCount()) return nullptr;
  return Fields_[static_cast<std::size_t>(index)].Column.get();
}

void TlxTable::SetModified(bool flag) {
  // Setting the flag to the value it has sends no notice.
  if (flag == Modified_) return;
  Modified_ = flag;
  Changed();
}

void TlxTable::SetOnChange(TlxNotifyEvent listener) {
  OnChange_ = listener;
  for (auto& field : Fields_) field.Column->SetOnChange(ColumnEvent());
}

void TlxTable::Changed() {
  if (LockCount_ == 0 && OnChange_) OnChange_(this);
}

// The layout is magic number, table name, field count, all field names, then the columns, with a
// 4-byte length before each name. A table "T" with one field "ID" takes 4 + 5 + 4 + 6 = 19 bytes
// before its first column. ReadBlock relies on this order.
void TlxTable::WriteBlock(TlxStreamWriter& writer) {
  writer.WriteInt32(Magic);
  writer.WriteInt32(static_cast<std::int32_t>(TableName.size()));
  writer.WriteBytes(TableName);
  writer.WriteInt32(FieldCount());
  for (const auto& field : Fields_) {
    writer.WriteInt32(static_cast<std::int32_t>(field.Name.size()));
    writer.WriteBytes(field.Name);
  }
  // ReportProgress stays silent without a total, so this is set before the first column is
  // written.
  ColumnTotal_ = FieldCount();
  for (std::size_t i = 0; i < Fields_.size(); ++i) {
    CurrentColumn_ = static_cast<std::int32_t>(i);
    Fields_[i].Column->Write(writer);
  }
}

bool TlxTable::Write(TlxStreamWriter& writer, bool flush) {
  bool ok = false;
  {
    LockScope lock(LockCount_);
    WriteBlock(writer);
    // Without a flush, only failures so far are known and bytes may still be buffered, so the
    // caller has to flush the writer itself.
    ok = flush ? writer.Flush() : !writer.Failed();
    if (ok) SetModified(false);
  }
  Changed();
  return ok;
}

// A stream that lacks the magic number keeps the fields as they are but still clears the modified
// flag and notifies, with false as the result. A broken one changes neither fields nor flag and
// sends no notice.
bool TlxTable::Read(TlxStreamReader& reader, int depth) {
  ++LockCount_;
  const ReadResult result = ReadBlock(reader, depth);
  if (result != ReadResult::Broken) SetModified(false);
  --LockCount_;
  if (result != ReadResult::Broken) Changed();
  return result == ReadResult::Whole;
}

TlxTable::ReadResult TlxTable::ReadBlock(TlxStreamReader& reader, int depth) {
  std::int32_t magic = 0;
  if (!reader.ReadInt32(magic) || magic != Magic) return ReadResult::NotRecordStream;

  // Everything is read aside first, so that a broken stream leaves this table as it was.
  std::string name;
  std::int32_t length = 0, fieldCount = 0;
  if (!reader.ReadInt32(length) || !reader.ReadBytes(length, name)) return ReadResult::Broken;
  if (!reader.ReadInt32(fieldCount) || fieldCount < 0) return ReadResult::Broken;
  const std::int64_t remaining = reader.Remaining();
  // Each field takes at least two 4-byte numbers, so 80 remaining bytes allow ten fields at most.
  // This stops a false count before the loops start; a device that cannot tell its size skips the
  // check.
  if (remaining >= 0 && fieldCount > remaining / 8) return ReadResult::Broken;  // a name and a row count each

  std::vector<FieldEntry> incoming;
  for (std::int32_t i = 0; i < fieldCount; ++i) {
    std::string fieldName;
    if (!reader.ReadInt32(length) || !reader.ReadBytes(length, fieldName)) return ReadResult::Broken;
    // Names that differ only in case count as duplicates too, since FieldIndex could not tell them
    // apart by its second pass.
    for (const auto& entry : incoming)
      if (TlxSameFieldName(entry.Name, fieldName)) return ReadResult::Broken;
    // The column stays null until the second loop, because the stream holds all names before the
    // first column.
    incoming.push_back({std::move(fieldName), nullptr});
  }
  ColumnTotal_ = fieldCount;
  for (std::int32_t i = 0; i < fieldCount; ++i) {
    CurrentColumn_ = i;
    auto column = NewColumn();
    column->OnChange_ = {};  // nothing reports to this table until the read is whole
    if (!column->Read(reader, depth)) return ReadResult::Broken;
    // Columns of unequal length would break the rule that RecordCount and the row checks depend
    // on.
    if (i > 0 && column->Count() != incoming.front().Column->Count()) return ReadResult::Broken;
    incoming[static_cast<std::size_t>(i)].Column = std::move(column);
  }

  while (!Fields_.empty()) Fields_.erase(Fields_.begin());
  Fields_ = std::move(incoming);
  // Events were left unset during reading; from here on, changes in the new columns reach this
  // table.
  for (auto& field : Fields_) field.Column->OnChange_ = ColumnEvent();
  TableName = std::move(name);
  return ReadResult::Whole;
}

bool TlxTable::SaveToStream(QIODevice& stream) {
  TlxStreamWriter writer(stream);
  return Write(writer, true);
}

bool TlxTable::LoadFromStream(QIODevice& stream) {
  TlxStreamReader reader(stream);
  const bool ok = Read(reader, 0);
  // Runs after a failed read as well, so the device is repositioned either way.
  reader.Finish();
  return ok;
}
