// Values, columns and tables of the record store, and the record stream they are written in.
#pragma once

#include <algorithm>
#include <atomic>
#include <iterator>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include <QByteArray>

class QIODevice;
class QObject;

class TlxStreamReader;
class TlxStreamWriter;
class TlxTable;
class TlxRecordBatch;

enum TlxDataType : std::uint8_t {
  dtNone = 0,
  dtInteger = 1,
  dtString = 2,
  dtStrings = 3,
  dtStream = 4,
  dtTable = 5,
};

// A change listener: a function and the object it belongs to, called with the sender.
struct TlxNotifyEvent {
  void (*Method)(void* context, void* sender) = nullptr;
  void* Context = nullptr;

  explicit operator bool() const { return Method != nullptr; }
  void operator()(void* sender) const {
    if (Method) Method(Context, sender);
  }
  bool operator==(const TlxNotifyEvent&) const = default;
};

// A progress listener, called with the sender and a percent.
struct TlxProgressEvent {
  void (*Method)(void* context, void* sender, int percent) = nullptr;
  void* Context = nullptr;

  explicit operator bool() const { return Method != nullptr; }
  void operator()(void* sender, int percent) const {
    if (Method) Method(Context, sender, percent);
  }
};

// The integer conversion rule of the store: optional leading spaces, then "+"/"-" and decimal
// digits, or "$", "x", "X", "0x", "0X" and up to 8 significant hexadecimal digits.
bool TlxTextToInteger(std::string_view text, std::int32_t& result);

// Field names are matched ignoring case.
bool TlxSameFieldName(std::string_view a, std::string_view b);

// Bytes that text values can hold slices of instead of copies of their own, such as a page read
// into records: the page is then kept once, and freed with the last value that holds a slice.
class TlxSharedBytes {
 public:
  TlxSharedBytes() = default;
  explicit TlxSharedBytes(QByteArray bytes);
  // Bytes that lie elsewhere, such as a file mapped into memory: release runs once the last value
  // that holds a slice of them has gone.
  TlxSharedBytes(std::string_view bytes, std::function<void()> release);
  TlxSharedBytes(const TlxSharedBytes& other) noexcept;
  TlxSharedBytes(TlxSharedBytes&& other) noexcept : Block_(other.Block_) { other.Block_ = nullptr; }
  TlxSharedBytes& operator=(TlxSharedBytes other) noexcept;
  ~TlxSharedBytes();

  std::string_view View() const {
    return Block_ ? std::string_view(Block_->Bytes.constData(), static_cast<std::size_t>(Block_->Bytes.size()))
                  : std::string_view();
  }
  // Takes `count` more holders of these bytes at once, for handles that Adopt gives out one by one;
  // Release gives back those not given out.
  void Reserve(std::size_t count) const {
    if (Block_ && count > 0) Block_->Refs.fetch_add(count, std::memory_order_relaxed);
  }
  TlxSharedBytes Adopt() const { return TlxSharedBytes(Block_); }
  void Release(std::size_t count) const {
    for (; count > 0; --count) {
      const TlxSharedBytes dropped(Block_);  // drops one hold on its way out
    }
  }
  // Whether bytes lie within these.
  bool Holds(std::string_view bytes) const {
    const std::string_view all = View();
    const std::less_equal<const char*> notAfter;
    return !all.empty() && notAfter(all.data(), bytes.data()) &&
           notAfter(bytes.data() + bytes.size(), all.data() + all.size());
  }

 private:
  struct Block;
  // A handle for a hold taken beforehand by Reserve.
  explicit TlxSharedBytes(Block* block) noexcept : Block_(block) {}
  struct Block {
    explicit Block(QByteArray bytes, std::function<void()> release = {})
        : Bytes(std::move(bytes)), Release(std::move(release)) {}
    ~Block() {
      if (Release) Release();
    }
    std::atomic<std::size_t> Refs{1};
    const QByteArray Bytes;
    const std::function<void()> Release;
  };
  Block* Block_ = nullptr;
};

// Records collected to be appended to a table in one go, as a page reader finds them: for each
// record a text for some of the given columns. A field without a text stays empty, or takes its
// default when a data source appends the batch. Texts that lie within the owner are held as slices
// of it; a text given to Keep stays here until the batch has been appended.
class TlxRecordBatch {
 public:
  // columns: the table column of each batch field; one outside the table is left out.
  explicit TlxRecordBatch(std::vector<int> columns, TlxSharedBytes owner = {})
      : Columns_(std::move(columns)), Owner_(std::move(owner)) {}

  const std::vector<int>& Columns() const { return Columns_; }
  const TlxSharedBytes& Owner() const { return Owner_; }
  int Count() const { return Rows_; }

  // Makes room for records records in all, so that adding them moves none of those added.
  void Reserve(int records);
  // Starts the next record, with no text yet.
  void Add() {
    std::vector<Entry>& cells = LastCells();
    for (std::size_t field = 0; field < Columns_.size(); ++field) cells.emplace_back();
    ++Rows_;
  }
  // Gives the last record's field (an index into Columns) its text.
  void Set(std::size_t field, std::string_view text);
  // A copy of text that lives as long as the batch.
  std::string_view Keep(std::string text) { return Kept_.emplace_back(std::move(text)); }

  bool Given(int row, std::size_t field) const { return At(row, field).Kind != Entry::Unset; }
  std::string_view Text(int row, std::size_t field) const { return At(row, field).Text(); }

  // Whether the records are appended in the opposite order of Add, the one added last first.
  void SetLastFirst(bool lastFirst) { Reversed_ = lastFirst; }
  // Adds other's records after those added here, as if added here, taking its cells and copies
  // as they lie; other must have the same columns and owner, and is left empty.
  void Join(TlxRecordBatch&& other);

