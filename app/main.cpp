// Brevilo: edits the news page and the link pages of a web site kept on an FTP server.
#include <QApplication>

#include "Configuration.h"
#include "CredentialStore.h"
#include "MainForm.h"
#include "Pictures.h"
#include "UserDialogs.h"
#include "WaitForm.h"
#include "lxIcoExt.h"
#include "lxRegist.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Brevilo"));

  const QString folder = ConfigFolder();
  RegisterProgramIcons({ProgramIcon()});
  SetRegistryStandInFile(folder + QStringLiteral("Registry.ini"));
  const bool folderGiven = !qEnvironmentVariable("BREVILO_CONFIG_DIR").isEmpty();
  KeychainStore credentials(KeychainStore::EntryFor(folderGiven ? folder : QString()));
  QtDialogs dialogs;
  TfmMain fmMain(MainServices{&credentials, &dialogs, folder, {}});
  TfmWait fmWait;
  fmMain.SetWaitWindow(&fmWait);
  // Closing a window hidden in the tray closes no visible window, which Qt would wait for.
  QObject::connect(&fmMain, &TfmMain::Closed, &app, &QCoreApplication::quit, Qt::QueuedConnection);
  fmMain.show();
  return QApplication::exec();
}
