// One value of the record store, its types, and the table classes' listeners. Used on its table's
// thread; the table's fill threads also make new values with their first text, its cleaner frees old ones.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "lxSharedBytes.h"

class QIODevice;
class QObject;

class TlxStreamReader;
class TlxStreamWriter;
class TlxTable;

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

// A value may hold a nested table, whose class must be complete wherever values are made or destroyed.
#include "lxTable.h"
