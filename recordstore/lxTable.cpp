/*
 * Holds records in memory column by column and moves them to and from a binary stream. A table
 * owns named columns, a column owns one value per row, and a value holds an integer, a text,
 * lines, a nested table or nothing. All columns must have the same number of values, since the
 * first one alone answers for the record count. A change travels upward through listeners, from
 * value to column to table, and each level stays silent while its lock count is above zero, so
 * that a bulk operation ends in one notice. Streams are loaded into separate objects first and
 * swapped in when whole.
 */
#include "lxTable.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <limits>
#include <exception>
#include <new>
#include <stdexcept>
#include <thread>
#include <system_error>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include <QBuffer>
#include <QString>
#include <QStringDecoder>

#include "lxStream.h"

namespace {

// Locks an object for good while it is being destroyed, so that it notifies nobody.
constexpr std::int32_t kDestroyLock = INT_MAX / 2;

// Tables with at least this many values free their records in the background when cleared.
constexpr std::int64_t kClearInBackground = 64 * 1024;
// Batches of at least this many values fill the table's columns side by side.
constexpr std::int64_t kFillSideBySide = 64 * 1024;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsAscii(std::string_view s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

// Raises a lock counter and lowers it again on every path.
class LockScope {
 public:
  // A count, unlike a flag, lets scopes nest: an operation that calls another locked one stays
  // silent until the outermost scope ends.
  explicit LockScope(std::int32_t& counter) : Counter_(counter) { ++Counter_; }
  ~LockScope() { --Counter_; }
  LockScope(const LockScope&) = delete;
  LockScope& operator=(const LockScope&) = delete;

 private:
  std::int32_t& Counter_;
};

// An integer text that stands for exactly one integer and nothing else: "42", "-1", not "0".
bool IsCanonicalInteger(std::string_view s, std::int32_t& value) {
  if (s.empty() || s.size() > 11) return false;
  // The canonical form starts with a nonzero digit or a minus: most texts end here.
  if (s[0] != '-' && (s[0] < '1' || s[0] > '9')) return false;
  // Zero is refused because a field keeps the number 0 as no value at all, which would lose the
  // text "0".
  if (!TlxTextToInteger(s, value) || value == 0) return false;
  // Only a text that prints back the same passes: "-05" parses to -5, prints as "-5" and so stays
  // a text. Note that value has been written by then although the result is false.
  return s == std::to_string(value);
}

}  // namespace

// Takes leading spaces, then either a decimal with an optional sign or hexadecimal digits after $,
// x or 0x. Anything behind the digits, even a trailing space, fails the whole text. The result is
// written only on success, so a default the caller has put there survives a failure.
bool TlxTextToInteger(std::string_view text, std::int32_t& result) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  std::string_view s = text.substr(i);
  if (s.empty()) return false;

  std::size_t hexStart = 0;
  if (s[0] == '$' || s[0] == 'x' || s[0] == 'X')
    hexStart = 1;
  else if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X'))
    hexStart = 2;
  if (hexStart > 0) {
    std::string_view digits = s.substr(hexStart);
    if (digits.empty()) return false;
    std::uint32_t v = 0;
    int significant = 0;
    for (char c : digits) {
      const int d = HexDigit(c);
      if (d < 0) return false;
      if (significant > 0 || d != 0) ++significant;
      // Leading zeros are not counted, so "$0000000001" is 1, while a ninth significant digit
      // would push bits out of the 32. Eight digits reach the sign bit: "$FFFFFFFF" gives -1.
      if (significant > 8) return false;
      v = (v << 4) | static_cast<std::uint32_t>(d);
    }
    result = static_cast<std::int32_t>(v);
    return true;
  }

  bool negative = false;
  if (s[0] == '+' || s[0] == '-') {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return false;
  std::int64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
    // One more than INT32_MAX is let through because the sign is applied later: "-2147483648"
    // needs it, and "2147483648" is refused below. Leaving at once also keeps a long run of digits
    // from overflowing v.
    if (v > static_cast<std::int64_t>(INT32_MAX) + 1) return false;
  }
  if (negative) v = -v;
  if (v < INT32_MIN || v > INT32_MAX) return false;
  result = static_cast<std::int32_t>(v);
  return true;
}

namespace {
bool IsUtf8(std::string_view text) {
  QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
  // The decoder works only when its result is turned into a QString, so this variable is needed
  // although nothing reads it; without it hasError would be asked before anything was decoded.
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

// Folds case as far as both names allow: by Unicode rules when both are valid UTF-8, otherwise for
// the letters A to Z only, with all other bytes compared as they are. Two plain ASCII names take
// the byte comparison at once, which needs no conversion.
bool TlxSameFieldName(std::string_view a, std::string_view b) {
  if (IsAscii(a) && IsAscii(b)) return SameBytesIgnoringAsciiCase(a, b);
  // Names in another encoding would all decode to the same replacement characters.
  if (!IsUtf8(a) || !IsUtf8(b)) return SameBytesIgnoringAsciiCase(a, b);
  return QString::fromUtf8(a.data(), static_cast<qsizetype>(a.size()))
             .compare(QString::fromUtf8(b.data(), static_cast<qsizetype>(b.size())), Qt::CaseInsensitive) == 0;
}

// ---------------------------------------------------------------------------------------------
// TlxSharedBytes

TlxSharedBytes::TlxSharedBytes(QByteArray bytes) : Block_(new Block(std::move(bytes))) {}

// Wraps the caller's bytes without copying them, so they must stay in place for as long as any
// holder of this block is left.
TlxSharedBytes::TlxSharedBytes(std::string_view bytes, std::function<void()> release)
    : Block_(new Block(QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())),
                       std::move(release))) {}

