// The icon control: one icon stretched to the control's size, given directly, taken by number
// from a file, or one of the shell's standard icons with the user's replacements honoured.
#pragma once

#include <cstdint>

#include <QIcon>
#include <QString>
#include <QWidget>

enum TlxSysIconType : std::uint8_t {
  sitNone,
  sitIconDll,
  sitDefaultIcon,
  sitDefaultDocument,
  sitApplication,
  sitClosedFolder,
  sitOpenFolder,
  sitFloppyDrive525,
  sitFloppyDrive35,
  sitRemoveableDrive,
  sitHardDrive,
  sitNetworkDrive,
  sitNetworkDriveOffline,
  sitCDRomDrive,
  sitRamDrive,
  sitEntireNetwork,
  sitWorkgroup,
  sitStartPrograms,
  sitStartDocuments,
  sitStartSettings,
  sitStartFind,
  sitStartHelp,
  sitStartRun,
  sitStartSuspend,
  sitStartShutDown,
  sitShare,
  sitShortCut,
  sitDesktop,
  sitProgramGroup,
  sitAudioCD,
  sitMyComputer,
  sitControl,
  sitPrinter,
  sitTrashcan,
  sitTraffel,
  sitDFUNetwork,
  sitTrashcanEmpty,
  sitTrashcanFull,
};

class TlxIcon : public QWidget {
  Q_OBJECT
 public:
  explicit TlxIcon(QWidget* parent = nullptr);

  const QIcon& Icon() const { return Icon_; }
  // Shows the given icon from the next paint on and sets SysIconType to sitNone without
  // reloading, so that the picture stays.
  void SetIcon(const QIcon& icon);

  const QString& IconDLL() const { return IconDLL_; }
  // An empty name is ignored; any other reloads.
  void SetIconDLL(const QString& file);

  int Index() const { return Index_; }
  // A negative number becomes -1 and switches to sitDefaultIcon; a changed one reloads.
  void SetIndex(int index);

  TlxSysIconType SysIconType() const { return SysIconType_; }
  // Loads the icon of that source; every assignment reloads, except sitNone over sitNone.
  void SetSysIconType(TlxSysIconType type);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QIcon Icon_;
  QString IconDLL_ = QStringLiteral("Shell32.Dll");
  int Index_ = -1;
  TlxSysIconType SysIconType_ = sitNone;
};
