#include "lxMemo.h"

#include <QKeyEvent>
#include <QScopedValueRollback>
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

// The document's raw text (blocks separated by U+2029, Shift+Enter giving U+2028) as a record's text.
QString Recorded(const QString& raw) {
  QString text;
  text.reserve(raw.size());
  for (const QChar c : raw) {
    if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator)
      text += QLatin1String("\r\n");
    else if (c == kLoneCR)
      text += u'\r';
    else if (c == kLoneLF)
      text += u'\n';
    else
      text += c;
  }
  return text;
}

}  // namespace

TlxCustomMemo::TlxCustomMemo(QWidget* parent) : QPlainTextEdit(parent) {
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

TlxCustomMemo::~TlxCustomMemo() {
  if (RegisteredWith_) RegisteredWith_->UnregisterControl(this);
}

void TlxCustomMemo::SetDBSource(TlxDBSource* source) {
  if (source == DBSource_) return;
  DetachSource();
  DBSource_ = source;
  AttachSource();
}

void TlxCustomMemo::SetDBField(std::string_view field) {
  if (field == DBField_) return;
  DBField_.assign(field);
  LoadValue();
}

void TlxCustomMemo::Loaded() { AttachSource(); }

void TlxCustomMemo::AttachSource() {
  if (DBSource_ && RegisteredWith_ != DBSource_) {
    DBSource_->RegisterControl(this, "");
    RegisteredWith_ = DBSource_;
  }
  LoadValue();
}

void TlxCustomMemo::DetachSource() {
  if (RegisteredWith_) RegisteredWith_->UnregisterControl(this);
  RegisteredWith_ = nullptr;
  setEnabled(true);
}

QString TlxCustomMemo::Text() const {
  if (Stale_) return Loaded_;
  const QString raw = document()->toRawText();
  return raw == Shown_ ? Loaded_ : Recorded(raw);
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
  Shown_ = Displayed(text);
  setPlainText(Shown_);
  // The document may hold a character differently from how it was given.
  Shown_ = document()->toRawText();
}

void TlxCustomMemo::showEvent(QShowEvent* event) {
  if (Stale_) {
    QScopedValueRollback<bool> syncing(Syncing_, true);
    Show(Loaded_);
    if (DBSource_ && DBSource_->RecNo() != -1) selectAll();
  }
  QPlainTextEdit::showEvent(event);
}

void TlxCustomMemo::LoadValue() {
  if (!DBSource_) return;
  QScopedValueRollback<bool> syncing(Syncing_, true);
  if (DBSource_->RecNo() == -1) {
    setEnabled(false);
    Show(QString());
    return;
  }
  setEnabled(true);
  Show(DBSource_->GetText(DBField_));
  selectAll();
}

void TlxCustomMemo::WriteBack() {
  if (!DBSource_ || Syncing_) return;
  QScopedValueRollback<bool> syncing(Syncing_, true);
  DBSource_->SetText(DBField_, Text());
}

bool TlxCustomMemo::event(QEvent* event) {
  if (event->type() != DBRefreshEventType) return QPlainTextEdit::event(event);
  if (!Syncing_) LoadValue();
  return true;
}

void TlxCustomMemo::keyPressEvent(QKeyEvent* event) {
  if (!TlxNavigationKey(event, DBSource_)) QPlainTextEdit::keyPressEvent(event);
}
