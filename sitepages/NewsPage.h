// The news page: the text before and after its block in IndexSource (BeforeData, AfterData), and
// one record per news item in NewsSource, the bottom item of the page first.
#pragma once

#include <string>
#include <string_view>

#include <QString>

#include "PageText.h"
#include "lxDBSour.h"

// Gives the two sources their field definitions and, when their holders allow it, the fields.
void DefineNewsFields(TlxDBSource& indexSource, TlxDBSource& newsSource);

// Replace the records of both sources with the page; NewsSource is left on record 0 (none when
// the page holds no item) and shows its text in the page's encoding. A file that cannot be read
// changes no record.
PageResult ReadNewsPage(const QString& path, TlxDBSource& indexSource, TlxDBSource& newsSource, const PageLog& log = {},
                        qint64 limit = kPageSizeLimit);
PageResult ReadNewsPageData(std::string_view page, TlxDBSource& indexSource, TlxDBSource& newsSource,
                            const PageLog& log = {});
// The news records hold their texts as slices of the page, which they keep.
PageResult ReadNewsPageData(const TlxSharedBytes& page, TlxDBSource& indexSource, TlxDBSource& newsSource,
                            const PageLog& log = {});

std::string BuildNewsPage(const TlxDBSource& indexSource, const TlxDBSource& newsSource);
PageResult WriteNewsPage(const QString& path, const TlxDBSource& indexSource, const TlxDBSource& newsSource,
                         PageFileKind kind = PageFileKind::Saved);
