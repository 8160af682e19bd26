#include "PageText.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#if defined(__linux__)
#include <sys/mman.h>
#endif
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <condition_variable>
#include <cstring>
#include <cstdint>
#include <exception>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>
#include <type_traits>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QStorageInfo>
#include <QStringList>

#include "SerialWorker.h"
#include "WorkCrew.h"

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

// A page is read into memory that may not have been in use before; on Linux, large pages make
// taking it into use much cheaper than one fault per 4 KiB.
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

// Whether every line end in text is lineEnd. Nearly every value of a page passes, and all of its
// text comes through here, so CR LF is checked sixteen bytes at a time where the processor allows.
bool AllLineEndsAre(std::string_view text, std::string_view lineEnd) {
  if (lineEnd.size() == 1) return text.find(lineEnd[0] == '\n' ? '\r' : '\n') == npos;
  // CR LF: each CR is followed by LF, and each LF follows a CR.
  const char* data = text.data();
  const std::size_t size = text.size();
  const auto lone = [data, size](std::size_t i) {
    return (data[i] == '\r' && (i + 1 == size || data[i + 1] != '\n')) ||
           (data[i] == '\n' && (i == 0 || data[i - 1] != '\r'));
  };
  std::size_t i = 0;
#if defined(__SSE2__)
  if (size > 0 && lone(0)) return false;
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  for (i = 1; i + 17 <= size; i += 16) {
    const auto at = [data](std::size_t k) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + k)); };
    const __m128i chunk = at(i);
    const __m128i crWithoutLf = _mm_andnot_si128(_mm_cmpeq_epi8(at(i + 1), lf), _mm_cmpeq_epi8(chunk, cr));
    const __m128i lfWithoutCr = _mm_andnot_si128(_mm_cmpeq_epi8(at(i - 1), cr), _mm_cmpeq_epi8(chunk, lf));
    if (_mm_movemask_epi8(_mm_or_si128(crWithoutLf, lfWithoutCr)) != 0) return false;
  }
#endif
  for (; i < size; ++i)
    if (lone(i)) return false;
  return true;
}

// Writes the pieces of a page to its file. From the second piece on this runs on a worker of its
// own, so that the next piece is made while the system copies the last one; a page of one piece
// is written at once. A piece is written whole or, after a failure, not at all.
class PieceWriter {
 public:
  // flushing: a file descriptor whose pieces start on their way to the disk as soon as they are
  // written, so that a flush at the end has little left to wait for; -1 for none.
  explicit PieceWriter(QIODevice& file, int flushing = -1) : File_(file), Flushing_(flushing) {}
  ~PieceWriter() { Finish(); }
  PieceWriter(const PieceWriter&) = delete;
  PieceWriter& operator=(const PieceWriter&) = delete;

  // Takes the piece and gives back an emptied one to be filled again.
  void Write(std::string& piece) {
    if (Pieces_++ == 0) {
      WriteSlot(piece);
      return;
    }
    Worker_.Wait();  // the piece before is written: Slot_ and Ok_ are this thread's again
    Slot_.swap(piece);
    piece.clear();
    if (piece.capacity() < Slot_.capacity()) piece.reserve(Slot_.capacity());
    // Without a thread of its own, every piece is written at once.
    if (!Worker_.Post([this] { WriteSlot(Slot_); })) WriteSlot(Slot_);
  }
  // Waits for the last piece; true when the file took every byte.
  bool Finish() {
    Worker_.Wait();
    return Ok_;
  }

 private:
  void WriteSlot(std::string& bytes) {
    const auto size = static_cast<qint64>(bytes.size());
    Ok_ = Ok_ && File_.write(bytes.data(), size) == size;
#if defined(__linux__) && defined(SYNC_FILE_RANGE_WRITE)
    // Only a start: the flush at the commit still waits for every byte and reports any failure.
    if (Ok_ && Flushing_ >= 0) ::sync_file_range(Flushing_, Written_, size, SYNC_FILE_RANGE_WRITE);
#endif
    Written_ += size;
    bytes.clear();
  }

  QIODevice& File_;
  const int Flushing_;
  qint64 Written_ = 0;
  std::string Slot_;  // the piece being written; the worker's while it writes
  int Pieces_ = 0;
  bool Ok_ = true;
  SerialWorker Worker_;  // last, so that it ends first
};

