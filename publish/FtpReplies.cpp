/*
 * Parses lines of an FTP dialogue into reply codes, sizes, feature support and file stamps. The
 * functions keep no state; the two that read sizes share one number parser. Malformed input gives
 * 0, -1, false or a left-out entry, not an error.
 */
#include "FtpReplies.h"

namespace {

// Gives -1 for empty, non-numeric, negative or overflowing text, so 0 stays a valid size.
qint64 SizeOf(const QByteArray& text) {
  bool ok = false;
  const qint64 size = text.toLongLong(&ok);
  return ok && size >= 0 ? size : -1;
}

}  // namespace

int FtpReplyCode(const QByteArray& line) {
  if (line.size() < 3) return 0;
  for (int i = 0; i < 3; ++i)
    if (line[i] < '0' || line[i] > '9') return 0;
  return (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
}

qint64 FtpReportedSize(const QList<QByteArray>& replies) {
  for (const QByteArray& line : replies) {
    if (line.startsWith("213 ")) {
      const qint64 size = SizeOf(line.mid(4).trimmed());
      if (size >= 0) return size;
    }
    // The leading space marks a fact line, so it is tested before trimming removes it.
    if (!line.startsWith(' ')) continue;
    for (const QByteArray& fact : line.trimmed().split(';')) {
      if (!fact.toLower().startsWith("size=")) continue;
      const qint64 size = SizeOf(fact.mid(5));
      if (size >= 0) return size;
    }
  }
  return -1;
}

bool FtpListsFacts(const QList<QByteArray>& featureReplies) {
  for (const QByteArray& line : featureReplies) {
    const QByteArray feature = line.trimmed().toLower();
    if (feature.startsWith("mlst ") && feature.contains("size") && feature.contains("modify")) return true;
  }
  return false;
}

FtpFolderStamps FtpReadFactListing(const QByteArray& listing) {
  FtpFolderStamps files;
  // "type=file;size=1234;modify=20260102030405; page.html": the facts, a space, the name.
  for (QByteArray line : listing.split('\n')) {
    if (line.endsWith('\r')) line.chop(1);
    // The first space ends the facts, so "size=5; my page.html" keeps the name "my page.html".
    const qsizetype space = line.indexOf(' ');
    if (space <= 0) continue;
    FtpFileStamp stamp;
    bool file = false;
    for (const QByteArray& fact : line.left(space).split(';')) {
      const qsizetype equals = fact.indexOf('=');
      const QByteArray name = fact.left(equals).toLower(), value = fact.mid(equals + 1);
      if (name == "type") file = value.toLower() == "file";
      if (name == "size") stamp.Size = SizeOf(value);
      if (name == "modify") stamp.Modified = value;
    }
    // When a name comes twice, emplace keeps the first stamp.
    if (file && stamp.Size >= 0 && !stamp.Modified.isEmpty())
      files.emplace(line.mid(space + 1).toStdString(), std::move(stamp));
  }
  return files;
}
