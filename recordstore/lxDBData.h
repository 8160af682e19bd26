// The data holder of the program: one table, every operation forwarded to it.
#pragma once

#include <QByteArray>
#include <string>
#include <string_view>

#include "lxDBIntf.h"

class TlxDBData : public TlxCustomDBData {
  Q_OBJECT
 public:
  explicit TlxDBData(QObject* owner = nullptr);
  ~TlxDBData() override;

  TlxTable& Table() { return Table_; }
  const TlxTable& Table() const { return Table_; }

  // Raw record stream contents given by a form description; read into the table by Loaded.
  void SetBinData(const QByteArray& data);
  // "(data)" while the holder keeps contents, "(no data)" otherwise.
  QString Data() const;
  // End of form loading: reads the form's contents and wires the table's progress to the holder.
  void Loaded();

  void SetOnChange(TlxNotifyEvent listener) override;
  void SetModified(bool modified) override;
  bool GetModified() const override;
  std::uint8_t Capabilities() const override { return 127; }
  bool LoadFromStream(QIODevice& stream) override;
  bool SaveToStream(QIODevice& stream) override;
  std::string GetTableName() const override;
  void SetTableName(std::string_view name) override;
  void AddField(std::string_view name) override;
  void DeleteField(std::string_view name) override;
  void ClearFields() override;
  std::string FieldName(int column) const override;
  int FieldCount() const override;
  void ClearRecords() override;
  int AppendRecord() override;
  int AppendRecords(const TlxRecordBatch& batch) override;
  void InsertRecord(int row) override;
  void ExchangeRecords(int a, int b) override;
  void DeleteRecord(int row) override;
  int RecordCount() const override;
  void SetValueAt(std::string_view name, int row, std::string_view text) override;
  std::string GetValueAt(std::string_view name, int row) const override;
  void SetIntegerAt(std::string_view name, int row, std::int32_t value) override;
  std::int32_t GetIntegerAt(std::string_view name, int row) const override;
  TlxField* FieldAt(std::string_view name, int row) const override;
  void SetValueAtIndex(int column, int row, std::string_view text) override;
  std::string GetValueAtIndex(int column, int row) const override;
  void SetIntegerAtIndex(int column, int row, std::int32_t value) override;
  std::int32_t GetIntegerAtIndex(int column, int row) const override;
  TlxField* FieldAtIndex(int column, int row) const override;

 private:
  static void LoadBridge(void* context, void* sender, int percent);
  static void SaveBridge(void* context, void* sender, int percent);

  TlxTable Table_;
  QByteArray BinData_;
  bool HasBinData_ = false;
};

// The holder's column of a field by the holder's own rule, the exact name first and then ignoring
// case; -1 when it has none. Looked up once, a column serves every record of a large page.
int TlxColumnOf(const TlxCustomDBData& data, std::string_view name);

// A value as text, read where it lies when it is a text and spelt out otherwise: a page's values
// are looked at as they are written, and a copy of each would double that work.
class TlxValueText {
 public:
  TlxValueText(const TlxCustomDBData& data, int column, int row);
  operator std::string_view() const { return Copied_ ? std::string_view(Copy_) : View_; }

 private:
  std::string_view View_;
  std::string Copy_;
  bool Copied_ = false;
};
