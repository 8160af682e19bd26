#include "LogPage.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QSaveFile>
#include <QStyledItemDelegate>

#include "PageText.h"

namespace {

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

}  // namespace

TLogLines::TLogLines(QWidget* parent) : TlxListbox97(parent) {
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
}

void TLogLines::AddLine(const QString& line) {
  addItem(line);
  // The widest line so far sets every row's width; a wider one lays the rows out again.
  const int width = fontMetrics().horizontalAdvance(line) + 2 * style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 8;
  if (width > Widest_) {
    Widest_ = width;
    doItemsLayout();
  }
  // The new line alone is selected, however many the user had selected before.
  setCurrentRow(count() - 1, QItemSelectionModel::ClearAndSelect);
}

void TLogLines::ClearLines() {
  clear();
  Widest_ = 0;
}

QString TLogLines::LinesText() const {
  QString text;
  for (int row = 0; row < count(); ++row) text += item(row)->text() + QLatin1Char('\n');
  return text;
}

QString TLogLines::SelectedText() const {
  QString text;
  const bool all = selectedItems().isEmpty();
  for (int row = 0; row < count(); ++row)
    if (all || item(row)->isSelected()) text += item(row)->text() + QLatin1Char('\n');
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
