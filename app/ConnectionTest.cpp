/*
 * Tries out a server's settings step by step and writes a line on each result. The run logs in,
 * reads each page, then stores and removes a test file in the news page's folder; a failed login
 * ends it early, while an unreadable page does not. After the login, the page reads and the write
 * check it asks whether the client was cancelled, and if so returns at once. The report then gives
 * its lines as one text and says whether any check failed.
 */
#include "ConnectionTest.h"

#include <QObject>
#include <QStringList>

#include "FtpClient.h"
#include "SiteSettings.h"

namespace {

// Ends a line with a full stop unless the server's words already end in one.
QString Sentence(QString text) {
  // "timed out" gets a full stop, while "refused (try later.)" stays as it is.
  if (!text.endsWith(QLatin1Char('.')) && !text.endsWith(QLatin1String(".)"))) text += QLatin1Char('.');
  return text;
}

// A sentence that another follows ends in its own full stop, also after the server's words in brackets.
QString FullStop(QString text) {
  // Here "refused (try later.)" does get one more full stop, since another sentence is joined on
  // behind it.
  if (!text.endsWith(QLatin1Char('.'))) text += QLatin1Char('.');
  return text;
}

// The folder part of a page path as the dialog shows it: "/news/" of "/news/index.html".
QString ShownFolder(const QString& page) {
  // The slash itself is kept, so "/index.html" gives "/". A path without a slash also gives "/".
  const qsizetype slash = page.lastIndexOf(QLatin1Char('/'));
  return slash < 0 ? QStringLiteral("/") : page.left(slash + 1);
}

}  // namespace

// Notes do not count against the result. A report without lines has not passed, as when the test
// was stopped before its first result.
bool ConnectionReport::AllPassed() const {
  for (const Line& line : Lines)
    if (line.Result == Failed) return false;
  return !Lines.empty();
}

QString ConnectionReport::Text() const {
  QStringList shown;
  for (const Line& line : Lines) {
    switch (line.Result) {
      case Passed:
        shown << QStringLiteral("\u2713 ") + line.Text;
        break;
      case Failed:
        shown << QStringLiteral("\u2717 ") + line.Text;
        break;
      case Note:
        shown << line.Text;
        break;
    }
  }
  return shown.join(QLatin1Char('\n'));
}

ConnectionReport RunConnectionTest(FtpClient& client, const ConnectionTest& test,
                                   const std::function<bool(const PeerIdentity&)>& askTrust) {
  ConnectionReport report;
  // Stores the client's state in the report as well as returning it, so each call also updates
  // what the caller will see.
  const auto stopped = [&] {
    report.Stopped = client.Cancelled();
    return report.Stopped;
  };
  // A server may repeat what it was sent; its reasons are told without the password all the same.
  const auto hidden = [&](QString text) {
    // An empty password must be skipped: replacing an empty string would put the asterisks between
    // all the letters.
    if (!test.Password.isEmpty()) text.replace(test.Password, QStringLiteral("***"));
    return text;
  };
  const auto reason = [&] { return hidden(client.LastFailure()); };
  const auto add = [&](ConnectionReport::Mark mark, const QString& text) { report.Lines.push_back({mark, text}); };
  // Without a host the sentence names the user alone, so it does not read "to  as".
  const QString account = test.Host.trimmed().isEmpty()
                              ? QObject::tr("as %1").arg(test.User)
                              : QObject::tr("to %1 as %2").arg(test.Host.trimmed(), test.User);
  if (!ConnectChecked(client, askTrust, [](const QString&) {})) {
    client.Abort();
    if (stopped()) return report;
    add(ConnectionReport::Failed, Sentence(QObject::tr("Could not log in %1: %2").arg(account, reason())));
    add(ConnectionReport::Note, QObject::tr("The pages were not checked."));
    return report;
  }
  add(ConnectionReport::Passed, QObject::tr("Logged in %1.").arg(account));
  for (const ConnectionTest::Page& page : test.Pages) {
    const QString shown = page.Path.empty() ? QObject::tr("(no path set)") : page.Shown;
    SetServerFile(client, SplitPagePath(page.Path));
    qint64 size = 0;
    const bool readable = client.Readable(size);
    // Asked before the result is written down, so that a read broken off by the cancelling is not
    // reported as a page that failed.
    if (stopped()) return report;
    if (readable)
      add(ConnectionReport::Passed,
          QObject::tr("%1 %2 can be read (%3).")
              .arg(page.What, shown, size == 1 ? QObject::tr("1 byte") : QObject::tr("%1 bytes").arg(size)));
    else
      add(ConnectionReport::Failed,
          Sentence(QObject::tr("%1 %2 could not be read: %3").arg(page.What, shown, reason())));
  }

  // Reading says nothing of writing: a small file goes up beside the news page and away again.
  const ConnectionTest::Page& news = test.Pages[0];
  const QString folder = ShownFolder(news.Shown);
  // The loop above left the client set to the last page, so the news page is set again before the
  // write check.
  SetServerFile(client, SplitPagePath(news.Path));
  FtpClient::WriteCheck check;
  client.CheckWritable(check);
  if (stopped()) return report;
  // An empty name means that no test file came into play, so this counts as a check not made, and
  // the part on removal below is skipped as well.
  if (check.Name.empty()) {
    add(ConnectionReport::Failed,
        Sentence(QObject::tr("Whether the user may write in the news page's folder was not checked: %1")
                     .arg(hidden(check.Failure))));
  } else if (check.Stored) {
    add(ConnectionReport::Passed,
        check.SizeShown
            ? QObject::tr("The user may write in the news page's folder %1: a test file was stored with all its bytes.")
                  .arg(folder)
            : QObject::tr(
                  "The user may write in the news page's folder %1: a test file was stored (the server reports no "
                  "sizes, so its size was not checked).")
                  .arg(folder));
  } else {
    add(ConnectionReport::Failed,
        FullStop(QObject::tr("A test file could not be stored in the news page's folder %1: %2")
                     .arg(folder, hidden(check.Failure))) +
            QLatin1Char(' ') + check.Advice);
  }
  // Removal has its own line, apart from storing: a file that was stored but could not be removed
  // gives one passed and one failed line, and the whole test then does not pass.
  if (!check.Name.empty()) {
    const QString name = QLatin1Char('/') + QString::fromStdString(check.Name);
    if (check.Removed && check.Stored)
      add(ConnectionReport::Passed, QObject::tr("The test file %1 was removed again.").arg(name));
    else if (check.Removed)
      add(ConnectionReport::Passed, QObject::tr("No test file was left on the server."));
    else
      add(ConnectionReport::Failed,
          FullStop(QObject::tr("The test file %1 could not be removed: %2").arg(name, hidden(check.RemoveFailure))) +
              (check.Kept ? QObject::tr(" Delete it with another FTP program; Brevilo also removes it at its next "
                                        "connection to this server.")
                          : QObject::tr(" Delete it with another FTP program.")));
  }
  // The answer to QUIT says nothing about the settings.
  client.Quit();
  // Called only to bring report.Stopped up to date, in case the client was cancelled during
  // Quit(); the lines are already complete.
  stopped();
  return report;
}
