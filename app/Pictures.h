// The program's pictures: the user's icon theme where it has one, else the picture that comes
// with the program, so that every menu item and button shows one on any desktop.
#pragma once

#include <QIcon>

// The menu pictures by their place in the image list: 0 exit, 1 properties, 2 info, 3 connect,
// 4 disconnect, 5 post, 6 minimize to tray, 7 restore.
QIcon ImageListPicture(int index);
// A picture of the user's icon theme by its freedesktop name, else the bundled one of that name.
// Either is drawn to read on the palette (see lxIconPalette.h).
QIcon ThemePicture(const char* themeName, const char* bundledName);
QIcon ProgramIcon();
QIcon TransferIcon();  // the tray icon shown while the window hides during a transfer
