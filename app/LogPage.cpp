#include "LogPage.h"

#include <algorithm>

#include <QAbstractListModel>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QSaveFile>
#include <QStyledItemDelegate>

#include "PageText.h"

namespace {

// A relayout of the list costs in proportion to its rows, and so does its repaint when it scrolls.
// New lines wait a few frames, and longer when showing the last ones took long, so that showing
// them stays a fiftieth of the time.
constexpr qint64 kLeastGapMs = 50;
constexpr qint64 kTimeShare = 50;

// All rows are as wide as the widest line, so the list keeps its uniform rows and still shows
// every line whole.
class WidestLineDelegate : public QStyledItemDelegate {
 public:
  WidestLineDelegate(const int& widest, QObject* parent) : QStyledItemDelegate(parent), Widest_(widest) {}
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QSize own = QStyledItemDelegate::sizeHint(option, index);
    return QSize(std::max(own.width(), Widest_), own.height());
  }

 private:
  const int& Widest_;
};

// Whether the font's own glyphs show the whole line: Latin-1 needs no fallback font, whose glyphs
// may be wider.
bool OneFont(const QString& line) {
  return std::all_of(line.begin(), line.end(), [](QChar c) { return c.unicode() < 0x100; });
}

}  // namespace

// The log's lines; those appended since the last ShowAppended are kept but not yet rows.
class TLogModel : public QAbstractListModel {
 public:
  using QAbstractListModel::QAbstractListModel;

  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : Shown_; }
  QVariant data(const QModelIndex& index, int role) const override {
    const bool shown = index.isValid() && index.row() < Shown_;
    return shown && role == Qt::DisplayRole ? QVariant(Lines_[index.row()]) : QVariant();
  }

  const QStringList& Lines() const { return Lines_; }
  void Append(const QString& line) { Lines_.append(line); }
  // The lines appended since the last call become rows, all in one insertion; the first of them,
  // or -1 when there were none.
  int ShowAppended() {
    const int first = Shown_;
    if (first == Lines_.size()) return -1;
    beginInsertRows({}, first, static_cast<int>(Lines_.size()) - 1);
    Shown_ = static_cast<int>(Lines_.size());
    endInsertRows();
    return first;
  }
  void Clear() {
    beginResetModel();
    Lines_.clear();
    Shown_ = 0;
    endResetModel();
  }

 private:
  QStringList Lines_;
  int Shown_ = 0;
};

TLogLines::TLogLines(QWidget* parent) : TlxFlat97(parent), Lines_(new TLogModel(this)) {
  SetBorderStyle(lxbsWin97);
  // The colour rule gives every state of the palette one colour once it has applied.
  Priming_ = true;
  SyncFlatColor();
  Priming_ = false;
  SyncFlatColor();
  setModel(Lines_);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setUniformItemSizes(true);
  setTextElideMode(Qt::ElideNone);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setItemDelegate(new WidestLineDelegate(Widest_, this));
  setContextMenuPolicy(Qt::ActionsContextMenu);
  auto* copy = new QAction(tr("&Copy"), this);
  copy->setObjectName(QStringLiteral("miLogCopy"));
  copy->setShortcut(QKeySequence::Copy);
  copy->setShortcutContext(Qt::WidgetShortcut);
  connect(copy, &QAction::triggered, this, &TLogLines::CopyLines);
  addAction(copy);
  auto* save = new QAction(tr("&Save..."), this);
  save->setObjectName(QStringLiteral("miLogSave"));
  connect(save, &QAction::triggered, this, &TLogLines::SaveLines);
  addAction(save);
  ShowTimer_.setSingleShot(true);
  connect(&ShowTimer_, &QTimer::timeout, this, &TLogLines::ShowNewLines);
}

void TLogLines::AddLine(const QString& line) {
  Lines_->Append(line);
  if (ShowTimer_.isActive()) return;
  const qint64 gap = std::max(kLeastGapMs, ShowNanoseconds_ * kTimeShare / 1'000'000);
  const qint64 since = SinceShown_.isValid() ? SinceShown_.elapsed() : gap;
  ShowTimer_.start(static_cast<int>(std::max<qint64>(0, gap - since)));
}

void TLogLines::ShowNewLines() {
  QElapsedTimer took;
  took.start();
  const int first = Lines_->ShowAppended();
  if (first < 0) return;
  const QStringList& lines = Lines_->Lines();
  // The widest line so far sets every row's width; a wider one lays the rows out again.
  const int margins = 2 * style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 8;
  int widest = Widest_;
  const int widestGlyph = fontMetrics().maxWidth();
  for (int row = first; row < lines.size(); ++row) {
    // A line that could not pass the widest even in its font's widest glyph is not laid out to measure it.
    if (static_cast<qint64>(lines[row].size()) * widestGlyph + margins <= widest && OneFont(lines[row])) continue;
    widest = std::max(widest, fontMetrics().horizontalAdvance(lines[row]) + margins);
  }
  if (widest > Widest_) {
    Widest_ = widest;
    doItemsLayout();
  }
  // The newest line alone is selected, however many the user had selected before; making it
  // current scrolls it into view.
  selectionModel()->setCurrentIndex(Lines_->index(static_cast<int>(lines.size()) - 1),
                                    QItemSelectionModel::ClearAndSelect);
  ShowNanoseconds_ = took.nsecsElapsed();
  SinceShown_.start();
}

void TLogLines::ClearLines() {
  ShowTimer_.stop();
  Lines_->Clear();
  Widest_ = 0;
  ShowNanoseconds_ = 0;
}

int TLogLines::Count() const { return static_cast<int>(Lines_->Lines().size()); }

QString TLogLines::Line(int row) const { return Lines_->Lines().value(row); }

QString TLogLines::LinesText() const {
  QString text;
  for (const QString& line : Lines_->Lines()) text += line + QLatin1Char('\n');
  return text;
}

QString TLogLines::SelectedText() const {
  QModelIndexList selected = selectionModel()->selectedRows();
  if (selected.isEmpty()) return LinesText();
  std::sort(selected.begin(), selected.end());
  QString text;
  for (const QModelIndex& row : selected) text += Line(row.row()) + QLatin1Char('\n');
  return text;
}

void TLogLines::CopyLines() const { QApplication::clipboard()->setText(SelectedText()); }

void TLogLines::SaveLines() {
  const QString path = AskSaveFile ? AskSaveFile() : QString();
  if (path.isEmpty()) return;
  const QByteArray bytes = LinesText().toUtf8();
  QSaveFile file(path);
  QString reason;
  if (!file.open(QIODevice::WriteOnly))
    reason = file.errorString();
  else if (file.write(bytes) != bytes.size() || !CommitWhole(file, reason))
    reason = reason.isEmpty() ? file.errorString() : reason;
  if (!reason.isEmpty() && ReportError) ReportError(FileMessage("written", path, reason));
}
