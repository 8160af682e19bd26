// The data-bound list view: one row per record of a data source, in record order, in report view.
// The column captions name the fields shown (the first column is the row's caption); it only reads
// its source, and choosing a row never moves the source's cursor.
//
// For subclasses (the flat list view builds on this class):
// - The enabled state has the form's and the binding's halves (TlxSplitEnabled, lxEnabled.h); the
//   view starts enabled without having seen a record.
// - LoadValue and event are virtual.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <QPointer>
#include <QTreeWidget>

#include "lxDBLink.h"
#include "lxDBSour.h"
#include "lxEnabled.h"

class TlxCustomListView;
class TlxImageList;

// May rename the field that column `index` shows; `text` comes in as the column's caption.
using TlxIStringEvent = std::function<void(QObject* sender, std::int32_t index, std::string& text)>;

// The item data role (column 0) that holds a row's image index when the view sets images.
inline constexpr int ListImageIndexRole = Qt::UserRole + 1;

// The view's field mapping for check marks and images; owned by the view, and every change of a
// value reloads it.
class TlxListViewDBFields {
 public:
  explicit TlxListViewDBFields(TlxCustomListView& owner) : Owner_(owner) {}
  TlxListViewDBFields(const TlxListViewDBFields&) = delete;
  TlxListViewDBFields& operator=(const TlxListViewDBFields&) = delete;

  TlxCustomListView& Owner() const { return Owner_; }

  // The field whose value decides each row's check mark; empty: check marks are not set.
  const std::string& CheckMarks() const { return CheckMarks_; }
  void SetCheckMarks(std::string_view value) { Assign(CheckMarks_, value); }
  // The value of that field that means checked (exact, case-sensitive).
  const std::string& CheckValue() const { return CheckValue_; }
  void SetCheckValue(std::string_view value) { Assign(CheckValue_, value); }
  // The field holding each row's image index; empty: images are not set.
  const std::string& ImageIndex() const { return ImageIndex_; }
  void SetImageIndex(std::string_view value) { Assign(ImageIndex_, value); }

 private:
  void Assign(std::string& member, std::string_view value);

  TlxCustomListView& Owner_;
  std::string CheckMarks_;
  std::string CheckValue_;
  std::string ImageIndex_;
};

class TlxCustomListView : public TlxSplitEnabled<QTreeWidget> {
  Q_OBJECT
 public:
  // A report view without columns; setHeaderLabels gives it the columns and the fields they show.
  explicit TlxCustomListView(QWidget* parent = nullptr);

  TlxDBSource* DBSource() const { return Link_.Source(); }
  void SetDBSource(TlxDBSource* source) { Link_.SetSource(source); }

  TlxListViewDBFields& DBFields() { return DBFields_; }
  const TlxListViewDBFields& DBFields() const { return DBFields_; }

  // The column header without the button look: its sections lie flat and do not press.
  bool FlatHeader() const { return FlatHeader_; }
  void SetFlatHeader(bool value);
  // Scroll bars drawn flat in the form's colours.
  bool FlatScrollBars() const { return FlatScrollBars_; }
  void SetFlatScrollBars(bool value);

  // The pictures that rows show by their image index; a plain reference the view does not own.
  TlxImageList* SmallImages() const;
  void SetSmallImages(TlxImageList* images);

  TlxIStringEvent OnGetColumnField;

  // The name of the field column `index` shows: its caption, as OnGetColumnField may rename it;
  // empty for an index that is no column.
  std::string GetColumnField(int index) const;

  // True only while the view loads its rows.
  bool Syncing() const { return Link_.Syncing(); }

 protected:
  // Brings the rows up to date with the source. In a refresh pass the rows follow the records the
  // source says changed: a record added is a row inserted, a record written a row refilled.
  // Otherwise, or when the source cannot say, every row is refilled in place, or the rows are
  // rebuilt when their number changed.
  virtual void LoadValue();

  bool event(QEvent* event) override;

 private:
  friend class TlxListViewDBFields;

  void LoadRows(TlxDBSource& source);
  // Applies the source's changes; false when they do not bring the rows up to date.
  bool FollowChanges(const TlxDBSource& source, const std::vector<TlxRecordChange>& changes,
                     const std::vector<std::string>& fields);
  void ReloadRows(const TlxDBSource& source, const std::vector<std::string>& fields);
  // `fields` holds the field each column shows.
  void FillRow(QTreeWidgetItem& row, int record, const std::vector<std::string>& fields) const;
  // The holder changed behind its source's back, so any row may be out of date: every row is
  // refilled, at once for the first such pass of an event-loop turn and once more when the loop
  // turns for those after it, so that a run of such changes costs one refill, not one a record.
  void RefillAllRows(const TlxDBSource& source, const std::vector<std::string>& fields);
  void EndRefillTurn();
  // A new header with or without the button look, keeping the column widths.
  void RecreateHeader();

  TlxFieldLink Link_;
  QPointer<TlxImageList> SmallImages_;
  TlxListViewDBFields DBFields_{*this};
  bool FlatHeader_ = false;
  bool FlatScrollBars_ = false;
  bool RowsFollow_ = false;               // the rows show the records as of ShownSerial_
  std::uint64_t ShownSerial_ = 0;         // the source's change serial when the rows were last loaded
  std::vector<std::string> ShownFields_;  // the fields the columns showed then
  mutable std::vector<std::pair<QString, std::string>> Captions_;  // each column's caption and its name
  // What a load works with, kept between loads so that a small one allocates nothing.
  struct {
    std::vector<std::string> Fields;
    std::vector<TlxRecordChange> Changes;
    std::vector<int> Fill;
    std::vector<QTreeWidgetItem*> Inserted;
  } Scratch_;
  bool RefilledThisTurn_ = false;
  bool RefillPending_ = false;
};
