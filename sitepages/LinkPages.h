// The link index (one LFSource row per link page: Title, Filename, DataTable, Before, After) and
// the link pages, each read into its own data holder (Title, ShortText, Link, Description, Enabled).
#pragma once

#include <string>
#include <string_view>

#include <QObject>
#include <QString>

#include "PageText.h"
#include "lxDBData.h"
#include "lxDBSour.h"

void DefineLinkFileFields(TlxDBSource& lfSource);
// The fields of the source that edits one link page at a time, in the order of a page's table.
void DefineLinkFields(TlxDBSource& linkSource);

// Appends one row per entry of the index, each with a new, empty link table owned by pageOwner
// (the main window). Expects lfSource to be empty.
PageResult ReadLinkIndex(const QString& path, TlxDBSource& lfSource, QObject* pageOwner);
PageResult ReadLinkIndexData(std::string_view page, TlxDBSource& lfSource, QObject* pageOwner);

// Appends a row for one link page with a new, empty link table owned by pageOwner; returns the row.
int AppendLinkPageRow(TlxDBSource& lfSource, QObject* pageOwner, std::string_view title, std::string_view fileName);

// The row's link table (its DataTable value), or nullptr for a row without one or outside the list.
TlxDBData* LinkPageData(const TlxDBSource& lfSource, int row);

// Reads a link page into the row's link table and stores the row's Before and After.
PageResult ReadLinkPage(const QString& path, TlxDBSource& lfSource, int row);
PageResult ReadLinkPageData(std::string_view page, TlxDBSource& lfSource, int row);

std::string BuildLinkPage(const TlxDBSource& lfSource, int row);
PageResult WriteLinkPage(const TlxDBSource& lfSource, int row, const QString& path,
                         PageFileKind kind = PageFileKind::Saved);
