#include "lxMemo.h"

#include <algorithm>

#include <QKeyEvent>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>

#include "lxDBSour.h"
#include "lxSelection.h"
#include "lxText.h"
#include "lxEdit.h"

namespace {

// Text the user typed or pasted, as a record holds it: a line break (Enter gives U+2029, Shift+Enter
// U+2028) becomes CR LF; every other character is kept, the symbols ␍ and ␊ included.
QString Typed(QStringView raw) {
  QString text;
  text.reserve(raw.size());
  for (const QChar c : raw) {
    if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator)
      text += QLatin1String("\r\n");
    else
      text += c;
  }
  return text;
}

// The record position of the first `units` characters the document shows: CR LF is one of them.
qsizetype RecordPrefix(const QString& text, qsizetype units) {
  qsizetype i = 0;
  for (; units > 0 && i < text.size(); --units)
    i += text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n' ? 2 : 1;
  return i;
}

// The record position where the last `units` characters the document shows begin.
qsizetype RecordSuffix(const QString& text, qsizetype units) {
  qsizetype i = text.size();
  for (; units > 0 && i > 0; --units) i -= text[i - 1] == u'\n' && i >= 2 && text[i - 2] == u'\r' ? 2 : 1;
  return i;
}

}  // namespace

TlxCustomMemo::TlxCustomMemo(QWidget* parent)
    : QPlainTextEdit(parent),
      Link_(
          *this, [this] { LoadValue(); }, [this] { setEnabled(true); }),
      Pages_([this]() -> const QTextDocument& { return *document(); }, [this] { return font(); }) {
  // Tab moves the focus on, as in a dialog's memo; a loaded record's text is all selected, so a
  // typed tab would replace it.
  setTabChangesFocus(true);
  // Connected first, so the record holds the new text before any form's handler runs.
  connect(this, &QPlainTextEdit::textChanged, this, [this] {
    InSync_ = false;
    const QScopedValueRollback<bool> changing(Changing_, true);
    WriteBack();
  });
  TlxPaintSelection(*this, false);
}

void TlxCustomMemo::focusInEvent(QFocusEvent* event) {
  TlxPaintSelection(*this, true);
  QPlainTextEdit::focusInEvent(event);
}

void TlxCustomMemo::focusOutEvent(QFocusEvent* event) {
  QPlainTextEdit::focusOutEvent(event);
  TlxPaintSelection(*this, false);
}

// Only what the user changed is taken from the document: the text before and after the change
// comes from the record as it was, so no character of it is read back from how it was shown.
QString TlxCustomMemo::Text() const {
  if (Stale_ || Showing_) return Loaded_;
  const QString raw = document()->toRawText();
  if (raw == Shown_) return Loaded_;
  const qsizetype shortest = std::min(raw.size(), Shown_.size());
  qsizetype prefix = 0;
  while (prefix < shortest && raw[prefix] == Shown_[prefix]) ++prefix;
  qsizetype suffix = 0;
  while (suffix < shortest - prefix && raw[raw.size() - 1 - suffix] == Shown_[Shown_.size() - 1 - suffix]) ++suffix;
  const qsizetype before = RecordPrefix(Loaded_, prefix), after = RecordSuffix(Loaded_, suffix);
  return Loaded_.left(before) + Typed(QStringView(raw).mid(prefix, raw.size() - prefix - suffix)) + Loaded_.mid(after);
}

void TlxCustomMemo::SetText(const QString& text) {
  Show(text);
  if (Stale_) WriteBack();  // what a change of the document would have done
}

// A hidden memo keeps the text and lays it out only when it is shown: a big item's text is not
// laid out again on every change while the HTML editor stands in for the memo.
void TlxCustomMemo::Show(const QString& text, std::string_view bytes) {
  Loaded_ = text;
  Stale_ = !isVisible();
  if (Stale_) return;
  QScopedValueRollback<bool> showing(Showing_, true);
  if (!Changing_) {
    Present(Pages_.Take(text, bytes));
    return;
  }
  // Within a change of its document the control still works on that document: it is refilled.
  setPlainText(TlxMemoDisplayed(text));
  Shown_ = document()->toRawText();
  DocLoaded_ = text;
  DocBytes_.clear();
  InSync_ = true;
}

