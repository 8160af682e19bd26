/*
 * Chooses where a numbered icon comes from. ExtractIconAt turns away an empty name, then tries the
 * shell library, then the running program, and treats any other name as a picture file. The
 * program's icons live in one list that RegisterProgramIcons replaces as a whole.
 */
#include "lxIcoExt.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QPixmap>

#include "lxShIcon.h"

namespace {

QList<QIcon>& ProgramIcons() {
  static QList<QIcon> icons;
  return icons;
}

bool IsRunningProgram(const QString& file) {
  // The canonical path resolves links and relative names, and is empty for a file that does not
  // exist, which therefore never matches.
  const QString given = QFileInfo(file).canonicalFilePath();
  const QString program = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
#ifdef Q_OS_WIN
  const Qt::CaseSensitivity sensitivity = Qt::CaseInsensitive;
#else
  const Qt::CaseSensitivity sensitivity = Qt::CaseSensitive;
#endif
  return !given.isEmpty() && given.compare(program, sensitivity) == 0;
}

QIcon ProgramIconAt(int index) {
  const QList<QIcon>& icons = ProgramIcons();
  // With an empty list only number 0 has an icon, the window icon; ExtractIconAt has already ruled
  // out negative numbers.
  if (icons.isEmpty()) return index == 0 ? QGuiApplication::windowIcon() : QIcon();
  return index < icons.size() ? icons[index] : QIcon();
}

QIcon PictureFileIconAt(const QString& file, int index) {
  QImageReader reader(file);
  if (!reader.canRead()) return {};
  // A picture other than an icon file loads whole, so that a scalable one stays sharp.
  if (index == 0 && reader.format() != "ico") return QIcon(file);
  if (!reader.jumpToImage(index)) return {};
  const QImage image = reader.read();
  return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}

}  // namespace

void RegisterProgramIcons(const QList<QIcon>& icons) { ProgramIcons() = icons; }

QIcon ExtractIconAt(const QString& file, int index) {
  if (index < 0 || file.isEmpty()) return {};
  if (IsShellIconLibrary(file)) return ShellStandardIcon(index);
  if (IsRunningProgram(file)) return ProgramIconAt(index);
  return PictureFileIconAt(file, index);
}
