// The icon control: where its icon comes from, how the stand-in registry replaces the shell's
// icons, and how the icon is drawn.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QtEndian>

#include "QtPrinters.h"
#include "lxIcoExt.h"
#include "lxIcon.h"
#include "lxRegist.h"
#include "lxShIcon.h"

namespace {

const char kShellIcons[] = "[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Icons]";
const char kRecycleBin[] = "[HKEY_CLASSES_ROOT\\CLSID\\{645FF040-5081-101B-9F08-00AA002F954E}\\DefaultIcon]";

QImage Solid(QColor colour) {
  QImage image(32, 32, QImage::Format_ARGB32);
  image.fill(colour);
  return image;
}

QIcon SolidIcon(QColor colour) { return QIcon(QPixmap::fromImage(Solid(colour))); }

// The icon as a 32 by 32 picture, for comparing where an icon came from.
QImage Picture(const QIcon& icon) {
  // Two null icons give equal null images, so a test comparing pictures can pass on nothing unless
  // it also checks for null.
  if (icon.isNull()) return {};
  // QImage equality also compares the pixel format, so both sides are brought to the same one.
  return icon.pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
}

// A null icon gives an invalid colour, which equals the QColor() of a table row that expects no
// icon.
QColor CentreOf(const QIcon& icon) { return icon.isNull() ? QColor() : Picture(icon).pixelColor(16, 16); }

// An icon file of PNG images, one per number.
void WriteIconFile(const QString& path, const QList<QImage>& images) {
  // The directory and the PNG bytes grow separately because the directory comes first in the file
  // but needs the size and offset of each PNG.
  QByteArray header;
  QByteArray data;
  // Appends the value's bytes as they lie in memory, so callers must convert to little-endian
  // first.
  auto put16 = [&header](quint16 value) { header.append(reinterpret_cast<const char*>(&value), 2); };
  auto put32 = [&header](quint32 value) { header.append(reinterpret_cast<const char*>(&value), 4); };
  put16(qToLittleEndian<quint16>(0));
  put16(qToLittleEndian<quint16>(1));
  put16(qToLittleEndian<quint16>(static_cast<quint16>(images.size())));
  // The PNG data starts after a 6-byte header and 16 bytes per image: 6 + 16 * 3 = 54 for three
  // images.
  const int firstImage = 6 + 16 * static_cast<int>(images.size());
  for (const QImage& image : images) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // Width and height have one byte each in the directory, so images must stay below 256 pixels a
    // side; 32 fits.
    header.append(static_cast<char>(image.width()));
    header.append(static_cast<char>(image.height()));
    header.append(2, '\0');
    put16(qToLittleEndian<quint16>(1));
    put16(qToLittleEndian<quint16>(32));
    put32(qToLittleEndian<quint32>(static_cast<quint32>(png.size())));
    // Must run before the PNG is appended, while data.size() still counts only the earlier images.
    // The first image gets 54 of three, the second 54 plus the first one's size.
    put32(qToLittleEndian<quint32>(static_cast<quint32>(firstImage + data.size())));
    data.append(png);
  }
  QFile file(path);
  // A fatal assertion leaves only this function, so a caller carries on after a failure here.
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(header + data);
}

class IconTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.isValid());
    icons_ = folder_.filePath(QStringLiteral("colours.ico"));
    WriteIconFile(icons_, {Solid(Qt::red), Solid(Qt::green), Solid(Qt::blue)});
  }
  void TearDown() override {
    SetRegistryStandInFile({});
    RegisterProgramIcons({});
  }

  // Makes a stand-in registry of these lines the one in use; "%1" stands for the icon file.
  void UseStandIn(const QString& lines) {
    const QString path = folder_.filePath(QStringLiteral("registry-%1.ini").arg(++standIns_));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // replace() changes the string in place, hence the copy of the const argument.
    file.write(QString(lines).replace(QLatin1String("%1"), icons_).toUtf8());
    // Closing flushes the text to disk before the path is handed over for reading.
    file.close();
    SetRegistryStandInFile(path);
  }

  // Deletes the folder and its files when the fixture is destroyed, which is after TearDown.
  QTemporaryDir folder_;
  QString icons_;  // red, green and blue, numbers 0 to 2
  int standIns_ = 0;
};

