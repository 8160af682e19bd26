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
};

class PageMerge {
 public:
  enum Side { KeepMine, KeepTheirs };

  // nameColumn: the field that holds a record's anchor, or -1 when the records have none.
  PageMerge(const std::vector<MergeRecord>& base, const std::vector<MergeRecord>& mine,
            const std::vector<MergeRecord>& theirs, int nameColumn);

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
  std::vector<Slot> Slots_;                         // the server's records, in its order
  std::vector<bool> Deleted_;                       // which of them the user deleted
  std::vector<std::pair<int, Slot>> Inserted_;      // the user's additions, after a slot (-1: first)
  std::vector<MergeConflict> Conflicts_;
  int Merged_ = 0;
};

// "2 items merged, 1 conflict" for news, "1 link merged, 0 conflicts" for links.
std::string MergeSummary(const PageMerge& merge, const char* item, const char* items);
