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

// Replaces the file atomically with the source's table; the error names the file and the reason.
QString WriteConfigFile(const QString& path, TlxDBSource& source);
