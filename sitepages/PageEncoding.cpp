/*
 * Chooses the codec that turns a page's bytes into text and the text back into bytes. PageCodec
 * looks for a declared charset first and tests the bytes as UTF-8 only when that settles nothing.
 * A page without a recognised charset gets a ReferencesCodec, which reads through another codec
 * but writes ASCII and numeric references. Bytes with no character of their own travel through the
 * text as characters offset by kRawByteBase, so that writing can restore them. The codecs built
 * here are shared function-local statics, and CodecCharset recognises a codec by its address.
 */
#include "PageEncoding.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace {

// Appends the character at text[i] as a numeric character reference ("&#937;"); a surrogate pair
// is one character, and i is left on its second half.
void AppendReference(const QString& text, qsizetype& i, std::string& bytes) {
  const char16_t u = text[i].unicode();
  char32_t code = u;
  // U+1F600, stored as D83D DE00, becomes "&#128512;"; a surrogate without its partner is written
  // under its own number.
  if (QChar::isHighSurrogate(u) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
    code = QChar::surrogateToUcs4(u, text[++i].unicode());
  bytes += "&#" + std::to_string(static_cast<unsigned long>(code)) + ';';
}

// Windows-1252 at 0x80..0x9F; 0 where the code page leaves a byte undefined.
constexpr char16_t kHigh1252[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

class Cp1252Codec;

}  // namespace

// Declared ahead of its definition, and outside the unnamed namespace, because
// UndeclaredWesternCodec needs it earlier.
const TlxTextCodec& Windows1252Codec();

namespace {

class Cp1252Codec : public TlxTextCodec {
 public:
  QString ToText(std::string_view bytes) const override {
    // Each byte gives exactly one UTF-16 unit, so the text gets its final size at once and the
    // loop fills every unit.
    QString text(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    QChar* out = text.data();
    for (const char c : bytes) {
      const auto b = static_cast<unsigned char>(c);
      char16_t u = b;
      if (b >= 0x80 && b < 0xA0)
        u = kHigh1252[b - 0x80] ? kHigh1252[b - 0x80] : static_cast<char16_t>(kRawByteBase + b);
      *out++ = QChar(u);
    }
    return text;
  }

  std::string FromText(const QString& text) const override {
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
      const char16_t u = text[i].unicode();
      // U+0080 to U+009F are left out: as single bytes they would be read back as other
      // characters, 0x80 as the euro sign. They end up as references.
      if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
        bytes += static_cast<char>(u);
      } else if (IsRawByteCharacter(u)) {
        bytes += static_cast<char>(u - kRawByteBase);
      } else if (const char16_t* hit = std::find(std::begin(kHigh1252), std::end(kHigh1252), u);
                 u != 0 && hit != std::end(kHigh1252)) {
        // The table index is the byte's distance from 0x80: U+2019 stands at index 18 and becomes
        // 0x92.
        bytes += static_cast<char>(0x80 + (hit - std::begin(kHigh1252)));
      } else {
        AppendReference(text, i, bytes);
      }
    }
    return bytes;
  }
};

// A page that declares no charset: read as `reader` reads it, and every character outside ASCII
// written as a numeric character reference. Characters that stand for raw bytes go back as those bytes.
class ReferencesCodec : public TlxTextCodec {
 public:
  explicit ReferencesCodec(const TlxTextCodec& reader) : Reader_(reader) {}
  // The references this codec writes ("&#252;": decimal, no leading zero, outside ASCII) show as
  // their characters, so that the user sees what was typed; written again, they are the same bytes.
  QString ToText(std::string_view bytes) const override {
    QString text = Reader_.ToText(bytes);
    for (qsizetype at = text.indexOf(QLatin1String("&#")); at >= 0; at = text.indexOf(QLatin1String("&#"), at + 1)) {
      qsizetype end = at + 2;
      char32_t code = 0;
      // At most eight digits are taken, so code cannot overflow; a longer number then fails the
      // test for the semicolon.
      while (end < text.size() && end - at < 10 && text[end] >= QLatin1Char('0') && text[end] <= QLatin1Char('9'))
        code = code * 10 + char32_t(text[end++].unicode() - '0');
      // Whatever FromText would not write back identically stays as it stands: "&#0252;" would
      // lose its zero, "&#65;" would become a plain A, and a number in the raw-byte range would
      // become a single byte.
      if (end == at + 2 || end >= text.size() || text[end] != QLatin1Char(';') || text[at + 2] == QLatin1Char('0') ||
          code < 0x80 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) ||
          (code <= 0xFFFF && IsRawByteCharacter(char16_t(code))))
        continue;
      // The text shrinks in place, and the search goes on just after the inserted character.
      text.replace(at, end + 1 - at, QString::fromUcs4(&code, 1));
    }
    return text;
  }
  std::string FromText(const QString& text) const override {
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
      const char16_t u = text[i].unicode();
      // Unlike in Cp1252Codec, 0xA0 to 0xFF get no direct byte: U+00FC is written as "&#252;".
      if (u < 0x80) {
        bytes += static_cast<char>(u);
      } else if (IsRawByteCharacter(u)) {
        bytes += static_cast<char>(u - kRawByteBase);
      } else {
        AppendReference(text, i, bytes);
      }
    }
    return bytes;
  }

 private:
  // Held by reference, so the reader must outlive this codec.
  const TlxTextCodec& Reader_;
};

