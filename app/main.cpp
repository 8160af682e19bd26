// Brevilo: edits the news page and the link pages of a web site kept on an FTP server.
#include <cstdio>
#include <cstring>

#include <QApplication>
#include <QDir>

#include "Configuration.h"
#include "CredentialStore.h"
#include "DarkLook.h"
#include "MainForm.h"
#include "Pictures.h"
#include "PreviewPane.h"
#include "SingleInstance.h"
#include "UserDialogs.h"
#include "WaitForm.h"
#include "lxIcoExt.h"
#include "lxRegist.h"

namespace {

const char kHelp[] =
    "Usage: brevilo [OPTION]...\n"
    "Edits the news page and the link pages of a web site kept on an FTP server.\n"
    "\n"
    "Options:\n"
    "  -h, --help     show this text and exit\n"
    "  --version      show the version and exit\n"
    "  --dark         a dark look: Qt's Fusion style in dark colours, for desktops whose own\n"
    "                 dark look does not reach Qt programs\n"
    "Qt's own options, such as -platform NAME, -display DISPLAY and -style STYLE, apply as well.\n"
    "\n"
    "Environment:\n"
    "  BREVILO_CONFIG_DIR  the folder of the configuration \"Brevilo.dbd\" and of the working\n"
    "                      copies; by default the program's folder when a configuration stands\n"
    "                      there, else ~/.config/Brevilo/\n";

// --help and --version answer before the application starts, so they need no display.
bool AnsweredFromCommandLine(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kHelp, stdout);
      return true;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::puts("brevilo " BREVILO_VERSION);
      return true;
    }
  }
  return false;
}

// A start that cannot go on says why on standard error and in a message box, and ends with 1.
int Refuse(const QString& text) {
  std::fprintf(stderr, "brevilo: %s\n", text.toLocal8Bit().constData());
  QtDialogs().Warning(nullptr, QStringLiteral("Brevilo"), text);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (AnsweredFromCommandLine(argc, argv)) return 0;
  PreparePreviewEngine();
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Brevilo"));
  QApplication::setApplicationVersion(QStringLiteral(BREVILO_VERSION));
  QGuiApplication::setDesktopFileName(QStringLiteral(BREVILO_APP_ID));  // ties the window to the desktop entry
  if (QCoreApplication::arguments().contains(QStringLiteral("--dark"))) UseDarkLook();

  const QString folder = ConfigFolder();
  // Before the lock or any file goes into it: a folder that cannot hold the configuration ends
  // the start here rather than in a window whose every setting would be lost.
  const ConfigFolderCheck folderCheck = PrepareConfigFolder(folder);
  if (!folderCheck.Error.isEmpty()) return Refuse(folderCheck.Error);
  // One program per configuration: a second start brings the first one's window to the front.
  TSingleInstance instance(folder);
  if (!instance.First()) {
    if (instance.AskFirstToShow()) return 0;
    return Refuse(QObject::tr("Brevilo is already running with the configuration in \"%1\", and it does not answer. "
                              "Close it, or end it, and start Brevilo again.")
                      .arg(QDir::toNativeSeparators(folder)));
  }
  RegisterProgramIcons({ProgramIcon()});
  SetRegistryStandInFile(folder + QStringLiteral("Registry.ini"));
  const bool folderGiven = !qEnvironmentVariable("BREVILO_CONFIG_DIR").isEmpty();
  const QString entry = KeychainStore::EntryFor(folderGiven ? folder : QString());
  KeychainStore credentials(entry);
  KeychainStore passphrases(entry + QStringLiteral(" key passphrase"));
  QtDialogs dialogs;
  TfmMain fmMain(MainServices{&credentials, &dialogs, folder, {}, nullptr, &passphrases});
  TfmWait fmWait;
  fmMain.SetWaitWindow(&fmWait);
  if (!folderCheck.Note.isEmpty()) fmMain.AddLog(folderCheck.Note);
  // Closing a window hidden in the tray closes no visible window, which Qt would wait for.
  QObject::connect(&fmMain, &TfmMain::Closed, &app, &QCoreApplication::quit, Qt::QueuedConnection);
  QObject::connect(&instance, &TSingleInstance::ShowRequested, &fmMain, &TfmMain::BringToFront);
  fmMain.show();
  return QApplication::exec();
}
