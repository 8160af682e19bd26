/*
 * Stands between one data holder and the controls that show it, and keeps the current record in
 * RecNo_. A change made through the source is written to the holder under OwnWrites_, noted in a
 * numbered change list and then shown by a refresh pass; a change made directly in the holder
 * arrives through HolderListener and is noted as Unknown. Controls that show many records read the
 * list through ChangesSince and reload fully when it no longer reaches back far enough.
 * DisableControls holds passes and change events back until the matching EnableControls.
 */
#include "lxDBSour.h"

#include "lxDBData.h"

#include <algorithm>

#include <QCoreApplication>
#include <QEvent>
#include <QScopedValueRollback>

namespace {

// The fewest changes kept before a run of them becomes one Replaced; past as many changes as
// records, reloading every record costs less than applying them.
constexpr std::size_t kChangesKept = 256;

}  // namespace

TlxDBSource::TlxDBSource(QObject* owner) : QObject(owner) {}

TlxDBSource::~TlxDBSource() {
  // The holder is released only if it still reports to this source; another source may have taken
  // it over since.
  Destroying_ = true;
  // A holder that outlives its source must not call back into it.
  if (DBData_ && DBData_->OnChange().Context == this) DBData_->SetOnChange({});
}

void TlxDBSource::HolderListener(void* context, void*) {
  auto* source = static_cast<TlxDBSource*>(context);
  if (source->Destroying_) return;
  // With no write of the source's own under way, someone else changed the holder, and which record
  // it was cannot be told.
  if (source->OwnWrites_ == 0) source->NoteChange(TlxRecordChange::Unknown);
  if (source->HoldCount_ > 0) {
    // However many changes come during a hold, they end in one event.
    source->ChangeHeld_ = true;
    return;
  }
  source->FireChange();
}

void TlxDBSource::FireChange() {
  if (OnChange) OnChange(this);
}

void TlxDBSource::SetDBData(TlxCustomDBData* holder) {
  if (DBData_) DBData_->SetOnChange({});
  DBData_ = holder;
  if (DBData_) DBData_->SetOnChange({&TlxDBSource::HolderListener, this});
  // A serial taken with the old holder says nothing about the new one's records, so followers must
  // read them all.
  NoteChange(TlxRecordChange::Replaced);
}

void TlxDBSource::NoteChange(TlxRecordChange::Kind what, int row) {
  // Without a control nobody follows the changes; a write to no record changes nothing.
  if (RefreshList_.empty() || (what == TlxRecordChange::Written && row < 0)) return;
  if (!Changes_.empty()) {
    const TlxRecordChange& last = Changes_.back();
    if (last.What == TlxRecordChange::Replaced) return;  // a reload reads every record anyway
    // A new or written record is read whole by its followers, so Inserted 7 followed by Written 7
    // stays one entry.
    const bool sameRecord = what == TlxRecordChange::Written && last.Row == row &&
                            (last.What == TlxRecordChange::Written || last.What == TlxRecordChange::Inserted);
    if (sameRecord || (what == TlxRecordChange::Unknown && last.What == what)) return;
  }
  // With 1000 records the list takes 1000 changes; the next one empties it and leaves a single
  // Replaced. With 100 records the limit is 256. Raising ChangesBase_ by the number dropped keeps
  // the serials growing, so older ones are recognised as out of reach.
  if (Changes_.size() >= std::max<std::size_t>(kChangesKept, static_cast<std::size_t>(RecordCount()))) {
    ChangesBase_ += Changes_.size();
    Changes_.clear();
    what = TlxRecordChange::Replaced;
  }
  Changes_.push_back({what, row});
}

// The entry at index i has the serial ChangesBase_ + i. With a base of 100 and three entries,
// serial 102 gives the last one, 103 gives an empty list, and 99 or 104 gives false, which means
// reload everything.
bool TlxDBSource::ChangesSince(std::uint64_t serial, std::vector<TlxRecordChange>& changes) const {
  if (serial < ChangesBase_ || serial > ChangeSerial()) return false;
  changes.assign(Changes_.begin() + static_cast<std::ptrdiff_t>(serial - ChangesBase_), Changes_.end());
  return true;
}

// Follows the holder's rule that a row past the end means the last record: with 5 records, row 9
// gives 4. A result of -1 makes NoteChange ignore the write.
int TlxDBSource::WrittenRecord(int row) const {
  const int count = RecordCount();
  return row < 0 || count == 0 ? -1 : std::min(row, count - 1);
}

