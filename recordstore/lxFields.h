// One column of a table. Used on its table's thread; the table's fill threads also append a batch
// to its columns side by side, one column each, and its cleaner frees the values a column retired.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "lxField.h"

class QIODevice;

class TlxStreamReader;
class TlxStreamWriter;
class TlxRecordBatch;

// One column: the values of one field in all records.
class TlxFields {
 public:
  TlxFields() = default;
  virtual ~TlxFields();
  TlxFields(const TlxFields&) = delete;
  TlxFields& operator=(const TlxFields&) = delete;

  int Count() const { return static_cast<int>(Values_.size()); }
  TlxField* ValueAt(int row) const;
  int AddValue();
  // A row outside the column (beyond Count for InsertValue) is refused: false, nothing changes.
  bool InsertValue(int row);
  bool DeleteValue(int row);
  bool ExchangeValues(int a, int b);
  void ClearValues();

  const TlxNotifyEvent& OnChange() const { return OnChange_; }
  void SetOnChange(TlxNotifyEvent listener);
  TlxProgressEvent OnLoadProgress;
  TlxProgressEvent OnSaveProgress;
  int LockCount() const { return LockCount_; }

  virtual void Changed();
  virtual bool SaveToStream(QIODevice& stream);
  virtual bool LoadFromStream(QIODevice& stream);

  void Write(TlxStreamWriter& writer);
  bool Read(TlxStreamReader& reader, int depth);

 private:
  friend class TlxTable;

  // Values live in blocks of the column's own: filling and clearing a large column then takes a
  // few allocations instead of one per value.
  class ValueStore {
   public:
    ValueStore() = default;
    ValueStore(ValueStore&& other) noexcept { Swap(other); }
    ValueStore& operator=(const ValueStore&) = delete;

    TlxField* New();
    // Makes room for `count` more values in one block.
    void Reserve(std::size_t count);
    void Delete(TlxField* value);
    // Gives back every block at once; the values in them must have been destroyed.
    void Release();
    void Swap(ValueStore& other) noexcept;

   private:
    union Slot {
      Slot* Next;
      alignas(TlxField) unsigned char Bytes[sizeof(TlxField)];
    };
    std::vector<std::unique_ptr<Slot[]>> Blocks_;
    std::size_t Used_ = 0;      // slots handed out from the last block
    std::size_t Capacity_ = 0;  // slots in the last block
    Slot* Free_ = nullptr;      // slots given back by Delete
  };

  // Values taken out of a column; they are destroyed with this.
  struct Retired {
    Retired() = default;
    Retired(Retired&&) noexcept = default;
    ~Retired();
    std::deque<TlxField*> Values;
    ValueStore Store;
  };
  // Empties the column as ClearValues does, but hands the values over instead of freeing them.
  Retired Retire();
  // A new, empty value at row (0 to Count).
  void PutNewValue(std::size_t row);
  // Appends the batch's texts of the given batch fields as new values, the last field set in a
  // record giving its text; without a change notice.
  void AppendLoaded(const TlxRecordBatch& batch, const std::vector<int>& fields);
  // Drops the values from row on, without a change notice.
  void TruncateValues(std::size_t rows);
  void DestroyValues();
  static void ValueListener(void* context, void* sender);

  ValueStore Store_;
  std::deque<TlxField*> Values_;
  TlxNotifyEvent OnChange_;
  std::int32_t LockCount_ = 0;
};
