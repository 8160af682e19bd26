/*
 * Fills a PreviewPage from the tables under edit: the bytes, the path on the server, the charset
 * and the item to show at the top. Both functions return nothing and set why when the connection
 * or the chosen page is missing, and leave why alone otherwise.
 */
#include "PreviewedPage.h"

#include <algorithm>

#include <QCoreApplication>
#include <QFileInfo>

#include "LinkPages.h"
#include "LinksCycle.h"
#include "NewsCycle.h"
#include "NewsPage.h"
#include "PageEncoding.h"
#include "lxDBData.h"
#include "lxDBSour.h"

namespace {

// The main window's words, where the preview says them.
QString tr(const char* text) { return QCoreApplication::translate("TfmMain", text); }

}  // namespace

std::optional<PreviewPage> PreviewedNews(const PreviewSources& sources, QString& why) {
  if (!sources.NewsPage.newsConnected()) {
    why = tr("Connect for News-Update to preview the news page.");
    return std::nullopt;
  }
  const TlxDBSource& news = sources.News;
  PreviewPage page;
  page.Bytes = QByteArray::fromStdString(BuildNewsPage(sources.Index, news));
  page.Path = QString::fromStdString(sources.Config.GetValueAt(1, "Datafile"));
  // The last record counts as the top of the page: of 5 records, record 4 is item 0 and record 0
  // is item 4.
  page.Item = news.RecNo() >= 0 ? news.RecordCount() - 1 - news.RecNo() : -1;
  page.Charset = CodecCharset(news.TextCodec());
  return page;
}

std::optional<PreviewPage> PreviewedLinks(const PreviewSources& sources, int row, QString& why) {
  const bool connected = sources.LinkPages.linksConnected();
  const TlxDBData* links = LinkPageData(sources.LinkFiles, row);
  if (!connected || !links) {
    why = connected ? tr("Choose a link page in the list to preview it.")
                    : tr("Connect for Link-Update to preview the link pages.");
    return std::nullopt;
  }
  PreviewPage page;
  page.What = PreviewPage::Links;
  page.Bytes = QByteArray::fromStdString(BuildLinkPage(sources.LinkFiles, row));
  const QString folder = QFileInfo(QString::fromStdString(sources.Config.GetValueAt(1, "LinkDataFile"))).path();
  page.Path = folder + QLatin1Char('/') + QString::fromStdString(sources.LinkFiles.GetValueAt(row, "Filename"));
  // Only enabled links before the current one count: with TRUE, FALSE, TRUE and the current link
  // at 2, the item is 1. A negative RecNo leaves it at 0.
  page.Item = 0;
  for (int link = 0; link < std::min(sources.Links.RecNo(), links->RecordCount()); ++link)
    if (links->GetValueAt("Enabled", link) == "TRUE") ++page.Item;
  page.Charset = CodecCharset(sources.LinkPages.PageTextCodec(row));
  return page;
}
