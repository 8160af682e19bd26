// How a data source's values, which are bytes, show as text in controls, and how typed text is
// stored again. A value shown and not changed goes back with exactly the bytes it came with.
#pragma once

#include <string>
#include <string_view>

#include <QString>

class TlxTextCodec {
 public:
  virtual ~TlxTextCodec() = default;
  virtual QString ToText(std::string_view bytes) const = 0;
  virtual std::string FromText(const QString& text) const = 0;
};

// UTF-8. A byte that is not part of valid UTF-8 shows as a character of its own from a
// private-use block (U+F780 + byte - 0x80) and is stored as that byte again; so do the bytes of a
// character from that block itself.
const TlxTextCodec& TlxUtf8Codec();

// The private-use character that stands for a byte the encoding cannot show, and back.
inline constexpr char16_t kRawByteBase = 0xF700;
inline bool IsRawByteCharacter(char16_t c) { return c >= kRawByteBase + 0x80 && c <= kRawByteBase + 0xFF; }

// The position of the first byte at or after from that is not ASCII (bytes.size() when none),
// eight bytes at a time: most of a page is ASCII.
std::size_t TlxSkipAscii(std::string_view bytes, std::size_t from);
