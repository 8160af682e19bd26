/*
 * Converts UTF-8 bytes to QString and back, giving each byte outside valid UTF-8 a character of
 * its own that maps back to it. Both directions first test for the common case and convert the
 * whole value in one call. Otherwise they walk the value, converting valid runs together and
 * mapping what lies between them singly. SequenceLength decides what counts as valid, and
 * TlxSkipAscii takes the check quickly over plain stretches.
 */
#include "lxText.h"

#include <cstdint>
#include <cstring>

namespace {

// Length of the valid UTF-8 sequence at text[i], or 0.
std::size_t SequenceLength(std::string_view text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  std::size_t length = 0;
  char32_t min = 0;
  // 0xC0 and 0xC1 could only begin overlong two-byte forms, so the range starts at 0xC2.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    min = 0x10000;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  // The mask keeps the lead byte's payload bits: for E2 82 AC it is 0x0F, leaving 2, and the loop
  // then makes 0x82 and 0x20AC.
  char32_t code = lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(i + k) & 0x3F);
  }
  // The minimum rejects overlong forms such as E0 80 80.
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  // A character of the block that stands for raw bytes shows as its bytes, so it comes back as they were.
  if (code >= kRawByteBase + 0x80 && code <= kRawByteBase + 0xFF) return 0;
  return length;
}

// Valid UTF-8 without characters of the raw-byte block: the common case, converted in one go.
bool IsPlainUtf8(std::string_view bytes) {
  // SequenceLength returns 0 for ASCII too, so the skip must come before each call.
  for (std::size_t i = TlxSkipAscii(bytes, 0); i < bytes.size(); i = TlxSkipAscii(bytes, i)) {
    const std::size_t length = SequenceLength(bytes, i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

bool HasRawBytes(const QString& text) {
  for (const QChar c : text)
    if (IsRawByteCharacter(c.unicode())) return true;
  return false;
}

class Utf8Codec : public TlxTextCodec {
 public:
  QString ToText(std::string_view bytes) const override {
    if (IsPlainUtf8(bytes)) return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size()));
    std::size_t run = 0;  // start of the valid run not yet converted
    const auto flush = [&](std::size_t end) {
      if (end > run) text += QString::fromUtf8(bytes.data() + run, static_cast<qsizetype>(end - run));
    };
    for (std::size_t i = 0; i < bytes.size();) {
      if (static_cast<unsigned char>(bytes[i]) < 0x80) {
        ++i;
        continue;
      }
      if (const std::size_t length = SequenceLength(bytes, i)) {
        i += length;
        continue;
      }
      // The pending run goes out first to keep the order. Only one byte is then consumed, so
      // decoding resumes at the very next one: 0xFF becomes U+F7FF.
      flush(i);
      text += QChar(static_cast<char16_t>(kRawByteBase + static_cast<unsigned char>(bytes[i])));
      run = ++i;
    }
    flush(bytes.size());
    return text;
  }

  std::string FromText(const QString& text) const override {
    if (!HasRawBytes(text)) return text.toUtf8().toStdString();
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(text.size()));
    qsizetype run = 0;
    const auto flush = [&](qsizetype end) {
      if (end > run) bytes += QStringView(text).mid(run, end - run).toUtf8().toStdString();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
      const char16_t c = text[i].unicode();
      if (!IsRawByteCharacter(c)) continue;
      flush(i);
      bytes += static_cast<char>(c - kRawByteBase);
      run = i + 1;
    }
    flush(text.size());
    return bytes;
  }
};

}  // namespace

std::size_t TlxSkipAscii(std::string_view bytes, std::size_t from) {
  std::size_t i = from;
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + i, 8);
    // The mask tests the top bit of all eight bytes, whatever the byte order; the loop below finds
    // the exact position and handles a tail shorter than eight.
    if ((word & 0x8080808080808080ULL) != 0) break;
  }
  while (i < bytes.size() && static_cast<unsigned char>(bytes[i]) < 0x80) ++i;
  return i;
}

const TlxTextCodec& TlxUtf8Codec() {
  static const Utf8Codec codec;
  return codec;
}
