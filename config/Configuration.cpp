/*
 * Finds the settings' folder, makes it private, and reads and replaces the settings file in it.
 * The settings live in a TlxDBSource table: ReadConfigFile fills it, EnsureConfigRecord gives an
 * empty table its one record from ConfigFields, and WriteConfigFile puts it back on disk. Failures
 * come back as text for the user, and an empty string means that nothing went wrong. On Unix the
 * folder work uses the system's own calls, because modes and owners matter there; elsewhere Qt
 * creates the folder.
 */
#include "Configuration.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

#include "PageText.h"

#if defined(Q_OS_UNIX)
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// ConfigFilePath and its neighbours append a bare file name, so without the slash "/home/a" would
// give "/home/aBrevilo.dbd".
QString WithSeparator(const QString& folder) {
  return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

QString Shown(const QString& folder) { return QDir::toNativeSeparators(QDir::cleanPath(folder)); }

QString SystemReason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

#if defined(Q_OS_UNIX)
// Makes each missing folder of the path 0700 whatever the umask; false with errno set when one
// cannot be made.
bool MakePrivatePath(const QString& folder) {
  // The cleaned absolute path has no doubled or trailing slashes, so each slash after the first
  // ends exactly one folder name.
  const QByteArray path = QFile::encodeName(QDir::cleanPath(QDir(folder).absolutePath()));
  // Starting at 1 skips the root's slash. For "/a/b" the loop stops at 2 and at 4, the full
  // length, and so makes "/a" and then "/a/b", parents first.
  for (qsizetype end = 1; end <= path.size(); ++end) {
    if (end < path.size() && path[end] != '/') continue;
    const QByteArray part = path.left(end);
    // The umask can take bits away from mkdir's mode, so chmod sets them again. Only a folder made
    // here is changed; one that already exists keeps its mode.
    if (::mkdir(part.constData(), 0700) == 0) {
      if (::chmod(part.constData(), 0700) != 0) return false;
    } else if (errno != EEXIST) {
      return false;
    }
  }
  return true;
}

// What Brevilo keeps in its folder, each name also with a suffix (a kept copy, a file being written).
bool HoldsOnlyBrevilosFiles(const QString& folder) {
  // Names are compared by their beginning, so "Brevilo." covers "Brevilo.dbd" as well as
  // "Brevilo.dbd.unreadable.2".
  static const char* const kOwn[] = {"Brevilo.", "Registry.ini",         "datafile.brv", "linkdata.brv",   "drafts",
                                     "history",  "trusted-certificates", "known_hosts",  "uploads-pending"};
  // Hidden and system entries count too, so a single dot file of another program makes the folder
  // not Brevilo's alone. An empty folder passes.
  const QStringList entries =
      QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  return std::all_of(entries.begin(), entries.end(), [](const QString& entry) {
    return std::any_of(std::begin(kOwn), std::end(kOwn),
                       [&entry](const char* own) { return entry.startsWith(QLatin1String(own)); });
  });
}

// Canonical paths resolve links, so the program's folder is recognised by whatever path it is
// reached. The canonical path of a missing folder is empty, and two empty ones would compare
// equal, hence the test for it.
bool IsProgramFolder(const QString& folder) {
  if (!QCoreApplication::instance()) return false;
  const QString program = QFileInfo(QCoreApplication::applicationDirPath()).canonicalFilePath();
  return !program.isEmpty() && QFileInfo(folder).canonicalFilePath() == program;
}
#endif

}  // namespace