const TlxTextCodec& UndeclaredUtf8Codec() {
  static const ReferencesCodec codec(TlxUtf8Codec());
  return codec;
}

const TlxTextCodec& UndeclaredWesternCodec() {
  static const ReferencesCodec codec(Windows1252Codec());
  return codec;
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  // The cast matters because tolower is undefined for negative values other than EOF, which bytes
  // above 0x7F can be where char is signed.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// The charset a page declares in its head, lower case; empty when it declares none.
std::string DeclaredCharset(std::string_view head) {
  // Only the first 64 KiB are searched, which also bounds the copy that Lower makes.
  const std::string lower = Lower(head.substr(0, 64 * 1024));
  const std::size_t at = lower.find("charset");
  if (at == std::string::npos) return {};
  std::size_t i = at + 7;
  while (i < lower.size() && (lower[i] == ' ' || lower[i] == '\t')) ++i;
  if (i >= lower.size() || lower[i] != '=') return {};
  ++i;
  while (i < lower.size() && (lower[i] == ' ' || lower[i] == '"' || lower[i] == '\'')) ++i;
  // The name ends at the first character that cannot belong to it, so charset="utf-8" and
  // charset=utf-8"> both give utf-8.
  std::size_t end = i;
  while (end < lower.size() &&
         (std::isalnum(static_cast<unsigned char>(lower[end])) || lower[end] == '-' || lower[end] == '_'))
    ++end;
  return lower.substr(i, end - i);
}

// Expects the name in lower case, as DeclaredCharset returns it; an empty name matches nothing.
bool IsWestern(const std::string& charset) {
  static const char* const kWestern[] = {"iso-8859-1", "iso8859-1",    "latin1",    "latin-1",
                                         "l1",         "windows-1252", "cp1252",    "us-ascii",
                                         "ascii",      "iso-8859-15",  "iso8859-15"};
  return std::find(std::begin(kWestern), std::end(kWestern), charset) != std::end(kWestern);
}

}  // namespace

bool IsValidUtf8(std::string_view bytes) {
  std::size_t i = 0;
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  while ((i = TlxSkipAscii(bytes, i)) < bytes.size()) {
    const unsigned char lead = byte(i);
    // 0xC0 and 0xC1 could only begin overlong forms and leads above 0xF4 would pass U+10FFFF, so
    // they get length 0, as does a stray continuation byte.
    std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                         : lead >= 0xE0 && lead <= 0xEF ? 3
                         : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                        : 0;
    if (length == 0 || i + length > bytes.size()) return false;
    for (std::size_t k = 1; k < length; ++k)
      if ((byte(i + k) & 0xC0) != 0x80) return false;
    const unsigned char second = byte(i + 1);
    // These leads narrow the range of the second byte: after 0xE0 and 0xF0 a low one is an
    // overlong form, after 0xED a high one is a surrogate (ED A0 80 would be U+D800), and after
    // 0xF4 a high one exceeds U+10FFFF.
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second >= 0xA0) || (lead == 0xF0 && second < 0x90) ||
        (lead == 0xF4 && second >= 0x90))
      return false;
    i += length;
  }
  return true;
}

const TlxTextCodec& Windows1252Codec() {
  static const Cp1252Codec codec;
  return codec;
}

const TlxTextCodec& PageCodec(std::string_view page) {
  const std::string charset = DeclaredCharset(page);
  if (charset == "utf-8" || charset == "utf8") return TlxUtf8Codec();
  if (IsWestern(charset)) return Windows1252Codec();
  // Reached also for a declared charset that is not in the lists. The whole page is tested, not
  // just its head; pure ASCII and an empty page count as UTF-8.
  return IsValidUtf8(page) ? UndeclaredUtf8Codec() : UndeclaredWesternCodec();
}

const char* CodecCharset(const TlxTextCodec& codec) {
  if (&codec == &TlxUtf8Codec()) return "utf-8";
  if (&codec == &Windows1252Codec()) return "windows-1252";
  // The codecs for undeclared pages have no charset name to give.
  return "";
}
