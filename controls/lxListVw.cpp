#include "lxListVw.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <QHeaderView>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyleOptionHeader>
#include <QStyleOptionSlider>
#include <QTimer>

#include "lxButton.h"

namespace {

// The column header. The flat one paints its sections in the form's colour with a thin line
// between them, and its sections do not press; the other is the style's own, pressing like buttons.
class TlxListHeader : public QHeaderView {
 public:
  TlxListHeader(bool flat, QWidget* parent) : QHeaderView(Qt::Horizontal, parent), Flat_(flat) {
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setSectionsMovable(false);
    setHighlightSections(false);
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QHeaderView::paintEvent(event);
    if (!Flat_) return;
    // The area right of the last column would otherwise keep the style's raised look.
    const int end = length() - offset();
    if (end < viewport()->width()) {
      QPainter painter(viewport());
      painter.fillRect(QRect(end, 0, viewport()->width() - end, viewport()->height()),
                       palette().color(QPalette::Window));
    }
  }

  void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override {
    if (!Flat_) {
      QHeaderView::paintSection(painter, rect, logicalIndex);
      return;
    }
    const QPalette& colours = palette();
    painter->fillRect(rect, colours.color(QPalette::Window));
    painter->fillRect(QRect(rect.right(), rect.top() + 2, 1, rect.height() - 4), colours.color(QPalette::Mid));
    QStyleOptionHeader option;
    initStyleOption(&option);
    option.rect = rect.adjusted(0, 0, -1, 0);
    option.section = logicalIndex;
    option.text = model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString();
    option.textAlignment = defaultAlignment();
    style()->drawControl(QStyle::CE_HeaderLabel, &option, painter, this);
  }

 private:
  bool Flat_;
};

// A scroll bar in the form's colours: a plain track, a flat thumb with a thin frame, and the
// style's arrows without their bevel. Layout and mouse handling stay the style's.
class TlxFlatScrollBar : public QScrollBar {
 public:
  using QScrollBar::QScrollBar;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QPalette& colours = palette();
    painter.fillRect(rect(), colours.color(QPalette::Window));
    const auto part = [&](QStyle::SubControl control) {
      return style()->subControlRect(QStyle::CC_ScrollBar, &option, control, this);
    };
    const bool horizontal = orientation() == Qt::Horizontal;
    const std::pair<QStyle::SubControl, QStyle::PrimitiveElement> arrows[] = {
        {QStyle::SC_ScrollBarSubLine, horizontal ? QStyle::PE_IndicatorArrowLeft : QStyle::PE_IndicatorArrowUp},
        {QStyle::SC_ScrollBarAddLine, horizontal ? QStyle::PE_IndicatorArrowRight : QStyle::PE_IndicatorArrowDown}};
    for (const auto& [control, arrow] : arrows) {
      const QRect bounds = part(control);
      if (bounds.isEmpty()) continue;
      if ((option.activeSubControls & control) && (option.state & QStyle::State_Sunken))
        painter.fillRect(bounds, colours.color(QPalette::Midlight));
      QStyleOption arrowOption;
      arrowOption.initFrom(this);
      arrowOption.rect = bounds.adjusted(2, 2, -2, -2);
      style()->drawPrimitive(arrow, &arrowOption, &painter, this);
    }
    const QRect thumb = part(QStyle::SC_ScrollBarSlider);
    if (maximum() > minimum() && !thumb.isEmpty()) {
      painter.fillRect(thumb, colours.color(QPalette::Button));
      painter.setPen(colours.color(QPalette::Mid));
      painter.drawRect(thumb.adjusted(0, 0, -1, -1));
    }
  }
};

QIcon Picture(const TlxImageList* images, int index) {
  if (!images || index < 0 || index >= images->Count()) return {};
  QPixmap picture(images->Width(), images->Height());
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  images->Draw(painter, QPoint(0, 0), index, QIcon::Normal);
  painter.end();
  return QIcon(picture);
}

}  // namespace

void TlxListViewDBFields::Assign(std::string& member, std::string_view value) {
  if (member == value) return;
  member.assign(value);
  Owner_.LoadValue();
}

