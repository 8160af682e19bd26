#include "PageMerge.h"

#include <algorithm>
#include <cctype>
#include <map>

namespace {

const std::string& NameOf(const MergeRecord& record, int nameColumn) {
  static const std::string none;
  return nameColumn >= 0 && nameColumn < static_cast<int>(record.size()) ? record[static_cast<std::size_t>(nameColumn)]
                                                                         : none;
}

// Which record of `other` each base record became (-1: deleted), and which base record each
// record of `other` came from (-1: added). Records pair by a Name the base holds once; the rest
// by equal text in order, and what is left between two such pairs is taken as changed, in order,
// unless both sides carry different names.
struct Pairing {
  std::vector<int> OfBase;
  std::vector<int> OfOther;
};

Pairing Pair(const std::vector<MergeRecord>& base, const std::vector<MergeRecord>& other, int nameColumn) {
  Pairing pairing{std::vector<int>(base.size(), -1), std::vector<int>(other.size(), -1)};
  const auto link = [&](std::size_t b, std::size_t o) {
    pairing.OfBase[b] = static_cast<int>(o);
    pairing.OfOther[o] = static_cast<int>(b);
  };
  std::map<std::string, int> names;  // a name held by one base record; -1 when held by more
  for (std::size_t b = 0; b < base.size(); ++b) {
    const std::string& name = NameOf(base[b], nameColumn);
    if (name.empty()) continue;
    const auto [at, fresh] = names.emplace(name, static_cast<int>(b));
    if (!fresh) at->second = -1;
  }
  for (std::size_t o = 0; o < other.size(); ++o) {
    const auto at = names.find(NameOf(other[o], nameColumn));
    if (at == names.end() || at->second < 0 || pairing.OfBase[static_cast<std::size_t>(at->second)] >= 0) continue;
    link(static_cast<std::size_t>(at->second), o);
  }
  std::vector<std::size_t> restBase, restOther;
  for (std::size_t b = 0; b < base.size(); ++b)
    if (pairing.OfBase[b] < 0) restBase.push_back(b);
  for (std::size_t o = 0; o < other.size(); ++o)
    if (pairing.OfOther[o] < 0) restOther.push_back(o);
  // The longest run of equal records, in order, among the records not paired by name.
  const std::size_t n = restBase.size(), m = restOther.size();
  std::vector<std::vector<int>> longest(n + 1, std::vector<int>(m + 1, 0));
  for (std::size_t i = n; i-- > 0;)
    for (std::size_t j = m; j-- > 0;)
      longest[i][j] = base[restBase[i]] == other[restOther[j]] ? longest[i + 1][j + 1] + 1
                                                               : std::max(longest[i + 1][j], longest[i][j + 1]);
  std::vector<std::size_t> gapBase, gapOther;
  const auto closeGap = [&] {
    for (std::size_t k = 0; k < std::min(gapBase.size(), gapOther.size()); ++k) {
      const std::string& was = NameOf(base[gapBase[k]], nameColumn);
      const std::string& now = NameOf(other[gapOther[k]], nameColumn);
      if (!was.empty() && !now.empty() && was != now) continue;
      link(gapBase[k], gapOther[k]);
    }
    gapBase.clear();
    gapOther.clear();
  };
  std::size_t i = 0, j = 0;
  while (i < n || j < m) {
    if (i < n && j < m && base[restBase[i]] == other[restOther[j]]) {
      closeGap();
      link(restBase[i++], restOther[j++]);
    } else if (j == m || (i < n && longest[i + 1][j] >= longest[i][j + 1])) {
      gapBase.push_back(restBase[i++]);
    } else {
      gapOther.push_back(restOther[j++]);
    }
  }
  closeGap();
  return pairing;
}

}  // namespace

PageMerge::PageMerge(const std::vector<MergeRecord>& base, const std::vector<MergeRecord>& mine,
                     const std::vector<MergeRecord>& theirs, int nameColumn, std::vector<FieldJoin> joins)
    : Joins_(std::move(joins)) {
  const Pairing mineOf = Pair(base, mine, nameColumn);
  const Pairing theirsOf = Pair(base, theirs, nameColumn);
  std::vector<bool> deleted(theirs.size(), false);
  for (const MergeRecord& record : theirs) Slots_.push_back({record});
  const auto conflict = [this](std::optional<MergeRecord> m, std::optional<MergeRecord> t,
                               std::optional<MergeRecord> b = std::nullopt) {
    Conflicts_.push_back({std::move(m), std::move(t), std::move(b)});
    return static_cast<int>(Conflicts_.size()) - 1;
  };

  // The records the user changed or deleted, applied where the server's page holds them.
  std::vector<int> conflictOfMine(mine.size(), -1);  // a changed record the server deleted
  for (std::size_t b = 0; b < base.size(); ++b) {
    const int m = mineOf.OfBase[b], t = theirsOf.OfBase[b];
    const bool mineChanged = m >= 0 && mine[static_cast<std::size_t>(m)] != base[b];
    if (m >= 0 && !mineChanged) continue;
    const bool theirsChanged = t >= 0 && theirs[static_cast<std::size_t>(t)] != base[b];
    if (t < 0) {
      if (mineChanged)
        conflictOfMine[static_cast<std::size_t>(m)] =
            conflict(mine[static_cast<std::size_t>(m)], std::nullopt, base[b]);
      continue;
    }
    Slot& slot = Slots_[static_cast<std::size_t>(t)];
    if (!theirsChanged) {
      ++Merged_;
      if (mineChanged)
        slot.Record = mine[static_cast<std::size_t>(m)];
      else
        deleted[static_cast<std::size_t>(t)] = true;
    } else if (!mineChanged) {
      slot.Conflict = conflict(std::nullopt, slot.Record, base[b]);
    } else if (mine[static_cast<std::size_t>(m)] != slot.Record) {
      slot.Conflict = conflict(mine[static_cast<std::size_t>(m)], slot.Record, base[b]);
    }
  }

  // The records the user added, each after the record that stands before it in the user's list.
  std::map<std::string, std::size_t> theirNames;
  for (std::size_t t = 0; t < theirs.size(); ++t)
    if (const std::string& name = NameOf(theirs[t], nameColumn); !name.empty()) theirNames.emplace(name, t);
  std::vector<int> anchorOfMine(mine.size(), -1);
  for (std::size_t o = 0; o < mine.size(); ++o) {
    const int b = mineOf.OfOther[o];
    if (b >= 0 && theirsOf.OfBase[static_cast<std::size_t>(b)] >= 0) {
      anchorOfMine[o] = theirsOf.OfBase[static_cast<std::size_t>(b)];
      continue;
    }
    anchorOfMine[o] = o > 0 ? anchorOfMine[o - 1] : -1;
    Slot added{mine[o], conflictOfMine[o]};
    if (b < 0) {
      if (std::find(theirs.begin(), theirs.end(), mine[o]) != theirs.end()) continue;  // added on both sides
      const auto named = theirNames.find(NameOf(mine[o], nameColumn));
      if (named != theirNames.end()) {
        Slot& same = Slots_[named->second];
        if (same.Conflict < 0 && theirsOf.OfOther[named->second] < 0) same.Conflict = conflict(mine[o], same.Record);
        continue;
      }
      ++Merged_;
    } else if (added.Conflict < 0) {
      continue;  // deleted on the server and unchanged here
    }
    Inserted_.emplace_back(anchorOfMine[o], std::move(added));
  }
  Deleted_ = std::move(deleted);
}