TEST_F(IconTest, AFreshControlShowsTheShellsDefaultIcon) {
  TlxIcon icon;
  EXPECT_EQ(icon.size(), QSize(32, 32));
  EXPECT_EQ(icon.SysIconType(), sitDefaultIcon);
  EXPECT_EQ(icon.Index(), -1);
  EXPECT_EQ(icon.IconDLL(), QStringLiteral("Shell32.Dll"));
  ASSERT_FALSE(icon.Icon().isNull());
  EXPECT_EQ(Picture(icon.Icon()), Picture(ShellStandardIcon(0)));
}

TEST_F(IconTest, AReplacementOfTheDefaultIconWinsInAFreshControl) {
  // arg() fills both places in one pass and does not rescan what it inserted, so the second "%1"
  // survives for UseStandIn to replace. The value becomes "0=<icon file>,1", the green image.
  UseStandIn(QStringLiteral("%1\n0=%2,1\n").arg(QLatin1String(kShellIcons), QStringLiteral("%1")));
  TlxIcon icon;
  EXPECT_EQ(CentreOf(icon.Icon()), QColor(Qt::green));
}

TEST_F(IconTest, EveryTypeShowsAPictureOnAStockSystem) {
  // Relies on the enumerators from sitDefaultIcon to sitTrashcanFull being consecutive.
  for (int type = sitDefaultIcon; type <= sitTrashcanFull; ++type) {
    TlxIcon icon;
    icon.SetSysIconType(static_cast<TlxSysIconType>(type));
    EXPECT_FALSE(icon.Icon().isNull()) << "type " << type;
  }
  TlxIcon trash;
  trash.SetSysIconType(sitTrashcanFull);
  EXPECT_EQ(Picture(trash.Icon()), Picture(ShellStandardIcon(32)));
  // Without this the check above would also pass if the full and empty bins looked the same.
  EXPECT_NE(Picture(trash.Icon()), Picture(ShellStandardIcon(31)));
}

// A row sets Shown or ShellNumber or neither, not both. Neither means that the control must end up
// with no icon.
struct StandInCase {
  const char* Name;
  const char* Section;
  const char* Value;  // "%1" is the icon file of red, green and blue
  TlxSysIconType Type;
  QColor Shown;     // an invalid colour: no icon, or the shell's own
  int ShellNumber;  // -1: not the shell's own icon
};

