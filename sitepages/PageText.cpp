#include "PageText.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include <cstdint>
#include <limits>

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStringList>

namespace {

constexpr std::size_t npos = std::string_view::npos;

// The position of the first CR or LF at or after from, or npos; sixteen bytes at a time where
// the processor allows it, since every byte of a page passes through here.
std::size_t FindLineEnd(std::string_view text, std::size_t from) {
  const char* data = text.data();
  std::size_t i = from;
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  for (; i + 16 <= text.size(); i += 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    const int hits = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(chunk, cr), _mm_cmpeq_epi8(chunk, lf)));
    if (hits != 0) return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(hits)));
  }
#endif
  for (; i < text.size(); ++i)
    if (data[i] == '\r' || data[i] == '\n') return i;
  return npos;
}

// A page is read into memory that was not in use before; on Linux, large pages make taking it
// much cheaper than one fault per 4 KiB.
void AdviseLargeBuffer(char* data, qsizetype size) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
  const auto begin = (reinterpret_cast<std::uintptr_t>(data) + kHugePage - 1) & ~(kHugePage - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(data) + static_cast<std::uintptr_t>(size)) & ~(kHugePage - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)data;
  (void)size;
#endif
}

}  // namespace

QString FileMessage(const char* action, const QString& path, const QString& reason) {
  return QStringLiteral("\"%1\" could not be %2: %3").arg(QDir::toNativeSeparators(path), QLatin1String(action), reason);
}

QString PageResult::ProblemsText() const {
  QStringList parts;
  for (const std::string& problem : Problems) parts << QString::fromStdString(problem);
  return parts.join(QStringLiteral("; "));
}

std::string MissingStartMarker() { return "start marker \"" + std::string(kStartMarker) + "\" is missing"; }

std::string MissingEndMarker() { return "end marker \"" + std::string(kEndMarker) + "\" is missing"; }

bool PageLines::Next(PageLine& line) {
  if (Pos_ >= Page_.size()) return false;
  const std::size_t end = FindLineEnd(Page_, Pos_);
  const std::size_t textEnd = end == npos ? Page_.size() : end;
  std::size_t next = textEnd;
  if (end != npos) next = end + (Page_[end] == '\r' && end + 1 < Page_.size() && Page_[end + 1] == '\n' ? 2 : 1);
  line.Text = Page_.substr(Pos_, textEnd - Pos_);
  line.End = Page_.substr(textEnd, next - textEnd);
  line.Begin = Pos_;
  line.Next = next;
  line.Number = ++Number_;
  Pos_ = next;
  return true;
}

bool FindStartMarker(PageLines& lines, PageLine& line) {
  while (lines.Next(line))
    if (line.Text == kStartMarker) return true;
  return false;
}

std::string_view Columns(std::string_view text, std::size_t from, std::size_t count) {
  return from < text.size() ? text.substr(from, count) : std::string_view();
}

std::string_view PageLineEnd(std::string_view head) {
  const std::size_t end = head.find_first_of("\r\n");
  if (end == npos) return "\r\n";
  if (head[end] == '\n') return "\n";
  return end + 1 < head.size() && head[end + 1] == '\n' ? std::string_view("\r\n") : std::string_view("\r");
}

void AppendLines(std::string& out, std::string_view value, std::string_view lineEnd) {
  PageLines lines(value);
  PageLine line;
  std::size_t copied = 0;  // value before this position has been appended
  // Line ends of equal length are equal ("\r\n" is the only one of two), so one byte tells.
  const auto same = [lineEnd](std::string_view end) { return end.size() == lineEnd.size() && end[0] == lineEnd[0]; };
  while (lines.Next(line)) {
    if (line.End.empty() || same(line.End)) continue;
    out += value.substr(copied, line.Begin + line.Text.size() - copied);
    out += lineEnd;
    copied = line.Next;
  }
  out += value.substr(copied);
}

bool EndsWithLineEnd(std::string_view text) {
  return !text.empty() && (text.back() == '\r' || text.back() == '\n');
}

void DefinePageFields(TlxDBSource& source, std::initializer_list<std::string_view> names) {
  TlxDBFieldCollection fields;
  for (std::string_view name : names) fields.Add(name);
  source.SetDBFields(fields);
  source.Loaded();
}

PageResult ReadPageBytes(const QString& path, QByteArray& bytes) {
  PageResult result;
  QFile file(path);
  bool opened = file.open(QIODevice::ReadOnly);
  const qint64 size = opened ? file.size() : 0;
  if (opened && size > 0 && size < std::numeric_limits<qsizetype>::max()) {
    bytes = QByteArray(static_cast<qsizetype>(size), Qt::Uninitialized);
    AdviseLargeBuffer(bytes.data(), bytes.size());
    const qint64 got = file.read(bytes.data(), size);
    bytes.truncate(got < 0 ? 0 : static_cast<qsizetype>(got));
    if (got == size) bytes += file.readAll();  // a file that grew meanwhile is read whole
  } else {
    bytes = opened ? file.readAll() : QByteArray();
  }
  if (!opened || file.error() != QFileDevice::NoError) {
    bytes.clear();
    result.FileError = FileMessage("read", path, file.errorString());
  }
  return result;
}

PageResult ReadPageFile(const QString& path, const std::function<PageResult(std::string_view page)>& read) {
  QByteArray data;
  PageResult result = ReadPageBytes(path, data);
  if (!result.FileOk()) return result;
  return read(std::string_view(data.constData(), static_cast<std::size_t>(data.size())));
}

PageResult WritePageFile(const QString& path, const std::function<void(const PageWriter& write)>& produce) {
  PageResult result;
  QSaveFile file(path);
  bool ok = file.open(QIODevice::WriteOnly);
  if (ok) {
    produce([&](std::string_view piece) {
      const auto size = static_cast<qint64>(piece.size());
      ok = ok && file.write(piece.data(), size) == size;
    });
    ok = ok && file.commit();
  }
  if (!ok) result.FileError = FileMessage("written", path, file.errorString());
  return result;
}

PageResult WritePageFile(const QString& path, std::string_view data) {
  return WritePageFile(path, [data](const PageWriter& write) { write(data); });
}
