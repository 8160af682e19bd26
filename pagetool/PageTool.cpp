// brevilo-pages: shows what Brevilo reads from a news page, a link page or a link index, and
// writes a page exactly as a post would, so that a site owner can check a page before uploading.
#include <algorithm>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <cerrno>
#include <initializer_list>
#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#if defined(__unix__)
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <QCoreApplication>
#include <QFile>
#include <QObject>
#include <QString>

#include "Configuration.h"
#include "CredentialStore.h"
#include "JsonText.h"
#include "LinkPages.h"
#include "NewsPage.h"
#include "lxDBData.h"
#include "lxDBSour.h"

namespace {

constexpr int kEditable = 0;
constexpr int kNotEditable = 1;
constexpr int kFailed = 2;

const char* const kUsage =
    "Usage:\n"
    "  brevilo-pages news FILE               what Brevilo reads from a news page (JSON)\n"
    "  brevilo-pages links FILE              what Brevilo reads from a link page (JSON)\n"
    "  brevilo-pages links-index FILE        the link pages a link index names (JSON)\n"
    "  brevilo-pages rewrite news|links FILE OUT\n"
    "                                        write the page to OUT exactly as a post would\n"
    "  brevilo-pages config FILE [FIELD=VALUE]...\n"
    "                                        write a configuration with the defaults and the\n"
    "                                        given settings; Password=- reads the password from\n"
    "                                        standard input and keeps it in the credential\n"
    "                                        store, as Brevilo does, never in the file\n"
    "  brevilo-pages --help                  this text\n"
    "  brevilo-pages --version               the version\n"
    "Exit status: 0 the page is editable, 1 it is not (the problems are listed),\n"
    "2 wrong usage or a file that cannot be read or written.\n";

int UsageError(const std::string& why) {
  std::fprintf(stderr, "brevilo-pages: %s\n%s", why.c_str(), kUsage);
  return kFailed;
}

int FileError(const QString& error) {
  std::fprintf(stderr, "brevilo-pages: %s\n", error.toLocal8Bit().constData());
  return kFailed;
}

// Ends the tool once a page's work is done, with the page still read: its records are many small
// values, and freeing them one by one would only keep the user waiting for the system to take
// back what it takes back at once.
// Output that did not all arrive (a full disk, a closed pipe) is a failure, never a success.
[[noreturn]] void Done(int status) {
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "brevilo-pages: the output could not be written: %s\n", std::strerror(errno));
    status = kFailed;
  }
  std::fflush(stderr);
  std::_Exit(status);
}

// A data holder with its source, as the main window owns them.
struct Component {
  TlxDBData* Data;
  TlxDBSource* Source;
  explicit Component(QObject* owner) : Data(new TlxDBData(owner)), Source(new TlxDBSource(owner)) {
    Source->SetDBData(Data);
  }
};

std::string ProblemsJson(const PageResult& result) {
  std::vector<std::string> problems;
  for (const auto& problem : result.Problems) problems.push_back(JsonString(problem));
  return JsonArray(problems);
}

// The tool's JSON document on standard output, written as it is made: one member a line, and in
// an array of records one record a line.
class Document {
 public:
  void Close() {
    Out_.Raw("\n}\n");
    Out_.Flush();
  }