TEST_F(IconTest, TheStandInRegistryReplacesShellIcons) {
  // In "3=%1,00012" only "0001" is read, giving image 1, green; the whole number 12 would lie
  // beyond the three images. A value without a comma falls back to the shell's icon under Shell
  // Icons but gives no icon for the recycle bin. A missing file or an unusable number gives no
  // icon rather than the shell's.
  const StandInCase cases[] = {
      {"value names file and number", kShellIcons, "3=%1,2", sitClosedFolder, Qt::blue, -1},
      {"only four characters after the comma", kShellIcons, "3=%1,00012", sitClosedFolder, Qt::green, -1},
      {"key and value names ignore case",
       "[hkey_local_machine\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\shell icons]", "3=%1,1",
       sitClosedFolder, Qt::green, -1},
      {"another number's value", kShellIcons, "4=%1,2", sitClosedFolder, {}, 3},
      {"no comma: the shell's own", kShellIcons, "3=%1", sitClosedFolder, {}, 3},
      {"missing file", kShellIcons, "3=/nonexistent/folder.ico,0", sitClosedFolder, {}, -1},
      {"number beyond the file's images", kShellIcons, "3=%1,3", sitClosedFolder, {}, -1},
      {"not a number", kShellIcons, "3=%1,x1", sitClosedFolder, {}, -1},
      {"recycle bin, empty", kRecycleBin, "empty=%1,1", sitTrashcanEmpty, Qt::green, -1},
      {"recycle bin, full", kRecycleBin, "full=%1,2", sitTrashcanFull, Qt::blue, -1},
      {"recycle bin, its default value", kRecycleBin, "Default=%1,0", sitTrashcan, Qt::red, -1},
      {"recycle bin, another value", kRecycleBin, "full=%1,2", sitTrashcanEmpty, {}, 31},
      {"recycle bin, no comma: no icon", kRecycleBin, "full=%1", sitTrashcanFull, {}, -1},
  };
  for (const StandInCase& test : cases) {
    SCOPED_TRACE(test.Name);
    UseStandIn(QStringLiteral("%1\n%2\n").arg(QLatin1String(test.Section), QLatin1String(test.Value)));
    TlxIcon icon;
    icon.SetSysIconType(test.Type);
    if (test.Shown.isValid()) {
      EXPECT_EQ(CentreOf(icon.Icon()), test.Shown);
    } else if (test.ShellNumber >= 0) {
      EXPECT_EQ(Picture(icon.Icon()), Picture(ShellStandardIcon(test.ShellNumber)));
    } else {
      EXPECT_TRUE(icon.Icon().isNull());
    }
  }
}

TEST_F(IconTest, ANegativeIndexGivesTheDefaultIcon) {
  TlxIcon icon;
  icon.SetSysIconType(sitIconDll);
  icon.SetIconDLL(icons_);
  icon.SetIndex(2);
  ASSERT_EQ(CentreOf(icon.Icon()), QColor(Qt::blue));

  // Any negative number is stored as -1, and the type changes with it.
  icon.SetIndex(-5);
  EXPECT_EQ(icon.Index(), -1);
  EXPECT_EQ(icon.SysIconType(), sitDefaultIcon);
  EXPECT_EQ(Picture(icon.Icon()), Picture(ShellStandardIcon(0)));

  // Back to the file, the number starts at its first icon.
  icon.SetSysIconType(sitIconDll);
  // The file name was kept through the default icon, so only the number has to move from -1 to 0.
  EXPECT_EQ(icon.Index(), 0);
  EXPECT_EQ(CentreOf(icon.Icon()), QColor(Qt::red));
}

TEST_F(IconTest, IconFilesByNumber) {
  const QString png = folder_.filePath(QStringLiteral("yellow.png"));
  ASSERT_TRUE(Solid(Qt::yellow).save(png));
  struct Case {
    QString File;
    int Index;
    QColor Shown;  // invalid: the shell's folder, or no icon
    bool ShellFolder;
  } cases[] = {
      {icons_, 1, Qt::green, false},
      {png, 0, Qt::yellow, false},
      {png, 1, {}, false},
      {QStringLiteral("C:\\WINDOWS\\SYSTEM\\SHELL32.DLL"), 3, {}, true},
      {folder_.filePath(QStringLiteral("missing.ico")), 0, {}, false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.File.toStdString() + "," + std::to_string(test.Index));
    TlxIcon icon;
    icon.SetSysIconType(sitIconDll);
    icon.SetIconDLL(test.File);
    icon.SetIndex(test.Index);
    if (test.ShellFolder) {
      EXPECT_EQ(Picture(icon.Icon()), Picture(ShellStandardIcon(3)));
    } else {
      // Rows without a colour pass here when the icon is null, as both colours are then invalid.
      EXPECT_EQ(CentreOf(icon.Icon()), test.Shown);
    }
  }
}

TEST_F(IconTest, AnEmptyIconFileNameIsIgnored) {
  TlxIcon icon;
  icon.SetSysIconType(sitIconDll);
  icon.SetIconDLL(icons_);
  icon.SetIconDLL({});
  EXPECT_EQ(icon.IconDLL(), icons_);
  EXPECT_EQ(CentreOf(icon.Icon()), QColor(Qt::red));
}