// The memo shows the page's document from its start. The document it showed is kept for the text
// it was given while it still shows exactly that, or freed later; the toolkit deletes its own
// first document itself.
void TlxCustomMemo::Present(TlxMemoPage page) {
  QTextDocument* const old = document();
  TlxMemoPage left;
  if (old->parent() == this) {
    old->setParent(nullptr);
    left.Document.reset(old);
    if (InSync_) {
      left.Loaded = std::move(DocLoaded_);
      left.Bytes = std::move(DocBytes_);
      left.Shown = std::move(Shown_);
    }
  }
  QTextDocument* const shown = page.Document.release();
  shown->setParent(this);
  setDocument(shown);
  horizontalScrollBar()->setValue(0);
  verticalScrollBar()->setValue(0);
  Shown_ = std::move(page.Shown);
  DocLoaded_ = std::move(page.Loaded);
  DocBytes_ = std::move(page.Bytes);
  InSync_ = true;
  Pages_.Keep(std::move(left));
}

void TlxCustomMemo::showEvent(QShowEvent* event) {
  if (Stale_) {
    Link_.Quietly([this] {
      Show(Loaded_);
      if (DBSource() && DBSource()->RecNo() != -1) selectAll();
    });
    PrepareNeighbours();
  }
  QPlainTextEdit::showEvent(event);
}

void TlxCustomMemo::hideEvent(QHideEvent* event) {
  Pages_.Clear();
  QPlainTextEdit::hideEvent(event);
}

void TlxCustomMemo::LoadValue() {
  Link_.Load([this](TlxDBSource& source) {
    if (source.RecNo() == -1) {
      setEnabled(false);
      Show(QString());
      return;
    }
    setEnabled(true);
    Step_ = source.RecNo() < Row_ ? -1 : 1;
    Row_ = source.RecNo();
    const std::string bytes = source.GetValue(Link_.Field());
    Show(source.TextCodec().ToText(bytes), bytes);
    selectAll();
    PrepareNeighbours();
  });
}

// In threads the memo gets the documents of the records beside the current one ready: those ahead
// in the direction of browsing first, then the ones just left.
void TlxCustomMemo::PrepareNeighbours() {
  TlxDBSource* const source = DBSource();
  if (!source || source->RecNo() == -1 || !isVisible()) return;
  Pages_.Prepare(
      [this, source = QPointer<TlxDBSource>(source), row = source->RecNo(), step = Step_] {
        std::vector<std::string_view> records;
        if (!source || source != DBSource() || source->RecNo() != row || !isVisible()) return records;
        // Browsing on without a pause reaches the records a few ahead before their documents could be
        // made once it is there. Only text values are read where they lie; others are laid out when shown.
        for (const int next :
             {row + step, row + 2 * step, row + 3 * step, row + 4 * step, row - step, row - 2 * step, row - 3 * step})
          if (next >= 0 && next < source->RecordCount())
            if (const TlxField* value = source->FieldAt(next, Link_.Field())) records.push_back(value->GetTextView());
        return records;
      },
      source->TextCodec());
}

void TlxCustomMemo::WriteBack() {
  Link_.Write([this](TlxDBSource& source) {
    const QString text = Text();
    if (!Stale_) Remember(text);
    source.SetText(Link_.Field(), text);
  });
}

// The document now shows `text`: the next change is taken against both.
void TlxCustomMemo::Remember(const QString& text) {
  Loaded_ = DocLoaded_ = text;
  DocBytes_.clear();
  Shown_ = document()->toRawText();
  InSync_ = true;
  // Deleting what stood between a lone CR and a lone LF makes them one line break: it is shown as one.
  const qsizetype breaks = text.count(QLatin1String("\r\n"));
  if (text.size() - breaks == Shown_.size()) return;
  const int caret = textCursor().position();
  Show(text);
  QTextCursor cursor = textCursor();
  cursor.setPosition(std::min(caret, static_cast<int>(Shown_.size())));
  setTextCursor(cursor);
}

bool TlxCustomMemo::event(QEvent* event) { return Link_.Refresh(event) || QPlainTextEdit::event(event); }

void TlxCustomMemo::keyPressEvent(QKeyEvent* event) {
  if (!TlxNavigationKey(event, DBSource())) QPlainTextEdit::keyPressEvent(event);
}
