/*
 * Puts a single TlxTable behind the TlxCustomDBData interface, so data sources work with the
 * interface and the table does the storing. Most calls go straight through; access to values adds
 * a check for a missing field or record. Contents from a form wait as raw bytes until Loaded reads
 * them, and Loaded also connects the table's progress to the holder's own events. The helpers at
 * the end find a column once and read values without needless copies.
 */
#include "lxDBData.h"

#include <QBuffer>

TlxDBData::TlxDBData(QObject* owner) : TlxCustomDBData(owner) {}

TlxDBData::~TlxDBData() = default;

// The flag, not the size of the bytes, tells that contents were given, so an empty array still
// counts.
void TlxDBData::SetBinData(const QByteArray& data) {
  BinData_ = data;
  HasBinData_ = true;
}

QString TlxDBData::Data() const { return HasBinData_ ? QStringLiteral("(data)") : QStringLiteral("(no data)"); }

void TlxDBData::Loaded() {
  if (HasBinData_) {
    // The buffer reads BinData_ in place, so the bytes may be cleared only after the table has
    // loaded them.
    QBuffer buffer(&BinData_);
    buffer.open(QIODevice::ReadOnly);
    Table_.LoadFromStream(buffer);
    BinData_.clear();
    HasBinData_ = false;
  }
  // Connected after the form's contents are read, so that first load is not reported through the
  // bridges; before Loaded, the holder's progress events get nothing from the table.
  Table_.OnLoadProgress = {&TlxDBData::LoadBridge, this};
  Table_.OnSaveProgress = {&TlxDBData::SaveBridge, this};
}

// The holder's event is looked up at each call, so a data source can set OnLoadProgress just
// before it loads, long after the bridge was connected.
void TlxDBData::LoadBridge(void* context, void* sender, int percent) {
  auto* holder = static_cast<TlxDBData*>(context);
  if (holder->OnLoadProgress) holder->OnLoadProgress(sender, percent);
}

void TlxDBData::SaveBridge(void* context, void* sender, int percent) {
  auto* holder = static_cast<TlxDBData*>(context);
  if (holder->OnSaveProgress) holder->OnSaveProgress(sender, percent);
}

// Two copies are needed: the table calls its own, while OnChange_ lets a data source see whether
// the holder still reports to it.
void TlxDBData::SetOnChange(TlxNotifyEvent listener) {
  OnChange_ = listener;
  Table_.SetOnChange(listener);
}

void TlxDBData::SetModified(bool modified) { Table_.SetModified(modified); }
bool TlxDBData::GetModified() const { return Table_.Modified(); }
bool TlxDBData::LoadFromStream(QIODevice& stream) { return Table_.LoadFromStream(stream); }
bool TlxDBData::SaveToStream(QIODevice& stream) { return Table_.SaveToStream(stream); }
std::string TlxDBData::GetTableName() const { return Table_.TableName; }
void TlxDBData::SetTableName(std::string_view name) { Table_.TableName = std::string(name); }
void TlxDBData::AddField(std::string_view name) { Table_.AddField(name); }
void TlxDBData::DeleteField(std::string_view name) { Table_.DeleteField(name); }
void TlxDBData::ClearFields() { Table_.ClearFields(); }
std::string TlxDBData::FieldName(int column) const { return Table_.FieldName(column); }
int TlxDBData::FieldCount() const { return Table_.FieldCount(); }
void TlxDBData::ClearRecords() { Table_.ClearRecords(); }
int TlxDBData::AppendRecord() { return Table_.AppendRecord(); }
int TlxDBData::AppendRecords(const TlxRecordBatch& batch) { return Table_.AppendRecords(batch); }
void TlxDBData::InsertRecord(int row) { Table_.InsertRecord(row); }
void TlxDBData::ExchangeRecords(int a, int b) { Table_.ExchangeRecords(a, b); }
void TlxDBData::DeleteRecord(int row) { Table_.DeleteRecord(row); }
int TlxDBData::RecordCount() const { return Table_.RecordCount(); }

// A write to a field or record that does not exist is dropped silently; the readers below answer
// with an empty text or 0.
void TlxDBData::SetValueAt(std::string_view name, int row, std::string_view text) {
  if (TlxField* value = Table_.FieldAt(name, row)) value->SetAsText(text);
}

std::string TlxDBData::GetValueAt(std::string_view name, int row) const {
  const TlxField* value = Table_.FieldAt(name, row);
  return value ? value->GetAsText() : std::string();
}

void TlxDBData::SetIntegerAt(std::string_view name, int row, std::int32_t number) {
  if (TlxField* value = Table_.FieldAt(name, row)) value->SetAsInteger(number);
}

std::int32_t TlxDBData::GetIntegerAt(std::string_view name, int row) const {
  const TlxField* value = Table_.FieldAt(name, row);
  return value ? value->GetAsInteger() : 0;
}

TlxField* TlxDBData::FieldAt(std::string_view name, int row) const { return Table_.FieldAt(name, row); }

void TlxDBData::SetValueAtIndex(int column, int row, std::string_view text) {
  if (TlxField* value = Table_.FieldAtIndex(column, row)) value->SetAsText(text);
}

std::string TlxDBData::GetValueAtIndex(int column, int row) const {
  const TlxField* value = Table_.FieldAtIndex(column, row);
  return value ? value->GetAsText() : std::string();
}

void TlxDBData::SetIntegerAtIndex(int column, int row, std::int32_t number) {
  if (TlxField* value = Table_.FieldAtIndex(column, row)) value->SetAsInteger(number);
}

std::int32_t TlxDBData::GetIntegerAtIndex(int column, int row) const {
  const TlxField* value = Table_.FieldAtIndex(column, row);
  return value ? value->GetAsInteger() : 0;
}

TlxField* TlxDBData::FieldAtIndex(int column, int row) const { return Table_.FieldAtIndex(column, row); }

// Two passes, so that an exact name wins over an earlier one that differs in case: with the
// columns "NAME" and "Name", "Name" gives 1 and "name" gives 0.
int TlxColumnOf(const TlxCustomDBData& data, std::string_view name) {
  for (int column = 0; column < data.FieldCount(); ++column)
    if (data.FieldName(column) == name) return column;
  for (int column = 0; column < data.FieldCount(); ++column)
    if (TlxSameFieldName(data.FieldName(column), name)) return column;
  return -1;
}

TlxValueText::TlxValueText(const TlxCustomDBData& data, int column, int row) {
  // A column of -1, as TlxColumnOf returns for an unknown name, reads as empty without asking the
  // holder.
  const TlxField* value = column < 0 ? nullptr : data.FieldAtIndex(column, row);
  if (value && value->DataType() == dtString) {
    // The view points into the table's own text, so this object must not be used after the value
    // changes or its record goes.
    View_ = value->GetTextView();
  } else {
    if (value) Copy_ = value->GetAsText();
    Copied_ = true;
  }
}
