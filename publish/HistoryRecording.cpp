// What the publishing cycles hand the page history after a download or an upload.
#include <QFile>
#include <QString>

#include "FtpClient.h"
#include "PageHistory.h"
#include "PublishWindow.h"

PageHistory::Failure LogHistoryFailure(PublishWindow& window) {
  return [&window](const QString& why) {
    window.AddLog(QStringLiteral("- the page history could not be written: ") + why);
  };
}

void AddClientPage(PageHistory::Pages& pages, PageHistory::Files& files, const FtpClient& client,
                   const QByteArray* bytes) {
  // Under the path it names, also where Git cannot keep it: the history tells which page it leaves out.
  const std::string path = NamedSteps({client.HostDirName, client.HostFileName});
  if (bytes) {
    pages[path] = *bytes;
    return;
  }
  // A page that cannot be opened is left out rather than kept wrong. A small one is read at once,
  // so that a post of many pages does not keep a file open for each.
  constexpr qint64 kReadLater = 1 << 20;
  auto file = std::make_shared<const PageHistory::OpenedFile>(client.LocalFileName);
  if (!file->Opened()) return;
  if (file->Size() >= kReadLater) {
    files[path] = std::move(file);
  } else if (std::optional<QByteArray> read = file->Read()) {
    pages[path] = std::move(*read);
  }
}

void RecordNewsPage(PageHistory* history, PageHistory::Kind kind, const FtpClient& client, const QByteArray* bytes,
                    PublishWindow& window) {
  if (!history) return;
  PageHistory::Pages pages;
  PageHistory::Files files;
  AddClientPage(pages, files, client, bytes);
  if (pages.empty() && files.empty()) return;
  history->Add(
      kind, std::move(pages),
      [](const PageHistory::Pages& pages, const std::vector<std::string>&, const PageHistory::Latest& latest) {
        const auto& [path, page] = *pages.begin();
        return NewsChanges(latest(path).value_or(QByteArray()), page);
      },
      LogHistoryFailure(window), std::move(files));
}

void RecordLinkPages(PageHistory* history, PageHistory::Kind kind, const PageHistory::Pages& pages,
                     const PageHistory::Files& files, PublishWindow& window) {
  if (!history || (pages.empty() && files.empty())) return;
  history->Add(
      kind, pages,
      [kind](const PageHistory::Pages& pages, const std::vector<std::string>& changed, const PageHistory::Latest&) {
        if (kind == PageHistory::Connect)
          return QStringLiteral("links: %1 page%2").arg(pages.size()).arg(pages.size() == 1 ? "" : "s");
        QStringList names;
        for (const std::string& path : changed) names << QString::fromStdString(path);
        return QStringLiteral("links: %1 page%2 changed (%3)")
            .arg(names.size())
            .arg(names.size() == 1 ? "" : "s", names.join(QStringLiteral(", ")));
      },
      LogHistoryFailure(window), files);
}