 private:
  friend class TlxFields;
  // A text as a value will hold it, told apart while the text is at hand: the batch is appended
  // column by column, long after the bytes of a large page were last read. A large page has
  // hundreds of thousands of them, so a text is kept in a pointer and a 32-bit size.
  struct Entry {
    enum Form : std::uint8_t { Unset, Empty, Integer, Slice, Copy };
    const char* Data = nullptr;
    std::uint32_t Size = 0;
    Form Kind = Unset;
    std::string_view Text() const { return {Data, Size}; }
  };
  const Entry& At(int row, std::size_t field) const {
    const int stored = Reversed_ ? Rows_ - 1 - row : row;
    if (Joined_.empty() || stored < Joined_.front().FirstRow)
      return Cells_[static_cast<std::size_t>(stored) * Columns_.size() + field];
    const auto part = std::prev(std::upper_bound(Joined_.begin(), Joined_.end(), stored,
                                                 [](int at, const Part& p) { return at < p.FirstRow; }));
    return part->Cells[static_cast<std::size_t>(stored - part->FirstRow) * Columns_.size() + field];
  }
  // The cells of joined batches, each from its first record on, after those of Cells_.
  struct Part {
    int FirstRow;
    std::vector<Entry> Cells;
  };
  std::vector<Entry>& LastCells() { return Joined_.empty() ? Cells_ : Joined_.back().Cells; }

  std::vector<int> Columns_;
  TlxSharedBytes Owner_;
  std::vector<Entry> Cells_;
  std::vector<Part> Joined_;
  std::deque<std::string> Kept_;
  // The copies of batches joined to this one, where their texts' views point.
  std::vector<std::unique_ptr<std::deque<std::string>>> JoinedKept_;
  int Rows_ = 0;
  bool Reversed_ = false;
};

// One value: empty, an integer (or object reference), a text, a list of lines or a nested table.
class TlxField {
 public:
  TlxField() = default;
  virtual ~TlxField();
  TlxField(const TlxField&) = delete;
  TlxField& operator=(const TlxField&) = delete;

  TlxDataType DataType() const { return DataType_; }
  std::uint8_t ValueKind() const { return ValueKind_; }
  int LockCount() const { return LockCount_; }
  const TlxNotifyEvent& OnChange() const { return OnChange_; }
  void SetOnChange(TlxNotifyEvent listener) { OnChange_ = listener; }
  // For a value moved into another column: its nested table reports to the new listener too.
  void MoveToListener(TlxNotifyEvent listener);

  void SetDataType(TlxDataType type);
  std::string GetAsText() const;
  // The bytes of a text value where they lie, without a copy; empty for any other type.
  std::string_view GetTextView() const;
  void SetAsText(std::string_view text);
  // As above, but a text that lies within owner is held as a slice of it.
  void SetAsText(std::string_view text, const TlxSharedBytes& owner);
  std::int32_t GetAsInteger() const;
  void SetAsInteger(std::int32_t value);
  void SetAsObject(QObject* ref);
  QObject* GetAsObject() const;
  std::vector<std::string>& AsStrings();
  TlxTable& AsTable();

  virtual void Changed();
  // Both report whether the whole value block could be written or read.
  virtual bool SaveToStream(QIODevice& stream);
  virtual bool LoadFromStream(QIODevice& stream);

  void Write(TlxStreamWriter& writer);
  bool Read(TlxStreamReader& reader, int depth);

 private:
  struct SharedText {
    std::string_view Bytes;
    TlxSharedBytes Owner;
  };
  using Lines = std::unique_ptr<std::vector<std::string>>;
  using Nested = std::unique_ptr<TlxTable>;
  // What the type holds, one at a time, so that a value stays small: the integer or object
  // reference of dtInteger (0 for the types without payload), the text of dtString as its own
  // bytes or as a slice, the lines of dtStrings, the table of dtTable.
  using Payload = std::variant<std::intptr_t, std::string, SharedText, Lines, Nested>;

  friend class TlxFields;
  void Replace(TlxDataType type, std::uint8_t kind, Payload payload);
  // Give a value just made its first value as SetAsText would, without a change notice: a
  // nonzero integer, or a text that is a slice held by *owner (taken over) or, without, a copy.
  void LoadInteger(std::int32_t number);
  void LoadText(std::string_view text, TlxSharedBytes* owner);
  void FreePayload() { Replace(DataType_, ValueKind_, std::intptr_t{0}); }
  void TakePayload(TlxField& other);
  void AssignText(std::string_view text, const TlxSharedBytes* owner);
  std::intptr_t Word() const;
  // The integer 0 is held as an empty value; anything that reads as 0 but is not a number is not.
  bool HoldsInteger(std::int32_t value) const;

  // A large page holds hundreds of thousands of values, so the small members sit in the payload's
  // spare bytes after its type index.
  TlxNotifyEvent OnChange_;
  [[no_unique_address]] Payload Payload_;
  TlxDataType DataType_ = dtNone;
  std::uint8_t ValueKind_ = 0;
  bool IsObject_ = false;  // the word is a reference given by SetAsObject in this run
  std::int32_t LockCount_ = 0;
};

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
  std::thread Cleaner_;  // frees the records of the last large ClearRecords
  bool Modified_ = false;
  std::int32_t CurrentColumn_ = 0;
  std::int32_t ColumnTotal_ = 0;
  TlxNotifyEvent OnChange_;
  std::int32_t LockCount_ = 0;
};
