// What a post changed on a page, in the words of the line the window shows when it is done:
// "1 item changed", "2 links added, 1 deleted", "no item changed".
#pragma once

#include <string>
#include <vector>

#include <QString>

#include "PageMerge.h"

// Records equal on both sides stand as they were; of the rest, those with the same anchor (the
// field at nameColumn, -1 for none) or left over on both sides count as changed.
QString RecordChanges(const std::vector<MergeRecord>& before, const std::vector<MergeRecord>& after, int nameColumn,
                      const char* item, const char* items);

// The place of the anchor among a page's fields, -1 when it has none.
int NameColumn(const std::vector<std::string>& fields);
