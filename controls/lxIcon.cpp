#include "lxIcon.h"

#include <iterator>
#include <optional>

#include <QPainter>
#include <QtDebug>

#include "lxIcoExt.h"
#include "lxRegist.h"

namespace {

// The shell numbers of sitDefaultIcon to sitAudioCD, in the order of the type.
constexpr int kShellNumbers[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13,
                                 18, 19, 20, 21, 22, 23, 24, 25, 27, 28, 29, 34, 36, 40};
static_assert(std::size(kShellNumbers) == sitAudioCD - sitDefaultIcon + 1);

struct ClassIcon {
  const char* Clsid;
  const char* Value;  // "Default" is the key's default value
};

// The keys of sitMyComputer to sitTrashcanFull, in the order of the type.
const ClassIcon kClassIcons[] = {
    {"{20D04FE0-3AEA-1069-A2D8-08002B30309D}", "Default"}, {"{21EC2020-3AEA-1069-A2DD-08002B30309D}", "Default"},
    {"{2227A280-3AEA-1069-A2DE-08002B30309D}", "Default"}, {"{645FF040-5081-101B-9F08-00AA002F954E}", "Default"},
    {"{85BBD920-42A0-1069-A2E4-08002B30309D}", "Default"}, {"{992CFFA0-F557-101A-88EC-00DD010CCC48}", "Default"},
    {"{645FF040-5081-101B-9F08-00AA002F954E}", "empty"},   {"{645FF040-5081-101B-9F08-00AA002F954E}", "full"},
};
static_assert(std::size(kClassIcons) == sitTrashcanFull - sitMyComputer + 1);

struct IconLocation {
  QString File;
  int Number = 0;
};

// "file,number": the file before the first comma, the number read from at most four characters
// after it. Without a comma the value names no file. A number that is not one leaves the file
// empty, with a warning, so that the control shows no icon.
std::optional<IconLocation> SplitIconLocation(const QString& value) {
  const qsizetype comma = value.indexOf(QLatin1Char(','));
  if (comma < 0) return std::nullopt;
  bool isNumber = false;
  const int number = value.mid(comma + 1, 4).trimmed().toInt(&isNumber);
  if (!isNumber) {
    qWarning().noquote() << QStringLiteral("Icon location \"%1\" ignored: \"%2\" is not an icon number")
                                .arg(value, value.mid(comma + 1, 4));
    return IconLocation{};
  }
  return IconLocation{value.left(comma), number};
}

QIcon ShellNumberIcon(int number) {
  const QString replacement = ReadRegistryString(
      TlxRegistryRoot::LocalMachine,
      QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Icons"), QString::number(number));
  const std::optional<IconLocation> location = SplitIconLocation(replacement);
  return location ? ExtractIconAt(location->File, location->Number)
                  : ExtractIconAt(QStringLiteral("shell32.dll"), number);
}

QIcon ClassIdIcon(const ClassIcon& entry) {
  const QString value = ReadRegistryString(TlxRegistryRoot::ClassesRoot,
                                           QStringLiteral("CLSID\\%1\\DefaultIcon").arg(QLatin1String(entry.Clsid)),
                                           QLatin1String(entry.Value));
  const std::optional<IconLocation> location = SplitIconLocation(value);
  return location ? ExtractIconAt(location->File, location->Number) : QIcon();
}

QIcon ShellLookup(TlxSysIconType type) {
  if (type >= sitDefaultIcon && type <= sitAudioCD) return ShellNumberIcon(kShellNumbers[type - sitDefaultIcon]);
  return ClassIdIcon(kClassIcons[type - sitMyComputer]);
}

}  // namespace

TlxIcon::TlxIcon(QWidget* parent) : QWidget(parent) {
  resize(32, 32);
  SetSysIconType(sitDefaultIcon);
}

void TlxIcon::SetIcon(const QIcon& icon) {
  Icon_ = icon;
  SysIconType_ = sitNone;
}

void TlxIcon::SetIconDLL(const QString& file) {
  if (file.isEmpty()) return;
  IconDLL_ = file;
  SetSysIconType(SysIconType_);
}

void TlxIcon::SetIndex(int index) {
  if (index == Index_) return;
  if (index < 0) {
    index = -1;
    SysIconType_ = sitDefaultIcon;
  }
  Index_ = index;
  SetSysIconType(SysIconType_);
}

void TlxIcon::SetSysIconType(TlxSysIconType type) {
  if (type == sitNone && SysIconType_ == sitNone) return;
  SysIconType_ = type;
  if (type == sitNone) {
    Icon_ = QIcon();
  } else if (type == sitIconDll) {
    if (Index_ < 0) Index_ = 0;
    Icon_ = ExtractIconAt(IconDLL_, Index_);
  } else {
    Icon_ = ShellLookup(type);
  }
  update();
}

void TlxIcon::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  if (Icon_.isNull()) return;
  QPainter painter(this);
  // The icon's own sizes keep their proportions; drawing into the whole rectangle stretches it.
  painter.drawPixmap(rect(), Icon_.pixmap(size(), devicePixelRatioF()));
}
