/*
 * Finds the folder of the configuration, supplies the field defaults, and moves the table between
 * a TlxDBSource and its file. Reading and writing report failures as text and throw nothing of
 * their own. A failed read tries to move the file out of the way, while a failed write gives up
 * its temporary output. EnsureConfigRecord can then fill a table that was left without a record.
 */
#include "Configuration.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include "PageText.h"

namespace {

// Lets callers append a file name directly; a root folder "/" stays "/" and does not become "//".
QString WithSeparator(const QString& folder) {
  return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

}  // namespace

QString ConfigFolder() {
  const QString given = qEnvironmentVariable("BREVILO_CONFIG_DIR");
  // A variable that is set but empty counts as not set. A relative folder is resolved against the
  // current directory.
  if (!given.isEmpty()) return WithSeparator(QDir(given).absolutePath());
  const QString programFolder = WithSeparator(QCoreApplication::applicationDirPath());
  if (QFileInfo::exists(ConfigFilePath(programFolder))) return programFolder;
  return WithSeparator(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation));
}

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

// Fields are added before the record, and the record before its values. An empty default is
// skipped: FTPTimeout is set to "60", Password is not set at all. A table that already has a
// record is left untouched, even if it lacks newer fields.
void EnsureConfigRecord(TlxDBSource& source) {
  if (!source.DBData() || source.RecordCount() > 0) return;
  for (const TlxDBFieldItem& field : ConfigFields()) source.AddField(field.Name);
  const int row = source.Append();
  for (const TlxDBFieldItem& field : ConfigFields())
    if (!field.Default.empty()) source.SetValueAt(row, field.Name, field.Default);
}

// The operation is its own inverse: byte 65 becomes 190, and 255 - 190 gives 65 again. The same
// call therefore codes and decodes.
std::string ComplementedPassword(std::string_view stored) {
  std::string plain(stored);
  for (char& c : plain) c = static_cast<char>(255 - static_cast<unsigned char>(c));
  return plain;
}

// A missing file is no error: Exists is false and Error stays empty. After success Exists is true
// and Error is empty.
ConfigRead ReadConfigFile(const QString& path, TlxDBSource& source) {
  ConfigRead read;
  QFile file(path);
  read.Exists = file.exists();
  if (!read.Exists) return read;
  if (!file.open(QIODevice::ReadOnly)) {
    read.Error = FileMessage("read", path, file.errorString());
  } else if (source.LoadFromStream(file)) {
    return read;
  } else {
    read.Error = QStringLiteral("\"%1\" is not a Brevilo configuration or is cut short").arg(QDir::toNativeSeparators(path));
  }
  // Closed before the rename, since Windows refuses to rename a file that is held open.
  file.close();
  // Each unreadable file is kept: a later one takes the next free name, never an earlier copy's.
  read.Kept = path + QStringLiteral(".unreadable");
  for (int copy = 2; QFile::exists(read.Kept); ++copy) read.Kept = path + QStringLiteral(".unreadable.%1").arg(copy);
  // An empty Kept together with an Error tells the caller that the file could not be moved and
  // still stands at its old path.
  if (!QFile::rename(path, read.Kept)) read.Kept.clear();
  return read;
}

// QSaveFile collects the output in a temporary file, so a failure before the commit leaves the
// earlier configuration as it was. An empty result means success.
QString WriteConfigFile(const QString& path, TlxDBSource& source) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return FileMessage("written", path, file.errorString());
  if (!source.SaveToStream(file)) {
    // The reason is taken before cancelWriting(), which sets an error of its own. Without a file
    // error, the table itself is named as the cause.
    const QString reason = file.error() != QFileDevice::NoError ? file.errorString() : QStringLiteral("the table could not be written");
    file.cancelWriting();
    return FileMessage("written", path, reason);
  }
  QString reason;
  if (!CommitWhole(file, reason)) return FileMessage("written", path, reason);
  return {};
}
