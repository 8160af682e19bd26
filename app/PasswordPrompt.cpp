/*
 * Passes secrets between the window and two stores, either of which may be null. A stored password
 * is also copied to SessionPassword_, which answers when the store cannot; a passphrase has no
 * such copy and comes back empty. Failures of both end in one shared warning.
 */
#include "PasswordPrompt.h"

#include "Configuration.h"
#include "CredentialStore.h"
#include "UserDialogs.h"

TPasswordPrompt::TPasswordPrompt(QWidget& window, CredentialStore* passwords, CredentialStore* passphrases,
                                 UserDialogs& dialogs, std::function<void(const QString&)> log)
    : Window_(window), Passwords_(passwords), Passphrases_(passphrases), Dialogs_(dialogs), Log_(std::move(log)) {}

bool TPasswordPrompt::Ask(QString& password) { return Dialogs_.Password(&Window_, password); }

std::string TPasswordPrompt::PasswordFor(const std::string& stored) {
  if (stored.empty()) return FetchPassword();
  // The decoded password is returned even if the store refuses it, since StorePassword keeps the
  // session copy.
  const std::string password = ComplementedPassword(stored);
  StorePassword(password);
  return password;
}

std::string TPasswordPrompt::FetchPassword() {
  std::string password;
  QString error;
  if (Passwords_ && Passwords_->Fetch(password, error)) return password;
  ReportStoreFailure(error);
  return SessionPassword_;
}

void TPasswordPrompt::StorePassword(const std::string& password) {
  // Set before the store is tried, so that FetchPassword has a fallback whatever the outcome.
  SessionPassword_ = password;
  QString error;
  if (Passwords_ && Passwords_->Store(password, error)) return;
  ReportStoreFailure(error);
}

std::string TPasswordPrompt::FetchPassphrase() {
  std::string passphrase;
  QString error;
  if (Passphrases_ && Passphrases_->Fetch(passphrase, error)) return passphrase;
  // A missing passphrase store is passed over silently, while a missing password store is
  // reported.
  if (Passphrases_) ReportStoreFailure(error);
  return {};
}

void TPasswordPrompt::StorePassphrase(const std::string& passphrase) {
  QString error;
  if (Passphrases_ && !Passphrases_->Store(passphrase, error)) ReportStoreFailure(error);
}

void TPasswordPrompt::ReportStoreFailure(const QString& error) {
  // One flag serves both stores, so a second failure of either kind is neither logged nor shown.
  if (StoreWarned_) return;
  StoreWarned_ = true;
  const QString text = tr("The credential store could not be reached (%1). The FTP password is kept for this run only "
                          "and is not saved anywhere.")
                           .arg(error.isEmpty() ? tr("none is available") : error);
  if (Log_) Log_(QStringLiteral("- ") + text);
  Dialogs_.Warning(&Window_, QStringLiteral("Brevilo"), text);
}