// Writes a page whose bytes are most likely known beforehand (those of the page it was read from,
// written back unchanged): they go to the file at once, on a worker of their own and on their way
// to the disk, while the pieces are made; a piece is then written only where it differs from them.
// The file ends up holding the pieces' bytes and nothing else, whatever they are.
class LikelyPieceWriter {
 public:
  // flushing: whether the bytes start on their way to the disk as soon as they are written.
  LikelyPieceWriter(int fd, std::string_view likely, bool flushing) : Fd_(fd), Likely_(likely), Flushing_(flushing) {
    if (!Copier_.Post([this] { Copy(); })) Copy();
  }
  ~LikelyPieceWriter() { StopCopying(); }
  LikelyPieceWriter(const LikelyPieceWriter&) = delete;
  LikelyPieceWriter& operator=(const LikelyPieceWriter&) = delete;

  void Write(std::string& piece) {
    const std::string_view bytes(piece);
    const bool likely = !Direct_ && Offset_ + bytes.size() <= Likely_.size() &&
                        std::memcmp(Likely_.data() + Offset_, bytes.data(), bytes.size()) == 0;
    if (!likely) {
      if (!Direct_) {
        // From here on the pieces are written as they come; the likely bytes before this piece
        // that the copy had not reached yet are the pieces' own.
        StopCopying();
        Direct_ = true;
        if (Copied_ < Offset_) Put(Likely_.substr(Copied_, Offset_ - Copied_), Copied_);
      }
      Put(bytes, Offset_);
    }
    Offset_ += bytes.size();
    piece.clear();
  }
  // True when the file holds every byte of the pieces and no other; errno tells why not.
  bool Finish() {
    Copier_.Wait();  // the copy runs to its end, or to a failure
    if (!Direct_ && Copied_ < Likely_.size()) Ok_ = false;
    if (Ok_ && Offset_ < Likely_.size() && ::ftruncate(Fd_, static_cast<off_t>(Offset_)) != 0) {
      Ok_ = false;
      Failure_ = errno;
    }
    if (!Ok_) errno = Failure_;
    return Ok_;
  }
  std::size_t Size() const { return Offset_; }

 private:
  static constexpr std::size_t kStep = std::size_t{1} << 20;

  void Copy() {
    while (!Stop_.load(std::memory_order_relaxed) && Copied_ < Likely_.size()) {
      const std::string_view step = Likely_.substr(Copied_, kStep);
      if (!PutAll(step, Copied_)) return;
      Copied_ += step.size();
    }
  }
  void StopCopying() {
    Stop_.store(true, std::memory_order_relaxed);
    Copier_.Wait();
  }
  void Put(std::string_view bytes, std::size_t at) {
    if (Ok_ && !PutAll(bytes, at)) Ok_ = false;
  }
  // Writes bytes at the offset whole and starts them on their way to the disk; false, with
  // Failure_ set, when the file did not take them all.
  bool PutAll(std::string_view bytes, std::size_t at) {
    const std::size_t start = at;
    while (!bytes.empty()) {
      const ssize_t done = ::pwrite(Fd_, bytes.data(), bytes.size(), static_cast<off_t>(at));
      if (done < 0 && errno == EINTR) continue;
      if (done <= 0) {
        Failure_ = done < 0 ? errno : ENOSPC;
        return false;
      }
      bytes.remove_prefix(static_cast<std::size_t>(done));
      at += static_cast<std::size_t>(done);
    }
#if defined(__linux__) && defined(SYNC_FILE_RANGE_WRITE)
    if (Flushing_)
      ::sync_file_range(Fd_, static_cast<off_t>(start), static_cast<off_t>(at - start), SYNC_FILE_RANGE_WRITE);
#else
    (void)start;
#endif
    return true;
  }

  const int Fd_;
  const std::string_view Likely_;
  const bool Flushing_;
  std::atomic<bool> Stop_{false};
  std::size_t Copied_ = 0;  // the likely bytes written so far; the copier's until it has stopped
  std::size_t Offset_ = 0;  // the pieces' bytes so far
  bool Direct_ = false;     // the pieces are written as they come
  bool Ok_ = true;
  int Failure_ = 0;
  SerialWorker Copier_;  // last, so that it ends first
};

