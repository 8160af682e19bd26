/*
 * Parses known_hosts text into a list of entries when the object is made, then answers from that
 * list which entries name a host and what they say of a key. A query turns host and port into one
 * lower-case name and tries it against each entry's patterns or hash. Entries whose key is not
 * valid can still be listed, but are dropped before a verdict is reached or lines are written for
 * the SSH library. The list is filled only at construction, so a later change to the file needs a
 * new object.
 */
#include "KnownHosts.h"

#include <algorithm>
#include <optional>

#include <QFile>
#include <QMessageAuthenticationCode>

namespace {

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The next field of the line from at, skipping the blanks before it.
QByteArray Field(const QByteArray& line, qsizetype& at) {
  while (at < line.size() && Blank(line[at])) ++at;
  const qsizetype start = at;
  while (at < line.size() && !Blank(line[at])) ++at;
  return line.mid(start, at - start);
}

// The type name inside an SSH public key blob: its first string.
QByteArray BlobType(const QByteArray& blob) {
  if (blob.size() < 4) return {};
  const auto* bytes = reinterpret_cast<const unsigned char*>(blob.constData());
  // The length is big-endian: 00 00 00 0B gives 11, the size of "ssh-ed25519", so bytes 4 to 14
  // are the type.
  const quint32 length = (quint32(bytes[0]) << 24) | (quint32(bytes[1]) << 16) | (quint32(bytes[2]) << 8) | bytes[3];
  if (length == 0 || length > static_cast<quint32>(blob.size() - 4)) return {};
  return blob.mid(4, static_cast<qsizetype>(length));
}

// A shell-style wildcard match, as OpenSSH matches host patterns.
bool Wildcard(const char* name, const char* pattern) {
  for (;;) {
    if (!*pattern) return !*name;
    if (*pattern == '*') {
      while (*pattern == '*') ++pattern;
      if (!*pattern) return true;
      // The rest of the pattern is tried at each remaining position: "*c" on "abc" fails at "abc"
      // and "bc" and matches at "c". The empty end needs no try, as what follows the stars asks
      // for at least one character.
      for (; *name; ++name)
        if (Wildcard(name, pattern)) return true;
      return false;
    }
    if (!*name) return false;
    if (*pattern != '?' && *pattern != *name) return false;
    ++name;
    ++pattern;
  }
}

// "|1|salt|hash": the HMAC-SHA1 of the name, keyed with the salt.
bool HashedNameIs(const QByteArray& hashed, const QByteArray& name) {
  // The leading '|' makes the first part empty, so a well-formed entry splits into four parts.
  const QList<QByteArray> parts = hashed.split('|');
  if (parts.size() != 4 || !parts[0].isEmpty() || parts[1] != "1") return false;
  const QByteArray salt = QByteArray::fromBase64(parts[2]);
  const QByteArray hash = QByteArray::fromBase64(parts[3]);
  if (salt.size() != 20 || hash.size() != 20) return false;
  return QMessageAuthenticationCode::hash(name, salt, QCryptographicHash::Sha1) == hash;
}

// The key types the SSH library reads from a known-hosts file; a line of another stops its reading.
bool LibraryReads(const QByteArray& type) {
  return type == "ssh-rsa" || type == "ssh-dss" || type == "ssh-ed25519" || type == "ecdsa-sha2-nistp256" ||
         type == "ecdsa-sha2-nistp384" || type == "ecdsa-sha2-nistp521";
}

}  // namespace

KnownHosts::KnownHosts(const QString& file) {
  QFile in(file);
  // A file that cannot be opened leaves the list empty, and Check then answers Unknown for every
  // key.
  if (in.open(QIODevice::ReadOnly)) Parse(in.readAll());
}

KnownHosts::KnownHosts(const QByteArray& text) { Parse(text); }

