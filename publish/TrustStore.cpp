#include "TrustStore.h"

#include <QDir>
#include <QFile>
#include <functional>
#include <QStringList>

#include "KnownHosts.h"
#include "PageText.h"

namespace {

// A file that cannot be opened reads as empty, so the first server trusted starts a new file.
QByteArray FileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The lines of a small text file, each checked by keep(); the new line added at the end.
bool Rewrite(const QString& path, const std::function<bool(const QByteArray& line)>& keep, const QByteArray& added,
             QString& reason) {
  QByteArray text;
  for (const QByteArray& line : FileBytes(path).split('\n'))
    if (!line.trimmed().isEmpty() && keep(line)) text += line + '\n';
  text += added + '\n';
  // Which servers the user trusts is the user's own business: the file is private.
  return WritePrivateFile(path, text, reason);
}

}  // namespace

// Without a folder nothing is trusted and nothing can be: never files in the working directory.
TrustStore::TrustStore(const QString& folder)
    : Certificates_(folder.isEmpty() ? QString() : QDir(folder).filePath(QStringLiteral("trusted-certificates"))),
      KnownHosts_(folder.isEmpty() ? QString() : QDir(folder).filePath(QStringLiteral("known_hosts"))) {}

QString TrustStore::TrustedCertificate(const QString& hostPort) const {
  for (const QByteArray& line : FileBytes(Certificates_).split('\n')) {
    // A valid line is exactly "host:port fingerprint"; anything else is passed over.
    const QList<QByteArray> words = line.simplified().split(' ');
    if (words.size() == 2 && QString::fromUtf8(words[0]).compare(hostPort, Qt::CaseInsensitive) == 0)
      return QString::fromLatin1(words[1]);
  }
  return {};
}

QString TrustStore::KnownHostName(const QString& host, int port) {
  return port == 22 ? host : QStringLiteral("[%1]:%2").arg(host).arg(port);
}

bool TrustStore::Trust(const PeerIdentity& identity, QString& reason) const {
  if (Certificates_.isEmpty()) {
    reason = QStringLiteral("no folder is set to keep trusted servers in");
    return false;
  }
  const int colon = identity.Host.lastIndexOf(QLatin1Char(':'));
  const QString host = identity.Host.left(colon);
  const int port = identity.Host.mid(colon + 1).toInt();
  if (identity.Type == PeerIdentity::Certificate) {
    const QByteArray key = identity.Host.toLower().toUtf8();
    return Rewrite(
        Certificates_,
        [&key](const QByteArray& line) { return line.simplified().split(' ').value(0).toLower() != key; },
        key + ' ' + identity.Fingerprint.toLatin1(), reason);
  }
  if (identity.Type != PeerIdentity::HostKey || identity.Changed) {
    reason = QStringLiteral("a changed host key is never replaced here");
    return false;
  }
  // The file as OpenSSH reads it decides: a revoked or changed key is never added, a known one not twice.
  switch (KnownHosts(KnownHosts_).Check(host, port, identity.KeyType.toLatin1(), identity.Key)) {
    case KnownHosts::Verdict::Known:
      return true;
    case KnownHosts::Verdict::Revoked:
      reason = QStringLiteral("the key is marked as revoked in \"%1\"").arg(QDir::toNativeSeparators(KnownHosts_));
      return false;
    case KnownHosts::Verdict::Changed:
      reason = QStringLiteral("a changed host key is never replaced here");
      return false;
    case KnownHosts::Verdict::Unknown:
      break;
  }
  return Rewrite(
      KnownHosts_, [](const QByteArray&) { return true; },
      KnownHostName(host, port).toUtf8() + ' ' + identity.KeyType.toLatin1() + ' ' + identity.Key, reason);
}
