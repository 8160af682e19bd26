// The FTP password and the SFTP key's passphrase as the main window keeps them: in the desktop's
// credential store, or, when that cannot be reached, for this run only, with one warning that says so.
#pragma once

#include <functional>
#include <string>

#include <QCoreApplication>
#include <QString>

class CredentialStore;
class QWidget;
class UserDialogs;

class TPasswordPrompt {
  Q_DECLARE_TR_FUNCTIONS(TPasswordPrompt)
 public:
  // Either store may be missing; log takes the warning's line for the Log page.
  TPasswordPrompt(QWidget& window, CredentialStore* passwords, CredentialStore* passphrases, UserDialogs& dialogs,
                  std::function<void(const QString&)> log);

  // The user's answer to the question for a password the server asks for.
  bool Ask(QString& password);
  // The password to use for a configuration file that holds stored (complemented, in files from
  // before the credential store), which then moves into the store; else the store's.
  std::string PasswordFor(const std::string& stored);
  std::string FetchPassword();
  void StorePassword(const std::string& password);
  std::string FetchPassphrase();
  void StorePassphrase(const std::string& passphrase);

 private:
  void ReportStoreFailure(const QString& error);

  QWidget& Window_;
  CredentialStore* Passwords_;
  CredentialStore* Passphrases_;
  UserDialogs& Dialogs_;
  std::function<void(const QString&)> Log_;
  bool StoreWarned_ = false;
  std::string SessionPassword_;  // kept for this run only when the credential store cannot be reached
};
