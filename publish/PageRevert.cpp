/*
 * Puts one recorded version of a page back on the server. The bytes go from the history into a
 * scratch file, from there through the client's upload, and after a successful Put back to the
 * history as a new version. Failures up to that point leave through one lambda that closes the
 * transfer and reports.
 */
#include "PageRevert.h"

#include <QFile>

#include "FtpClient.h"
#include "PageText.h"
#include "PublishWindow.h"
#include "SiteSettings.h"

QString VersionTime(const QDateTime& time) { return time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

bool RevertPage(PublishWindow& window, FtpClient& client, const TlxDBSource& config, PageHistory& history,
                const QString& workingCopy, const std::string& path, const PageHistory::Version& version) {
  const QString page = QString::fromStdString(path);
  window.BeginTransfer();
  client.Resume();
  window.ShowTransfer(page);
  window.AddLog(QStringLiteral("- putting back the version of %1 of %2").arg(VersionTime(version.Time), page));
  // Removes the scratch file on every return, so whatever workingCopy held before the call is lost
  // too.
  struct Scratch {
    QString Path;
    ~Scratch() { QFile::remove(Path); }
  } scratch{workingCopy};
  // Returns false so that callers can return its result directly. It must not be used once Put has
  // succeeded, since its cancel message says the page is unchanged.
  const auto stop = [&](const QString& step, const QString& reason) {
    client.Abort();
    window.EndTransfer();
    window.AddLog(QStringLiteral("- ") + step + (reason.isEmpty() ? QString() : QStringLiteral(": ") + reason));
    if (client.Interrupted())
      window.ReportCancelled(QStringLiteral("Revert cancelled: the page on the server is unchanged"));
    else
      window.ReportFailure(FailureSentence(step, reason));
    return false;
  };
  QString why;
  const std::optional<QByteArray> bytes = history.Bytes(version.Commit, path, &why);
  if (!bytes) return stop(QStringLiteral("Revert failed"), why);
  const PageResult written = WritePageFile(workingCopy, std::string_view(bytes->constData(), static_cast<std::size_t>(bytes->size())),
                                           PageFileKind::Scratch);
  if (!written.FileOk()) return stop(QStringLiteral("Revert failed"), written.FileError);
  SetServer(client, config);
  SetServerFile(client, SplitPagePath(path));
  client.LocalFileName = workingCopy;
  if (!ConnectChecked(client, window)) return stop(QStringLiteral("Connect failed"), client.LastFailure());
  if (!client.Put()) return stop(QStringLiteral("Put failed"), client.LastFailure());
  // The version is on the server, whatever the user clicks from here on.
  const QString summary = QStringLiteral("%1 to %2").arg(page, VersionTime(version.Time));
  // The summary is captured by value because the history calls it later, when this function may
  // have returned.
  history.Add(PageHistory::Revert, {{path, *bytes}},
              [summary](const PageHistory::Pages&, const std::vector<std::string>&, const PageHistory::Latest&) { return summary; },
              LogHistoryFailure(window));
  // A cancel or a failed Quit after the upload just drops the connection; the result is still
  // true.
  if (client.Interrupted() || !client.Quit()) client.Abort();
  window.AddLog(QStringLiteral("- done..."));
  window.EndTransfer();
  return true;
}