  void Member(std::string_view key, std::string_view json) {
    Key(key);
    Out_.Raw(json);
  }
  void Text(std::string_view key, std::string_view bytes) {
    Key(key);
    Out_.String(bytes);
  }
  void Records(std::string_view key, const TlxDBSource& source, std::initializer_list<std::string_view> fields) {
    Key(key);
    const TlxCustomDBData* data = source.DBData();
    const int rows = data ? data->RecordCount() : 0;
    std::vector<std::pair<std::string, int>> columns;  // each field's key and its column
    for (std::string_view field : fields)
      columns.emplace_back(JsonString(field) + ": ", data ? TlxColumnOf(*data, field) : -1);
    for (int row = 0; row < rows; ++row) {
      Out_.Raw(row == 0 ? "[\n    {" : ",\n    {");
      for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i > 0) Out_.Raw(", ");
        Out_.Raw(columns[i].first);
        Out_.String(TlxValueText(*data, columns[i].second, row));
      }
      Out_.Raw("}");
    }
    Out_.Raw(rows > 0 ? "\n  ]" : "[]");
  }
  // The items of a large page are made into JSON in pieces side by side, written in their order.
  void Records(std::string_view key, const NewsPageItems& items) {
    constexpr int kRowsPerPiece = 256;  // about 64 KiB of a usual page
    Key(key);
    std::vector<std::string> names;  // each field's key
    for (std::string_view field : NewsPageItems::kFields) names.push_back(JsonString(field) + ": ");
    const int rows = items.Count();
    const auto pieces = static_cast<std::size_t>((rows + kRowsPerPiece - 1) / kRowsPerPiece);
    MakePieces(
        pieces,
        [&](std::size_t index, std::string& piece) {
          const int from = static_cast<int>(index) * kRowsPerPiece, to = std::min(rows, from + kRowsPerPiece);
          for (int row = from; row < to; ++row) {
            piece += row == 0 ? "[\n    {" : ",\n    {";
            for (std::size_t i = 0; i < names.size(); ++i) {
              if (i > 0) piece += ", ";
              piece += names[i];
              AppendJsonString(piece, items.Text(row, i));
            }
            piece += '}';
          }
        },
        [this](std::string& piece) {
          Out_.Raw(piece);
          piece.clear();
        });
    Out_.Raw(rows > 0 ? "\n  ]" : "[]");
  }

 private:
  void Key(std::string_view key) {
    Out_.Raw(Members_++ == 0 ? "{\n  " : ",\n  ");
    Out_.String(key);
    Out_.Raw(": ");
  }

  static std::FILE* Output() {
#if defined(__linux__) && defined(F_SETPIPE_SZ)
    // Into a pipe the JSON goes a megabyte at a time, not in the pipe's usual 64 KiB.
    fcntl(STDOUT_FILENO, F_SETPIPE_SZ, 1 << 20);
#endif
    return stdout;
  }

  JsonOutput Out_{Output()};
  int Members_ = 0;
};

// A value of a record as text, read where it lies.
TlxValueText ValueOf(const TlxDBSource& source, int row, std::string_view field) {
  return {*source.DBData(), TlxColumnOf(*source.DBData(), field), row};
}

