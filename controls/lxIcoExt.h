// Icons taken from a file by number, the way the icon control asks for them: every image of an
// icon file (.ico) is one number; the running program holds the icons compiled into it, its own
// icon being number 0; the shell's icon library holds the shell's standard icons; any other
// picture Qt reads is number 0. Anything else, and a negative number, gives an empty icon.
#pragma once

#include <QIcon>
#include <QList>
#include <QString>

// The program's own icons, its icon first; called once at start. Until then the running program
// holds one icon, the application's window icon.
void RegisterProgramIcons(const QList<QIcon>& icons);

QIcon ExtractIconAt(const QString& file, int index);
