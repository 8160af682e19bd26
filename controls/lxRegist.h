// Read-only lookups in the registry keys the icon control honours. On Windows they read the real
// registry. Elsewhere an INI file stands in for those keys, one section per key named by its
// registry path and read the same way; a key's default value is named "Default":
//   [HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Icons]
//   3=/home/me/icons/folders.ico,0
//   [HKEY_CLASSES_ROOT\CLSID\{645FF040-5081-101B-9F08-00AA002F954E}\DefaultIcon]
//   full=/home/me/icons/trash.ico,1
// Key and value names match ignoring case, as in the registry.
#pragma once

#include <QString>

enum class TlxRegistryRoot { LocalMachine, ClassesRoot };

// The value's text, or a null string when the key or the value is missing. Outside Windows a
// value missing from the stand-in file reads as a stock system holds it (the CLSID icons).
QString ReadRegistryString(TlxRegistryRoot root, const QString& key, const QString& valueName);

// The INI file that stands in for the registry outside Windows; empty for none. The program
// names the one in its configuration folder at start.
void SetRegistryStandInFile(const QString& path);