void TlxDBSource::Loaded() {
  if (DBData_ && (DBData_->Capabilities() & TlxCustomDBData::CanAddFields)) {
    // While this is set, the refresh in each AddField returns at once, so the controls reload once
    // at the end and not for every field.
    Refreshing_ = true;
    for (const auto& def : DBFields_) AddField(def.Name);
    Refreshing_ = false;
  }
  RefreshControls();
}

void TlxDBSource::RegisterControl(QObject* control, std::string_view fieldName) {
  // Controls destroyed without leaving the list leave empty entries behind.
  std::erase_if(RefreshList_, [](const auto& pair) { return pair.second.isNull(); });
  RefreshList_.emplace_back(std::string(fieldName), control);
}

// Takes out one entry, whatever its field name; a control registered twice must be unregistered
// twice.
void TlxDBSource::UnregisterControl(QObject* control, std::string_view) {
  auto it = std::find_if(RefreshList_.begin(), RefreshList_.end(),
                         [control](const auto& pair) { return pair.second.data() == control; });
  if (it != RefreshList_.end()) RefreshList_.erase(it);
}

void TlxDBSource::RefreshControls() { RefreshField({}); }

void TlxDBSource::RefreshField(std::string_view fieldName) {
  if (Refreshing_ || RefreshList_.empty()) return;
  if (HoldCount_ > 0) {
    // The field's name is not kept: once the hold ends, all controls are refreshed.
    RefreshHeld_ = true;
    return;
  }
  Refreshing_ = true;
  // Taken before any listener or control runs, so that changes they make during the pass stay in
  // the list for the next one.
  const std::uint64_t passStart = ChangeSerial();
  FireChange();
  // A control may leave the list while it reloads, so the pass runs over the list as it began;
  // passes do not nest, so one copy serves them all.
  PassList_ = RefreshList_;
  for (const auto& [name, target] : PassList_) {
    // An empty name on either side matches everything: a control without a field follows every
    // refresh, and RefreshControls reaches every control.
    if (!(name == fieldName || name.empty() || fieldName.empty())) continue;
    QObject* object = target.data();
    // The control was destroyed after the list was copied, perhaps by one refreshed earlier in
    // this pass.
    if (!object) continue;
    if (object->isWidgetType()) {
      QEvent event(DBRefreshEventType);
      QCoreApplication::sendEvent(object, &event);
    } else if (auto* component = qobject_cast<TlxDBComponent*>(object)) {
      component->DBRefresh();
    } else if (OnUpdateField) {
      OnUpdateField(object);
    }
  }
  // Every control that shows all records has seen the changes before the pass.
  if (passStart > ChangesBase_) {
    // With a base of 10, a pass begun at 14 and two changes made during it, the list holds 6
    // entries: the first 4 go, the base becomes 14 and the 2 new ones stay.
    const std::uint64_t seen = std::min<std::uint64_t>(passStart - ChangesBase_, Changes_.size());
    Changes_.erase(Changes_.begin(), Changes_.begin() + static_cast<std::ptrdiff_t>(seen));
    ChangesBase_ += seen;
  }
  Refreshing_ = false;
}

void TlxDBSource::DisableControls() { ++HoldCount_; }

void TlxDBSource::EnableControls() {
  // Holds nest, and only the last release goes on; a call without a hold is ignored.
  if (HoldCount_ == 0 || --HoldCount_ > 0) return;
  const bool refresh = RefreshHeld_;
  const bool change = ChangeHeld_ || RefreshHeld_;
  // Cleared before anything is called, since a listener may start a hold of its own.
  RefreshHeld_ = ChangeHeld_ = false;
  // A refresh pass fires OnChange itself, so the event is sent separately only when no pass will
  // run.
  if (refresh && !RefreshList_.empty() && !Refreshing_)
    RefreshControls();
  else if (change)
    FireChange();
}

void TlxDBSource::AddField(std::string_view name) {
  if (!DBData_) return;
  {
    // The count goes up just for the holder's call, so the listener adds no Unknown beside the
    // exact change noted below. It is back down before the refresh, where writes by controls must
    // count as foreign.
    QScopedValueRollback<int> own(OwnWrites_, OwnWrites_ + 1);
    DBData_->AddField(name);
  }
  NoteChange(TlxRecordChange::Replaced);
  RefreshField(name);
}

int TlxDBSource::FieldCount() const { return DBData_ ? DBData_->FieldCount() : 0; }

std::string TlxDBSource::FieldName(int column) const { return DBData_ ? DBData_->FieldName(column) : std::string(); }

// Needs a holder, which the callers check. The writes are not noted, as the Inserted entry already
// makes followers read the record.
void TlxDBSource::WriteDefaults(int row) {
  // An empty default written into a new, empty value would change nothing.
  QScopedValueRollback<int> own(OwnWrites_, OwnWrites_ + 1);
  for (const auto& def : DBFields_)
    if (!def.Default.empty()) DBData_->SetValueAt(def.Name, row, def.Default);
}

