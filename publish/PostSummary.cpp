/*
 * Counts the records changed, added and deleted between two lists and words the counts as one
 * line. Records pair off in three passes: equal ones first, then those with the same name, then
 * what is left over, by number alone.
 */
#include "PostSummary.h"

#include <algorithm>
#include <map>

#include <QStringList>

QString RecordChanges(const std::vector<MergeRecord>& before, const std::vector<MergeRecord>& after, int nameColumn,
                      const char* item, const char* items) {
  // Counted rather than held as a set, so that duplicates pair one for one: two equal records
  // before and one after leave one unpaired.
  std::map<MergeRecord, int> unpaired;
  for (const MergeRecord& record : before) ++unpaired[record];
  std::vector<const MergeRecord*> added;
  for (const MergeRecord& record : after) {
    const auto at = unpaired.find(record);
    if (at != unpaired.end() && at->second > 0)
      --at->second;
    else
      added.push_back(&record);
  }
  const auto name = [nameColumn](const MergeRecord& record) {
    return nameColumn >= 0 && nameColumn < static_cast<int>(record.size())
               ? record[static_cast<std::size_t>(nameColumn)]
               : std::string();
  };
  std::map<std::string, int> names;  // the anchors of the records no longer there as they were
  int deleted = 0;
  for (const auto& [record, count] : unpaired) {
    deleted += count;
    // Empty names stay out of the map, so records without one can pair only in the last pass.
    if (count > 0 && !name(record).empty()) names[name(record)] += count;
  }
  int changed = 0;
  std::vector<const MergeRecord*> rest;
  for (const MergeRecord* record : added) {
    const auto at = names.find(name(*record));
    if (at != names.end() && at->second > 0) {
      --at->second;
      ++changed;
    } else {
      rest.push_back(record);
    }
  }
  // With three old records unpaired, one matched by name and one new record left over, deleted
  // goes from 3 to 2 to 1, changed ends at 2 and fresh at 0: "2 items changed, 1 deleted".
  deleted -= changed;
  const int edited = std::min(deleted, static_cast<int>(rest.size()));
  changed += edited;
  deleted -= edited;
  const int fresh = static_cast<int>(rest.size()) - edited;
  QStringList parts;
  for (const auto& [count, what] : {std::pair{changed, "changed"}, {fresh, "added"}, {deleted, "deleted"}})
    if (count > 0)
      parts << (parts.isEmpty() ? QStringLiteral("%1 %2 %3")
                                      .arg(count)
                                      .arg(QLatin1String(count == 1 ? item : items), QLatin1String(what))
                                : QStringLiteral("%1 %2").arg(count).arg(QLatin1String(what)));
  return parts.isEmpty() ? QStringLiteral("no %1 changed").arg(QLatin1String(item)) : parts.join(QStringLiteral(", "));
}

int NameColumn(const std::vector<std::string>& fields) {
  const auto at = std::find(fields.begin(), fields.end(), "Name");
  return at == fields.end() ? -1 : static_cast<int>(at - fields.begin());
}