bool DiskFull(const QFileDevice& file, int failure) {
  return failure == ENOSPC || QStorageInfo(QFileInfo(file.fileName()).absolutePath()).bytesAvailable() == 0;
}

// The commit of a saved and of a scratch file alike: only when the file holds every byte written.
template <class File>
bool CommitChecked(File& file, QString& reason) {
  const qint64 meant = file.pos();
  const bool flushed = file.error() == QFileDevice::NoError && file.flush() && file.error() == QFileDevice::NoError;
  const int failure = flushed ? 0 : errno;
  const qint64 onDisk = flushed ? file.size() : -1;
  if (flushed && onDisk == meant && file.commit()) return true;
  if (flushed && onDisk != meant && !DiskFull(file, failure))
    reason = QStringLiteral("only %1 of %2 bytes reached the disk").arg(onDisk).arg(meant);
  else
    reason = WriteFailure(file, failure);
  file.cancelWriting();
  return false;
}

template <class File>
PageResult WriteWhole(File& file, const QString& path, const std::function<void(const PageWriter& write)>& produce,
                      std::string_view likely = {}) {
  PageResult result;
  if (!file.open(QIODevice::WriteOnly)) {
    result.FileError = FileMessage("written", path, file.errorString());
    return result;
  }
  // A saved file is flushed at its commit; its pieces start on their way to the disk meanwhile.
  constexpr bool kSaved = std::is_same_v<File, QSaveFile>;
  bool whole = false;
  if (!likely.empty() && file.handle() >= 0) {
    LikelyPieceWriter writer(file.handle(), likely, kSaved);
    produce([&writer](std::string& piece) { writer.Write(piece); });
    // The file's own position then counts the bytes written, as for any other write.
    whole = writer.Finish() && file.seek(static_cast<qint64>(writer.Size()));
  } else {
    PieceWriter writer(file, kSaved ? file.handle() : -1);
    produce([&writer](std::string& piece) { writer.Write(piece); });
    whole = writer.Finish();
  }
  QString reason;
  if (whole) {
    if (CommitChecked(file, reason)) return result;
  } else {
    reason = WriteFailure(file, errno);
    file.cancelWriting();
  }
  result.FileError = FileMessage("written", path, reason);
  return result;
}

}  // namespace

QString WriteFailure(const QFileDevice& file, int failure) {
  return DiskFull(file, failure) ? QString::fromLocal8Bit(std::strerror(ENOSPC)) : file.errorString();
}

QString FileMessage(const char* action, const QString& path, const QString& reason) {
  return QStringLiteral("\"%1\" could not be %2: %3")
      .arg(QDir::toNativeSeparators(path), QLatin1String(action), reason);
}

QString PageResult::ProblemsText() const {
  QStringList parts;
  for (const std::string& problem : Problems) parts << QString::fromStdString(problem);
  return parts.join(QStringLiteral("; "));
}

namespace {

// The text in a wide encoding: each character as `width` bytes, high bytes first or last.
std::string Widened(std::string_view text, int width, bool bigEndian) {
  std::string wide;
  for (const char c : text) {
    if (bigEndian) wide.append(std::size_t(width - 1), '\0');
    wide += c;
    if (!bigEndian) wide.append(std::size_t(width - 1), '\0');
  }
  return wide;
}

// The name of the wide encoding the page is in, by its byte order mark or by its marker; none for others.
const char* WideEncoding(std::string_view page) {
  struct Wide {
    const char* Name;
    std::string_view Mark;
    int Width;
    bool BigEndian;
  };
  static const Wide kWide[] = {{"UTF-32 (little-endian)", std::string_view("\xFF\xFE\0\0", 4), 4, false},
                               {"UTF-32 (big-endian)", std::string_view("\0\0\xFE\xFF", 4), 4, true},
                               {"UTF-16 (little-endian)", "\xFF\xFE", 2, false},
                               {"UTF-16 (big-endian)", "\xFE\xFF", 2, true}};
  for (const Wide& wide : kWide)
    if (page.starts_with(wide.Mark)) return wide.Name;
  // Without a mark, text of ASCII characters starts with the zero bytes of its order.
  const bool bigEndian = !page.empty() && page[0] == '\0';
  for (const Wide& wide : kWide)
    if (wide.BigEndian == bigEndian &&
        page.find(Widened(kStartMarker, wide.Width, wide.BigEndian)) != std::string_view::npos)
      return wide.Name;
  return nullptr;
}

}  // namespace

