// Who the server is: the TLS certificate or SSH host key a connection met, checked against the
// system's trusted authorities, the certificate trusted for that host before, or the known hosts.
// A connection goes on only with an identity that checks out; otherwise it stops before the
// login, and the identity it met is kept so the user can be shown it and asked.
#pragma once

#include <memory>

#include <functional>
#include <string>

#include <QByteArray>
#include <QString>
#include <QTemporaryFile>

#include "KnownHosts.h"

typedef void CURL;

struct PeerIdentity {
  enum Kind { None, Certificate, HostKey };
  Kind Type = None;
  QString Host;         // "host:port"
  QString Fingerprint;  // certificates "AB:CD:..." (SHA-256 of the DER), host keys "SHA256:<base64>"
  // Certificates: the subject, the issuer and the validity as the certificate gives them.
  QString Subject, Issuer, ValidFrom, ValidUntil;
  // Host keys: the key's type ("ssh-ed25519") and the key in base64, as a known-hosts line has them.
  QString KeyType;
  QByteArray Key;
  QString Problem;       // why it does not check out; empty when it did
  bool Changed = false;  // not the certificate or key that was trusted for this host before
  int RevokedLine = 0;   // host keys: the known_hosts line that marks this key @revoked, 0 for none
  bool Refused() const { return Changed || RevokedLine > 0 || !Problem.isEmpty(); }
};

// The check of one connection's peer, set up on a curl handle before it connects.
class PeerCheck {
 public:
  // TLS: the chain must verify against the system's authorities (or AuthorityFile) and the
  // certificate must name `host`; a pinned fingerprint instead accepts exactly that certificate.
  void CheckCertificate(CURL* handle, const std::string& host, int port, const QString& pinned);
  // SFTP: the host key must be the one the known-hosts file holds for host:port, read as OpenSSH
  // reads it; the SSH library is given only that host's lines, to ask for a key type it knows.
  void CheckHostKey(CURL* handle, const std::string& host, int port, const QString& knownHostsFile);

  QString AuthorityFile;  // a bundle in place of the system's authorities: for tests
  // The identity the last connection met (type None before any), and whether it was refused.
  const PeerIdentity& Seen() const { return Seen_; }
  void Reset() { Seen_ = {}; }

  // Inside curl's callbacks.
  int VerifyCertificate(int preverified, void* storeContext);
  int MatchHostKey(const void* found, int match);

 private:
  std::string Host_;
  int Port_ = 0;
  QString KnownHostsFile_;
  KnownHosts Known_{QByteArray()};
  std::unique_ptr<QTemporaryFile> HostLines_;  // the lines the SSH library reads for this connection
  QString Pinned_;
  QString HostPort_;
  PeerIdentity Seen_;
};

// The "SHA256:<base64 without padding>" fingerprint of an SSH key given in base64, as OpenSSH shows it.
QString HostKeyFingerprint(const QByteArray& base64Key);
