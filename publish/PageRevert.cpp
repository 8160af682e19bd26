#include "PageRevert.h"

#include <QFile>

#include "FailureText.h"
#include "FtpClient.h"
#include "PageCheck.h"
#include "PageText.h"
#include "PublishWindow.h"
#include "SiteSettings.h"
#include "TransferScope.h"

QString VersionTime(const QDateTime& time) { return time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

namespace {

// What changed from one version of a page to another, in lines: "2 lines added, 1 removed".
QString LineChanges(const QByteArray& from, const QByteArray& to) {
  int added = 0, removed = 0;
  for (const PageHistory::DiffLine& line : PageHistory::Diff(from, to)) {
    if (line.Origin == '+') ++added;
    if (line.Origin == '-') ++removed;
  }
  if (added + removed == 0) return QStringLiteral("the same lines, other bytes");
  const auto lines = [](int n) { return QStringLiteral("%1 line%2").arg(n).arg(n == 1 ? "" : "s"); };
  if (removed == 0) return lines(added) + QStringLiteral(" added");
  if (added == 0) return lines(removed) + QStringLiteral(" removed");
  return lines(added) + QStringLiteral(" added, %1 removed").arg(removed);
}

// Whether the page on the server is the one last downloaded or uploaded, as a post checks: a newer
// one is kept in the history first, and replaced only when the user says so. The question to put
// to the user, empty when the revert may go on; none when the history holds no version to check by.
std::optional<QString> CheckServerVersion(PublishWindow& window, FtpClient& client, PageHistory& history,
                                          const QString& workingCopy, const std::string& path,
                                          const PageHistory::Version& version, ServerPage& check) {
  const QString page = QString::fromStdString(path);
  const std::vector<PageHistory::Version> versions = history.Versions(path);
  const std::optional<QByteArray> latest = history.Bytes({}, path);
  check = ServerPage::Unchanged;
  if (!latest || versions.empty()) return std::nullopt;
  QByteArray found;
  check = CheckPageOnServer(client, PageIdentity::Of(path, *latest), workingCopy + QStringLiteral(".server"), found);
  if (client.Interrupted()) return QString();
  const QString back = QStringLiteral("Put the version of %1 back anyway?").arg(VersionTime(version.Time));
  if (check == ServerPage::Failed) {
    // A page deleted on the server cannot be read, and is just what a revert may be for.
    window.AddLog(QStringLiteral("- the page on the server could not be read to check it: ") + client.LastFailure());
    return QStringLiteral(
               "%1 could not be read from the server to see whether it changed since its version of %2 (%3). %4")
        .arg(page, VersionTime(versions.front().Time), client.LastFailure(), back);
  }
  if (check != ServerPage::Changed) return QString();
  const QString change = LineChanges(*latest, found);
  window.AddLog(QStringLiteral("- %1 changed on the server since its version of %2: %3")
                    .arg(page, VersionTime(versions.front().Time), change));
  history.Add(
      PageHistory::Connect, {{path, found}},
      [page](const PageHistory::Pages&, const std::vector<std::string>&, const PageHistory::Latest&) {
        return QStringLiteral("%1 as found on the server before a revert").arg(page);
      },
      LogHistoryFailure(window));
  return QStringLiteral(
             "%1 changed on the server since its version of %2: %3. That version of the server's is now "
             "kept in the history. %4")
      .arg(page, VersionTime(versions.front().Time), change, back);
}

// Asks whether the page on the server is replaced all the same; a No ends the command as cancelled.
bool ReplaceAnyway(PublishWindow& window, FtpClient& client, TransferScope& transfer, const QString& question,
                   ServerPage check) {
  // No connection waits on the user's answer.
  if (!client.Quit()) client.Abort();
  if (window.Ask(question)) return true;
  window.AddLog(QStringLiteral("- cancelled by the user"));
  transfer.End();
  window.ReportCancelled(
      check == ServerPage::Changed
          ? QStringLiteral(
                "Revert cancelled: the page on the server is unchanged, and its version is kept in the history")
          : QStringLiteral("Revert cancelled: the page on the server is unchanged"));
  return false;
}

// The version is on the server: the revert is a version of its own.
void RecordRevert(PublishWindow& window, PageHistory& history, const std::string& path, const QByteArray& bytes,
                  const PageHistory::Version& version) {
  const QString summary = QStringLiteral("%1 to %2").arg(QString::fromStdString(path), VersionTime(version.Time));
  history.Add(
      PageHistory::Revert, {{path, bytes}},
      [summary](const PageHistory::Pages&, const std::vector<std::string>&, const PageHistory::Latest&) {
        return summary;
      },
      LogHistoryFailure(window));
}

}  // namespace

bool RevertPage(PublishWindow& window, FtpClient& client, const TlxDBSource& config, PageHistory& history,
                const QString& workingCopy, const std::string& path, const PageHistory::Version& version) {
  const QString page = QString::fromStdString(path);
  TransferScope transfer(window, client);
  window.ShowTransfer(page);
  window.AddLog(QStringLiteral("- putting back the version of %1 of %2").arg(VersionTime(version.Time), page));
  struct Scratch {
    QString Path;
    ~Scratch() { QFile::remove(Path); }
  } scratch{workingCopy};
  const QString name = QString::fromStdString(SplitPagePath(path).File);
  const auto stop = [&](const QString& step, const QString& reason, const StepFailure& failure) {
    transfer.Abort();
    window.AddLog(QStringLiteral("- ") + step + (reason.isEmpty() ? QString() : QStringLiteral(": ") + reason));
    if (client.Interrupted())
      window.ReportCancelled(QStringLiteral("Revert cancelled: the page on the server is unchanged"));
    else
      window.ReportFailure(FailureText(failure));
    return false;
  };
  QString why;
  const std::optional<QByteArray> bytes = history.Bytes(version.Commit, path, &why);
  if (!bytes)
    return stop(QStringLiteral("Revert failed"), why,
                LocalFailure(FailedStep::Version, name, FailureCause::LocalFile, why));
  const PageResult written =
      WritePageFile(workingCopy, std::string_view(bytes->constData(), static_cast<std::size_t>(bytes->size())),
                    PageFileKind::Scratch);
  if (!written.FileOk())
    return stop(QStringLiteral("Revert failed"), written.FileError,
                LocalFailure(FailedStep::Save, name, FailureCause::LocalFile, written.FileError));
  SetServer(client, config);
  SetServerFile(client, SplitPagePath(path));
  client.LocalFileName = workingCopy;
  const auto connectFailed = [&] {
    return stop(QStringLiteral("Connect failed"), client.LastFailure(),
                ClientFailure(FailedStep::Connect, name, client));
  };
  if (!ConnectChecked(client, window)) return connectFailed();
  ServerPage check = ServerPage::Unchanged;
  const std::optional<QString> question =
      CheckServerVersion(window, client, history, workingCopy, path, version, check);
  if (question && client.Interrupted()) return stop(QStringLiteral("cancelled by the user"), {}, {});
  if (question && !question->isEmpty()) {
    if (!ReplaceAnyway(window, client, transfer, *question, check)) return false;
    if (!ConnectChecked(client, window)) return connectFailed();
  }
  client.LocalFileName = workingCopy;
  if (!client.Put())
    return stop(QStringLiteral("Put failed"), client.LastFailure(), ClientFailure(FailedStep::Upload, name, client));
  // The version is on the server, whatever the user clicks from here on.
  RecordRevert(window, history, path, *bytes, version);
  if (client.Interrupted() || !client.Quit()) client.Abort();
  window.AddLog(QStringLiteral("- done..."));
  transfer.End();
  window.ReportDone(
      QStringLiteral("Put back the version of %1 of %2 on the server.").arg(VersionTime(version.Time), name));
  return true;
}
