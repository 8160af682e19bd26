// The binding of one control to one field of a data source, written once for every bound control:
// registration with the source, attach and detach, the refresh message and the echo guard.
//
// A control owns a TlxFieldLink and supplies the two halves that are its own: how it shows the
// current record (its LoadValue, which runs its body through Load) and what it writes when the
// user changed it (through Write). Both run with Syncing set, so the text a load puts in does not
// write back, and the refresh that a write causes does not reload the writer.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include <QPointer>
#include <QScopedValueRollback>

#include "lxDBSour.h"

class QEvent;

class TlxFieldLink {
 public:
  // Most controls are refreshed on every pass of their source; a list box only on passes for its
  // own field (or for all fields).
  enum Registration { ForAllFields, ForOwnField };

  // `load` is the control's LoadValue; `detached` runs when the control leaves a source it was
  // bound to (it makes the control enabled as to records).
  TlxFieldLink(QObject& control, std::function<void()> load, std::function<void()> detached,
               Registration registration = ForAllFields);
  ~TlxFieldLink();
  TlxFieldLink(const TlxFieldLink&) = delete;
  TlxFieldLink& operator=(const TlxFieldLink&) = delete;

  TlxDBSource* Source() const { return Source_.data(); }
  // A different source: detach, store, attach. False when it was the same.
  bool SetSource(TlxDBSource* source);
  const std::string& Field() const { return Field_; }
  // A different name is stored and loaded; a registration that carries the name registers anew.
  // False when it was the same.
  bool SetField(std::string_view field);

  // Registers with the source once, however often it runs, then loads.
  void Attach();
  void Detach();

  bool Syncing() const { return Syncing_; }

  // The source's refresh message: the control reloads unless it is itself syncing. True when
  // `event` was the refresh message.
  bool Refresh(const QEvent* event);

  // The body of a LoadValue: runs show(source) with Syncing set; nothing without a source.
  template <class Show>
  void Load(Show&& show) {
    if (!Source_) return;
    QScopedValueRollback<bool> syncing(Syncing_, true);
    std::forward<Show>(show)(*Source_);
  }

  // Runs change() with Syncing set, bound or not: for a control that puts in text of its own.
  template <class Change>
  void Quietly(Change&& change) {
    QScopedValueRollback<bool> syncing(Syncing_, true);
    std::forward<Change>(change)();
  }

  // The write-back of a user's change: runs write(source) with Syncing set, unless there is no
  // source or a load or write is running.
  template <class Change>
  void Write(Change&& write) {
    if (!Source_ || Syncing_) return;
    QScopedValueRollback<bool> syncing(Syncing_, true);
    std::forward<Change>(write)(*Source_);
  }

 private:
  QObject& Control_;
  std::function<void()> Load_;
  std::function<void()> Detached_;
  Registration Registration_;
  QPointer<TlxDBSource> Source_;
  QPointer<TlxDBSource> RegisteredWith_;
  std::string Field_;
  bool Syncing_ = false;
};