TEST_F(IconTest, TheRunningProgramHoldsItsOwnIcons) {
  RegisterProgramIcons({SolidIcon(Qt::magenta), SolidIcon(Qt::cyan)});
  TlxIcon icon;
  icon.SetSysIconType(sitIconDll);
  icon.SetIndex(0);
  icon.SetIconDLL(QCoreApplication::applicationFilePath());
  EXPECT_EQ(CentreOf(icon.Icon()), QColor(Qt::magenta));
  icon.SetIndex(1);
  EXPECT_EQ(CentreOf(icon.Icon()), QColor(Qt::cyan));
  // Two icons are registered, numbers 0 and 1, so 2 is past the end.
  icon.SetIndex(2);
  EXPECT_TRUE(icon.Icon().isNull());
}

TEST_F(IconTest, WithoutRegisteredIconsTheProgramHoldsItsWindowIcon) {
  // The window icon belongs to the whole application and TearDown does not reset it, so the test
  // restores it itself. The check before that is an EXPECT, which lets the restore run even on
  // failure.
  const QIcon before = QApplication::windowIcon();
  QApplication::setWindowIcon(SolidIcon(Qt::darkYellow));
  TlxIcon icon;
  icon.SetSysIconType(sitIconDll);
  icon.SetIconDLL(QCoreApplication::applicationFilePath());
  EXPECT_EQ(CentreOf(icon.Icon()), QColor(Qt::darkYellow));
  QApplication::setWindowIcon(before);
}

TEST_F(IconTest, AnAssignedIconStaysUntilAnotherSourceIsChosen) {
  TlxIcon icon;
  icon.SetIcon(SolidIcon(Qt::green));
  EXPECT_EQ(icon.SysIconType(), sitNone);
  // grab() renders the control, so this checks what is painted and not just the icon stored.
  EXPECT_EQ(icon.grab().toImage().pixelColor(16, 16), QColor(Qt::green));

  // Neither sitNone again nor a new file reloads over the assigned picture.
  icon.SetSysIconType(sitNone);
  icon.SetIconDLL(icons_);
  EXPECT_EQ(CentreOf(icon.Icon()), QColor(Qt::green));

  // Choosing another source drops the assigned picture, so going back to sitNone finds nothing to
  // show.
  icon.SetSysIconType(sitClosedFolder);
  icon.SetSysIconType(sitNone);
  EXPECT_TRUE(icon.Icon().isNull());
}

TEST_F(IconTest, TheIconIsStretchedToTheControl) {
  QImage halves(32, 32, QImage::Format_ARGB32);
  halves.fill(Qt::red);
  // The temporary painter is destroyed at the end of the statement, which finishes painting before
  // the image is used.
  QPainter(&halves).fillRect(16, 0, 16, 32, Qt::blue);
  struct Case {
    QSize Size;
    QPoint Red, Blue;
  } cases[] = {{{16, 16}, {3, 8}, {12, 8}}, {{64, 16}, {28, 8}, {36, 8}}, {{96, 96}, {44, 90}, {52, 4}}};
  for (const Case& test : cases) {
    SCOPED_TRACE(std::to_string(test.Size.width()) + "x" + std::to_string(test.Size.height()));
    TlxIcon icon;
    icon.resize(test.Size);
    icon.SetIcon(QIcon(QPixmap::fromImage(halves)));
    const QImage shown = icon.grab().toImage();
    // grab() returns device pixels, so this equality needs a device pixel ratio of 1. It is fatal
    // because the points below are meant for exactly this size.
    ASSERT_EQ(shown.size(), test.Size);
    EXPECT_EQ(shown.pixelColor(test.Red), QColor(Qt::red));
    EXPECT_EQ(shown.pixelColor(test.Blue), QColor(Qt::blue));
  }
}

}  // namespace