// Sets Error and stops at the first thing that rules the folder out, then looks at who else can
// reach it. From there on only Note is filled, so an open folder is reported but not refused. Both
// stay empty when there is nothing to say.
ConfigFolderCheck PrepareConfigFolder(const QString& folder) {
  ConfigFolderCheck check;
#if defined(Q_OS_UNIX)
  const QString shown = Shown(folder);
  const QString elsewhere = QStringLiteral("set BREVILO_CONFIG_DIR to a folder of your own and start Brevilo again");
  const QByteArray path = QFile::encodeName(QDir::cleanPath(folder));
  struct stat info {};
  // Creation is tried only when the first stat fails, and the second stat then fills info, which
  // all later checks read. errno is copied at once, before building the message can change it.
  if (::stat(path.constData(), &info) != 0 && (!MakePrivatePath(folder) || ::stat(path.constData(), &info) != 0)) {
    const int error = errno;
    check.Error = QStringLiteral(
                      "The configuration folder \"%1\" could not be created: %2. Make its parent folder "
                      "writable, or %3.")
                      .arg(shown, SystemReason(error), elsewhere);
    return check;
  }
  if (!S_ISDIR(info.st_mode)) {
    check.Error = QStringLiteral("The configuration folder \"%1\" is a file, not a folder. Move the file away, or %2.")
                      .arg(shown, elsewhere);
    return check;
  }
  // Creating or renaming a file in a folder needs both the write and the search permission.
  if (::access(path.constData(), W_OK | X_OK) != 0) {
    const int error = errno;
    check.Error = QStringLiteral("The configuration folder \"%1\" cannot be written: %2. Make it writable, or %3.")
                      .arg(shown, SystemReason(error), elsewhere);
    return check;
  }
  // Brevilo would leave its files and locks among everybody's, and could never make them private.
  if (QDir::cleanPath(folder) == QStringLiteral("/") || ((info.st_mode & S_ISVTX) && (info.st_mode & S_IWOTH))) {
    // Mode 1777, the usual one of /tmp, has both the sticky bit and write access for everyone. A
    // folder of mode 0777 without the sticky bit goes on to the checks below.
    check.Error = QStringLiteral(
                      "Brevilo cannot keep its configuration in \"%1\": every user of the machine shares "
                      "that folder; %2.")
                      .arg(shown, elsewhere);
    return check;
  }
  // The mask keeps the bits of the group and of others: 0755 leaves 055, which is open, and 0700
  // leaves 0, which needs no change.
  const mode_t open = info.st_mode & 077;
  // A portable install's folder holds the program, which others may need to run.
  if (open == 0 || IsProgramFolder(folder)) return check;
  // The mask drops the file type bits, so a folder's 040755 is shown in octal as 755.
  const QString mode = QString::number(info.st_mode & 07777, 8);
  const QString start =
      QStringLiteral("- the configuration folder \"%1\" is open to other users (mode %2)").arg(shown, mode);
  // The order matters: chmod runs only after the owner and the contents have been checked, so a
  // folder that is another user's or holds foreign files is never changed.
  if (info.st_uid != ::geteuid())
    check.Note =
        start + QStringLiteral(
                    " and belongs to another user, so Brevilo leaves it as it is; give Brevilo a folder of your own");
  else if (!HoldsOnlyBrevilosFiles(folder))
    check.Note = start + QStringLiteral(
                             " and holds files that are not Brevilo's, so Brevilo leaves it as it is; make it "
                             "private (chmod 700) or give Brevilo a folder of its own");
  else if (::chmod(path.constData(), 0700) != 0)
    check.Note = start + QStringLiteral(" and could not be made private: %1").arg(SystemReason(errno));
  else
    check.Note =
        QStringLiteral(
            "- the configuration folder \"%1\" was open to other users (mode %2); it is now private (mode 700)")
            .arg(shown, mode);
#else
  // mkpath also succeeds when the folder is already there.
  if (!QDir().mkpath(folder))
    check.Error = QStringLiteral("The configuration folder \"%1\" could not be created.").arg(Shown(folder));
#endif
  return check;
}

// The first place that applies wins, and nothing is created here. A relative BREVILO_CONFIG_DIR is
// taken from the current directory and returned as an absolute path.
QString ConfigFolder() {
  const QString given = qEnvironmentVariable("BREVILO_CONFIG_DIR");
  if (!given.isEmpty()) return WithSeparator(QDir(given).absolutePath());
  const QString programFolder = WithSeparator(QCoreApplication::applicationDirPath());
  if (QFileInfo::exists(ConfigFilePath(programFolder))) return programFolder;
  return WithSeparator(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation));
}

// The list is built on the first call and shared afterwards, so callers may keep the reference.
// Defaults are text even for FTPTimeout, the one field declared as an integer here.
const TlxDBFieldCollection& ConfigFields() {
  static const TlxDBFieldCollection fields = {
      {"Host", "ftp.example.org"},
      {"Username", "user"},
      {"Password", ""},
      {"Datafile", "/index.html"},
      {"LocalFile", ""},
      {"LinkDataFile", "/linkdata.html"},
      {"Yourname", "user"},
      {"Title", "%_date%"},
      {"Subline", "- %_poster%"},
      {"TimeFormat", "hh:mm"},
      {"DateFormat", "yyyy'/'MM'/'dd"},
      {"FTPTimeout", "60", dtInteger},
      {"HideInTray", ""},
      {"SyntaxHighlight", ""},
      {"Left", "-1"},
      {"Top", "-1"},
      {"Width", "-1"},
      {"Height", "-1"},
      {"ActiveMode", ""},
      {"MaxPageSize", "256"},  // megabytes; a larger page is refused
      {"Protocol", "FTPES"},   // FTP, FTPES, FTPS or SFTP; a configuration without it is FTP
      {"KeyFile", ""},         // SFTP: a private key to log in with
      // The preview: the site's web address, the address whose scripts may run, the pane's place.
      {"SiteURL", ""},
      {"PreviewScripts", ""},
      {"PreviewPlace", ""},
  };
  return fields;
}

// Leaves a source alone that has no table or already has a record. All fields are added before the
// record, so that the values can then be set by name; an empty default is not written.
void EnsureConfigRecord(TlxDBSource& source) {
  if (!source.DBData() || source.RecordCount() > 0) return;
  for (const TlxDBFieldItem& field : ConfigFields()) source.AddField(field.Name);
  const int row = source.Append();
  for (const TlxDBFieldItem& field : ConfigFields())
    if (!field.Default.empty()) source.SetValueAt(row, field.Name, field.Default);
}

