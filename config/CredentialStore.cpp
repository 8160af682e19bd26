/*
 * Keeps one password in the desktop's keychain under a name that depends on the configuration
 * folder. QtKeychain works through asynchronous jobs; Run waits for each, so Fetch and Store can
 * return their result directly. A missing entry counts as an empty password, not as a failure.
 */
#include "CredentialStore.h"

#include "Configuration.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>

#include <qt6keychain/keychain.h>

namespace {

const QString kService = QStringLiteral("Brevilo");

// Runs a keychain job to its end while the event loop keeps turning.
void Run(QKeychain::Job& job) {
  // The jobs are local variables of the callers, which still read the error and the data
  // afterwards, so a job must not delete itself.
  job.setAutoDelete(false);
  // Without a keychain the job fails instead of storing the password as plain text.
  job.setInsecureFallback(false);
  QEventLoop loop;
  QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
  job.start();
  loop.exec();
}

}  // namespace

QString KeychainStore::EntryFor(const QString& givenConfigFolder) {
  const QString entry = QStringLiteral("ftp-password");
  return givenConfigFolder.isEmpty() ? entry : entry + QStringLiteral(" for ") + givenConfigFolder;
}

QString KeychainStore::EntryForFile(const QString& path) {
  // The closing slash matches the form ConfigFolder returns; the comparison below needs it.
  const QString folder = QDir(QFileInfo(path).absolutePath()).absolutePath() + QLatin1Char('/');
  if (qEnvironmentVariableIsEmpty("BREVILO_CONFIG_DIR") && folder == ConfigFolder()) return EntryFor(QString());
  return EntryFor(folder);
}

bool KeychainStore::Fetch(std::string& password, QString& error) {
  QKeychain::ReadPasswordJob job(kService);
  job.setKey(Key_);
  Run(job);
  password.clear();
  if (job.error() == QKeychain::EntryNotFound) return true;
  if (job.error() != QKeychain::NoError) {
    error = job.errorString();
    return false;
  }
  password = job.binaryData().toStdString();
  return true;
}

bool KeychainStore::Store(const std::string& password, QString& error) {
  if (password.empty()) {
    QKeychain::DeletePasswordJob job(kService);
    job.setKey(Key_);
    Run(job);
    if (job.error() == QKeychain::NoError || job.error() == QKeychain::EntryNotFound) return true;
    error = job.errorString();
    return false;
  }
  QKeychain::WritePasswordJob job(kService);
  job.setKey(Key_);
  job.setBinaryData(QByteArray::fromStdString(password));
  Run(job);
  if (job.error() == QKeychain::NoError) return true;
  error = job.errorString();
  return false;
}
