// The per-user credential store that keeps the FTP password, so that it never stands in the
// configuration file.
#pragma once

#include <string>

#include <QString>

class CredentialStore {
 public:
  virtual ~CredentialStore() = default;
  // The stored password, empty when there is none; false with the reason when the store
  // cannot be reached.
  virtual bool Fetch(std::string& password, QString& error) = 0;
  // Stores the password; an empty one removes the entry.
  virtual bool Store(const std::string& password, QString& error) = 0;
};

// The desktop's store through QtKeychain: Secret Service or KWallet, the Windows credential
// store, the macOS keychain. One entry of the service "Brevilo".
class KeychainStore : public CredentialStore {
 public:
  explicit KeychainStore(QString key) : Key_(std::move(key)) {}
  bool Fetch(std::string& password, QString& error) override;
  bool Store(const std::string& password, QString& error) override;

  // The entry's name: one per configuration folder named by BREVILO_CONFIG_DIR, so that a demo or
  // test configuration never replaces the user's own password.
  static QString EntryFor(const QString& givenConfigFolder);
  // The entry the program uses for the configuration file at `path`: the folder's own, unless the
  // file is the one the program reads without BREVILO_CONFIG_DIR.
  static QString EntryForFile(const QString& path);

 private:
  QString Key_;
};
