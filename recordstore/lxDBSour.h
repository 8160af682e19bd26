// The data source: a current record over a data holder, field definitions with defaults, and
// the refresh of the controls bound to it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <QObject>
#include <QPointer>

#include "lxDBIntf.h"
#include "lxText.h"

class QIODevice;

// One field definition of a data source.
struct TlxDBFieldItem {
  std::string Name;
  std::string Default;
  TlxDataType DataType = dtNone;

  std::string DisplayName() const { return Name.empty() ? std::string("TlxDBFieldItem") : Name; }
};

// The ordered field definitions of a data source; assigning copies the items.
class TlxDBFieldCollection {
 public:
  TlxDBFieldCollection() = default;
  TlxDBFieldCollection(std::initializer_list<TlxDBFieldItem> items) : Items_(items) {}

  TlxDBFieldItem& Add(std::string_view name, std::string_view defaultText = {}, TlxDataType type = dtNone) {
    Items_.push_back({std::string(name), std::string(defaultText), type});
    return Items_.back();
  }
  int Count() const { return static_cast<int>(Items_.size()); }
  const TlxDBFieldItem& operator[](int index) const { return Items_[static_cast<std::size_t>(index)]; }
  TlxDBFieldItem& operator[](int index) { return Items_[static_cast<std::size_t>(index)]; }
  auto begin() const { return Items_.begin(); }
  auto end() const { return Items_.end(); }
  void Clear() { Items_.clear(); }

 private:
  std::vector<TlxDBFieldItem> Items_;
};

// One change of a source's records, as the source notes it for controls that show every record.
struct TlxRecordChange {
  enum Kind : std::uint8_t {
    Written,   // values of the record at Row changed
    Inserted,  // a record was inserted or appended at Row
    Deleted,   // the record at Row was deleted
    Unknown,   // the holder changed behind the source's back: any record may differ
    Replaced,  // the records were replaced: cleared, loaded, another holder or field
  };
  Kind What;
  int Row = -1;
  bool operator==(const TlxRecordChange&) const = default;
};

using TlxSenderEvent = std::function<void(QObject* sender)>;
using TlxLoadSaveEvent = std::function<void(void* sender, int percent)>;

class TlxDBSource : public QObject {
  Q_OBJECT
 public:
  explicit TlxDBSource(QObject* owner = nullptr);
  ~TlxDBSource() override;

  TlxCustomDBData* DBData() const { return DBData_.data(); }
  // The old holder loses its listener, the new one gets it; nothing else changes or refreshes.
  void SetDBData(TlxCustomDBData* holder);

  TlxSenderEvent OnChange;
  TlxSenderEvent OnUpdateField;
  TlxSenderEvent OnSort;
  TlxSenderEvent OnFind;
  TlxLoadSaveEvent OnLoad;
  TlxLoadSaveEvent OnSave;

  const TlxDBFieldCollection& DBFields() const { return DBFields_; }
  TlxDBFieldCollection& DBFields() { return DBFields_; }
  void SetDBFields(const TlxDBFieldCollection& fields) { DBFields_ = fields; }

  // End of form loading: creates the defined fields in a holder that allows it.
  void Loaded();

  void RegisterControl(QObject* control, std::string_view fieldName);
  void UnregisterControl(QObject* control, std::string_view fieldName = {});
  int RegisteredCount() const { return static_cast<int>(RefreshList_.size()); }
  void RefreshControls();
  void RefreshField(std::string_view fieldName);
  bool Refreshing() const { return Refreshing_; }

  // Holds back refresh passes and change notices during bulk work; the last EnableControls
  // refreshes once when anything was held back.
  void DisableControls();
  void EnableControls();

  // The record changes, in order, while controls are registered. A control that shows every
  // record keeps the serial it has shown and, in a refresh pass, applies the changes since then
  // instead of reloading every record. A pass drops what came before it, and a long run of
  // changes becomes one Replaced; ChangesSince is false when the serial is no longer covered.
  std::uint64_t ChangeSerial() const { return ChangesBase_ + Changes_.size(); }
  bool ChangesSince(std::uint64_t serial, std::vector<TlxRecordChange>& changes) const;

