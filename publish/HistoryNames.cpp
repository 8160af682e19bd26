// The names a page may have in the history: its path from the login folder, and the paths Git
// refuses to keep.
#include <git2.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

#include <QString>
#include <QStringList>

#include "GitObjects.h"
#include "PageHistory.h"

namespace {

// Names Git will not keep. Git refuses them, or git fsck warns of them, on every system,
// because Windows (short names, trailing dots and spaces, streams) or macOS (characters it
// ignores) would read them as ".git" or ".gitmodules". The rules are Git's own.

bool StartsNoCase(std::string_view name, std::string_view prefix) {
  if (name.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(name[i])) != prefix[i]) return false;
  return true;
}

// Whether nothing but dots and spaces follow from `from`, up to the end or a stream's ':'.
bool OnlyDotsAndSpaces(std::string_view name, std::size_t from) {
  for (std::size_t i = from; i < name.size(); ++i) {
    if (name[i] == ':') return true;
    if (name[i] != ' ' && name[i] != '.') return false;
  }
  return true;
}

bool NtfsDotGit(std::string_view name) {
  const std::size_t length = StartsNoCase(name, ".git") ? 4 : StartsNoCase(name, "git~1") ? 5 : 0;
  return length > 0 && OnlyDotsAndSpaces(name, length);
}

// ".gitmodules" as Windows may name it: itself, its short name "gitmod~1" to "~4", or the
// hashed short name Windows falls back to ("gi7eba~1").
bool NtfsDotGitmodules(std::string_view name) {
  constexpr std::string_view kName = "gitmodules", kShort = "gi7eba";
  if (name.size() > kName.size() && name[0] == '.' && StartsNoCase(name.substr(1), kName))
    return OnlyDotsAndSpaces(name, kName.size() + 1);
  if (name.size() >= 8 && StartsNoCase(name, kName.substr(0, 6)) && name[6] == '~' && name[7] >= '1' && name[7] <= '4')
    return OnlyDotsAndSpaces(name, 8);
  bool tilde = false;
  for (std::size_t i = 0; i < 8; ++i) {
    if (i >= name.size()) return false;
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (tilde) {
      if (c < '0' || c > '9') return false;
    } else if (c == '~') {
      if (++i >= name.size() || name[i] < '1' || name[i] > '9') return false;
      tilde = true;
    } else if (i >= 6 || c >= 0x80 || std::tolower(c) != kShort[i]) {
      return false;
    }
  }
  return OnlyDotsAndSpaces(name, 8);
}

// The next character as macOS compares names, skipping those it ignores; 0 at the end, and -1
// for bytes that are no UTF-8.
int NextHfsChar(std::string_view& name) {
  for (;;) {
    if (name.empty()) return 0;
    const unsigned char lead = static_cast<unsigned char>(name[0]);
    const std::size_t length = lead < 0x80             ? 1
                               : (lead & 0xE0) == 0xC0 ? 2
                               : (lead & 0xF0) == 0xE0 ? 3
                               : (lead & 0xF8) == 0xF0 ? 4
                                                       : 0;
    if (length == 0 || name.size() < length) return -1;
    int c = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
      const unsigned char next = static_cast<unsigned char>(name[i]);
      if ((next & 0xC0) != 0x80) return -1;
      c = (c << 6) | (next & 0x3F);
    }
    name.remove_prefix(length);
    if ((c >= 0x200C && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x206A && c <= 0x206F) || c == 0xFEFF)
      continue;
    return c;
  }
}

bool HfsDot(std::string_view name, std::string_view needle) {
  if (NextHfsChar(name) != '.') return false;
  for (const char wanted : needle) {
    const int c = NextHfsChar(name);
    if (c < 0 || c > 127 || std::tolower(c) != wanted) return false;
  }
  return NextHfsChar(name) == 0;
}

// Why Git would not keep a step of a path under that name; empty when it would.
QString StepRefusal(std::string_view step) {
  if (step.empty() || step == ".") return QStringLiteral("its path holds an empty step");
  if (step == "..") return QStringLiteral("it leads out of the login folder");
  const QString name = QString::fromUtf8(step.data(), static_cast<qsizetype>(step.size()));
  if (step.size() == 4 && StartsNoCase(step, ".git"))
    return QStringLiteral("Git keeps its own files under \"%1\"").arg(name);
  // Windows also splits a name at its backslashes.
  bool dotGit = HfsDot(step, "git"), modules = HfsDot(step, "gitmodules");
  for (std::size_t from = 0; from <= step.size();) {
    const std::size_t end = std::min(step.find('\\', from), step.size());
    dotGit = dotGit || NtfsDotGit(step.substr(from, end - from));
    modules = modules || NtfsDotGitmodules(step.substr(from, end - from));
    from = end + 1;
  }
  if (dotGit) return QStringLiteral("Windows or macOS would read \"%1\" as Git's own folder \".git\"").arg(name);
  if (modules && step.size() == 11 && StartsNoCase(step, ".gitmodules"))
    return QStringLiteral("Git reads a file named \"%1\" as its own settings").arg(name);
  if (modules)
    return QStringLiteral("Windows or macOS would read \"%1\" as \".gitmodules\", which Git reads as its own settings")
        .arg(name);
  return {};
}

// The loose objects of a repository: each one's id, file and size.

}  // namespace

QString PageHistory::Refusal(const std::string& path) {
  if (path.empty()) return QStringLiteral("it names no page");
  if (path.find('\0') != std::string::npos) return QStringLiteral("its name holds a zero byte");
  for (std::size_t from = 0; from <= path.size();) {
    const std::size_t end = std::min(path.find('/', from), path.size());
    if (QString refused = StepRefusal(std::string_view(path).substr(from, end - from)); !refused.isEmpty())
      return refused;
    from = end + 1;
  }
  // libgit2 may know of more than the rules above; its own check is the last word.
  git_index* made = nullptr;
  if (git_index_new(&made) != 0) return {};
  const Index probe(made);
  git_index_entry entry{};
  git_odb_hash(&entry.id, "", 0, GIT_OBJECT_BLOB);
  entry.mode = GIT_FILEMODE_BLOB;
  entry.path = path.c_str();
  if (git_index_add(made, &entry) != 0) return GitFailure("Git refuses its name");
  return {};
}

std::string NamedSteps(const PagePath& path) {
  const std::string whole = !path.File.empty() && path.File.front() == '/' ? path.File : path.Directory + path.File;
  std::string kept;
  for (const QString& step : QString::fromStdString(whole).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    if (step == QLatin1String(".")) continue;
    if (!kept.empty()) kept += '/';
    kept += step.toStdString();
  }
  return kept;
}

std::string HistoryPath(const PagePath& path) {
  const std::string kept = NamedSteps(path);
  for (const QString& step : QString::fromStdString(kept).split(QLatin1Char('/')))
    if (step == QLatin1String("..") || step.compare(QLatin1String(".git"), Qt::CaseInsensitive) == 0) return {};
  return kept;
}
