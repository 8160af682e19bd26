// The records the user deleted from a page, kept until the edit ends, so that each delete can be
// taken back, the last first, with every field as it was and at the place it had.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <QPointer>
#include <QString>

class TlxCustomDBData;
class TlxDBSource;

class TDeletedRecords {
 public:
  struct Record {
    QPointer<TlxCustomDBData> Holder;  // the table it was deleted from
    int Row = -1;
    std::vector<std::pair<std::string, std::string>> Values;  // field name and bytes, in the table's order
    QString Name;  // what the user calls it, for the command that brings it back
  };

  // Deletes the source's current record and keeps it under `name`; nothing without a current record.
  void Delete(TlxDBSource& source, const QString& name);
  bool Empty() const { return Records_.empty(); }
  const Record& Last() const { return Records_.back(); }
  // Puts the last deleted record back at its row, as the current record of the source, which must
  // show the table it came from. False, and nothing changed, when there is none to bring back there.
  bool Restore(TlxDBSource& source);
  void Clear() { Records_.clear(); }

 private:
  std::vector<Record> Records_;
};