std::vector<MergeRecord> PageMerge::Records(const std::vector<Side>& choices) const {
  std::vector<MergeRecord> records;
  const auto put = [&](const Slot& slot) {
    if (slot.Conflict < 0) {
      records.push_back(slot.Record);
      return;
    }
    const MergeConflict& both = Conflicts_[static_cast<std::size_t>(slot.Conflict)];
    const Side side = static_cast<std::size_t>(slot.Conflict) < choices.size()
                          ? choices[static_cast<std::size_t>(slot.Conflict)]
                          : KeepTheirs;
    if (side == KeepBoth && both.Mine && both.Theirs) {
      records.push_back(BothVersions(both, Joins_));
      return;
    }
    // Both sides of a record deleted on one: the one that is left.
    const std::optional<MergeRecord>& kept = side == KeepMine     ? both.Mine
                                             : side == KeepTheirs ? both.Theirs
                                             : both.Mine          ? both.Mine
                                                                  : both.Theirs;
    if (kept) records.push_back(*kept);
  };
  const auto insertedAfter = [&](int anchor) {
    for (const auto& [after, slot] : Inserted_)
      if (after == anchor) put(slot);
  };
  insertedAfter(-1);
  for (std::size_t t = 0; t < Slots_.size(); ++t) {
    if (!Deleted_[t]) put(Slots_[t]);
    insertedAfter(static_cast<int>(t));
  }
  return records;
}

std::string MergeSummary(const PageMerge& merge, const char* item, const char* items) {
  const auto count = [](std::size_t n, const char* one, const char* more) {
    return std::to_string(n) + ' ' + (n == 1 ? one : more);
  };
  return count(static_cast<std::size_t>(merge.Merged()), item, items) + " merged, " +
         count(merge.Conflicts().size(), "conflict", "conflicts");
}

std::vector<FieldJoin> JoinsFor(const std::vector<std::string>& fields) {
  std::vector<FieldJoin> joins;
  for (const std::string& field : fields) {
    if (field == "Text")
      joins.emplace_back("<BR><BR>\r\n");  // a news text is HTML over lines: theirs starts a paragraph of its own
    else if (field == "Title" || field == "Subline" || field == "ShortText" || field == "Description")
      joins.emplace_back(" / ");  // one line on the page
    else
      joins.emplace_back(std::nullopt);
  }
  return joins;
}

namespace {

// Whether the text ends with "<BR>", in any case.
bool EndsWithBreak(const std::string& text) {
  if (text.size() < 4) return false;
  std::string end = text.substr(text.size() - 4);
  for (char& c : end) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return end == "<BR>";
}

std::string Joined(const std::string& mine, const std::string& theirs, const std::string& join) {
  if (mine.empty() || theirs.empty()) return mine + theirs;
  // A link line ends with its break: once, after both texts.
  if (join.find('\n') == std::string::npos && EndsWithBreak(mine) && EndsWithBreak(theirs))
    return mine.substr(0, mine.size() - 4) + join + theirs;
  return mine + join + theirs;
}

}  // namespace

MergeRecord BothVersions(const MergeConflict& conflict, const std::vector<FieldJoin>& joins) {
  const MergeRecord& mine = *conflict.Mine;
  const MergeRecord& theirs = *conflict.Theirs;
  MergeRecord both = mine;
  for (std::size_t column = 0; column < both.size() && column < theirs.size(); ++column) {
    const std::string& m = mine[column];
    const std::string& t = theirs[column];
    const std::string* was = conflict.Base && column < conflict.Base->size() ? &(*conflict.Base)[column] : nullptr;
    if (m == t || (was && t == *was)) continue;  // alike, or changed here only
    if (was && m == *was) {
      both[column] = t;  // changed there only
      continue;
    }
    const bool joinable = column < joins.size() && joins[column];
    if (joinable) both[column] = Joined(m, t, *joins[column]);
  }
  return both;
}
