// Shared pieces of the page readers and writers: lines over a byte buffer, the page's own line
// end, the result of a read or write, and whole-file reading and atomic writing.
#pragma once

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include <QByteArray>
#include <QFile>
#include <QString>

class QSaveFile;

#include "lxDBSour.h"

using PageLog = std::function<void(const std::string& line)>;

struct PageResult {
  QString FileError;                  // the file could not be read or written: names the file and the system's reason
  std::vector<std::string> Problems;  // why the page is not editable (missing marker, missing subline line)
  bool FileOk() const { return FileError.isEmpty(); }
  bool Editable() const { return FileOk() && Problems.empty(); }
  QString ProblemsText() const;  // the problems, joined by "; "
};

// The markers that enclose the block of every page the program edits.
inline constexpr std::string_view kStartMarker = "<!-- DATA -->";
inline constexpr std::string_view kEndMarker = "<!-- /DATA -->";

// Records keep CR LF between the lines of a multi-line value.
inline constexpr std::string_view kValueLineEnd = "\r\n";

// "<path>" could not be <action>: <reason>, the one wording of every local file failure.
QString FileMessage(const char* action, const QString& path, const QString& reason);

// Why writing file failed, failure being the system's error number then: a full disk is named as
// such, whatever Qt's own text says.
QString WriteFailure(const QFileDevice& file, int failure);

// What the program keeps for the user (drafts, working copies, trust files) is the user's alone,
// whatever the umask: folders 0700, files 0600.
// Makes the folder and its parents, or tightens it when others may read it; refuses a folder that
// is a symbolic link or no folder at all, with reason saying so.
bool MakePrivateFolder(const QString& path, QString& reason);
// Gives the open file (a QSaveFile's new file, say) the mode 0600.
bool MakePrivate(QFileDevice& file);
// Whether nothing but a regular file of its own stands at path (or nothing at all); reason says
// what does stand there otherwise ("it is a symbolic link").
bool PlainFileOrNone(const QString& path, QString& reason);
// Replaces a small file of the user's with the bytes, private (0600) and with the checked commit,
// never through a symbolic link; false with the reason, the old file whole.
bool WritePrivateFile(const QString& path, const QByteArray& bytes, QString& reason);

// Why the page has no start marker line: its encoding is one no page can be edited in (UTF-16,
// UTF-32), the marker is indented, or it is missing.
std::string MissingStartMarker(std::string_view page = {});
std::string MissingEndMarker();

// One line of a page: its text without the line end, the line end itself (empty on a last line
// that has none) and where the line starts and where the next one starts.
struct PageLine {
  std::string_view Text;
  std::string_view End;
  std::size_t Begin = 0;
  std::size_t Next = 0;
  int Number = 0;  // 1-based
};

// Splits a buffer into lines. CR LF, a lone LF and a lone CR each end a line.
class PageLines {
 public:
  explicit PageLines(std::string_view page) : Page_(page) {}
  bool Next(PageLine& line);

 private:
  std::string_view Page_;
  std::size_t Pos_ = 0;
  int Number_ = 0;
};

// Reads lines up to and including the start marker line; false when the page has none.
bool FindStartMarker(PageLines& lines, PageLine& line);

// The characters of text from the 0-based column on, at most count of them; empty past the end.
std::string_view Columns(std::string_view text, std::size_t from, std::size_t count = std::string_view::npos);

// The line end a page uses: that of its first line, CR LF when the text has none.
std::string_view PageLineEnd(std::string_view head);

// Appends a multi-line value with each of its line ends (CR LF, LF or CR) written as lineEnd.
void AppendLines(std::string& out, std::string_view value, std::string_view lineEnd);

bool EndsWithLineEnd(std::string_view text);

// The text a browser shows of HTML, roughly: comments and tags removed, every run of white space
// as one blank. Two pages that give the same shown text look alike to a reader.
std::string ShownText(std::string_view html);

// Gives the source these field definitions and, when its holder allows it, the fields.
void DefinePageFields(TlxDBSource& source, std::initializer_list<std::string_view> names);

// Reads the whole file into bytes; when it cannot, FileError names the file and the reason.
// The largest page the program takes: a larger one is refused rather than read into memory.
inline constexpr qint64 kPageSizeLimit = qint64(256) << 20;
// Makes room in bytes for a page of size bytes, in memory that the system takes into use cheaply.
void ReservePage(QByteArray& bytes, qint64 size);
// Reads a page's file whole. Only a regular file of at most `limit` bytes is read: a device or a
// pipe could give bytes for ever.
PageResult ReadPageBytes(const QString& path, QByteArray& bytes, qint64 limit = kPageSizeLimit);
// Reads the whole file and hands it to read. When the file cannot be read, FileError names the
// file and the reason, and read is not called.
PageResult ReadPageFile(const QString& path, const std::function<PageResult(std::string_view page)>& read,
                        qint64 limit = kPageSizeLimit);
// Hands a page on piece by piece: the writer takes the piece's bytes and leaves it empty, with room
// for the next one.
using PageWriter = std::function<void(std::string& piece)>;

// Makes a page's pieces side by side in a few threads and hands them to write in their order,
// holding only a few at a time: make(index, piece) appends piece `index` (0 to count - 1), on its
// own. Without threads to be had, the pieces are made one after the other. What make or write
// throws is thrown here once every thread has stopped.
void MakePieces(std::size_t count, const std::function<void(std::size_t index, std::string& piece)>& make,
                const PageWriter& write);

// How a written file is kept. A saved file, the user's own, reaches the disk before it takes its
// name. The working copy, which the program writes only to read it back or to send it, takes its
// name as soon as every byte is written, without waiting for the disk.
enum class PageFileKind { Saved, Scratch };

// Replaces the file's content atomically with the pieces that produce hands to its writer:
// when it fails the old file stays whole, and FileError names the file and the reason. likely:
// the bytes the pieces most likely make, such as those of the page they were read from; they go to
// the file at once while the pieces are made, which are then written only where they differ.
PageResult WritePageFile(const QString& path, const std::function<void(const PageWriter& write)>& produce,
                         PageFileKind kind = PageFileKind::Saved, std::string_view likely = {});
PageResult WritePageFile(const QString& path, std::string_view data, PageFileKind kind = PageFileKind::Saved);

// A scratch file written in place of path: under a name of its own beside it, renamed over path on
// commit, removed when dropped uncommitted. path is never left cut, but the bytes may still be on
// their way to the disk when commit returns. A new file is the user's alone (0600); a symbolic link
// at path is refused rather than written through. The calls are named as QSaveFile's.
class ScratchFile : public QFile {
 public:
  explicit ScratchFile(const QString& path) : Path_(path) {}
  ~ScratchFile() override;
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  using QFile::open;
  // Opens a new file for writing beside path; it takes path's permissions where path exists.
  // Refused when path is a symbolic link or anything but a regular file.
  bool open(OpenMode mode) override;
  // Closes the file and renames it over path; on a failure it is removed and errorString says why.
  bool commit();
  void cancelWriting();

 private:
  QString Path_;
  bool Pending_ = false;  // written and neither committed nor dropped yet
};

// Commits a file that is being saved only when every byte written to it reached the file: Qt's
// commit alone may keep a cut file after a buffered write failed (a full disk). On a failure the
// old file stays, and reason says why ("No space left on device").
bool CommitWhole(QSaveFile& file, QString& reason);
bool CommitWhole(ScratchFile& file, QString& reason);