int TlxDBSource::Append() {
  if (!DBData_) return -1;
  {
    QScopedValueRollback<int> own(OwnWrites_, OwnWrites_ + 1);
    RecNo_ = DBData_->AppendRecord();
  }
  NoteChange(TlxRecordChange::Inserted, RecNo_);
  WriteDefaults(RecNo_);
  RefreshControls();
  return RecNo_;
}

int TlxDBSource::AppendRecords(const TlxRecordBatch& batch) {
  if (!DBData_ || batch.Count() == 0) return -1;
  const TlxControlsDisabled hold(*this);  // the defaults written report with the records, once
  const int before = RecordCount();
  int first = -1;
  {
    QScopedValueRollback<int> own(OwnWrites_, OwnWrites_ + 1);
    first = DBData_->AppendRecords(batch);
    for (const auto& def : DBFields_) {
      if (def.Default.empty()) continue;
      // Looked up once for each default instead of once for every record of the batch.
      const int column = TlxColumnOf(*DBData_, def.Name);
      for (int row = 0; row < batch.Count(); ++row) {
        bool given = false;
        for (std::size_t field = 0; field < batch.Columns().size(); ++field)
          given = given || (batch.Columns()[field] == column && batch.Given(row, field));
        // A value the batch gave is kept, even an empty one. If the first new row is 10, batch row
        // 2 is record 12.
        if (!given) DBData_->SetValueAt(def.Name, first + row, def.Default);
      }
    }
  }
  // The holder took none of the records, so RecNo_ stays where it was.
  if (RecordCount() == before) return -1;
  // A batch this large would fill the list by itself; one Replaced says the same.
  if (static_cast<std::size_t>(batch.Count()) > kChangesKept)
    NoteChange(TlxRecordChange::Replaced);
  else
    for (int row = first; row < RecordCount(); ++row) NoteChange(TlxRecordChange::Inserted, row);
  RecNo_ = first;
  RefreshControls();
  return first;
}

void TlxDBSource::Insert() {
  // Without a current record there is no place to insert before.
  if (RecNo_ < 0) {
    Append();
    return;
  }
  if (!DBData_) return;
  const int count = RecordCount();
  {
    QScopedValueRollback<int> own(OwnWrites_, OwnWrites_ + 1);
    DBData_->InsertRecord(RecNo_);
  }
  if (RecordCount() > count) NoteChange(TlxRecordChange::Inserted, RecNo_);
  WriteDefaults(RecNo_);
  RefreshControls();
}

void TlxDBSource::Delete() {
  if (!DBData_) return;
  const int count = RecordCount();
  {
    QScopedValueRollback<int> own(OwnWrites_, OwnWrites_ + 1);
    DBData_->DeleteRecord(RecNo_);
  }
  // Noted before RecNo_ moves, so the entry names the row that was deleted.
  if (RecordCount() < count) NoteChange(TlxRecordChange::Deleted, RecNo_);
  // Deleting the last of 3 records moves RecNo_ from 2 to 1; deleting the only record leaves -1,
  // meaning none.
  if (DBData_->RecordCount() <= RecNo_) --RecNo_;
  RefreshControls();
}

void TlxDBSource::Clear() {
  if (!DBData_) return;
  {
    QScopedValueRollback<int> own(OwnWrites_, OwnWrites_ + 1);
    DBData_->ClearRecords();
  }
  NoteChange(TlxRecordChange::Replaced);
  RecNo_ = -1;
  RefreshControls();
}

void TlxDBSource::First() {
  RecNo_ = DBData_ && DBData_->RecordCount() > 0 ? 0 : -1;
  RefreshControls();
}

void TlxDBSource::Last() {
  // An empty holder gives 0 - 1, the same -1 that stands for no record.
  RecNo_ = DBData_ ? DBData_->RecordCount() - 1 : -1;
  RefreshControls();
}

void TlxDBSource::Prior() {
  if (DBData_ && RecNo_ > 0) --RecNo_;
  RefreshControls();
}

void TlxDBSource::Next() {
  if (DBData_ && RecNo_ < DBData_->RecordCount() - 1) ++RecNo_;
  RefreshControls();
}

int TlxDBSource::RecordCount() const { return DBData_ ? DBData_->RecordCount() : 0; }

void TlxDBSource::SetRecNo(int row) {
  const int count = RecordCount();
  // With 5 records, 9 becomes 4 and -3 becomes 0.
  RecNo_ = count == 0 ? -1 : std::clamp(row, 0, count - 1);
  RefreshControls();
}

