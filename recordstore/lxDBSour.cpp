#include "lxDBSour.h"

#include <algorithm>

#include <QCoreApplication>
#include <QEvent>

TlxDBSource::TlxDBSource(QObject* owner) : QObject(owner) {}

TlxDBSource::~TlxDBSource() {
  Destroying_ = true;
  // A holder that outlives its source must not call back into it.
  if (DBData_ && DBData_->OnChange().Context == this) DBData_->SetOnChange({});
}

void TlxDBSource::HolderListener(void* context, void*) {
  auto* source = static_cast<TlxDBSource*>(context);
  if (source->Destroying_) return;
  if (source->HoldCount_ > 0) {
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
}

void TlxDBSource::Loaded() {
  if (DBData_ && (DBData_->Capabilities() & TlxCustomDBData::CanAddFields)) {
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

void TlxDBSource::UnregisterControl(QObject* control, std::string_view) {
  auto it = std::find_if(RefreshList_.begin(), RefreshList_.end(),
                         [control](const auto& pair) { return pair.second.data() == control; });
  if (it != RefreshList_.end()) RefreshList_.erase(it);
}

void TlxDBSource::RefreshControls() { RefreshField({}); }

void TlxDBSource::RefreshField(std::string_view fieldName) {
  if (Refreshing_ || RefreshList_.empty()) return;
  if (HoldCount_ > 0) {
    RefreshHeld_ = true;
    return;
  }
  Refreshing_ = true;
  FireChange();
  // A control may leave the list while it reloads, so the pass runs over the list as it began.
  const auto pairs = RefreshList_;
  for (const auto& [name, target] : pairs) {
    if (!(name == fieldName || name.empty() || fieldName.empty())) continue;
    QObject* object = target.data();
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
  Refreshing_ = false;
}

void TlxDBSource::DisableControls() { ++HoldCount_; }

void TlxDBSource::EnableControls() {
  if (HoldCount_ == 0 || --HoldCount_ > 0) return;
  const bool refresh = RefreshHeld_;
  const bool change = ChangeHeld_ || RefreshHeld_;
  RefreshHeld_ = ChangeHeld_ = false;
  if (refresh && !RefreshList_.empty() && !Refreshing_)
    RefreshControls();
  else if (change)
    FireChange();
}

void TlxDBSource::AddField(std::string_view name) {
  if (!DBData_) return;
  DBData_->AddField(name);
  RefreshField(name);
}

int TlxDBSource::FieldCount() const { return DBData_ ? DBData_->FieldCount() : 0; }

std::string TlxDBSource::FieldName(int column) const { return DBData_ ? DBData_->FieldName(column) : std::string(); }

void TlxDBSource::WriteDefaults(int row) {
  // An empty default written into a new, empty value would change nothing.
  for (const auto& def : DBFields_)
    if (!def.Default.empty()) DBData_->SetValueAt(def.Name, row, def.Default);
}

int TlxDBSource::Append() {
  if (!DBData_) return -1;
  RecNo_ = DBData_->AppendRecord();
  WriteDefaults(RecNo_);
  RefreshControls();
  return RecNo_;
}

void TlxDBSource::Insert() {
  if (RecNo_ < 0) {
    Append();
    return;
  }
  if (!DBData_) return;
  DBData_->InsertRecord(RecNo_);
  WriteDefaults(RecNo_);
  RefreshControls();
}

void TlxDBSource::Delete() {
  if (!DBData_) return;
  DBData_->DeleteRecord(RecNo_);
  if (DBData_->RecordCount() <= RecNo_) --RecNo_;
  RefreshControls();
}

void TlxDBSource::Clear() {
  if (!DBData_) return;
  DBData_->ClearRecords();
  RecNo_ = -1;
  RefreshControls();
}

void TlxDBSource::First() {
  RecNo_ = DBData_ && DBData_->RecordCount() > 0 ? 0 : -1;
  RefreshControls();
}

void TlxDBSource::Last() {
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
  RecNo_ = count == 0 ? -1 : std::clamp(row, 0, count - 1);
  RefreshControls();
}

void TlxDBSource::SetValueAt(int row, std::string_view name, std::string_view text) {
  if (!DBData_) return;
  DBData_->SetValueAt(name, row, text);
  if (row == RecNo_) RefreshField(name);
}

void TlxDBSource::SetValueAt(int row, std::string_view name, std::string_view text, const TlxSharedBytes& owner) {
  if (!DBData_) return;
  if (TlxField* value = DBData_->FieldAt(name, row)) value->SetAsText(text, owner);
  if (row == RecNo_) RefreshField(name);
}

std::string TlxDBSource::GetValueAt(int row, std::string_view name) const {
  return DBData_ ? DBData_->GetValueAt(name, row) : std::string();
}

void TlxDBSource::SetIntegerAt(int row, std::string_view name, std::int32_t value) {
  if (!DBData_) return;
  DBData_->SetIntegerAt(name, row, value);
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
  DBData_->OnSaveProgress = {&TlxDBSource::SaveProgress, this};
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
  const bool ok = DBData_->LoadFromStream(stream);
  if (DBData_->RecordCount() > 0) RecNo_ = 0;
  if (DBData_->Capabilities() & TlxCustomDBData::CanAddFields) {
    Refreshing_ = true;
    for (const auto& def : DBFields_) {
      if (HolderHasField(def.Name)) continue;
      AddField(def.Name);
      for (int row = 0; row < DBData_->RecordCount(); ++row) DBData_->SetValueAt(def.Name, row, def.Default);
      Refreshing_ = false;
      RefreshField(def.Name);
      Refreshing_ = true;
    }
    Refreshing_ = false;
  }
  RefreshControls();
  return ok;
}
