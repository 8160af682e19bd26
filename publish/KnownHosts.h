// A known_hosts file read as OpenSSH reads it: a line that does not parse is skipped, never the end
// of the file; host patterns with wildcards and negation, hashed names, "[host]:port" for ports
// other than 22, and the markers @revoked and @cert-authority.
#pragma once

#include <vector>

#include <QByteArray>
#include <QString>

class KnownHosts {
 public:
  struct Line {
    int Number = 0;  // in the file, from 1
    enum Marker { Plain, Revoked, CertAuthority } Mark = Plain;
    QByteArray Hosts;    // the patterns, or a hashed name
    QByteArray KeyType;  // "ssh-ed25519"
    QByteArray Key;      // in base64
    bool Valid = true;   // the key decodes to a key of the type named; a line without is never used
  };
  enum class Verdict { Known, Changed, Revoked, Unknown };

  explicit KnownHosts(const QString& file);
  explicit KnownHosts(const QByteArray& text);

  // How a known-hosts line names host:port ("host" on port 22, "[host]:port" on any other).
  static QByteArray Name(const QString& host, int port);
  // The lines that name the host, in the order of the file; marked ones and those whose key is not
  // valid too, as `ssh-keygen -F` lists them.
  std::vector<Line> For(const QString& host, int port) const;
  // What the file says of the key the server showed; line: the line that decided, 0 for none.
  Verdict Check(const QString& host, int port, const QByteArray& keyType, const QByteArray& base64Key,
                int* line = nullptr) const;
  // The plain lines for the host that a connection may take as known, as "name type key" lines
  // without patterns or hashes: what the SSH library is given to choose the key type it asks for.
  QByteArray PlainLinesFor(const QString& host, int port) const;

  // Whether the comma-separated patterns (wildcards * and ?, ! for none) or a hashed entry name the host.
  static bool Matches(const QByteArray& hosts, const QByteArray& name);

 private:
  void Parse(const QByteArray& text);
  std::vector<Line> ValidFor(const QString& host, int port) const;
  std::vector<Line> Lines_;
};
