/*
 * Keeps a control registered with at most one data source and calls its load function whenever
 * source, field or record data change. RegisteredWith_ records where the registration really
 * stands, apart from the wanted Source_, so a repeated Attach only loads.
 */
#include "lxDBLink.h"

#include <QEvent>

TlxFieldLink::TlxFieldLink(QObject& control, std::function<void()> load, std::function<void()> detached,
                           Registration registration)
    : Control_(control), Load_(std::move(load)), Detached_(std::move(detached)), Registration_(registration) {}

TlxFieldLink::~TlxFieldLink() {
  if (RegisteredWith_) RegisteredWith_->UnregisterControl(&Control_);
}

bool TlxFieldLink::SetSource(TlxDBSource* source) {
  if (source == Source_) return false;
  Detach();
  Source_ = source;
  Attach();
  return true;
}

bool TlxFieldLink::SetField(std::string_view field) {
  if (field == Field_) return false;
  if (Registration_ == ForOwnField) {
    // The registration carries the field name, so it is withdrawn under the old name and made
    // anew; otherwise the source would go on refreshing for the old field.
    Detach();
    Field_.assign(field);
    Attach();
  } else {
    Field_.assign(field);
    Load_();
  }
  return true;
}

void TlxFieldLink::Attach() {
  if (Source_ && RegisteredWith_ != Source_) {
    Source_->RegisterControl(&Control_, Registration_ == ForOwnField ? std::string_view(Field_) : std::string_view());
    RegisteredWith_ = Source_;
  }
  Load_();
}

void TlxFieldLink::Detach() {
  const bool bound = RegisteredWith_;
  if (bound) RegisteredWith_->UnregisterControl(&Control_);
  RegisteredWith_ = nullptr;
  if (bound && Detached_) Detached_();
}

bool TlxFieldLink::Refresh(const QEvent* event) {
  if (event->type() != DBRefreshEventType) return false;
  if (!Syncing_) Load_();
  return true;
}
