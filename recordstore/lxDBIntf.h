// The data holder interface, the non-windowed refresh target and the refresh message.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <QEvent>
#include <QObject>

#include "lxTable.h"

class QIODevice;

// Sent synchronously by a data source to a bound control that must reload its value.
constexpr int WM_DBREFRESH = 1089;
inline constexpr QEvent::Type DBRefreshEventType = static_cast<QEvent::Type>(WM_DBREFRESH);

// A data holder owns one table and offers its operations; rows reach the last record when too
// large, and missing fields or records read as empty.
class TlxCustomDBData : public QObject {
  Q_OBJECT
 public:
  explicit TlxCustomDBData(QObject* owner = nullptr) : QObject(owner) {}

  TlxProgressEvent OnLoadProgress;
  TlxProgressEvent OnSaveProgress;
  const TlxNotifyEvent& OnChange() const { return OnChange_; }

  virtual void SetOnChange(TlxNotifyEvent listener) { OnChange_ = listener; }
  virtual void SetModified(bool modified) = 0;
  virtual bool GetModified() const = 0;
  virtual std::uint8_t Capabilities() const = 0;
  // Both report whether the whole stream could be read or written.
  virtual bool LoadFromStream(QIODevice& stream) = 0;
  virtual bool SaveToStream(QIODevice& stream) = 0;
  virtual std::string GetTableName() const = 0;
  virtual void SetTableName(std::string_view name) = 0;
  virtual void AddField(std::string_view name) = 0;
  virtual void DeleteField(std::string_view name) = 0;
  virtual void ClearFields() = 0;
  virtual std::string FieldName(int column) const = 0;
  virtual int FieldCount() const = 0;
  virtual void ClearRecords() = 0;
  virtual int AppendRecord() = 0;
  // Appends the batch's records in one go and returns the row of the first.
  virtual int AppendRecords(const TlxRecordBatch& batch) = 0;
  virtual void InsertRecord(int row) = 0;
  virtual void ExchangeRecords(int a, int b) = 0;
  virtual void DeleteRecord(int row) = 0;
  virtual int RecordCount() const = 0;
  virtual void SetValueAt(std::string_view name, int row, std::string_view text) = 0;
  virtual std::string GetValueAt(std::string_view name, int row) const = 0;
  virtual void SetIntegerAt(std::string_view name, int row, std::int32_t value) = 0;
  virtual std::int32_t GetIntegerAt(std::string_view name, int row) const = 0;
  virtual TlxField* FieldAt(std::string_view name, int row) const = 0;
  virtual void SetValueAtIndex(int column, int row, std::string_view text) = 0;
  virtual std::string GetValueAtIndex(int column, int row) const = 0;
  virtual void SetIntegerAtIndex(int column, int row, std::int32_t value) = 0;
  virtual std::int32_t GetIntegerAtIndex(int column, int row) const = 0;
  virtual TlxField* FieldAtIndex(int column, int row) const = 0;

  // The bit of Capabilities that makes a data source create its defined fields in the holder.
  static constexpr std::uint8_t CanAddFields = 32;

 protected:
  TlxNotifyEvent OnChange_;
};

// A non-windowed object that a data source refreshes by calling DBRefresh.
class TlxDBComponent : public QObject {
  Q_OBJECT
 public:
  explicit TlxDBComponent(QObject* owner = nullptr) : QObject(owner) {}
  virtual void DBRefresh() = 0;
};