std::string MissingStartMarker(std::string_view page) {
  if (const char* encoding = WideEncoding(page))
    return std::string("the page is encoded in ") + encoding +
           ", which is not supported: Brevilo edits pages in UTF-8 or in a single-byte code page";
  PageLines lines(page);
  PageLine line;
  while (lines.Next(line)) {
    const std::size_t first = line.Text.find_first_not_of(" \t");
    if (first != std::string_view::npos && first > 0 && line.Text.substr(first) == kStartMarker)
      return "start marker \"" + std::string(kStartMarker) + "\" must start its line, but line " +
             std::to_string(line.Number) + " has it indented";
  }
  return "start marker \"" + std::string(kStartMarker) + "\" is missing";
}

std::string MissingEndMarker() { return "end marker \"" + std::string(kEndMarker) + "\" is missing"; }

std::string ShownText(std::string_view html) {
  std::string shown;
  bool blank = false;
  std::size_t i = 0;
  while (i < html.size()) {
    const char c = html[i];
    if (c == '<' && html.substr(i, 4) == "<!--") {
      const std::size_t end = html.find("-->", i + 4);
      i = end == std::string_view::npos ? html.size() : end + 3;
      continue;
    }
    if (c == '<' && i + 1 < html.size()) {
      const char next = html[i + 1];
      if ((next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z') || next == '/' || next == '!' || next == '?') {
        const std::size_t end = html.find('>', i + 1);
        i = end == std::string_view::npos ? html.size() : end + 1;
        continue;
      }
    }
    ++i;
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f') {
      blank = true;
      continue;
    }
    if (blank && !shown.empty()) shown += ' ';
    blank = false;
    shown += c;
  }
  return shown;
}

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
  if (AllLineEndsAre(value, lineEnd)) {
    out += value;
    return;
  }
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

bool EndsWithLineEnd(std::string_view text) { return !text.empty() && (text.back() == '\r' || text.back() == '\n'); }

void DefinePageFields(TlxDBSource& source, std::initializer_list<std::string_view> names) {
  TlxDBFieldCollection fields;
  for (std::string_view name : names) fields.Add(name);
  source.SetDBFields(fields);
  source.Loaded();
}

void ReservePage(QByteArray& bytes, qint64 size) {
  if (size <= bytes.capacity()) return;
  bytes.reserve(static_cast<qsizetype>(size));
  AdviseLargeBuffer(bytes.data(), bytes.capacity());
}

PageResult ReadPageBytes(const QString& path, QByteArray& bytes, qint64 limit) {
  PageResult result;
  bytes.clear();
  const QFileInfo info(path);
  if (info.exists() && !info.isFile()) {
    result.FileError = FileMessage("read", path, QStringLiteral("it is not a regular file"));
    return result;
  }
  const auto tooLarge = [&](qint64 size) {
    result.FileError = FileMessage(
        "read", path,
        QStringLiteral("it holds %1 bytes, more than the %2 MB a page may have").arg(size).arg(limit >> 20));
    return result;
  };
  if (info.size() > limit) return tooLarge(info.size());
  QFile file(path);
  const bool opened = file.open(QIODevice::ReadOnly);
  const qint64 size = opened ? file.size() : 0;
  if (opened && size > 0) {
    bytes = QByteArray(static_cast<qsizetype>(size), Qt::Uninitialized);
    AdviseLargeBuffer(bytes.data(), bytes.size());
    const qint64 got = file.read(bytes.data(), size);
    bytes.truncate(got < 0 ? 0 : static_cast<qsizetype>(got));
    if (got == size) bytes += file.read(limit - size + 1);  // a file that grew meanwhile, up to the limit
  } else if (opened) {
    bytes = file.read(limit + 1);
  }
  if (!opened || file.error() != QFileDevice::NoError) {
    bytes.clear();
    result.FileError = FileMessage("read", path, file.errorString());
  } else if (bytes.size() > limit) {
    bytes.clear();
    return tooLarge(file.size());
  }
  return result;
}