// Only a source it leaves makes the view enabled as to records: binding a view that never had a
// source to an empty one keeps it enabled.
TlxCustomListView::TlxCustomListView(QWidget* parent)
    : TlxSplitEnabled(parent),
      Link_(
          *this, [this] { LoadValue(); }, [this] { SetRecordEnabled(true); }) {
  // The view starts enabled although no record has been seen; losing a record disables it.
  StartWithoutRecord();
  // Report view: a flat list of rows with a column header, chosen as whole rows.
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);
  setAllColumnsShowFocus(true);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setColumnCount(0);
  RecreateHeader();
}

void TlxCustomListView::SetFlatHeader(bool value) {
  if (value == FlatHeader_) return;
  FlatHeader_ = value;
  RecreateHeader();
}

void TlxCustomListView::RecreateHeader() {
  const QHeaderView* old = header();
  std::vector<int> widths;
  for (int column = 0; column < columnCount(); ++column) widths.push_back(old->sectionSize(column));
  // The tree view deletes the header it replaces.
  setHeader(new TlxListHeader(FlatHeader_, this));
  // The tree view sets these from its own state when it takes a header.
  header()->setStretchLastSection(false);
  header()->setSectionsClickable(!FlatHeader_);
  for (int column = 0; column < static_cast<int>(widths.size()); ++column) setColumnWidth(column, widths[column]);
}

void TlxCustomListView::SetFlatScrollBars(bool value) {
  if (value == FlatScrollBars_) return;
  FlatScrollBars_ = value;
  // The scroll area deletes the bars it replaces.
  const auto make = [value](Qt::Orientation orientation) {
    return value ? new TlxFlatScrollBar(orientation) : new QScrollBar(orientation);
  };
  setVerticalScrollBar(make(Qt::Vertical));
  setHorizontalScrollBar(make(Qt::Horizontal));
}

TlxImageList* TlxCustomListView::SmallImages() const { return SmallImages_.data(); }

void TlxCustomListView::SetSmallImages(TlxImageList* images) {
  if (images == SmallImages_) return;
  SmallImages_ = images;
  LoadValue();
}

std::string TlxCustomListView::GetColumnField(int index) const {
  if (index < 0 || index >= columnCount()) return {};
  // The captions seldom change, so each keeps its name converted beside it.
  if (Captions_.size() <= static_cast<std::size_t>(index)) Captions_.resize(static_cast<std::size_t>(index) + 1);
  auto& [caption, converted] = Captions_[static_cast<std::size_t>(index)];
  const QString text = headerItem()->text(index);
  if (text != caption) {
    caption = text;
    converted = text.toStdString();
  }
  std::string name = converted;
  if (OnGetColumnField) OnGetColumnField(const_cast<TlxCustomListView*>(this), index, name);
  return name;
}

void TlxCustomListView::LoadValue() {
  Link_.Load([this](TlxDBSource& source) { LoadRows(source); });
}

void TlxCustomListView::LoadRows(TlxDBSource& source) {
  const int columns = columnCount();
  // Asked first: a column field handler may refresh the source, which drops changes.
  std::vector<std::string>& fields = Scratch_.Fields;
  fields.resize(static_cast<std::size_t>(columns));
  for (int column = 0; column < columns; ++column) fields[static_cast<std::size_t>(column)] = GetColumnField(column);
  std::vector<TlxRecordChange>& changes = Scratch_.Changes;
  const bool sameFields = fields == ShownFields_;
  const bool follow = RowsFollow_ && source.Refreshing() && sameFields && source.ChangesSince(ShownSerial_, changes);
  ShownSerial_ = source.ChangeSerial();
  if (!sameFields) ShownFields_ = fields;
  RowsFollow_ = false;
  if (source.RecNo() == -1) {
    SetRecordEnabled(false);
    clear();
    RowsFollow_ = source.RecordCount() == 0;
    return;
  }
  SetRecordEnabled(true);
  if (columns == 0) return;
  if (!follow || !FollowChanges(source, changes, fields)) ReloadRows(source, fields);
  RowsFollow_ = true;
}