TlxSharedBytes::TlxSharedBytes(const TlxSharedBytes& other) noexcept : Block_(other.Block_) {
  // A relaxed increment is enough, as the block cannot go away while the holder being copied
  // exists.
  if (Block_) Block_->Refs.fetch_add(1, std::memory_order_relaxed);
}

TlxSharedBytes& TlxSharedBytes::operator=(TlxSharedBytes other) noexcept {
  // The parameter is already a copy with its own hold, so after the swap the old block is let go
  // by its destructor. Assigning an object to itself works for the same reason.
  std::swap(Block_, other.Block_);
  return *this;
}

TlxSharedBytes::~TlxSharedBytes() {
  // The holder that brings the count down from 1 deletes the block. The acquire and release order
  // makes what other threads did with the bytes happen before that, which matters because values
  // are also destroyed on the table's cleaner thread.
  if (Block_ && Block_->Refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete Block_;
}

// ---------------------------------------------------------------------------------------------
// TlxField

TlxField::~TlxField() {
  // The lock goes up before the payload is freed, so that nothing done on the way out reaches a
  // listener that may be half gone itself.
  LockCount_ = kDestroyLock;
  FreePayload();
}

// Puts in a new payload together with its type and kind, which must always agree, as the readers
// of Payload_ pick the alternative by DataType_. It clears IsObject_ and sends no notice; a caller
// storing an object sets the flag again afterwards.
void TlxField::Replace(TlxDataType type, std::uint8_t kind, Payload payload) {
  Payload_ = std::move(payload);
  DataType_ = type;
  ValueKind_ = kind;
  IsObject_ = false;
}

std::intptr_t TlxField::Word() const {
  const auto* word = std::get_if<std::intptr_t>(&Payload_);
  return word ? *word : 0;
}

// Discards the old value and installs an empty payload of the new type, without a notice.
void TlxField::SetDataType(TlxDataType type) {
  switch (type) {
    case dtInteger:
      Replace(type, 5, std::intptr_t{0});
      break;
    case dtString:
      Replace(type, 8, std::string());
      break;
    case dtStrings:
      Replace(type, 9, std::make_unique<std::vector<std::string>>());
      break;
    case dtTable: {
      auto table = std::make_unique<TlxTable>();
      // The nested table reports straight to the field's listener, not through the field, so the
      // field's own lock does not silence it.
      table->SetOnChange(OnChange_);
      Replace(type, 11, std::move(table));
      break;
    }
    default:
      Replace(type, 0, std::intptr_t{0});
      break;
  }
}

std::string TlxField::GetAsText() const {
  switch (DataType_) {
    case dtInteger:
      return std::to_string(static_cast<std::int32_t>(Word()));
    case dtString:
      return std::string(GetTextView());
    case dtStrings: {
      std::string out;
      for (const auto& line : *std::get<Lines>(Payload_)) {
        out += line;
        // Each line gets its line end, the last one included: "a" and "b" give "a\r\nb\r\n", and
        // an empty list gives an empty text.
        out += "\r\n";
      }
      return out;
    }
    default:
      return {};
  }
}

// The view points into the payload and holds good only until the value is replaced or destroyed. A
// value that is not a text gives an empty view.
std::string_view TlxField::GetTextView() const {
  if (const auto* shared = std::get_if<SharedText>(&Payload_)) return shared->Bytes;
  if (const auto* own = std::get_if<std::string>(&Payload_)) return *own;
  return {};
}

void TlxField::SetAsText(std::string_view text) { AssignText(text, nullptr); }

void TlxField::SetAsText(std::string_view text, const TlxSharedBytes& owner) { AssignText(text, &owner); }

// Stores a text in its cheapest form: nothing for an empty one, a number for a canonical integer,
// a slice when the owner's bytes contain it, and a copy otherwise. Setting the text the field
// already shows changes nothing and sends no notice.
void TlxField::AssignText(std::string_view text, const TlxSharedBytes* owner) {
  const bool same = DataType_ == dtString ? GetTextView() == text
                    : DataType_ == dtNone  ? text.empty()
                                           : GetAsText() == text;
  if (same) return;
  std::int32_t number = 0;
  {
    LockScope lock(LockCount_);
    if (text.empty()) {
      SetDataType(dtNone);
    } else if (IsCanonicalInteger(text, number)) {
      // falls through to SetAsInteger once the lock is down
    } else {
      // A refused text such as "-05" may have left its number here; without the reset the step
      // below would store -5 instead of the text.
      number = 0;
      if (owner && owner->Holds(text))
        Replace(dtString, 8, SharedText{text, *owner});
      else
        Replace(dtString, 8, std::string(text));  // made before the old text goes, which it may be part of
    }
  }
  // SetAsInteger sends its own notice, so it has to run with the lock down, and Changed is called
  // only on the other path. Either way the listener hears once. Zero can serve as the mark for "no
  // integer" because it is never canonical.
  if (number != 0)
    SetAsInteger(number);
  else
    Changed();
}

// Fills a newly made value of a batch. It neither compares with the old value nor notifies, which
// lets several threads load different columns at once.
void TlxField::LoadInteger(std::int32_t number) {
  Payload_.emplace<std::intptr_t>(number);
  DataType_ = dtInteger;
  ValueKind_ = 5;
}

// With an owner the text is kept as a view into the owner's bytes and the caller's hold is handed
// over by move; without one the text is copied. Like LoadInteger it sends no notice.
void TlxField::LoadText(std::string_view text, TlxSharedBytes* owner) {
  if (owner)
    Payload_.emplace<SharedText>(SharedText{text, std::move(*owner)});
  else
    Payload_.emplace<std::string>(text);
  DataType_ = dtString;
  ValueKind_ = 8;
}

std::int32_t TlxField::GetAsInteger() const {
  switch (DataType_) {
    case dtInteger:
      return static_cast<std::int32_t>(Word());
    case dtString: {
      std::int32_t v = 0;
      // A text is parsed on each call, so "$1F" reads as 31, and one that is no integer reads as
      // 0.
      return TlxTextToInteger(GetTextView(), v) ? v : 0;
    }
    default:
      return 0;
  }
}

// Zero is stored as dtNone, so an empty field counts as holding 0 already. An object reference
// shares dtInteger and must not pass for a number that happens to equal its address.
bool TlxField::HoldsInteger(std::int32_t value) const {
  if (value == 0) return DataType_ == dtNone;
  return DataType_ == dtInteger && !IsObject_ && static_cast<std::int32_t>(Word()) == value;
}

void TlxField::SetAsInteger(std::int32_t value) {
  if (HoldsInteger(value)) return;
  {
    LockScope lock(LockCount_);
    if (value == 0)
      Replace(dtNone, 5, std::intptr_t{0});
    else
      Replace(dtInteger, 5, std::intptr_t{value});
  }
  Changed();
}

// Keeps the bare address in the integer payload. The field does not own the object and does not
// learn of its destruction, so the caller must clear the field in time.
void TlxField::SetAsObject(QObject* ref) {
  const auto word = reinterpret_cast<std::intptr_t>(ref);
  if (ref ? (IsObject_ && Word() == word) : DataType_ == dtNone) return;
  {
    LockScope lock(LockCount_);
    Replace(ref ? dtInteger : dtNone, 6, word);
    // Has to follow Replace, which resets the flag.
    IsObject_ = ref != nullptr;
  }
  Changed();
}

QObject* TlxField::GetAsObject() const {
  return IsObject_ ? reinterpret_cast<QObject*>(Word()) : nullptr;
}

// Turns the field into a list if it is not one, losing the value it had. Neither that nor edits
// through the returned reference send a notice, and the reference dies when the field changes its
// type.
std::vector<std::string>& TlxField::AsStrings() {
  if (DataType_ != dtStrings) SetDataType(dtStrings);
  return *std::get<Lines>(Payload_);
}

TlxTable& TlxField::AsTable() {
  if (DataType_ != dtTable) SetDataType(dtTable);
  return *std::get<Nested>(Payload_);
}

void TlxField::Changed() {
  if (LockCount_ == 0 && OnChange_) OnChange_(this);
}

// Writes a type byte, a kind byte and then what the type calls for: four bytes for an integer, a
// length and bytes for a text, a count and texts for lines, a whole table block for a nested
// table. An empty value thus takes two bytes. Read expects exactly this order.
void TlxField::Write(TlxStreamWriter& writer) {
  writer.WriteByte(DataType_);
  writer.WriteByte(ValueKind_);
  auto writeText = [&writer](std::string_view s) {
    if (s.size() > static_cast<std::size_t>(INT32_MAX)) {
      writer.Fail();
      return;
    }
    writer.WriteInt32(static_cast<std::int32_t>(s.size()));
    writer.WriteBytes(s);
  };
  switch (DataType_) {
    case dtInteger:
      writer.WriteInt32(static_cast<std::int32_t>(Word()));
      break;
    case dtString:
      writeText(GetTextView());
      break;
    case dtStrings: {
      const auto& lines = *std::get<Lines>(Payload_);
      writer.WriteInt32(static_cast<std::int32_t>(lines.size()));
      for (const auto& line : lines) writeText(line);
      break;
    }
    case dtTable:
      std::get<Nested>(Payload_)->Write(writer);
      break;
    default:
      break;
  }
}

bool TlxField::Read(TlxStreamReader& reader, int depth) {
  std::uint8_t type = 0, kind = 0;
  // The range is checked before the cast, and SetDataType then installs the matching payload, on
  // which the std::get calls below rely.
  if (!reader.ReadByte(type) || type > dtTable) return false;
  SetDataType(static_cast<TlxDataType>(type));
  if (!reader.ReadByte(kind)) return false;
  switch (DataType_) {
    case dtInteger: {
      std::int32_t v = 0;
      if (!reader.ReadInt32(v)) return false;
      Payload_ = std::intptr_t{v};
      break;
    }
    case dtString: {
      std::int32_t length = 0;
      std::string& text = std::get<std::string>(Payload_);
      if (!reader.ReadInt32(length) || !reader.ReadBytes(length, text)) return false;
      // As with SetAsText, a text that is exactly an integer is held as that integer.
      std::int32_t number = 0;
      if (IsCanonicalInteger(text, number)) Replace(dtInteger, 5, std::intptr_t{number});
      break;
    }
    case dtStrings: {
      std::int32_t count = 0;
      if (!reader.ReadInt32(count) || count < 0) return false;
      const std::int64_t remaining = reader.Remaining();
      // Each line takes at least the four bytes of its length, so 100 remaining bytes allow no
      // more than 25 lines. A device that cannot tell gives -1, and a wrong count then ends at the
      // first failed read.
      if (remaining >= 0 && count > remaining / 4) return false;
      auto& lines = *std::get<Lines>(Payload_);
      for (std::int32_t i = 0; i < count; ++i) {
        std::int32_t length = 0;
        std::string line;
        if (!reader.ReadInt32(length) || !reader.ReadBytes(length, line)) return false;
        lines.push_back(std::move(line));
      }
      break;
    }
    case dtTable:
      // The depth limit bounds the recursion through table, column and field, which the stream
      // itself would otherwise decide.
      if (depth >= TlxTable::MaxNesting || !std::get<Nested>(Payload_)->Read(reader, depth + 1)) return false;
      break;
    default:
      break;
  }
  // Set last, since SetDataType and Replace above have put in a kind of their own.
  ValueKind_ = kind;
  return true;
}

// Moves the other field's value here while this field keeps its listener. The object flag is saved
// first because Replace clears it, and a nested table is turned to this field's listener, as it
// still reports to that of the other.
void TlxField::TakePayload(TlxField& other) {
  const bool isObject = other.IsObject_;
  Replace(other.DataType_, other.ValueKind_, std::move(other.Payload_));
  IsObject_ = isObject;
  other.FreePayload();
  if (auto* table = std::get_if<Nested>(&Payload_)) (*table)->SetOnChange(OnChange_);
}

void TlxField::MoveToListener(TlxNotifyEvent listener) {
  OnChange_ = listener;
  if (auto* table = std::get_if<Nested>(&Payload_)) (*table)->SetOnChange(listener);
}

bool TlxField::SaveToStream(QIODevice& stream) {
  TlxStreamWriter writer(stream);
  Write(writer);
  return writer.Flush();
}

bool TlxField::LoadFromStream(QIODevice& stream) {
  TlxStreamReader reader(stream);
  // The value is read into a field of its own, so a failure halfway leaves this one unchanged and
  // silent.
  TlxField incoming;
  if (!incoming.Read(reader, 0)) return false;
  TakePayload(incoming);
  Changed();
  return true;
}

// ---------------------------------------------------------------------------------------------
// TlxFields

namespace {

// A large column fills block after block of fresh memory. Where the system allows it, a block of
// several pages is taken into use in one step rather than with one fault per page as it fills,
// which costs a large page more than all the rest of reading its values.
void TakeIntoUse(void* block, std::size_t size) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
  constexpr std::uintptr_t kPage = 4096;
  constexpr std::size_t kWorthIt = 4 * kPage;
  if (size < kWorthIt) return;
  // Rounds inward to whole pages, so memory next to the block is not touched. A block at 0x1010 of
  // 0x5000 bytes gives 0x2000 to 0x6000, which is four pages. The result of madvise is ignored, as
  // pages not populated here are still taken into use when first written.
  const auto begin = (reinterpret_cast<std::uintptr_t>(block) + kPage - 1) & ~(kPage - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(block) + size) & ~(kPage - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#else
  (void)block;
  (void)size;
#endif
}

}  // namespace

// Takes a slot given back earlier if there is one, then the next unused slot of the last block,
// and only then a new block. Blocks are never moved or resized, so a TlxField keeps its address
// while it lives. From empty the capacities run 8, 16, 32 and so on up to 512.
TlxField* TlxFields::ValueStore::New() {
  Slot* slot = Free_;
  if (slot) {
    Free_ = slot->Next;
  } else {
    if (Used_ == Capacity_) {
      // Blocks grow from a few values, so that the many small tables stay small.
      const std::size_t capacity = std::clamp<std::size_t>(Capacity_ * 2, 8, 512);
      Blocks_.push_back(std::make_unique_for_overwrite<Slot[]>(capacity));
      TakeIntoUse(Blocks_.back().get(), capacity * sizeof(Slot));
      Capacity_ = capacity;
      Used_ = 0;
    }
    slot = &Blocks_.back()[Used_++];
  }
  return new (slot->Bytes) TlxField();
}

// Opens a block of exactly count slots unless the last one has room. Slots left over in the
// previous block stay unused until Release, since New looks only at the last block and the free
// list.
void TlxFields::ValueStore::Reserve(std::size_t count) {
  if (Capacity_ - Used_ >= count) return;
  Blocks_.push_back(std::make_unique_for_overwrite<Slot[]>(count));
  TakeIntoUse(Blocks_.back().get(), count * sizeof(Slot));
  Capacity_ = count;
  Used_ = 0;
}

void TlxFields::ValueStore::Delete(TlxField* value) {
  value->~TlxField();
  // The free list is kept in the dead slots themselves, so giving a value back needs no memory and
  // cannot fail.
  Slot* slot = std::launder(reinterpret_cast<Slot*>(value));
  slot->Next = Free_;
  Free_ = slot;
}

// Drops the memory without running destructors, so the values in it must have been destroyed
// before.
void TlxFields::ValueStore::Release() {
  Blocks_.clear();
  Used_ = Capacity_ = 0;
  Free_ = nullptr;
}

void TlxFields::ValueStore::Swap(ValueStore& other) noexcept {
  Blocks_.swap(other.Blocks_);
  std::swap(Used_, other.Used_);
  std::swap(Capacity_, other.Capacity_);
  std::swap(Free_, other.Free_);
}

TlxFields::~TlxFields() {
  LockCount_ = kDestroyLock;
  DestroyValues();
}

void TlxFields::DestroyValues() {
  for (TlxField* value : Values_) value->~TlxField();
  Values_.clear();
  Store_.Release();
}

TlxFields::Retired::~Retired() {
  // The body destroys the values while their blocks still exist; the store goes afterwards as a
  // member. A value locks itself on destruction, so its listener into the column is not called,
  // even from another thread.
  for (TlxField* value : Values) value->~TlxField();
}

// Empties the column by swapping out its values together with the blocks they live in, which takes
// the same time for any number of rows. The caller decides where and when the result is destroyed.
TlxFields::Retired TlxFields::Retire() {
  Retired retired;
  {
    LockScope lock(LockCount_);
    retired.Values.swap(Values_);
    retired.Store.Swap(Store_);
  }
  Changed();
  return retired;
}

void TlxFields::ValueListener(void* context, void*) { static_cast<TlxFields*>(context)->Changed(); }

// Puts an empty value in at a row from 0 to the current size, without a notice; callers lock and
// notify as they need. The ends are handled apart because a push there moves no other entries.
void TlxFields::PutNewValue(std::size_t row) {
  TlxField* value = Store_.New();
  value->SetOnChange({&TlxFields::ValueListener, this});
  try {
    if (row == Values_.size())
      Values_.push_back(value);
    else if (row == 0)
      Values_.push_front(value);
    else
      Values_.insert(Values_.begin() + static_cast<std::ptrdiff_t>(row), value);
  } catch (...) {
    // The slot goes back if the row list cannot grow, so the store and the list stay in step.
    Store_.Delete(value);
    throw;
  }
}

// Appends one value per batch record to this column. The fields are those batch fields that lead
// to this column, and there may be none, in which case the new values stay empty. An exception
// leaves the rows added so far in place, and the calling table cuts them off.
void TlxFields::AppendLoaded(const TlxRecordBatch& batch, const std::vector<int>& fields) {
  using Entry = TlxRecordBatch::Entry;
  const auto text = [&](int row) -> const Entry* {
    // Searches from the back, so the last field that was set wins, as it would with one write
    // after another. An Empty cell counts as set and hides an earlier text; an Unset one does not.
    for (auto field = fields.rbegin(); field != fields.rend(); ++field) {
      const Entry& cell = batch.At(row, static_cast<std::size_t>(*field));
      if (cell.Kind != Entry::Unset) return &cell;
    }
    return nullptr;
  };
  // The slices take their holds on the page in one step rather than one by one, which would make
  // the columns filled side by side contend for the one counter.
  std::size_t slices = 0;
  for (int row = 0; row < batch.Count(); ++row) {
    const Entry* cell = text(row);
    slices += cell && cell->Kind == Entry::Slice;
  }
  const TlxSharedBytes& owner = batch.Owner();
  // One block for all the new values: a column filled beside others then asks the system for
  // memory once, not block after block.
  Store_.Reserve(static_cast<std::size_t>(batch.Count()));
  owner.Reserve(slices);
  try {
    for (int row = 0; row < batch.Count(); ++row) {
      PutNewValue(Values_.size());
      const Entry* cell = text(row);
      if (!cell) continue;
      TlxField& value = *Values_.back();
      switch (cell->Kind) {
        case Entry::Integer: {
          std::int32_t number = 0;
          // The batch keeps only the text and its kind, so the number is parsed again; the check
          // has passed before and the result needs no test.
          IsCanonicalInteger(cell->Text(), number);
          value.LoadInteger(number);
          break;
        }
        case Entry::Slice: {
          TlxSharedBytes hold = owner.Adopt();
          // Counted down right after the hold is adopted, so slices is at any moment the number of
          // reserved holds without a taker, which is what the handler below must give back.
          --slices;
          value.LoadText(cell->Text(), &hold);
          break;
        }
        case Entry::Copy:
          value.LoadText(cell->Text(), nullptr);
          break;
        default:
          break;
      }
    }
  } catch (...) {
    owner.Release(slices);
    throw;
  }
}

void TlxFields::TruncateValues(std::size_t rows) {
  while (Values_.size() > rows) {
    TlxField* gone = Values_.back();
    Values_.pop_back();
    Store_.Delete(gone);
  }
}

// A row past the end gives the last value, so with three rows ValueAt(10) is row 2. Only an empty
// column or a negative row gives null.
TlxField* TlxFields::ValueAt(int row) const {
  if (Values_.empty() || row < 0) return nullptr;
  if (row >= Count()) return Values_.back();
  return Values_[static_cast<std::size_t>(row)];
}

int TlxFields::AddValue() {
  {
    LockScope lock(LockCount_);
    PutNewValue(Values_.size());
  }
  Changed();
  return Count() - 1;
}

// A row equal to the count appends. An empty column takes any row number and puts the value at row
// 0.
bool TlxFields::InsertValue(int row) {
  if (!Values_.empty() && (row < 0 || row > Count())) return false;
  {
    LockScope lock(LockCount_);
    PutNewValue(Values_.empty() ? 0 : static_cast<std::size_t>(row));
  }
  Changed();
  return true;
}

// On an empty column any row is accepted: nothing is removed, yet the result is true and the
// listener is told.
bool TlxFields::DeleteValue(int row) {
  if (!Values_.empty() && (row < 0 || row >= Count())) return false;
  {
    LockScope lock(LockCount_);
    if (!Values_.empty()) {
      TlxField* gone = Values_[static_cast<std::size_t>(row)];
      Values_.erase(Values_.begin() + row);
      Store_.Delete(gone);
    }
  }
  Changed();
  return true;
}

bool TlxFields::ExchangeValues(int a, int b) {
  if (a < 0 || b < 0 || a >= Count() || b >= Count()) return false;
  {
    LockScope lock(LockCount_);
    // Only the pointers trade places, so a TlxField pointer obtained earlier follows its record to
    // the new row.
    std::swap(Values_[static_cast<std::size_t>(a)], Values_[static_cast<std::size_t>(b)]);
  }
  Changed();
  return true;
}

void TlxFields::ClearValues() {
  {
    LockScope lock(LockCount_);
    DestroyValues();
  }
  Changed();
}

void TlxFields::SetOnChange(TlxNotifyEvent listener) {
  OnChange_ = listener;
  for (TlxField* value : Values_) value->SetOnChange(listener);
}

void TlxFields::Changed() {
  if (LockCount_ == 0 && OnChange_) OnChange_(this);
}

void TlxFields::Write(TlxStreamWriter& writer) {
  const auto rows = static_cast<std::int64_t>(Values_.size());
  writer.WriteInt32(static_cast<std::int32_t>(rows));
  std::int64_t i = 0;
  for (TlxField* value : Values_) {
    value->Write(writer);
    ++i;
    // Three rows report 33, 66 and 100. The division is never by zero, as the loop runs only when
    // there are rows.
    if (OnSaveProgress) OnSaveProgress(this, static_cast<int>(i * 100 / rows));
  }
}

// Works directly on this column and leaves the values read so far when the stream breaks. Both
// LoadFromStream and the table's ReadBlock therefore call it on a column set aside.
bool TlxFields::Read(TlxStreamReader& reader, int depth) {
  ClearValues();
  std::int32_t rows = 0;
  if (!reader.ReadInt32(rows) || rows < 0) return false;
  const std::int64_t remaining = reader.Remaining();
  if (remaining >= 0 && rows > remaining / 2) return false;  // every value takes two bytes at least
  for (std::int32_t i = 0; i < rows; ++i) {
    PutNewValue(Values_.size());
    if (!Values_.back()->Read(reader, depth)) return false;
    // Multiplied in 64 bits, since 30 million rows times 100 would overflow an int.
    if (OnLoadProgress) OnLoadProgress(this, static_cast<int>((static_cast<std::int64_t>(i) + 1) * 100 / rows));
  }
  return true;
}

bool TlxFields::SaveToStream(QIODevice& stream) {
  TlxStreamWriter writer(stream);
  Write(writer);
  return writer.Flush();
}

bool TlxFields::LoadFromStream(QIODevice& stream) {
  TlxStreamReader reader(stream);
  // Read aside so that a broken stream leaves the column as it was; progress names this column.
  TlxFields incoming;
  incoming.OnLoadProgress = {[](void* context, void*, int percent) {
                               auto* self = static_cast<TlxFields*>(context);
                               if (self->OnLoadProgress) self->OnLoadProgress(self, percent);
                             },
                             this};
  if (!incoming.Read(reader, 0)) return false;
  {
    LockScope lock(LockCount_);
    DestroyValues();
    Values_.swap(incoming.Values_);
    // The values live in the blocks of the incoming store, so list and store must change hands
    // together.
    Store_.Swap(incoming.Store_);
    // The values still report to the incoming column, which ends with this call.
    for (TlxField* value : Values_) value->MoveToListener({&TlxFields::ValueListener, this});
  }
  Changed();
  return true;
}

// ---------------------------------------------------------------------------------------------
// TlxTable

TlxTable::~TlxTable() {
  // The cleaner may still be freeing records, and destroying a thread that has not been joined
  // would end the program.
  if (Cleaner_.joinable()) Cleaner_.join();
  LockCount_ = kDestroyLock;
  while (!Fields_.empty()) Fields_.erase(Fields_.begin());
}

void TlxTable::ColumnListener(void* context, void*) { static_cast<TlxTable*>(context)->ColumnChanged(); }

void TlxTable::ColumnChanged() {
  {
    // Setting the flag can itself notify; the lock folds that into the one notice below.
    LockScope lock(LockCount_);
    SetModified(true);
  }
  Changed();
}

void TlxTable::ReportProgress(const TlxProgressEvent& handler, int columnPercent) {
  if (!handler || ColumnTotal_ <= 0) return;
  // Spreads the columns evenly over the whole: 50 percent of the second of four columns is (1 +
  // 0.5) * 100 / 4, reported as 37.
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
  column->OnLoadProgress = {&TlxTable::LoadBridge, this};
  column->OnSaveProgress = {&TlxTable::SaveBridge, this};
  return column;
}

TlxTable::FieldEntry::FieldEntry(std::string name, std::unique_ptr<TlxFields> column)
    : Name(std::move(name)), Column(std::move(column)), Key(NameKey(Name)) {}

// Packs the length into the low byte and up to seven leading characters above it, so most names
// differ in a single comparison. "ID" gives 0x444902.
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
  // For names of up to seven characters equal keys and sizes already mean equal names; longer ones
  // are compared in full. The size is checked apart because the key keeps only its low byte.
  for (std::size_t i = 0; i < Fields_.size(); ++i)
    if (Fields_[i].Key == key && Fields_[i].Name.size() == name.size() &&
        (name.size() <= 7 || Fields_[i].Name == name))
      return static_cast<int>(i);
  // Only a name given in other letter case, or an unknown one, gets to this slower pass.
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
    // The new column is brought to the common row count before it joins the table, so the columns
    // never differ in length, even if memory runs out on the way.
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

// With no fields there are no records, whatever was appended or inserted before.
int TlxTable::RecordCount() const { return Fields_.empty() ? 0 : Fields_.front().Column->Count(); }

int TlxTable::AppendRecord() {
  int row = 0;
  {
    LockScope lock(LockCount_);
    for (auto& field : Fields_) row = field.Column->AddValue();
    SetModified(true);
  }
  Changed();
  return row;
}

// Adds all records of the batch behind the existing ones and returns the row of the first. With an
// empty batch or no fields nothing changes and nobody is notified. If any column fails, all are
// cut back and the exception is passed on.
int TlxTable::AppendRecords(const TlxRecordBatch& batch) {
  const int first = RecordCount();
  if (batch.Count() == 0 || Fields_.empty()) return first;
  {
    LockScope lock(LockCount_);
    const std::vector<int>& columns = batch.Columns();
    const auto fill = [&](std::size_t column) {
      std::vector<int> fields;
      for (std::size_t field = 0; field < columns.size(); ++field)
        if (columns[field] == static_cast<int>(column)) fields.push_back(static_cast<int>(field));
      Fields_[column].Column->AppendLoaded(batch, fields);
    };
    // A large batch fills its columns side by side, each in a thread of its own but the first.
    const bool sideBySide = static_cast<std::int64_t>(batch.Count()) * FieldCount() >= kFillSideBySide;
    std::vector<std::thread> helpers;
    std::vector<std::exception_ptr> failures(Fields_.size());
    // An exception must not leave a thread, so it is kept in the slot of its column and raised
    // again after the joins. Each thread writes only its own column and its own slot, so they need
    // no lock between them.
    const auto guarded = [&](std::size_t column) {
      try {
        fill(column);
      } catch (...) {
        failures[column] = std::current_exception();
      }
    };
    // The size of the job decides on threads: 8192 records of 8 fields reach the 65536 values,
    // fewer are filled here one column after another. If a thread cannot be started, the loop goes
    // on to the direct call.
    for (std::size_t column = 1; column < Fields_.size(); ++column) {
      try {
        if (sideBySide) {
          helpers.emplace_back(guarded, column);
          continue;
        }
      } catch (const std::system_error&) {
        // No thread to be had: this column is filled here.
      }
      guarded(column);
    }
    guarded(0);
    // All helpers must be done before the columns are cut back or the batch is let go.
    for (std::thread& helper : helpers) helper.join();
    for (const std::exception_ptr& failure : failures) {
      if (!failure) continue;
      // Without the memory for all of them, none of the records stays.
      for (auto& field : Fields_) field.Column->TruncateValues(static_cast<std::size_t>(first));
      std::rethrow_exception(failure);
    }
    SetModified(true);
  }
  Changed();
  return first;
}

// Notes where the text lies and decides how it will be stored, without copying it. The bytes must
// therefore stay in place until the batch has been appended. Setting a field twice keeps the later
// text.
void TlxRecordBatch::Set(std::size_t field, std::string_view text) {
  std::vector<Entry>& cells = LastCells();
  // The last record's cells end the list: with 3 columns and 6 cells, field 1 is at index 6 - 3 +
  // 1 = 4.
  Entry& cell = cells[cells.size() - Columns_.size() + field];
  // A text beyond 4 GiB, which no page reaches, would not fit in the cell.
  if (text.size() > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("a text of 4 GiB or more");
  std::int32_t number = 0;
  cell.Data = text.data();
  cell.Size = static_cast<std::uint32_t>(text.size());
  // An empty text gets a kind of its own, apart from Unset, so that it still overrides an earlier
  // field of the same column.
  cell.Kind = text.empty()                          ? Entry::Empty
              : IsCanonicalInteger(text, number) ? Entry::Integer
              : Owner_.Holds(text)               ? Entry::Slice
                                                 : Entry::Copy;
}

// Puts the other batch's records behind this one's by taking over its cell lists whole, and leaves
// the other empty. Both must have the same columns and share the same bytes, as the slices will be
// held through this batch's owner.
void TlxRecordBatch::Join(TlxRecordBatch&& other) {
  if (other.Columns_ != Columns_ || other.Owner_.View().data() != Owner_.View().data())
    throw std::invalid_argument("joined record batches of other columns or bytes");
  if (!other.Cells_.empty()) Joined_.push_back({Rows_, std::move(other.Cells_)});
  // The parts' first rows count from the start of the other batch, so they are moved up by the
  // rows here before Rows_ grows: with 10 rows here, a part at 4 goes to 14.
  for (Part& part : other.Joined_) Joined_.push_back({Rows_ + part.FirstRow, std::move(part.Cells)});
  other.Joined_.clear();
  Rows_ += other.Rows_;
  // A swap, unlike a move of each text, leaves short copies where their views point.
  JoinedKept_.push_back(std::make_unique<std::deque<std::string>>());
  JoinedKept_.back()->swap(other.Kept_);
  for (auto& kept : other.JoinedKept_) JoinedKept_.push_back(std::move(kept));
  other.JoinedKept_.clear();
  other.Cells_.clear();
  other.Rows_ = 0;
}

void TlxRecordBatch::Reserve(int records) {
  if (!Joined_.empty()) return;
  const std::size_t cells = static_cast<std::size_t>(records) * Columns_.size();
  if (cells <= Cells_.capacity()) return;
  Cells_.reserve(cells);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  // The cells of a large page are taken into use in large pages rather than one fault per 4 KiB.
  constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
  const auto start = reinterpret_cast<std::uintptr_t>(Cells_.data());
  // Rounds inward to whole large pages, so an area that holds none is left alone.
  const auto begin = (start + kHugePage - 1) & ~(kHugePage - 1);
  const auto end = (start + cells * sizeof(Entry)) & ~(kHugePage - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#endif
}

bool TlxTable::InsertRecord(int row) {
  const int rows = RecordCount();
  // A row equal to the count appends. An empty table takes any row, and its columns then put the
  // value at row 0.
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
    // Comes after the columns, whose notices have set the flag meanwhile. Deleting the last record
    // leaves the table unmodified, as ClearRecords does.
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
      std::vector<TlxFields::Retired> retired;
      for (auto& field : Fields_) retired.push_back(field.Column->Retire());
      // An earlier clearing may still be running, and assigning to a thread that has not been
      // joined would end the program. The wait comes after the columns have given up their values.
      if (Cleaner_.joinable()) Cleaner_.join();
      try {
        Cleaner_ = std::thread([retired = std::move(retired)]() mutable { retired.clear(); });
      } catch (const std::system_error&) {
        // No thread to be had: the records have gone here, with the lambda that held them.
      }
    } else {
      for (auto& field : Fields_) field.Column->ClearValues();
    }
    // Has to come last, because the notice of each emptied column sets the flag to true.
    SetModified(false);
  }
  Changed();
}

// An unknown name gives null, but a row past the end gives the last record's value, as in ValueAt.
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

// Writes the magic number, the table name, the field count, all the field names and then the
// columns in the same order, each starting with its own row count. ReadBlock depends on this
// order.
void TlxTable::WriteBlock(TlxStreamWriter& writer) {
  writer.WriteInt32(Magic);
  writer.WriteInt32(static_cast<std::int32_t>(TableName.size()));
  writer.WriteBytes(TableName);
  writer.WriteInt32(FieldCount());
  for (const auto& field : Fields_) {
    writer.WriteInt32(static_cast<std::int32_t>(field.Name.size()));
    writer.WriteBytes(field.Name);
  }
  // The columns report only their own percentage; these two members let ReportProgress place it
  // within the whole table.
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
    // Without a flush the result covers only the failures known so far, as bytes may still wait in
    // the writer; a nested table leaves the flush to whoever writes the outermost one.
    ok = flush ? writer.Flush() : !writer.Failed();
    if (ok) SetModified(false);
  }
  Changed();
  return ok;
}

