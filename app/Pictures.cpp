/*
 * Finds icons by theme name or image-list index, with compiled-in SVG files as the fallback. Theme
 * lookups end in PaletteAwareIcon; the program and transfer icons skip both the theme and that
 * step.
 */
#include "Pictures.h"

#include <iterator>

#include "lxIconPalette.h"

namespace {

struct Named {
  const char* Theme;
  const char* Bundled;
};

// The position is the index callers pass, so new entries belong at the end.
const Named kImageList[] = {
    {"application-exit", "exit"},   {"document-properties", "properties"}, {"help-about", "info"},
    {"network-connect", "connect"}, {"network-disconnect", "disconnect"},  {"document-send", "post"},
    {"window-minimize", "tray"},    {"window-restore", "restore"},
};

}  // namespace

// The pictures are compiled into a static library, whose resources must be registered by hand.
static QIcon Bundled(const char* name) {
  // Runs once, at the first picture asked for. Q_INIT_RESOURCE cannot be used inside a namespace,
  // so this function stays outside the unnamed one.
  static const bool registered = [] {
    Q_INIT_RESOURCE(pictures);
    return true;
  }();
  (void)registered;
  return QIcon(QStringLiteral(":/pictures/%1.svg").arg(QLatin1String(name)));
}

QIcon ThemePicture(const char* themeName, const char* bundledName) {
  return PaletteAwareIcon(QIcon::fromTheme(QLatin1String(themeName), Bundled(bundledName)));
}

QIcon ImageListPicture(int index) {
  if (index < 0 || index >= static_cast<int>(std::size(kImageList))) return {};
  return ThemePicture(kImageList[index].Theme, kImageList[index].Bundled);
}

QIcon ProgramIcon() { return Bundled("brevilo"); }
QIcon TransferIcon() { return Bundled("busy"); }
