// A three-way merge of a page's records: what the user changed since Connect (base to mine) is
// applied to the page as it now stands on the server (theirs). Records are matched by their Name
// anchor or, without one, by their text; a record changed on both sides is a conflict.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

using MergeRecord = std::vector<std::string>;  // the values of one record, field by field

struct MergeConflict {
  // Either side may be missing: the record was deleted there.
  std::optional<MergeRecord> Mine;
  std::optional<MergeRecord> Theirs;
  std::optional<MergeRecord> Base;  // the record both came from; none when both sides added it
};

// How "Keep both" puts the two versions of a field into one record: the text between mine and
// theirs, or none for a field that holds a single value (an anchor, an address, a date), which
// keeps mine.
using FieldJoin = std::optional<std::string>;
// The joins for the fields of news items and links, by the fields' names: a line break and an
// empty line on the page between two news texts; " / " between two lines of one line each.
std::vector<FieldJoin> JoinsFor(const std::vector<std::string>& fields);
// One record with both versions: a field changed on one side only takes that change; one changed
// on both takes mine, the join and theirs. A link line's closing "<BR>" that both end with ends
// the joined text once.
MergeRecord BothVersions(const MergeConflict& conflict, const std::vector<FieldJoin>& joins);

class PageMerge {
 public:
  enum Side { KeepMine, KeepTheirs, KeepBoth };

  // nameColumn: the field that holds a record's anchor, or -1 when the records have none; joins:
  // how KeepBoth joins each field (none given: every field keeps mine).
  PageMerge(const std::vector<MergeRecord>& base, const std::vector<MergeRecord>& mine,
            const std::vector<MergeRecord>& theirs, int nameColumn, std::vector<FieldJoin> joins = {});

  // The user's changes, additions and deletions applied without a conflict.
  int Merged() const { return Merged_; }
  const std::vector<MergeConflict>& Conflicts() const { return Conflicts_; }
  // The merged records, each conflict resolved by the side chosen for it (one per conflict).
  std::vector<MergeRecord> Records(const std::vector<Side>& choices) const;

 private:
  // One place of the merged page: a settled record, or the conflict with this index.
  struct Slot {
    MergeRecord Record;
    int Conflict = -1;
  };
  std::vector<Slot> Slots_;                     // the server's records, in its order
  std::vector<bool> Deleted_;                   // which of them the user deleted
  std::vector<std::pair<int, Slot>> Inserted_;  // the user's additions, after a slot (-1: first)
  std::vector<MergeConflict> Conflicts_;
  std::vector<FieldJoin> Joins_;
  int Merged_ = 0;
};

// "2 items merged, 1 conflict" for news, "1 link merged, 0 conflicts" for links.
std::string MergeSummary(const PageMerge& merge, const char* item, const char* items);