  void AddField(std::string_view name);
  int FieldCount() const;
  std::string FieldName(int column) const;

  int Append();
  // Appends the batch's records in one go, each field without a text in a record at its default,
  // and moves onto the first of them; one refresh, as after one Append. The row of the first, or
  // -1 when nothing was appended.
  int AppendRecords(const TlxRecordBatch& batch);
  void Insert();
  void Delete();
  void Clear();
  void First();
  void Last();
  void Prior();
  void Next();
  int RecordCount() const;
  void SetRecNo(int row);
  int RecNo() const { return RecNo_; }

  void SetValueAt(int row, std::string_view name, std::string_view text);
  // As above, but a text that lies within owner is held as a slice of it rather than copied.
  void SetValueAt(int row, std::string_view name, std::string_view text, const TlxSharedBytes& owner);
  std::string GetValueAt(int row, std::string_view name) const;
  void SetIntegerAt(int row, std::string_view name, std::int32_t value);
  std::int32_t GetIntegerAt(int row, std::string_view name) const;
  TlxField* FieldAt(int row, std::string_view name) const;
  void SetValue(std::string_view name, std::string_view text) { SetValueAt(RecNo_, name, text); }
  void SetValue(std::string_view name, std::string_view text, const TlxSharedBytes& owner) {
    SetValueAt(RecNo_, name, text, owner);
  }
  std::string GetValue(std::string_view name) const { return GetValueAt(RecNo_, name); }
  void SetInteger(std::string_view name, std::int32_t value) { SetIntegerAt(RecNo_, name, value); }
  std::int32_t GetInteger(std::string_view name) const { return GetIntegerAt(RecNo_, name); }
  TlxField* FieldByName(std::string_view name) const { return FieldAt(RecNo_, name); }

  // Values as text for controls, through the source's codec (UTF-8 unless a page says otherwise).
  const TlxTextCodec& TextCodec() const { return TextCodec_ ? *TextCodec_ : TlxUtf8Codec(); }
  void SetTextCodec(const TlxTextCodec* codec) { TextCodec_ = codec; }
  QString GetText(std::string_view name) const { return TextCodec().ToText(GetValue(name)); }
  void SetText(std::string_view name, const QString& text) { SetValue(name, TextCodec().FromText(text)); }

  // Both report whether the holder could read or write the whole stream (false without holder).
  virtual bool SaveToStream(QIODevice& stream);
  virtual bool LoadFromStream(QIODevice& stream);

 private:
  static void HolderListener(void* context, void* sender);
  static void LoadProgress(void* context, void* sender, int percent);
  static void SaveProgress(void* context, void* sender, int percent);
  void FireChange();
  void NoteChange(TlxRecordChange::Kind what, int row = -1);
  // The record a write to `row` reaches, as the holder takes rows past the end as the last.
  int WrittenRecord(int row) const;
  void WriteDefaults(int row);
  bool HolderHasField(std::string_view name) const;

  QPointer<TlxCustomDBData> DBData_;
  std::vector<std::pair<std::string, QPointer<QObject>>> RefreshList_;
  std::vector<std::pair<std::string, QPointer<QObject>>> PassList_;  // the list as the running pass began
  int RecNo_ = -1;
  bool Refreshing_ = false;
  bool Destroying_ = false;
  int HoldCount_ = 0;
  bool RefreshHeld_ = false;
  bool ChangeHeld_ = false;
  int OwnWrites_ = 0;  // > 0 while the source itself changes the holder
  std::vector<TlxRecordChange> Changes_;
  std::uint64_t ChangesBase_ = 0;  // the serial before the first change kept
  TlxDBFieldCollection DBFields_;
  const TlxTextCodec* TextCodec_ = nullptr;
};

// Holds back a source's refresh passes for the life of the scope.
class TlxControlsDisabled {
 public:
  explicit TlxControlsDisabled(TlxDBSource& source) : Source_(source) { Source_.DisableControls(); }
  ~TlxControlsDisabled() { Source_.EnableControls(); }
  TlxControlsDisabled(const TlxControlsDisabled&) = delete;
  TlxControlsDisabled& operator=(const TlxControlsDisabled&) = delete;

 private:
  TlxDBSource& Source_;
};
