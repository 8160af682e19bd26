#include "JsonText.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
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

// The escape of each byte that a JSON string does not hold as it is, in six bytes of which the
// first Length count.
struct Escape {
  char Text[6];
  std::uint8_t Length;
};

constexpr std::array<Escape, 256> MakeEscapes() {
  std::array<Escape, 256> escapes{};
  constexpr char kHex[] = "0123456789abcdef";
  for (int c = 0; c < 256; ++c) {
    const char shortForm = c == '"' ? '"' : c == '\\' ? '\\' : c == '\n' ? 'n' : c == '\r' ? 'r' : c == '\t' ? 't' : 0;
    if (shortForm != 0)
      escapes[c] = {{'\\', shortForm}, 2};
    else
      escapes[c] = {{'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]}, 6};
  }
  return escapes;
}

constexpr std::array<Escape, 256> kEscapes = MakeEscapes();

// Room that an escaping step may use beyond six bytes for each byte it was given: it may go on
// past its stop to the end of a block or a character, and stores whole blocks.
constexpr std::size_t kSlack = 64;

// Writes the inside of the JSON string of the bytes from `from` to `stop` to out, which has room
// for six bytes for each of them and kSlack more; returns the end of what it wrote, and moves
// from to where it stopped. Every byte of a page passes through here: where the processor allows
// it, plain text is stored sixteen bytes at a time as it is checked.
char* EscapeSome(std::string_view bytes, std::size_t& from, std::size_t stop, char* out) {
  const char* data = bytes.data();
  std::size_t i = from;
  while (i < stop) {
#if defined(__SSE2__)
    {
      // The last bytes of a value, fewer than sixteen, are checked in a block of their own, made
      // up with plain bytes: most values of a page are short.
      const std::size_t count = std::min<std::size_t>(16, bytes.size() - i);
      alignas(16) char tail[16];
      const char* at = data + i;
      if (count < 16) {
        std::memset(tail, 'a', sizeof tail);
        std::memcpy(tail, at, count);
        at = tail;
      }
      const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), chunk);
      // Compared as signed bytes, those from 0x80 up are below the blank too.
      const __m128i special = _mm_or_si128(
          _mm_cmplt_epi8(chunk, _mm_set1_epi8(0x20)),
          _mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8('"')), _mm_cmpeq_epi8(chunk, _mm_set1_epi8('\\'))));
      const auto mask = static_cast<unsigned>(_mm_movemask_epi8(special)) | (count < 16 ? 1u << count : 0u);
      if (mask == 0) {
        i += 16;
        out += 16;
        continue;
      }
      const auto plain = static_cast<std::size_t>(__builtin_ctz(mask));
      i += plain;
      out += plain;
      if (i >= bytes.size()) break;
    }
#endif
    const auto c = static_cast<unsigned char>(data[i]);
    if (Plain(c)) {
      *out++ = static_cast<char>(c);
      ++i;
      continue;
    }
    if (c >= 0x80) {
      if (const std::size_t length = Utf8SequenceLength(bytes.substr(i))) {
        for (std::size_t k = 0; k < length; ++k) *out++ = data[i + k];
        i += length;
        continue;
      }
    }
    std::memcpy(out, kEscapes[c].Text, sizeof kEscapes[c].Text);
    out += kEscapes[c].Length;
    ++i;
  }
  from = i;
  return out;
}

}  // namespace

std::string JsonString(std::string_view bytes) {
  std::string out(6 * bytes.size() + kSlack + 2, '\0');
  out[0] = '"';
  std::size_t from = 0;
  char* end = EscapeSome(bytes, from, bytes.size(), out.data() + 1);
  *end++ = '"';
  out.resize(static_cast<std::size_t>(end - out.data()));
  return out;
}

void AppendJsonString(std::string& out, std::string_view bytes) {
  // A step at a time through room of its own, which the escapes of any step fit in.
  constexpr std::size_t kStep = 4096;
  char room[6 * kStep + kSlack];
  out += '"';
  std::size_t from = 0;
  while (from < bytes.size()) {
    const std::size_t stop = from + std::min(kStep, bytes.size() - from);
    const char* end = EscapeSome(bytes, from, stop, room);
    out.append(room, static_cast<std::size_t>(end - room));
  }
  out += '"';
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
  // A step at a time, each as much as surely fits in what is left of the buffer.
  std::size_t from = 0;
  while (from < bytes.size()) {
    if (kPieceSize - Used_ < kSlack + 6 * 64) Flush();
    const std::size_t fits = (kPieceSize - Used_ - kSlack) / 6;
    const std::size_t stop = from + std::min(fits, bytes.size() - from);
    Used_ = static_cast<std::size_t>(EscapeSome(bytes, from, stop, Buffer_.get() + Used_) - Buffer_.get());
  }
  Raw("\"");
}

void JsonOutput::Flush() {
  std::fwrite(Buffer_.get(), 1, Used_, File_);
  Used_ = 0;
  std::fflush(File_);
}