void TlxDBSource::SetValueAt(int row, std::string_view name, std::string_view text) {
  if (!DBData_) return;
  {
    QScopedValueRollback<int> own(OwnWrites_, OwnWrites_ + 1);
    DBData_->SetValueAt(name, row, text);
  }
  NoteChange(TlxRecordChange::Written, WrittenRecord(row));
  // Only a write to the current record starts a refresh here; one to another record waits in the
  // change list.
  if (row == RecNo_) RefreshField(name);
}

void TlxDBSource::SetValueAt(int row, std::string_view name, std::string_view text, const TlxSharedBytes& owner) {
  if (!DBData_) return;
  {
    QScopedValueRollback<int> own(OwnWrites_, OwnWrites_ + 1);
    // Goes through the field itself, because the holder's interface has no write that takes an
    // owner.
    if (TlxField* value = DBData_->FieldAt(name, row)) value->SetAsText(text, owner);
  }
  NoteChange(TlxRecordChange::Written, WrittenRecord(row));
  if (row == RecNo_) RefreshField(name);
}

std::string TlxDBSource::GetValueAt(int row, std::string_view name) const {
  return DBData_ ? DBData_->GetValueAt(name, row) : std::string();
}

void TlxDBSource::SetIntegerAt(int row, std::string_view name, std::int32_t value) {
  if (!DBData_) return;
  {
    QScopedValueRollback<int> own(OwnWrites_, OwnWrites_ + 1);
    DBData_->SetIntegerAt(name, row, value);
  }
  NoteChange(TlxRecordChange::Written, WrittenRecord(row));
  if (row == RecNo_) RefreshField(name);
}

std::int32_t TlxDBSource::GetIntegerAt(int row, std::string_view name) const {
  return DBData_ ? DBData_->GetIntegerAt(name, row) : 0;
}

TlxField* TlxDBSource::FieldAt(int row, std::string_view name) const {
  return DBData_ ? DBData_->FieldAt(name, row) : nullptr;
}

void TlxDBSource::LoadProgress(void* context, void* sender, int percent) {
  auto* source = static_cast<TlxDBSource*>(context);
  if (source->OnLoad) source->OnLoad(sender, percent);
}

void TlxDBSource::SaveProgress(void* context, void* sender, int percent) {
  auto* source = static_cast<TlxDBSource*>(context);
  if (source->OnSave) source->OnSave(sender, percent);
}

bool TlxDBSource::SaveToStream(QIODevice& stream) {
  if (!DBData_) return false;
  // Set at every save, so the holder reports to the source that is saving.
  DBData_->OnSaveProgress = {&TlxDBSource::SaveProgress, this};
  // Saving alters no record, so a change the holder reports meanwhile must not be noted as
  // Unknown.
  QScopedValueRollback<int> own(OwnWrites_, OwnWrites_ + 1);
  return DBData_->SaveToStream(stream);
}

bool TlxDBSource::HolderHasField(std::string_view name) const {
  for (int i = 0; i < DBData_->FieldCount(); ++i)
    if (TlxSameFieldName(DBData_->FieldName(i), name)) return true;
  return false;
}

bool TlxDBSource::LoadFromStream(QIODevice& stream) {
  if (!DBData_) return false;
  DBData_->OnLoadProgress = {&TlxDBSource::LoadProgress, this};
  bool ok = false;
  {
    QScopedValueRollback<int> own(OwnWrites_, OwnWrites_ + 1);
    ok = DBData_->LoadFromStream(stream);
  }
  // Noted even when the load failed, as part of the records may have been replaced by then.
  NoteChange(TlxRecordChange::Replaced);
  if (DBData_->RecordCount() > 0) RecNo_ = 0;
  if (DBData_->Capabilities() & TlxCustomDBData::CanAddFields) {
    Refreshing_ = true;
    for (const auto& def : DBFields_) {
      // A field the stream brought keeps its values; only one it lacked is added and given its
      // default in every record.
      if (HolderHasField(def.Name)) continue;
      AddField(def.Name);
      {
        QScopedValueRollback<int> own(OwnWrites_, OwnWrites_ + 1);
        for (int row = 0; row < DBData_->RecordCount(); ++row) DBData_->SetValueAt(def.Name, row, def.Default);
      }
      // Opened for one refresh now that the defaults are in place, so no control shows the field
      // half filled; then closed again for the next AddField.
      Refreshing_ = false;
      RefreshField(def.Name);
      Refreshing_ = true;
    }
    Refreshing_ = false;
  }
  RefreshControls();
  return ok;
}
