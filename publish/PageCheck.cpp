#include "PageCheck.h"

#include <QFile>

#include "FtpClient.h"

ServerPage CheckPageOnServer(FtpClient& client, const PageIdentity& base, const QString& scratchFile, QByteArray& bytes) {
  qint64 size = -1;
  QByteArray modified;
  if (!base.Modified.isEmpty() && client.Stamp(size, modified) && size == base.Size && modified == base.Modified)
    return ServerPage::Unchanged;
  if (client.Interrupted()) return ServerPage::Failed;
  const QString kept = client.LocalFileName;
  client.LocalFileName = scratchFile;
  const bool got = client.Get(&bytes);
  QFile::remove(scratchFile);
  client.LocalFileName = kept;
  if (!got) return ServerPage::Failed;
  return PageIdentity::Of(base.Path, bytes).SameBytes(base) ? ServerPage::Unchanged : ServerPage::Changed;
}