PageResult ReadPageFile(const QString& path, const std::function<PageResult(std::string_view page)>& read,
                        qint64 limit) {
  QByteArray data;
  PageResult result = ReadPageBytes(path, data, limit);
  if (!result.FileOk()) return result;
  return read(std::string_view(data.constData(), static_cast<std::size_t>(data.size())));
}

PageResult WritePageFile(const QString& path, const std::function<void(const PageWriter& write)>& produce,
                         PageFileKind kind, std::string_view likely) {
  if (kind == PageFileKind::Scratch) {
    ScratchFile file(path);
    return WriteWhole(file, path, produce, likely);
  }
  QSaveFile file(path);
  return WriteWhole(file, path, produce, likely);
}

bool CommitWhole(QSaveFile& file, QString& reason) { return CommitChecked(file, reason); }

bool CommitWhole(ScratchFile& file, QString& reason) { return CommitChecked(file, reason); }

void MakePieces(std::size_t count, const std::function<void(std::size_t index, std::string& piece)>& make,
                const PageWriter& write) {
  // The writer's thread and this one take a core each; a few more make the pieces.
  constexpr std::size_t kMostMakers = 3;
  const std::size_t cores = std::thread::hardware_concurrency();
  const std::size_t makers = std::min({kMostMakers, cores > 2 ? cores - 2 : 1, count});
  const std::size_t window = makers + 2;  // pieces made or being made, not yet handed on
  struct Slot {
    std::string Bytes;
    bool Ready = false;
  };
  std::vector<Slot> held(window);
  std::mutex mutex;
  std::condition_variable changed;
  std::size_t next = 0, handed = 0;
  bool stop = false;
  std::exception_ptr failure;
  const auto fail = [&](std::exception_ptr why) {
    const std::lock_guard<std::mutex> lock(mutex);
    if (!failure) failure = std::move(why);
    stop = true;
    changed.notify_all();
  };
  const auto work = [&] {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      changed.wait(lock, [&] { return stop || next >= count || next < handed + window; });
      if (stop || next >= count) return;
      const std::size_t index = next++;
      Slot& slot = held[index % window];
      std::string bytes = std::move(slot.Bytes);  // the capacity of the piece it held before
      lock.unlock();
      try {
        bytes.clear();
        make(index, bytes);
      } catch (...) {
        fail(std::current_exception());
        return;
      }
      lock.lock();
      slot.Bytes = std::move(bytes);
      slot.Ready = true;
      changed.notify_all();
    }
  };
  WorkCrew crew;  // every maker catches its own failures: the crew's join throws none
  struct Stopper {
    std::function<void()> Stop;
    ~Stopper() { Stop(); }
  } stopper{[&] {
    {
      const std::lock_guard<std::mutex> lock(mutex);
      stop = true;
      changed.notify_all();
    }
    crew.Join();
  }};
  for (std::size_t i = 0; i < makers; ++i)
    if (!crew.Start(work)) break;
  if (crew.Size() == 0) {
    std::string piece;
    for (std::size_t index = 0; index < count; ++index) {
      make(index, piece);
      write(piece);
    }
    return;
  }
  for (std::size_t index = 0; index < count; ++index) {
    Slot& slot = held[index % window];
    {
      std::unique_lock<std::mutex> lock(mutex);
      changed.wait(lock, [&] { return slot.Ready || stop; });
      if (!slot.Ready) break;
      slot.Ready = false;
    }
    try {
      write(slot.Bytes);
    } catch (...) {
      fail(std::current_exception());
      break;
    }
    const std::lock_guard<std::mutex> lock(mutex);
    ++handed;
    changed.notify_all();
  }
  stopper.Stop();
  stopper.Stop = [] {};
  if (failure) std::rethrow_exception(failure);
}

PageResult WritePageFile(const QString& path, std::string_view data, PageFileKind kind) {
  return WritePageFile(
      path,
      [data](const PageWriter& write) {
        std::string piece(data);
        write(piece);
      },
      kind);
}
