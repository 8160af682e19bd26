#include "DeletedRecords.h"

#include <algorithm>

#include "lxDBSour.h"

void TDeletedRecords::Delete(TlxDBSource& source, const QString& name) {
  TlxCustomDBData* holder = source.DBData();
  const int row = source.RecNo();
  if (!holder || row < 0 || row >= holder->RecordCount()) return;
  Record record{holder, row, {}, name};
  for (int column = 0; column < holder->FieldCount(); ++column)
    record.Values.emplace_back(holder->FieldName(column), holder->GetValueAtIndex(column, row));
  // Kept before the delete, whose refresh shows what Undo delete would bring back.
  Records_.push_back(std::move(record));
  source.Delete();
}

bool TDeletedRecords::Restore(TlxDBSource& source) {
  if (Records_.empty()) return false;
  if (!Records_.back().Holder || source.DBData() != Records_.back().Holder) return false;
  // Taken off before the insert, whose refresh shows what Undo delete would bring back next.
  const Record record = std::move(Records_.back());
  Records_.pop_back();
  {
    // One refresh for the whole record, as for one insert.
    const TlxControlsDisabled hold(source);
    const int row = std::min(record.Row, source.RecordCount());
    if (row == source.RecordCount()) {
      source.Append();
    } else {
      source.SetRecNo(row);
      source.Insert();
    }
    for (const auto& [field, value] : record.Values) source.SetValueAt(row, field, value);
  }
  return true;
}
