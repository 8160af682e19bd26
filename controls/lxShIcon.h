// The shell's standard icons, by their number in the shell's icon library "shell32.dll". The
// user's icon theme supplies each picture where it has one, as a user's shell icon replacements
// would; otherwise the picture that comes with the controls.
#pragma once

#include <QIcon>
#include <QString>

// Whether the file names the shell's icon library, with or without a folder.
bool IsShellIconLibrary(const QString& file);

// The icon at that number of the library; empty for a number the library does not hold.
QIcon ShellStandardIcon(int number);
