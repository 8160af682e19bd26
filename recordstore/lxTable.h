// Values, columns and tables of the record store, and the record stream they are written in.
// A table is used on one thread. AppendRecords fills a large batch's columns in a crew joined before
// it returns; a large ClearRecords frees the records on Cleaner_, waited for by the next one and
// ~TlxTable.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "SerialWorker.h"
#include "lxField.h"
#include "lxFields.h"
#include "lxRecordBatch.h"
#include "lxSharedBytes.h"

class QIODevice;

class TlxStreamReader;
class TlxStreamWriter;
class TlxFields;

// Field names are matched ignoring case.
bool TlxSameFieldName(std::string_view a, std::string_view b);

// A table of named columns; a record is a row index into every column.
class TlxTable {
 public:
  TlxTable() = default;
  virtual ~TlxTable();
  TlxTable(const TlxTable&) = delete;
  TlxTable& operator=(const TlxTable&) = delete;

  std::string TableName;

  void AddField(std::string_view name);
  void DeleteField(std::string_view name);
  void ClearFields();
  int FieldCount() const { return static_cast<int>(Fields_.size()); }
  std::string FieldName(int index) const;
  int FieldIndex(std::string_view name) const;  // -1 when missing

  int RecordCount() const;
  int AppendRecord();
  // Appends the batch's records in one go and returns the row of the first of them: each value
  // holds what SetAsText would have given it, and the table reports one change in all.
  int AppendRecords(const TlxRecordBatch& batch);
  // Rows outside the table are refused as by the columns: false, the table stays as it was.
  bool InsertRecord(int row);
  bool DeleteRecord(int row);
  bool ExchangeRecords(int a, int b);
  void ClearRecords();

  TlxField* FieldAt(std::string_view name, int row) const;
  TlxField* FieldAtIndex(int column, int row) const;
  TlxFields* Column(int index) const;

  bool Modified() const { return Modified_; }
  void SetModified(bool flag);

  const TlxNotifyEvent& OnChange() const { return OnChange_; }
  void SetOnChange(TlxNotifyEvent listener);
  TlxProgressEvent OnLoadProgress;
  TlxProgressEvent OnSaveProgress;
  int LockCount() const { return LockCount_; }

  virtual void Changed();
  // Returns false when the stream could not take every byte; the table keeps its Modified flag.
  virtual bool SaveToStream(QIODevice& stream);
  // Returns false when the stream is not a whole record stream; the table is then left exactly
  // as it was (a stream without the magic number still clears Modified, as always).
  virtual bool LoadFromStream(QIODevice& stream);

  // Writes the table block; clears Modified when the writer has taken every byte.
  bool Write(TlxStreamWriter& writer, bool flush = false);
  // Reads a table block; on any fault the table keeps its fields and records.
  bool Read(TlxStreamReader& reader, int depth);

  static constexpr std::int32_t Magic = 121819;
  static constexpr int MaxNesting = 64;

 private:
  struct FieldEntry {
    FieldEntry(std::string name, std::unique_ptr<TlxFields> column);
    std::string Name;
    std::unique_ptr<TlxFields> Column;
    std::uint64_t Key;  // NameKey of Name
  };
  // The length and first bytes of a name in one word: different names nearly always differ in
  // it, so a lookup by name mostly compares one word per field.
  static std::uint64_t NameKey(std::string_view name);
  enum class ReadResult { Whole, NotRecordStream, Broken };
  std::unique_ptr<TlxFields> NewColumn();
  void WriteBlock(TlxStreamWriter& writer);
  ReadResult ReadBlock(TlxStreamReader& reader, int depth);
  void ColumnChanged();
  static void ColumnListener(void* context, void* sender);
  // The table's percent: the columns done so far and the given part of the current one.
  void ReportProgress(const TlxProgressEvent& handler, int columnPercent);
  static void LoadBridge(void* context, void* sender, int percent);
  static void SaveBridge(void* context, void* sender, int percent);
  TlxNotifyEvent ColumnEvent() { return {&TlxTable::ColumnListener, this}; }

  std::vector<FieldEntry> Fields_;
  SerialWorker Cleaner_;  // frees the records of the last large ClearRecords
  bool Modified_ = false;
  std::int32_t CurrentColumn_ = 0;
  std::int32_t ColumnTotal_ = 0;
  TlxNotifyEvent OnChange_;
  std::int32_t LockCount_ = 0;
};
