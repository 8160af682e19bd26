// The news page: the text before and after its block in IndexSource (BeforeData, AfterData), and
// one record per news item in NewsSource, the bottom item of the page first.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <QString>

#include "PageText.h"
#include "lxDBData.h"
#include "lxDBSour.h"

// How the reader splits a large news block into pieces read side by side: a block of SplitFrom
// bytes or more, in at most Pieces pieces (0: one per hardware thread, at most 8).
struct NewsReadPieces {
  std::size_t SplitFrom = std::size_t{1} << 20;
  int Pieces = 0;
};

// Gives the two sources their field definitions and, when their holders allow it, the fields.
void DefineNewsFields(TlxDBSource& indexSource, TlxDBSource& newsSource);

// A news page's two holders and sources, bound to each other and given their fields: what a page
// is read into aside from the window's own. Used on one thread.
struct NewsPageSources {
  NewsPageSources() {
    Index.SetDBData(&IndexData);
    News.SetDBData(&NewsData);
    DefineNewsFields(Index, News);
  }
  NewsPageSources(const NewsPageSources&) = delete;
  NewsPageSources& operator=(const NewsPageSources&) = delete;

  TlxDBData IndexData, NewsData;
  TlxDBSource Index, News;
};

// Replace the records of both sources with the page; NewsSource is left on record 0 (none when
// the page holds no item) and shows its text in the page's encoding. A file that cannot be read
// changes no record.
PageResult ReadNewsPage(const QString& path, TlxDBSource& indexSource, TlxDBSource& newsSource, const PageLog& log = {},
                        qint64 limit = kPageSizeLimit);
PageResult ReadNewsPageData(std::string_view page, TlxDBSource& indexSource, TlxDBSource& newsSource,
                            const PageLog& log = {});
// The news records hold their texts as slices of the page, which they keep.
PageResult ReadNewsPageData(const TlxSharedBytes& page, TlxDBSource& indexSource, TlxDBSource& newsSource,
                            const PageLog& log = {}, const NewsReadPieces& pieces = {});

std::string BuildNewsPage(const TlxDBSource& indexSource, const TlxDBSource& newsSource);
PageResult WriteNewsPage(const QString& path, const TlxDBSource& indexSource, const TlxDBSource& newsSource,
                         PageFileKind kind = PageFileKind::Saved);

// A page's news items as its reader finds them, the bottom item first, each field's text as a news
// record would give it back: for a tool that only shows the items or writes the page again, which
// then does without the cost of a record per item.
class NewsPageItems {
 public:
  // The fields of an item, in the order of Text's field.
  static constexpr std::string_view kFields[] = {"Date", "Time", "Title", "Name", "Text", "Subline"};

  int Count() const { return Batch_.Count(); }
  std::string_view Text(int row, std::size_t field) const { return Batch_.Text(row, field); }
  // The page the items were read from.
  std::string_view Page() const { return Batch_.Owner().View(); }

 private:
  friend PageResult ReadNewsItems(const TlxSharedBytes& page, TlxDBSource& indexSource, NewsPageItems& items,
                                  const NewsReadPieces& pieces);
  TlxRecordBatch Batch_{{}};
};

// As ReadNewsPageData, with the items into items instead of a news source.
PageResult ReadNewsItems(const TlxSharedBytes& page, TlxDBSource& indexSource, NewsPageItems& items,
                         const NewsReadPieces& pieces = {});
std::string BuildNewsPage(const TlxDBSource& indexSource, const NewsPageItems& items);
PageResult WriteNewsPage(const QString& path, const TlxDBSource& indexSource, const NewsPageItems& items,
                         PageFileKind kind = PageFileKind::Saved);
// Reads the page into items and writes it to path as WriteNewsPage would, the file being written
// while the page is still read. A page that is not editable writes nothing: the result names its
// problems, as a read's would.
PageResult RewriteNewsPage(const TlxSharedBytes& page, TlxDBSource& indexSource, NewsPageItems& items,
                           const QString& path);