// The complement undoes itself, so the same call turns the password into the stored form and back:
// 65 becomes 190, and 190 becomes 65. The cast to unsigned keeps each byte between 0 and 255.
std::string ComplementedPassword(std::string_view stored) {
  std::string plain(stored);
  for (char& c : plain) c = static_cast<char>(255 - static_cast<unsigned char>(c));
  return plain;
}

// Tells three cases apart: no file (Exists false, no Error), a file that was read (Exists true, no
// Error) and one that could not be read (Error set).
ConfigRead ReadConfigFile(const QString& path, TlxDBSource& source) {
  ConfigRead read;
  QFile file(path);
  read.Exists = file.exists();
  if (!read.Exists) return read;
  if (!file.open(QIODevice::ReadOnly)) {
    // A file that cannot even be opened is moved aside as well, since renaming depends on the
    // rights to the folder and not on those to the file.
    read.Error = FileMessage("read", path, file.errorString());
  } else if (source.LoadFromStream(file)) {
    return read;
  } else {
    read.Error =
        QStringLiteral("\"%1\" is not a Brevilo configuration or is cut short").arg(QDir::toNativeSeparators(path));
  }
  // Windows does not rename a file that is still open. The reason has already been taken from it
  // above.
  file.close();
  // Each unreadable file is kept: a later one takes the next free name, never an earlier copy's.
  read.Kept = path + QStringLiteral(".unreadable");
  // The names run ".unreadable", ".unreadable.2", ".unreadable.3" and so on.
  for (int copy = 2; QFile::exists(read.Kept); ++copy) read.Kept = path + QStringLiteral(".unreadable.%1").arg(copy);
  // An empty Kept beside a set Error tells the caller that the file could not be moved and still
  // stands at its old path.
  if (!QFile::rename(path, read.Kept)) read.Kept.clear();
  return read;
}

// Saving renames a new file over the path, which would leave an ordinary file where a pipe or a
// device had been, so WriteConfigFile asks here first.
QString NotAReplaceableFile(const QString& path) {
#if defined(Q_OS_UNIX)
  // stat follows links, so it is the link's target that is judged.
  struct stat info {};
  // A missing file, or a link to none, is left to the writer, which names what fails.
  if (::stat(QFile::encodeName(path).constData(), &info) != 0 || S_ISREG(info.st_mode)) return {};
  const char* kind = S_ISFIFO(info.st_mode)                           ? "a named pipe"
                     : S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode) ? "a device"
                     : S_ISDIR(info.st_mode)                          ? "a folder"
                     : S_ISSOCK(info.st_mode)                         ? "a socket"
                                                                      : "a special file";
  return FileMessage(
      "written", path,
      QStringLiteral("it is %1, not a regular file, and only a regular file is replaced").arg(QLatin1String(kind)));
#else
  const QFileInfo info(path);
  return !info.exists() || info.isFile() ? QString()
                                         : FileMessage("written", path, QStringLiteral("it is not a regular file"));
#endif
}

// The line break test comes first and holds for every field. The answers name the setting but
// leave out its value, so a password is not repeated in a message.
std::string SettingProblem(std::string_view field, std::string_view value) {
  // A line break in a host or a path would end the command it is sent in, and start another.
  if (value.find_first_of("\r\n") != std::string_view::npos)
    return "the value of " + std::string(field) + " holds a line break, which no setting may hold";
  if (field == "SiteURL") {
    // With a scheme in front of "user:word@host", userInfo() gives "user:word" and the value is
    // refused; a user name alone is refused too.
    const QUrl url(QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())).trimmed(), QUrl::TolerantMode);
    if (!url.userInfo().isEmpty())
      return "the site's web address (SiteURL) holds a name or a password before \"@\", which would be kept in the "
             "configuration in clear: give the address without them";
  }
  return {};
}

// The new contents go to a temporary file beside the old one, which takes its place only at the
// commit. Every earlier return leaves the previous configuration as it was.
QString WriteConfigFile(const QString& path, TlxDBSource& source) {
  if (const QString refused = NotAReplaceableFile(path); !refused.isEmpty()) return refused;
#if defined(Q_OS_UNIX)
  // The result is not looked at, because a folder that is still missing makes the open below fail,
  // and that error names the file.
  MakePrivatePath(QFileInfo(path).absolutePath());
#else
  QDir().mkpath(QFileInfo(path).absolutePath());
#endif
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return FileMessage("written", path, file.errorString());
  // The settings are the user's alone, whatever the umask or the mode of the file replaced.
  if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
    // The reason is read before cancelWriting, which may change the file's error state.
    const QString reason = file.errorString();
    file.cancelWriting();
    return FileMessage("written", path, reason);
  }
  // The permissions are already set at this point, so no setting is ever written to a file that
  // others can open.
  if (!source.SaveToStream(file)) {
    // Saving can fail without an error of the device, and then there is no system reason to show.
    const QString reason =
        file.error() != QFileDevice::NoError ? file.errorString() : QStringLiteral("the table could not be written");
    file.cancelWriting();
    return FileMessage("written", path, reason);
  }
  QString reason;
  if (!CommitWhole(file, reason)) return FileMessage("written", path, reason);
  return {};
}