bool TlxTable::Read(TlxStreamReader& reader, int depth) {
  ++LockCount_;
  const ReadResult result = ReadBlock(reader, depth);
  // A Broken read changes neither the flag nor the contents and sends no notice. A stream that
  // does not begin with the magic number, an empty one included, also leaves the contents alone
  // and returns false, but clears the flag and notifies.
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
  if (remaining >= 0 && fieldCount > remaining / 8) return ReadResult::Broken;  // a name and a row count each

  std::vector<FieldEntry> incoming;
  for (std::int32_t i = 0; i < fieldCount; ++i) {
    std::string fieldName;
    if (!reader.ReadInt32(length) || !reader.ReadBytes(length, fieldName)) return ReadResult::Broken;
    // Names that differ only in letter case count as duplicates, since FieldIndex could not tell
    // them apart.
    for (const auto& entry : incoming)
      if (TlxSameFieldName(entry.Name, fieldName)) return ReadResult::Broken;
    incoming.push_back({std::move(fieldName), nullptr});
  }
  ColumnTotal_ = fieldCount;
  for (std::int32_t i = 0; i < fieldCount; ++i) {
    CurrentColumn_ = i;
    auto column = NewColumn();
    column->OnChange_ = {};  // nothing reports to this table until the read is whole
    if (!column->Read(reader, depth)) return ReadResult::Broken;
    // A column of another length would break the rule that all have as many values as the first.
    if (i > 0 && column->Count() != incoming.front().Column->Count()) return ReadResult::Broken;
    incoming[static_cast<std::size_t>(i)].Column = std::move(column);
  }

  while (!Fields_.empty()) Fields_.erase(Fields_.begin());
  Fields_ = std::move(incoming);
  // The member is set directly because the values already report to their column, whose address
  // has not changed with the move of its entry; only the link from column to table is missing.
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
  reader.Finish();
  return ok;
}
