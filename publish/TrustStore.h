// The servers the user trusts, beside the configuration: certificates accepted for a host
// although no authority vouches for them, and the SSH host keys of known hosts (OpenSSH's
// known_hosts format, so that ssh-keygen -R and any editor can remove a key).
#pragma once

#include <QString>

#include "PeerCheck.h"

class TrustStore {
 public:
  explicit TrustStore(const QString& folder);

  // The fingerprint of the certificate trusted for "host:port", or empty.
  QString TrustedCertificate(const QString& hostPort) const;
  QString KnownHostsFile() const { return KnownHosts_; }
  QString CertificatesFile() const { return Certificates_; }
  // How a known-hosts line names host:port ("host" on port 22, "[host]:port" on any other).
  static QString KnownHostName(const QString& host, int port);

  // Stores what the user chose to trust: the certificate in place of any other for its host, or
  // the host key. False, with the reason, when the file cannot be written.
  bool Trust(const PeerIdentity& identity, QString& reason) const;

 private:
  QString Certificates_;
  QString KnownHosts_;
};
