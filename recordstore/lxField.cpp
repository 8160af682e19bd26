/*
 * Holds one value of a record as a variant payload beside its type, kind and object flag, and
 * converts it between text, integer and stream form. Replace swaps payload and tags together
 * without a notice; the SetAs methods first compare with what is held, change the value under a
 * lock and then let Changed report once, so writing an equal value stays silent. Text that is
 * exactly an integer is stored as that integer. Loading from a stream fills a separate value and
 * takes over its payload once the whole block was read.
 */
#include "lxField.h"

#include <climits>
#include <cstdint>

#include "lxStream.h"
#include "lxTable.h"
#include "lxTablePrivate.h"

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Leaves result untouched on failure. Nothing may follow the digits, not even a space, and a sign
// cannot precede a hexadecimal prefix: "-$10" fails at the "$".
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
      // Leading zeros do not count towards the limit of 8, so "$00000000FF" gives 255, while a
      // ninth significant digit fails before the shift could lose the first.
      if (significant > 0 || d != 0) ++significant;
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
    // Lets 2147483648 through because "-2147483648" is valid; without the sign the range check
    // below refuses it. Stopping here also keeps v from overflowing 64 bits on long input.
    if (v > static_cast<std::int64_t>(INT32_MAX) + 1) return false;
  }
  if (negative) v = -v;
  if (v < INT32_MIN || v > INT32_MAX) return false;
  result = static_cast<std::int32_t>(v);
  return true;
}

TlxField::~TlxField() {
  LockCount_ = kDestroyLock;
  FreePayload();
}

// The new payload is complete before the assignment destroys the old one, so it may be built from
// the old value's bytes. Clears the object flag and sends no notice; both are left to the caller.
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
      // The table gets the listener this value has now; a later SetOnChange does not reach it,
      // MoveToListener does.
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
        out += "\r\n";
      }
      return out;
    }
    default:
      return {};
  }
}

std::string_view TlxField::GetTextView() const {
  if (const auto* shared = std::get_if<SharedText>(&Payload_)) return shared->Bytes;
  if (const auto* own = std::get_if<std::string>(&Payload_)) return *own;
  return {};
}

void TlxField::SetAsText(std::string_view text) { AssignText(text, nullptr); }

void TlxField::SetAsText(std::string_view text, const TlxSharedBytes& owner) { AssignText(text, &owner); }

void TlxField::AssignText(std::string_view text, const TlxSharedBytes* owner) {
  // A text is compared in place to spare a copy; a number compares by its text form, so "5"
  // written over the integer 5 changes nothing.
  const bool same = DataType_ == dtString ? GetTextView() == text
                    : DataType_ == dtNone ? text.empty()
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
      number = 0;
      if (owner && owner->Holds(text))
        Replace(dtString, 8, SharedText{text, *owner});
      else
        Replace(dtString, 8, std::string(text));  // made before the old text goes, which it may be part of
    }
  }
  // SetAsInteger sends its own notice, so a number must not reach Changed here as well.
  if (number != 0)
    SetAsInteger(number);
  else
    Changed();
}

// Meant for a value just made: it takes no lock, sends no notice and does not reset IsObject_.
void TlxField::LoadInteger(std::int32_t number) {
  Payload_.emplace<std::intptr_t>(number);
  DataType_ = dtInteger;
  ValueKind_ = 5;
}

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
      return TlxTextToInteger(GetTextView(), v) ? v : 0;
    }
    default:
      return 0;
  }
}

// An object reference never matches, even when its low 32 bits equal the number, so SetAsInteger
// replaces it.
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

void TlxField::SetAsObject(QObject* ref) {
  const auto word = reinterpret_cast<std::intptr_t>(ref);
  if (ref ? (IsObject_ && Word() == word) : DataType_ == dtNone) return;
  {
    LockScope lock(LockCount_);
    Replace(ref ? dtInteger : dtNone, 6, word);
    IsObject_ = ref != nullptr;
  }
  Changed();
}

// Without the flag, a plain or loaded integer would be cast to a pointer.
QObject* TlxField::GetAsObject() const { return IsObject_ ? reinterpret_cast<QObject*>(Word()) : nullptr; }

// Turning another type into a list drops its content, and neither that nor edits through the
// reference call Changed. The reference ends with the list.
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
      // Here text refers into the payload that Replace destroys, so it must not be used
      // afterwards.
      if (IsCanonicalInteger(text, number)) Replace(dtInteger, 5, std::intptr_t{number});
      break;
    }
    case dtStrings: {
      std::int32_t count = 0;
      if (!reader.ReadInt32(count) || count < 0) return false;
      const std::int64_t remaining = reader.Remaining();
      // Every line takes at least its 4 length bytes, so 40 remaining bytes allow 10 lines at
      // most, and a damaged count fails before the loop.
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
      if (depth >= TlxTable::MaxNesting || !std::get<Nested>(Payload_)->Read(reader, depth + 1)) return false;
      break;
    default:
      break;
  }
  // Set last because SetDataType and Replace put in kinds of their own; an integer made from a
  // text thus keeps the kind read.
  ValueKind_ = kind;
  return true;
}

void TlxField::TakePayload(TlxField& other) {
  const bool isObject = other.IsObject_;
  Replace(other.DataType_, other.ValueKind_, std::move(other.Payload_));
  IsObject_ = isObject;
  // Leaves other with its old type but a bare word as payload, so it may be destroyed or given a
  // new type, but not read as a list or table.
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
  TlxField incoming;
  // A failed Read has already altered its target, so it works on a temporary and this value stays
  // as it was.
  if (!incoming.Read(reader, 0)) return false;
  TakePayload(incoming);
  Changed();
  return true;
}
