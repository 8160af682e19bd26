/*
 * Maps the shell's icon numbers to pictures through a fixed table searched in order. A match asks
 * the icon theme first, with the bundled SVG as its fallback, and the result passes through
 * PaletteAwareIcon. The file name test is separate: a caller uses it to decide whether a number
 * belongs to this table at all.
 */
#include "lxShIcon.h"

#include <algorithm>

#include "lxIconPalette.h"

namespace {

// Several numbers may share a picture, as 5 and 6 do, but each number has one row, since the
// search stops at the first match.
struct ShellPicture {
  int Number;
  const char* Theme;    // freedesktop icon theme name
  const char* Bundled;  // the picture in :/lxicons/ when the theme has none
};

// The library's numbers as the shell knows them; 42, the briefcase, is ours (it never had one).
const ShellPicture kShellPictures[] = {
    {0, "unknown", "default"},
    {1, "text-x-generic", "document"},
    {2, "application-x-executable", "application"},
    {3, "folder", "folder"},
    {4, "folder-open", "folder-open"},
    {5, "media-floppy", "floppy"},
    {6, "media-floppy", "floppy"},
    {7, "drive-removable-media", "removable"},
    {8, "drive-harddisk", "harddisk"},
    {9, "network-server", "network-drive"},
    {10, "network-offline", "network-offline"},
    {11, "media-optical", "optical"},
    {12, "media-flash", "ram"},
    {13, "network-wired", "network"},
    {15, "computer", "computer"},
    {16, "printer", "printer"},
    {18, "network-workgroup", "workgroup"},
    {19, "start-here", "programs"},
    {20, "folder-documents", "documents"},
    {21, "preferences-desktop", "settings"},
    {22, "system-search", "search"},
    {23, "help-browser", "help"},
    {24, "system-run", "run"},
    {25, "system-suspend", "suspend"},
    {27, "system-shutdown", "shutdown"},
    {28, "emblem-shared", "share"},
    {29, "emblem-symbolic-link", "shortcut"},
    {31, "user-trash", "trash"},
    {32, "user-trash-full", "trash-full"},
    {33, "modem", "modem"},
    {34, "user-desktop", "desktop"},
    {35, "preferences-system", "settings"},
    {36, "applications-other", "programs"},
    {40, "media-optical-audio", "audio-cd"},
    {42, "folder-sync", "briefcase"},
};

}  // namespace

// The pictures are compiled into a static library, whose resources must be registered by hand.
static QIcon Bundled(const char* name) {
  // The static's initialiser runs once, on the first call, so the resources are registered before
  // any path into them is used.
  static const bool registered = [] {
    Q_INIT_RESOURCE(lxIcons);
    return true;
  }();
  (void)registered;
  return QIcon(QStringLiteral(":/lxicons/%1.svg").arg(QLatin1String(name)));
}

bool IsShellIconLibrary(const QString& file) {
  // lastIndexOf gives -1 when a separator is absent, so a bare name is compared from position 0.
  // In "C:\Windows\shell32.dll" the last separator is at 10 and the name starts at 11.
  const qsizetype folderEnd = std::max(file.lastIndexOf(QLatin1Char('/')), file.lastIndexOf(QLatin1Char('\\')));
  return file.mid(folderEnd + 1).compare(QLatin1String("shell32.dll"), Qt::CaseInsensitive) == 0;
}

QIcon ShellStandardIcon(int number) {
  for (const ShellPicture& picture : kShellPictures) {
    if (picture.Number == number)
      return PaletteAwareIcon(QIcon::fromTheme(QLatin1String(picture.Theme), Bundled(picture.Bundled)));
  }
  // Numbers without a row, such as 14 or a negative one, end here with a null icon.
  return {};
}