void KnownHosts::Parse(const QByteArray& text) {
  int number = 0;
  for (const QByteArray& line : text.split('\n')) {
    // Counted before any line is skipped, so that the number stays the one an editor shows.
    ++number;
    qsizetype at = 0;
    QByteArray first = Field(line, at);
    if (first.isEmpty() || first.startsWith('#')) continue;
    Line entry;
    entry.Number = number;
    if (first.startsWith('@')) {
      if (first == "@revoked")
        entry.Mark = Line::Revoked;
      else if (first == "@cert-authority")
        entry.Mark = Line::CertAuthority;
      else
        continue;  // a marker nobody knows: the line says nothing
      first = Field(line, at);
    }
    entry.Hosts = first;
    entry.KeyType = Field(line, at);
    entry.Key = Field(line, at);
    // A key that does not decode to a key of the type named is never used, as with OpenSSH.
    if (entry.Hosts.isEmpty() || entry.KeyType.isEmpty()) continue;
    const auto decoded = QByteArray::fromBase64Encoding(entry.Key, QByteArray::AbortOnBase64DecodingErrors);
    // An entry with a bad key is marked and still stored, because For lists it; ValidFor filters
    // it out.
    entry.Valid = decoded && BlobType(*decoded) == entry.KeyType;
    Lines_.push_back(std::move(entry));
  }
}

QByteArray KnownHosts::Name(const QString& host, int port) {
  // Port 2222 gives "[host]:2222"; a port of 0 or less counts as 22. Matches lowers only the
  // patterns, so the name must already be in lower case.
  return (port == 22 || port <= 0 ? host : QStringLiteral("[%1]:%2").arg(host).arg(port)).toLower().toUtf8();
}

bool KnownHosts::Matches(const QByteArray& hosts, const QByteArray& name) {
  // Tested before the patterns are lowered, since base64 depends on case.
  if (hosts.startsWith("|1|")) return HashedNameIs(hosts, name);
  bool matched = false;
  // A match does not end the loop, as a negation may still follow: for old.lan, "*.lan,!old.lan"
  // first matches and then returns false.
  for (const QByteArray& listed : hosts.toLower().split(',')) {
    const bool negated = listed.startsWith('!');
    const QByteArray pattern = negated ? listed.mid(1) : listed;
    if (pattern.isEmpty() || !Wildcard(name.constData(), pattern.constData())) continue;
    if (negated) return false;  // a negation wins over every other pattern
    matched = true;
  }
  return matched;
}

std::vector<KnownHosts::Line> KnownHosts::For(const QString& host, int port) const {
  const QByteArray name = Name(host, port);
  std::vector<Line> lines;
  for (const Line& line : Lines_)
    if (Matches(line.Hosts, name)) lines.push_back(line);
  return lines;
}

std::vector<KnownHosts::Line> KnownHosts::ValidFor(const QString& host, int port) const {
  std::vector<Line> lines = For(host, port);
  lines.erase(std::remove_if(lines.begin(), lines.end(), [](const Line& line) { return !line.Valid; }), lines.end());
  return lines;
}

KnownHosts::Verdict KnownHosts::Check(const QString& host, int port, const QByteArray& keyType,
                                      const QByteArray& base64Key, int* decided) const {
  const std::vector<Line> lines = ValidFor(host, port);
  // Keys are compared as decoded bytes, not as base64 text.
  const QByteArray key = QByteArray::fromBase64(base64Key);
  const auto found = [&](auto&& take, Verdict verdict) -> std::optional<Verdict> {
    for (const Line& line : lines)
      if (take(line)) {
        if (decided) *decided = line.Number;
        return verdict;
      }
    return std::nullopt;
  };
  const auto same = [&](const Line& line) { return QByteArray::fromBase64(line.Key) == key; };
  if (decided) *decided = 0;
  // The order decides: a revoked key is refused even if a plain line also lists it, and a listed
  // key is Known even if another line holds a different key of its type. Changed needs a plain
  // line of the same type; a key of a type not listed for the host is Unknown. Lines marked
  // @cert-authority decide nothing here.
  if (auto v = found([&](const Line& l) { return l.Mark == Line::Revoked && same(l); }, Verdict::Revoked)) return *v;
  if (auto v = found([&](const Line& l) { return l.Mark == Line::Plain && same(l); }, Verdict::Known)) return *v;
  if (auto v = found([&](const Line& l) { return l.Mark == Line::Plain && l.KeyType == keyType; }, Verdict::Changed))
    return *v;
  return Verdict::Unknown;
}

QByteArray KnownHosts::PlainLinesFor(const QString& host, int port) const {
  QByteArray text;
  for (const Line& line : ValidFor(host, port))
    if (line.Mark == Line::Plain && LibraryReads(line.KeyType))
      text += Name(host, port) + ' ' + line.KeyType + ' ' + line.Key + '\n';
  return text;
}
