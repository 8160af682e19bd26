#include "lxMemo.h"

#include <algorithm>

#include <QKeyEvent>
#include <QScopedValueRollback>
#include <QTextCursor>
#include <QTextDocument>

#include "lxDBSour.h"
#include "lxSelection.h"
#include "lxEdit.h"

namespace {

constexpr char16_t kLoneCR = u'\u240D';  // ␍
constexpr char16_t kLoneLF = u'\u240A';  // ␊

// A record's text as the document shows it: CR LF ends a line, a lone CR or LF stays in its line.
QString Displayed(const QString& text) {
  QString shown;
  shown.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
      shown += QChar::ParagraphSeparator;
      ++i;
    } else if (c == u'\r') {
      shown += QChar(kLoneCR);
    } else if (c == u'\n') {
      shown += QChar(kLoneLF);
    } else {
      shown += c;
    }
  }
  return shown;
}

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
  for (; units > 0 && i > 0; --units)
    i -= text[i - 1] == u'\n' && i >= 2 && text[i - 2] == u'\r' ? 2 : 1;
  return i;
}

}  // namespace

TlxCustomMemo::TlxCustomMemo(QWidget* parent)
    : QPlainTextEdit(parent), Link_(*this, [this] { LoadValue(); }, [this] { setEnabled(true); }) {
  // Tab moves the focus on, as in a dialog's memo; a loaded record's text is all selected, so a
  // typed tab would replace it.
  setTabChangesFocus(true);
  // Connected first, so the record holds the new text before any form's handler runs.
  connect(this, &QPlainTextEdit::textChanged, this, &TlxCustomMemo::WriteBack);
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
void TlxCustomMemo::Show(const QString& text) {
  Loaded_ = text;
  Stale_ = !isVisible();
  if (Stale_) return;
  {
    QScopedValueRollback<bool> showing(Showing_, true);
    setPlainText(Displayed(text));
  }
  // The document holds a few characters differently from how they were given, one for one.
  Shown_ = document()->toRawText();
}

void TlxCustomMemo::showEvent(QShowEvent* event) {
  if (Stale_) {
    Link_.Quietly([this] {
      Show(Loaded_);
      if (DBSource() && DBSource()->RecNo() != -1) selectAll();
    });
  }
  QPlainTextEdit::showEvent(event);
}

void TlxCustomMemo::LoadValue() {
  Link_.Load([this](TlxDBSource& source) {
    if (source.RecNo() == -1) {
      setEnabled(false);
      Show(QString());
      return;
    }
    setEnabled(true);
    Show(source.GetText(Link_.Field()));
    selectAll();
  });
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
  Loaded_ = text;
  Shown_ = document()->toRawText();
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