bool TlxCustomListView::FollowChanges(const TlxDBSource& source, const std::vector<TlxRecordChange>& changes,
                                      const std::vector<std::string>& fields) {
  // Beyond this many rows to fill, a refill of every row costs less than keeping their places.
  constexpr std::size_t kMostRows = 256;
  std::vector<int>& fill = Scratch_.Fill;  // rows to fill once every row stands where its record does
  std::vector<QTreeWidgetItem*>& fresh = Scratch_.Inserted;
  fill.clear();
  fresh.clear();
  bool unknown = false;
  for (const TlxRecordChange& change : changes) {
    const int row = change.Row;
    const int rows = topLevelItemCount();
    switch (change.What) {
      case TlxRecordChange::Inserted:
        if (row < 0 || row > rows) return false;
        fresh.push_back(new QTreeWidgetItem);
        insertTopLevelItem(row, fresh.back());
        for (int& other : fill) other += other >= row ? 1 : 0;
        fill.push_back(row);
        break;
      case TlxRecordChange::Deleted:
        if (row < 0 || row >= rows) return false;
        delete takeTopLevelItem(row);
        std::erase(fill, row);
        for (int& other : fill) other -= other > row ? 1 : 0;
        break;
      case TlxRecordChange::Written:
        if (row < 0 || row >= rows) return false;
        fill.push_back(row);
        break;
      case TlxRecordChange::Unknown:
        unknown = true;
        break;
      case TlxRecordChange::Replaced:
        return false;
    }
    if (fill.size() > kMostRows) return false;
  }
  if (topLevelItemCount() != source.RecordCount()) return false;
  if (unknown) {
    RefillAllRows(source, fields);
    return true;
  }
  std::sort(fill.begin(), fill.end());
  fill.erase(std::unique(fill.begin(), fill.end()), fill.end());
  for (const int row : fill) {
    QTreeWidgetItem& item = *topLevelItem(row);
    // A row inserted here is laid out and painted anew: its first texts need not tell the view.
    const bool inserted = std::find(fresh.begin(), fresh.end(), &item) != fresh.end();
    const QSignalBlocker quiet(inserted ? model() : nullptr);
    FillRow(item, row, fields);
  }
  return true;
}

void TlxCustomListView::ReloadRows(const TlxDBSource& source, const std::vector<std::string>& fields) {
  const int count = source.RecordCount();
  if (count == topLevelItemCount()) {
    // The rows keep their items, and with them the current row and the selection.
    for (int record = 0; record < count; ++record) FillRow(*topLevelItem(record), record, fields);
    return;
  }
  clear();
  QList<QTreeWidgetItem*> rows;
  rows.reserve(count);
  for (int record = 0; record < count; ++record) {
    rows.append(new QTreeWidgetItem);
    FillRow(*rows.back(), record, fields);
  }
  addTopLevelItems(rows);
}

void TlxCustomListView::RefillAllRows(const TlxDBSource& source, const std::vector<std::string>& fields) {
  if (RefilledThisTurn_) {
    RefillPending_ = true;
    return;
  }
  RefilledThisTurn_ = true;
  QTimer::singleShot(0, this, &TlxCustomListView::EndRefillTurn);
  ReloadRows(source, fields);
}

void TlxCustomListView::EndRefillTurn() {
  RefilledThisTurn_ = false;
  if (!RefillPending_) return;
  RefillPending_ = false;
  LoadValue();
}

void TlxCustomListView::FillRow(QTreeWidgetItem& row, int record, const std::vector<std::string>& fields) const {
  const TlxDBSource& source = *DBSource();
  const TlxTextCodec& codec = source.TextCodec();
  row.setText(0, codec.ToText(source.GetValueAt(record, fields[0])));
  const TlxListViewDBFields& shown = DBFields_;
  if (!shown.ImageIndex().empty()) {
    const int image = source.GetIntegerAt(record, shown.ImageIndex());
    row.setData(0, ListImageIndexRole, image);
    row.setIcon(0, Picture(SmallImages_, image));
  }
  if (!shown.CheckMarks().empty()) {
    const bool checked = source.GetValueAt(record, shown.CheckMarks()) == shown.CheckValue();
    row.setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
  }
  for (std::size_t column = 1; column < fields.size(); ++column)
    row.setText(static_cast<int>(column), codec.ToText(source.GetValueAt(record, fields[column])));
}

bool TlxCustomListView::event(QEvent* event) { return Link_.Refresh(event) || QTreeWidget::event(event); }
