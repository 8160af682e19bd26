#include "JsonText.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cstdint>

namespace {

// Length of the valid UTF-8 sequence at the start of `s`, 0 when it is not one.
std::size_t Utf8SequenceLength(std::string_view s) {
  const auto byte = [&s](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  std::uint32_t min = 0, code = 0;
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF)
    length = 2, min = 0x80, code = lead & 0x1F;
  else if (lead >= 0xE0 && lead <= 0xEF)
    length = 3, min = 0x800, code = lead & 0x0F;
  else if (lead >= 0xF0 && lead <= 0xF4)
    length = 4, min = 0x10000, code = lead & 0x07;
  else
    return 0;
  if (s.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(i) & 0x3F);
  }
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

bool Plain(unsigned char c) { return c >= 0x20 && c < 0x80 && c != '"' && c != '\\'; }

#if defined(__SSE2__)
// One bit for each of the sixteen bytes at data that a JSON string does not hold as it is: a
// control character, '"', '\\' or a byte of a character beyond ASCII.
unsigned SpecialBytes(const char* data) {
  const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
  // Compared as signed bytes, those from 0x80 up are below the blank too.
  const __m128i special =
      _mm_or_si128(_mm_cmplt_epi8(chunk, _mm_set1_epi8(0x20)),
                   _mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8('"')), _mm_cmpeq_epi8(chunk, _mm_set1_epi8('\\'))));
  return static_cast<unsigned>(_mm_movemask_epi8(special));
}
#endif

// The escape of a byte that a JSON string cannot hold as it is.
class Escape {
 public:
  explicit Escape(unsigned char c) {
    const char* shortForm = c == '"'    ? "\\\""
                            : c == '\\' ? "\\\\"
                            : c == '\n' ? "\\n"
                            : c == '\r' ? "\\r"
                            : c == '\t' ? "\\t"
                                        : nullptr;
    if (shortForm) {
      Text_ = shortForm;
      return;
    }
    constexpr char kHex[] = "0123456789abcdef";
    Spelt_[4] = kHex[c >> 4];
    Spelt_[5] = kHex[c & 0xF];
    Text_ = std::string_view(Spelt_, 6);
  }
  std::string_view Text() const { return Text_; }

 private:
  char Spelt_[6] = {'\\', 'u', '0', '0', '0', '0'};
  std::string_view Text_;
};

// Hands the inside of the bytes' JSON string to append, in as few pieces as the escapes allow.
// Every byte of a page passes through here: where the processor allows it, plain text is passed
// over sixteen bytes at a time, and each block's special bytes are taken from one mask.
template <typename Append>
void EscapeInto(std::string_view bytes, Append&& append) {
  std::size_t run = 0;  // start of the bytes not yet handed on
  // Takes the special byte at `at`; returns where plain text may go on.
  const auto take = [&](std::size_t at) {
    const auto c = static_cast<unsigned char>(bytes[at]);
    if (c >= 0x80)
      if (const std::size_t length = Utf8SequenceLength(bytes.substr(at))) return at + length;
    append(bytes.substr(run, at - run));
    append(Escape(c).Text());
    run = at + 1;
    return at + 1;
  };
  std::size_t i = 0;
#if defined(__SSE2__)
  while (i + 16 <= bytes.size()) {
    const std::size_t end = i + 16;
    unsigned mask = SpecialBytes(bytes.data() + i);
    std::size_t next = end;
    while (mask != 0) {
      const std::size_t after = take(i + static_cast<std::size_t>(__builtin_ctz(mask)));
      if (after >= end) {
        next = after;  // a character that reaches into the next block
        break;
      }
      mask &= ~0u << (after - i);
    }
    i = next;
  }
#endif
  while (i < bytes.size()) i = Plain(static_cast<unsigned char>(bytes[i])) ? i + 1 : take(i);
  append(bytes.substr(run));
}

}  // namespace

std::string JsonString(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + 2);
  out += '"';
  EscapeInto(bytes, [&out](std::string_view piece) { out += piece; });
  out += '"';
  return out;
}

std::string JsonArray(const std::vector<std::string>& values) {
  std::string out = "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += ", ";
    out += values[i];
  }
  return out + "]";
}

JsonOutput::JsonOutput(std::FILE* file) : File_(file), Buffer_(std::make_unique_for_overwrite<char[]>(kPieceSize)) {}

void JsonOutput::Pass(std::string_view json) {
  Flush();
  // Text of a piece's size goes on as it is, without a copy.
  if (json.size() >= kPieceSize) {
    std::fwrite(json.data(), 1, json.size(), File_);
    return;
  }
  std::memcpy(Buffer_.get(), json.data(), json.size());
  Used_ = json.size();
}

void JsonOutput::String(std::string_view bytes) {
  Raw("\"");
  EscapeInto(bytes, [this](std::string_view piece) { Raw(piece); });
  Raw("\"");
}

void JsonOutput::Flush() {
  std::fwrite(Buffer_.get(), 1, Used_, File_);
  Used_ = 0;
  std::fflush(File_);
}