#if defined(__unix__)
// A page file cut short by another program while it is mapped can no longer be read.
extern "C" void PageCutShort(int) {
  constexpr char kMessage[] = "brevilo-pages: the page file was cut short while it was being read\n";
  [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
  _exit(kFailed);
}
#endif

// The page file mapped into memory rather than read: a page of many megabytes is then neither
// copied nor put into fresh memory on its way in, and news records hold slices of the file. Only
// a regular file of a page's size is mapped; any other is left to the reader, which names the fault.
std::optional<TlxSharedBytes> MapPage(const QString& path) {
#if defined(__unix__)
  const QByteArray name = QFile::encodeName(path);
  struct stat info {};
  // A pipe or a device is never opened here: opening a pipe would wait for a writer.
  if (stat(name.constData(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  const int fd = open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  void* mapped = MAP_FAILED;
  std::size_t size = 0;
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 && info.st_size <= kPageSizeLimit) {
    size = static_cast<std::size_t>(info.st_size);
    mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  }
  close(fd);
  if (mapped == MAP_FAILED) return std::nullopt;
  std::signal(SIGBUS, PageCutShort);
  return TlxSharedBytes(std::string_view(static_cast<const char*>(mapped), size),
                        [mapped, size] { munmap(mapped, size); });
#else
  (void)path;
  return std::nullopt;
#endif
}

// The page file's bytes, mapped where it can be.
PageResult PageBytes(const QString& path, TlxSharedBytes& page) {
  if (std::optional<TlxSharedBytes> mapped = MapPage(path)) {
    page = std::move(*mapped);
    return {};
  }
  QByteArray bytes;
  const PageResult read = ReadPageBytes(path, bytes);
  if (read.FileOk()) page = TlxSharedBytes(std::move(bytes));
  return read;
}

PageResult ReadNews(const QString& path, TlxDBSource& indexSource, NewsPageItems& items) {
  TlxSharedBytes page;
  const PageResult read = PageBytes(path, page);
  return read.FileOk() ? ReadNewsItems(page, indexSource, items) : read;
}

PageResult ReadLinks(const QString& path, TlxDBSource& lfSource, int row) {
  if (const std::optional<TlxSharedBytes> page = MapPage(path)) return ReadLinkPageData(page->View(), lfSource, row);
  return ReadLinkPage(path, lfSource, row);
}

PageResult ReadIndex(const QString& path, TlxDBSource& lfSource, QObject* pageOwner) {
  if (const std::optional<TlxSharedBytes> page = MapPage(path))
    return ReadLinkIndexData(page->View(), lfSource, pageOwner);
  return ReadLinkIndex(path, lfSource, pageOwner);
}

// The news items are shown and written as the reader finds them: the records a news source would
// make of them give back the same texts.
struct NewsPageParts {
  NewsPageSources Sources;
  NewsPageItems Items;
};

struct LinkPageParts {
  QObject Owner;
  Component Files{&Owner};
  LinkPageParts() { DefineLinkFileFields(*Files.Source); }
};

int ShowNews(const QString& path) {
  NewsPageParts page;
  const PageResult result = ReadNews(path, page.Sources.Index, page.Items);
  if (!result.FileOk()) return FileError(result.FileError);
  Document document;
  document.Member("editable", result.Editable() ? "true" : "false");
  document.Member("problems", ProblemsJson(result));
  document.Text("before", ValueOf(page.Sources.Index, 0, "BeforeData"));
  document.Text("after", ValueOf(page.Sources.Index, 0, "AfterData"));
  document.Records("items", page.Items);
  document.Close();
  Done(result.Editable() ? kEditable : kNotEditable);
}

int ShowLinks(const QString& path) {
  LinkPageParts page;
  const int row = AppendLinkPageRow(*page.Files.Source, &page.Owner, "", "");
  const PageResult result = ReadLinks(path, *page.Files.Source, row);
  if (!result.FileOk()) return FileError(result.FileError);
  TlxDBSource links;
  links.SetDBData(LinkPageData(*page.Files.Source, row));
  Document document;
  document.Member("editable", result.Editable() ? "true" : "false");
  document.Member("problems", ProblemsJson(result));
  document.Text("before", ValueOf(*page.Files.Source, row, "Before"));
  document.Text("after", ValueOf(*page.Files.Source, row, "After"));
  document.Records("links", links, {"Title", "ShortText", "Link", "Description", "Enabled"});
  document.Close();
  Done(result.Editable() ? kEditable : kNotEditable);
}

int ShowLinkIndex(const QString& path) {
  LinkPageParts index;
  const PageResult result = ReadIndex(path, *index.Files.Source, &index.Owner);
  if (!result.FileOk()) return FileError(result.FileError);
  Document document;
  document.Member("problems", ProblemsJson(result));
  document.Records("pages", *index.Files.Source, {"Title", "Filename"});
  document.Close();
  Done(result.Editable() ? kEditable : kNotEditable);
}

int RefuseRewrite(const QString& path, const PageResult& result) {
  for (const auto& problem : result.Problems)
    std::fprintf(stderr, "brevilo-pages: %s: %s\n", path.toLocal8Bit().constData(), problem.c_str());
  std::fprintf(stderr, "brevilo-pages: %s is not editable, so nothing was written\n", path.toLocal8Bit().constData());
  return kNotEditable;
}

int Rewrite(const std::string& kind, const QString& path, const QString& out) {
  if (kind != "news" && kind != "links") return UsageError("rewrite takes \"news\" or \"links\", not \"" + kind + "\"");
  if (const QString refused = NotAReplaceableFile(out); !refused.isEmpty()) return FileError(refused);
  if (kind == "news") {
    NewsPageParts page;
    TlxSharedBytes bytes;
    const PageResult read = PageBytes(path, bytes);
    if (!read.FileOk()) return FileError(read.FileError);
    const PageResult rewritten = RewriteNewsPage(bytes, page.Sources.Index, page.Items, out);
    if (!rewritten.FileOk()) return FileError(rewritten.FileError);
    if (!rewritten.Editable()) return RefuseRewrite(path, rewritten);
    Done(kEditable);
  }
  LinkPageParts page;
  const int row = AppendLinkPageRow(*page.Files.Source, &page.Owner, "", "");
  const PageResult read = ReadLinks(path, *page.Files.Source, row);
  if (!read.FileOk()) return FileError(read.FileError);
  if (!read.Editable()) return RefuseRewrite(path, read);
  const PageResult written = WriteLinkPage(*page.Files.Source, row, out);
  Done(written.FileOk() ? kEditable : FileError(written.FileError));
}

bool KnownSetting(const TlxDBSource& config, const std::string& field) {
  for (int column = 0; column < config.FieldCount(); ++column)
    if (TlxSameFieldName(config.FieldName(column), field)) return true;
  return false;
}

// A misspelt setting would otherwise be dropped without a word.
int UnknownSetting(const TlxDBSource& config, const std::string& field) {
  std::string known;
  for (int column = 0; column < config.FieldCount(); ++column) {
    const std::string name = config.FieldName(column);
    known += (column > 0 ? ", " : "") + (name == "Password" ? name + "=-" : name);
  }
  std::fprintf(stderr, "brevilo-pages: unknown setting \"%s\"; the known ones are %s\n", field.c_str(), known.c_str());
  return kFailed;
}

// A setting is refused whole, with nothing written: one line on standard error, and status 2.
int RefuseSetting(const std::string& why) {
  std::fprintf(stderr, "brevilo-pages: %s; nothing was written\n", why.c_str());
  return kFailed;
}

// The password is one line of standard input, of a password's length: a longer one is not read on.
constexpr std::size_t kPasswordLimit = 1024;
std::string ReadPassword(std::string& password) {
  password.clear();
  for (int c = std::cin.get(); c != std::char_traits<char>::eof() && c != '\n'; c = std::cin.get()) {
    if (password.size() == kPasswordLimit)
      return "Password=-: the line on standard input is longer than the " + std::to_string(kPasswordLimit) +
             " bytes a password may have";
    password.push_back(static_cast<char>(c));
  }
  if (!password.empty() && password.back() == '\r') password.pop_back();
  if (password.empty()) return "Password=-: no password came on standard input (the line is empty)";
  if (password.find('\0') != std::string::npos) return "Password=-: the password on standard input holds a NUL byte";
  if (password.find('\r') != std::string::npos) return "Password=-: the password on standard input holds a line break";
  return {};
}

}  // namespace

// A password on the command line is seen by every user of the machine (the process list, the
// shell's history): it is read from standard input and goes to the credential store only.
int WriteConfig(const QString& path, const std::vector<std::string>& settings) {
  if (const QString refused = NotAReplaceableFile(path); !refused.isEmpty()) return FileError(refused);
  QObject owner;
  Component config(&owner);
  EnsureConfigRecord(*config.Source);
  bool storePassword = false;
  std::string password;
  for (const std::string& setting : settings) {
    const std::size_t equals = setting.find('=');
    if (equals == std::string::npos) return UsageError("a setting reads FIELD=VALUE, not \"" + setting + "\"");
    const std::string field = setting.substr(0, equals);
    const std::string value = setting.substr(equals + 1);
    if (field != "Password") {
      if (!KnownSetting(*config.Source, field)) return UnknownSetting(*config.Source, field);
      if (const std::string why = SettingProblem(field, value); !why.empty()) return RefuseSetting(why);
      config.Source->SetValueAt(0, field, value);
      continue;
    }
    if (value != "-")
      return UsageError(
          "a password is never given on the command line, where others can see it: give Password=- "
          "and type it on standard input");
    if (const std::string why = ReadPassword(password); !why.empty()) return RefuseSetting(why);
    storePassword = true;
  }
  if (storePassword) {
    QString why;
    if (!KeychainStore(KeychainStore::EntryForFile(path)).Store(password, why))
      return FileError(
          QStringLiteral("the password could not be kept in the credential store (%1); nothing was written").arg(why));
  }
  const QString error = WriteConfigFile(path, *config.Source);
  return error.isEmpty() ? kEditable : FileError(error);
}

int Run(const std::vector<std::string>& args);

int main(int argc, char** argv) {
  // The locale of the user's session, as in the program.
  std::setlocale(LC_ALL, "");
  // Only the credential store needs the application: it answers through the event loop.
  std::optional<QCoreApplication> app;
  if (argc > 1 && std::string_view(argv[1]) == "config") app.emplace(argc, argv);
  try {
    return Run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "brevilo-pages: there is not enough memory for this page\n");
    return kFailed;
  }
}

int Run(const std::vector<std::string>& args) {
  auto path = [&args](std::size_t i) { return QFile::decodeName(args[i].c_str()); };
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (args.size() == 1 && args[0] == "--version") {
    std::puts("brevilo-pages " BREVILO_VERSION);
    return 0;
  }
  if (args.empty()) return UsageError("no command given");
  const std::string& command = args[0];
  if (command == "rewrite") {
    if (args.size() != 4) return UsageError("rewrite takes a kind, a page file and an output file");
    return Rewrite(args[1], path(2), path(3));
  }
  if (command == "config") {
    if (args.size() < 2) return UsageError("config takes a file and settings");
    return WriteConfig(path(1), {args.begin() + 2, args.end()});
  }
  if (command != "news" && command != "links" && command != "links-index")
    return UsageError("unknown command \"" + command + "\"");
  if (args.size() != 2) return UsageError(command + " takes exactly one page file");
  if (command == "news") return ShowNews(path(1));
  if (command == "links") return ShowLinks(path(1));
  return ShowLinkIndex(path(1));
}
