// The configuration file "Brevilo.dbd": where it lives, its fields with their defaults, and how
// it is read and written. The password never stands in it in clear: see PasswordStorage.
#pragma once

#include <string>
#include <string_view>

#include <QString>

#include "lxDBSour.h"

// The folder of the configuration and the working copy: BREVILO_CONFIG_DIR when set; else the
// program's folder when a configuration stands there (a portable install); else the per-user
// configuration folder. Ends with a separator.
QString ConfigFolder();
// What a start found in the configuration folder before anything was written to it.
struct ConfigFolderCheck {
  QString Error;  // the folder cannot hold the configuration: one sentence, with what to do
  QString Note;   // a line for the log: the folder was made private, or why it was left as it is
};
// Creates the folder private (0700, whatever the umask) when it is missing, and makes an existing
// one private when other users can reach it, unless it is the program's own folder (a portable
// install) or holds files that are not Brevilo's. A folder that is a file, cannot be created or
// cannot be written, the root folder and a shared temporary folder are refused.
ConfigFolderCheck PrepareConfigFolder(const QString& folder);
inline QString ConfigFilePath(const QString& folder) { return folder + QStringLiteral("Brevilo.dbd"); }
inline QString WorkingCopyPath(const QString& folder) { return folder + QStringLiteral("datafile.brv"); }
// The links cycle's own working copy, so that neither cycle can read the other's download.
inline QString LinksWorkingCopyPath(const QString& folder) { return folder + QStringLiteral("linkdata.brv"); }

// The full field list with defaults, in the order of the configuration's record.
const TlxDBFieldCollection& ConfigFields();
// Gives a table without a record one record with every default, so there is always one to edit.
void EnsureConfigRecord(TlxDBSource& source);

// Bytes complemented (255 - b): the form in which older configurations carried the password.
std::string ComplementedPassword(std::string_view stored);

struct ConfigRead {
  bool Exists = false;
  QString Error;  // the file exists but could not be read; it was kept as Kept
  QString Kept;
};
// Reads the file into the source. A file that cannot be read is moved aside, so that no later
// write destroys settings that might still be recovered.
ConfigRead ReadConfigFile(const QString& path, TlxDBSource& source);

// Empty when path may be replaced by a file: it is missing or a regular file (or a link to one);
// else why not, naming the file. A pipe or a device never becomes a file of ours.
QString NotAReplaceableFile(const QString& path);

// Why the value cannot be that setting (one clause, naming the setting), empty when it can: no
// setting holds a line break, and the site's web address holds no name or password.
std::string SettingProblem(std::string_view field, std::string_view value);

// Replaces the file atomically with the source's table, private to the user (0600); the error
// names the file and the reason.
QString WriteConfigFile(const QString& path, TlxDBSource& source);
