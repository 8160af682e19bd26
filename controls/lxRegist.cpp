#include "lxRegist.h"

#include <QSettings>
#include <QStringList>
#include <QVariant>

namespace {

QString RootName(TlxRegistryRoot root) {
  return root == TlxRegistryRoot::LocalMachine ? QStringLiteral("HKEY_LOCAL_MACHINE")
                                               : QStringLiteral("HKEY_CLASSES_ROOT");
}

// A plain INI value holding commas reads as a list; the registry value is the whole text.
QString TextOf(const QVariant& value) {
  if (!value.isValid()) return {};
  if (value.typeId() == QMetaType::QStringList) return value.toStringList().join(QLatin1Char(','));
  return value.toString();
}

QString& StandInFile() {
  static QString path;
  return path;
}

#ifndef Q_OS_WIN
struct StockValue {
  const char* Key;
  const char* Value;
  const char* Text;
};

// What a stock system holds in the keys the icon control reads: the CLSID icons, all in the
// shell's icon library. The "Shell Icons" key is absent on a stock system.
const StockValue kStockClassesRoot[] = {
    {"CLSID\\{20D04FE0-3AEA-1069-A2D8-08002B30309D}\\DefaultIcon", "Default", "shell32.dll,15"},
    {"CLSID\\{21EC2020-3AEA-1069-A2DD-08002B30309D}\\DefaultIcon", "Default", "shell32.dll,35"},
    {"CLSID\\{2227A280-3AEA-1069-A2DE-08002B30309D}\\DefaultIcon", "Default", "shell32.dll,16"},
    {"CLSID\\{645FF040-5081-101B-9F08-00AA002F954E}\\DefaultIcon", "Default", "shell32.dll,31"},
    {"CLSID\\{645FF040-5081-101B-9F08-00AA002F954E}\\DefaultIcon", "empty", "shell32.dll,31"},
    {"CLSID\\{645FF040-5081-101B-9F08-00AA002F954E}\\DefaultIcon", "full", "shell32.dll,32"},
    {"CLSID\\{85BBD920-42A0-1069-A2E4-08002B30309D}\\DefaultIcon", "Default", "shell32.dll,42"},
    {"CLSID\\{992CFFA0-F557-101A-88EC-00DD010CCC48}\\DefaultIcon", "Default", "shell32.dll,33"},
};

QString StockText(TlxRegistryRoot root, const QString& key, const QString& valueName) {
  if (root != TlxRegistryRoot::ClassesRoot) return {};
  for (const StockValue& stock : kStockClassesRoot) {
    if (key.compare(QLatin1String(stock.Key), Qt::CaseInsensitive) == 0 &&
        valueName.compare(QLatin1String(stock.Value), Qt::CaseInsensitive) == 0)
      return QLatin1String(stock.Text);
  }
  return {};
}

QString StandInText(TlxRegistryRoot root, const QString& key, const QString& valueName) {
  if (StandInFile().isEmpty()) return {};
  QSettings file(StandInFile(), QSettings::IniFormat);
  // QSettings reads the backslashes of a section name as its own separators.
  const QString wanted = RootName(root) + QLatin1Char('/') + QString(key).replace(QLatin1Char('\\'), QLatin1Char('/')) +
                         QLatin1Char('/') + valueName;
  const QStringList names = file.allKeys();
  for (const QString& name : names) {
    if (name.compare(wanted, Qt::CaseInsensitive) == 0) return TextOf(file.value(name));
  }
  return {};
}
#endif

}  // namespace

QString ReadRegistryString(TlxRegistryRoot root, const QString& key, const QString& valueName) {
#ifdef Q_OS_WIN
  const QSettings registry(RootName(root) + QLatin1Char('\\') + key, QSettings::NativeFormat);
  return TextOf(registry.value(valueName));
#else
  const QString text = StandInText(root, key, valueName);
  return text.isNull() ? StockText(root, key, valueName) : text;
#endif
}

void SetRegistryStandInFile(const QString& path) { StandInFile() = path; }
