/*
 * Settles whether a server page still matches a known identity, cheaply where possible.
 * StampToTrust returns a server time or an empty one; an empty time in the base makes
 * CheckPageOnServer skip the stamp and download the page.
 */
#include "PageCheck.h"

#include <QFile>
#include <QTimeZone>

namespace {

// An MDTM time, "YYYYMMDDHHMMSS" in UTC with perhaps a fraction of a second; invalid for another.
QDateTime ServerTime(const QByteArray& modified) {
  if (modified.size() < 14) return {};
  for (int at = 0; at < 14; ++at)
    if (modified[at] < '0' || modified[at] > '9') return {};
  // Read as UTC from the start: a local time may fall into a daylight-saving gap.
  const QDate date = QDate::fromString(QString::fromLatin1(modified.left(8)), QStringLiteral("yyyyMMdd"));
  const QTime time = QTime::fromString(QString::fromLatin1(modified.mid(8, 6)), QStringLiteral("HHmmss"));
  return date.isValid() && time.isValid() ? QDateTime(date, time, QTimeZone::utc()) : QDateTime();
}

}  // namespace

QByteArray StampToTrust(const FtpClient::FileStamp& stamp, qint64 downloadedSize, const QDateTime& started) {
  if (stamp.Size != downloadedSize || stamp.Modified.isEmpty()) return {};
  const QDateTime second = ServerTime(stamp.Modified);
  if (!second.isValid() || !started.isValid()) return {};
  // A stamp of 12:00:05 ends at 12:00:06, so with 60 seconds of slack the download must have
  // started at 12:01:06 or later.
  const QDateTime ended = second.addSecs(1);
  return ended.addSecs(kClockSlackSeconds) <= started.toUTC() ? stamp.Modified : QByteArray();
}

ServerPage CheckPageOnServer(FtpClient& client, const PageIdentity& base, const QString& scratchFile,
                             QByteArray& bytes) {
  qint64 size = -1;
  QByteArray modified;
  // A mismatch here is not yet a change: the same bytes under a new time still come out as
  // Unchanged below.
  if (!base.Modified.isEmpty() && client.Stamp(size, modified) && size == base.Size && modified == base.Modified)
    return ServerPage::Unchanged;
  if (client.Interrupted()) return ServerPage::Failed;
  const QString kept = client.LocalFileName;
  client.LocalFileName = scratchFile;
  const bool got = client.Get(&bytes);
  QFile::remove(scratchFile);
  // Restored before got is tested, so a failed download also leaves the client with its own file
  // name.
  client.LocalFileName = kept;
  if (!got) return ServerPage::Failed;
  return PageIdentity::Of(base.Path, bytes).SameBytes(base) ? ServerPage::Unchanged : ServerPage::Changed;
}
