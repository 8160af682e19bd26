#include "HtmlEditor.h"

#include <QAccessible>
#include <QByteArrayView>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>
#include <Qsci/qscilexerhtml.h>

#include "lxContrast.h"
#include "lxText.h"

namespace {

int Key(QKeyCombination combination) { return combination.toCombined(); }

bool IsServerScriptStyle(int style) {
  return style == QsciLexerHTML::ASPAtStart || style == QsciLexerHTML::ASPStart || style == QsciLexerHTML::PHPStart ||
         style == QsciLexerHTML::ASPXCComment ||
         (style >= QsciLexerHTML::ASPJavaScriptStart && style <= QsciLexerHTML::ASPJavaScriptRegex) ||
         (style >= QsciLexerHTML::ASPVBScriptStart && style <= QsciLexerHTML::ASPVBScriptUnclosedString) ||
         (style >= QsciLexerHTML::ASPPythonStart && style <= QsciLexerHTML::PHPOperator);
}

// True when the UTF-8 bytes hold a character of the block that stands for a raw byte of the
// record (U+F780 to U+F7FF, EF 9E xx or EF 9F xx): the codec turns it back into that byte.
bool HoldsRawByteCharacters(std::string_view bytes) {
  for (std::size_t at = bytes.find('\xEF'); at != std::string_view::npos; at = bytes.find('\xEF', at + 1))
    if (at + 1 < bytes.size() && (bytes[at + 1] == '\x9E' || bytes[at + 1] == '\x9F')) return true;
  return false;
}

}  // namespace

THTMLEditor::THTMLEditor(QWidget* parent)
    : QsciScintilla(parent),
      Lexer_(new QsciLexerHTML(this)),
      Link_(
          *this, [this] { LoadValue(); },
          [this] {
            ShownBytes_.reset();
            setEnabled(true);
          }) {
  setUtf8(true);
  setEolMode(QsciScintilla::EolWindows);
  StyleLexer();
  setLexer(Lexer_);
  for (int margin = 0; margin < 5; ++margin) setMarginWidth(margin, 0);
  setIndentationsUseTabs(false);
  setIndentationWidth(2);
  setTabIndents(true);
  setAutoIndent(false);
  setWrapMode(QsciScintilla::WrapNone);
  SendScintilla(SCI_SETVIRTUALSPACEOPTIONS, SCVS_RECTANGULARSELECTION | SCVS_USERACCESSIBLE);
  SendScintilla(SCI_SETUNDOCOLLECTION, 1);
  SetKeys();
  // Only changes of the text write back; the caret and the selection move without a copy.
  connect(this, &QsciScintilla::textChanged, this, &THTMLEditor::WriteBack);
  connect(this, &QsciScintillaBase::SCN_MODIFIED, this, [this](int, int change) {
    if (change & (SC_MOD_BEFOREINSERT | SC_MOD_BEFOREDELETE)) Changing_ = true;
  });
}

void THTMLEditor::LoadValue() {
  Link_.Load([this](TlxDBSource& source) {
    if (source.RecNo() == -1) {
      if (ShownBytes_ || !text().isEmpty()) SetLinesText(QString());
      ShownBytes_.reset();
      setEnabled(false);
      return;
    }
    setEnabled(true);
    std::string bytes = source.GetValue(Link_.Field());
    if (bytes == ShownBytes_) return;
    SetLinesText(source.TextCodec().ToText(bytes));
    ShownBytes_ = std::move(bytes);
  });
}

void THTMLEditor::WriteBack() {
  Link_.Write([this](TlxDBSource& source) {
    source.SetValue(Link_.Field(), RecordBytes(source.TextCodec()));
    ShownBytes_ = source.GetValue(Link_.Field());
  });
}

// LinesText() in the codec's bytes. The editor holds its text as UTF-8: for a UTF-8 record those
// are the record's bytes themselves, taken from the editor's buffer on either side of its gap,
// unless a character in it stands for a raw byte.
std::string THTMLEditor::RecordBytes(const TlxTextCodec& codec) const {
  const auto length = static_cast<std::size_t>(SendScintilla(SCI_GETLENGTH));
  const auto gap = std::min(static_cast<std::size_t>(SendScintilla(SCI_GETGAPPOSITION)), length);
  const auto range = [this](std::size_t from, std::size_t size) {
    if (size == 0) return std::string_view();
    return std::string_view(
        reinterpret_cast<const char*>(SendScintilla(SCI_GETRANGEPOINTER, from, static_cast<long>(size))), size);
  };
  const std::string_view before = range(0, gap), after = range(gap, length - gap);
  if (&codec == &TlxUtf8Codec() && QByteArrayView(before).isValidUtf8() && QByteArrayView(after).isValidUtf8() &&
      !HoldsRawByteCharacters(before) && !HoldsRawByteCharacters(after)) {
    std::string bytes;
    bytes.reserve(length + 2);
    bytes.append(before).append(after).append("\r\n");
    return bytes;
  }
  return codec.FromText(LinesText());
}

// Qt makes a widget's accessible object at its first change of state even when no assistive tool
// listens, and QScintilla's then counts the characters up to the caret at every change, caret move
// and paint: a pass over most of a big item each time. With no listener the editor goes without.
void THTMLEditor::DropUnheardAccessible() {
  if (QAccessible::isActive()) return;
  if (QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(this))
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(accessible));
}

void THTMLEditor::StyleLexer() {
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPointSize(8);
  Lexer_->setDefaultFont(font);
  const QPalette& colours = palette();
  const QColor text = colours.color(QPalette::Text), base = colours.color(QPalette::Base);
  // The syntax colours are made for a light field; on a dark one each keeps its hue, lightened
  // until it reads as text does.
  const bool dark = RelativeLuminance(base) < RelativeLuminance(text);
  const auto syntax = [&](const QColor& onLight) { return dark ? ReadableOn(onLight, base, TextContrast) : onLight; };
  Lexer_->setDefaultColor(text);
  Lexer_->setDefaultPaper(base);
  for (int style = 0; style < 128; ++style) {
    Lexer_->setFont(font, style);
    Lexer_->setColor(text, style);
    Lexer_->setPaper(base, style);
  }
  QFont bold = font;
  bold.setBold(true);
  const auto look = [&](int style, const QColor& colour, bool isBold) {
    Lexer_->setColor(colour, style);
    Lexer_->setFont(isBold ? bold : font, style);
  };
  look(QsciLexerHTML::Tag, syntax(QColor(0x80, 0x00, 0xFF)), true);        // known tag names
  look(QsciLexerHTML::UnknownTag, syntax(Qt::red), true);                  // tag names not in the list
  look(QsciLexerHTML::Attribute, syntax(QColor(0x23, 0x6B, 0x8E)), true);  // attribute names
  look(QsciLexerHTML::UnknownAttribute, syntax(QColor(0x23, 0x6B, 0x8E)), true);
  for (int value : {QsciLexerHTML::HTMLDoubleQuotedString, QsciLexerHTML::HTMLSingleQuotedString,
                    QsciLexerHTML::HTMLValue, QsciLexerHTML::HTMLNumber})
    look(value, syntax(QColor(0x00, 0x80, 0xFF)), false);
  look(QsciLexerHTML::OtherInTag, text, true);  // symbols
  look(QsciLexerHTML::XMLTagEnd, text, true);
  look(QsciLexerHTML::Entity, syntax(QColor(0x00, 0xFF, 0x00)), true);  // character references
  for (int style = 0; style < 128; ++style)
    if (IsServerScriptStyle(style)) {
      Lexer_->setColor(Qt::black, style);
      Lexer_->setPaper(Qt::yellow, style);
    }
  setCaretForegroundColor(text);
  setSelectionBackgroundColor(colours.color(QPalette::Highlight));
  setSelectionForegroundColor(colours.color(QPalette::HighlightedText));
}

// A palette or theme changed while the program runs: the colours follow at once.
void THTMLEditor::changeEvent(QEvent* event) {
  QsciScintilla::changeEvent(event);
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ThemeChange) StyleLexer();
}

void THTMLEditor::SetKeys() {
  QsciCommandSet* commands = standardCommands();
  // Only the keys of the program's table are the editor's; every other key, Esc and Ctrl+L
  // among them, reaches the window's menus.
  for (QsciCommand* command : commands->commands()) {
    command->setKey(0);
    command->setAlternateKey(0);
  }
  const auto bind = [commands](QsciCommand::Command command, int key, int alternate = 0) {
    if (QsciCommand* found = commands->find(command)) {
      found->setKey(key);
      found->setAlternateKey(alternate);
    }
  };
  using C = QsciCommand;
  const struct {
    QKeyCombination Key;
    C::Command Move, Select;
  } moves[] = {
      {Qt::Key_Left, C::CharLeft, C::CharLeftExtend},
      {Qt::Key_Right, C::CharRight, C::CharRightExtend},
      {Qt::Key_Up, C::LineUp, C::LineUpExtend},
      {Qt::Key_Down, C::LineDown, C::LineDownExtend},
      {Qt::Key_Home, C::Home, C::HomeExtend},
      {Qt::Key_End, C::LineEnd, C::LineEndExtend},
      {Qt::Key_PageUp, C::PageUp, C::PageUpExtend},
      {Qt::Key_PageDown, C::PageDown, C::PageDownExtend},
      {Qt::CTRL | Qt::Key_Left, C::WordLeft, C::WordLeftExtend},
      {Qt::CTRL | Qt::Key_Right, C::WordRight, C::WordRightExtend},
      {Qt::CTRL | Qt::Key_PageUp, C::StutteredPageUp, C::StutteredPageUpExtend},
      {Qt::CTRL | Qt::Key_PageDown, C::StutteredPageDown, C::StutteredPageDownExtend},
      {Qt::CTRL | Qt::Key_Home, C::DocumentStart, C::DocumentStartExtend},
      {Qt::CTRL | Qt::Key_End, C::DocumentEnd, C::DocumentEndExtend},
  };
  for (const auto& move : moves) {
    bind(move.Move, Key(move.Key));
    bind(move.Select, Key(QKeyCombination(move.Key.keyboardModifiers() | Qt::ShiftModifier, move.Key.key())));
  }
  bind(C::LineScrollUp, Key(Qt::CTRL | Qt::Key_Up));
  bind(C::LineScrollDown, Key(Qt::CTRL | Qt::Key_Down));
  bind(C::EditToggleOvertype, Key(Qt::Key_Insert));
  bind(C::SelectionCopy, Key(Qt::CTRL | Qt::Key_C), Key(Qt::CTRL | Qt::Key_Insert));
  bind(C::Paste, Key(Qt::CTRL | Qt::Key_V), Key(Qt::SHIFT | Qt::Key_Insert));
  bind(C::SelectionCut, Key(Qt::CTRL | Qt::Key_X), Key(Qt::SHIFT | Qt::Key_Delete));
  bind(C::Undo, Key(Qt::CTRL | Qt::Key_Z), Key(Qt::ALT | Qt::Key_Backspace));
  bind(C::Redo, Key(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), Key(Qt::ALT | Qt::SHIFT | Qt::Key_Backspace));
  bind(C::DeleteWordLeft, Key(Qt::CTRL | Qt::Key_Backspace));
  bind(C::DeleteWordRight, Key(Qt::CTRL | Qt::Key_T));
  bind(C::LineDelete, Key(Qt::CTRL | Qt::Key_Y));
  bind(C::DeleteLineRight, Key(Qt::CTRL | Qt::SHIFT | Qt::Key_Y));
  bind(C::Newline, Key(Qt::Key_Return), Key(Qt::CTRL | Qt::Key_M));
  bind(C::SelectAll, Key(Qt::CTRL | Qt::Key_A));
  bind(C::DeleteBack, Key(Qt::Key_Backspace), Key(Qt::SHIFT | Qt::Key_Backspace));
  bind(C::Delete, Key(Qt::Key_Delete));
}

bool THTMLEditor::OwnKey(const QKeyEvent* event) {
  const Qt::KeyboardModifiers mods =
      event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  const int key = event->key();
  if (mods == (Qt::ControlModifier | Qt::ShiftModifier))
    return key == Qt::Key_N || key == Qt::Key_C || key == Qt::Key_L || key == Qt::Key_I || key == Qt::Key_U;
  return (mods == Qt::ControlModifier && key == Qt::Key_N) || (mods == Qt::NoModifier && key == Qt::Key_Enter);
}

bool THTMLEditor::event(QEvent* event) {
  if (Link_.Refresh(event)) return true;
  // The keys the editor handles itself are its own, like its bound commands, not the menus'.
  if (event->type() == QEvent::ShortcutOverride && OwnKey(static_cast<QKeyEvent*>(event))) {
    event->accept();
    return true;
  }
  return QsciScintilla::event(event);
}

// A click or the wheel moves the caret or the view, and QScintilla would count up to the caret.
bool THTMLEditor::viewportEvent(QEvent* event) {
  const QEvent::Type type = event->type();
  if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick || type == QEvent::Wheel)
    DropUnheardAccessible();
  return QsciScintilla::viewportEvent(event);
}

void THTMLEditor::inputMethodEvent(QInputMethodEvent* event) {
  UserEdit([&] { QsciScintilla::inputMethodEvent(event); });
}

void THTMLEditor::keyPressEvent(QKeyEvent* event) {
  UserEdit([&] { HandleKey(event); });
}

void THTMLEditor::HandleKey(QKeyEvent* event) {
  const Qt::KeyboardModifiers mods = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
  const int key = event->key();
  // Tab moves the focus on; the editor turns typed tabs into spaces only through its own commands.
  if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && !(mods & Qt::ControlModifier)) {
    QWidget::focusNextPrevChild(key == Qt::Key_Tab && !(mods & Qt::ShiftModifier));
    return;
  }
  // A line break is an undo step of its own, between the runs of typing before and after it, as
  // in the plain memo; QScintilla would undo a whole run of lines at once.
  const bool lineBreak = ((key == Qt::Key_Return || key == Qt::Key_Enter) && !(mods & ~Qt::ShiftModifier)) ||
                         (mods == Qt::ControlModifier && (key == Qt::Key_M || key == Qt::Key_N));
  if (lineBreak) beginUndoAction();
  const auto endStep = qScopeGuard([this, lineBreak] {
    if (lineBreak) endUndoAction();
  });
  if (mods == Qt::ControlModifier && key == Qt::Key_M) {
    QsciScintilla::keyPressEvent(event);
    emit CtrlMBrokeLine();
    return;
  }
  if (OwnKey(event)) {
    if (key == Qt::Key_Enter) {
      SendScintilla(SCI_NEWLINE);
    } else if (key == Qt::Key_I || key == Qt::Key_U) {
      IndentLines(key == Qt::Key_I);
    } else if (mods & Qt::ShiftModifier) {
      SendScintilla(SCI_SETSELECTIONMODE, key == Qt::Key_N   ? SC_SEL_STREAM
                                          : key == Qt::Key_C ? SC_SEL_RECTANGLE
                                                             : SC_SEL_LINES);
    } else {  // Ctrl+N: a line break after the caret, which stays
      int line = 0, index = 0;
      getCursorPosition(&line, &index);
      insert(QStringLiteral("\r\n"));
      setCursorPosition(line, index);
    }
    return;
  }
  QsciScintilla::keyPressEvent(event);
}

// QScintilla's listeners hear of the edit's changes only before they happen, and textChanged
// follows once when the edit is done. QScintilla's accessibility support counts the characters up
// to every change it hears of, a pass over most of a big item; with no assistive tool listening it
// hears of none.
void THTMLEditor::UserEdit(const std::function<void()>& edit) {
  if (QAccessible::isActive()) {
    edit();
    return;
  }
  DropUnheardAccessible();
  const long mask = SendScintilla(SCI_GETMODEVENTMASK);
  const long lines = SendScintilla(SCI_GETLINECOUNT);
  {
    const QScopedValueRollback<bool> changing(Changing_, false);
    // A change is reported when any bit of its kind or of how it was made is in the mask.
    const long text = SC_MOD_INSERTTEXT | SC_MOD_DELETETEXT | SC_PERFORMED_USER | SC_PERFORMED_UNDO |
                      SC_PERFORMED_REDO | SC_MULTISTEPUNDOREDO | SC_LASTSTEPINUNDOREDO | SC_MULTILINEUNDOREDO |
                      SC_STARTACTION;
    SendScintilla(SCI_SETMODEVENTMASK, (mask & ~text) | SC_MOD_BEFOREINSERT | SC_MOD_BEFOREDELETE);
    const auto restore = qScopeGuard([this, mask] { SendScintilla(SCI_SETMODEVENTMASK, mask); });
    edit();
    if (!Changing_) return;
  }
  emit textChanged();
  if (SendScintilla(SCI_GETLINECOUNT) != lines) emit linesChanged();
}

void THTMLEditor::IndentLines(bool indent) {
  int lineFrom = 0, indexFrom = 0, lineTo = 0, indexTo = 0;
  getSelection(&lineFrom, &indexFrom, &lineTo, &indexTo);
  if (lineFrom < 0) lineFrom = lineTo = CaretLine();
  // A selection that ends at the start of a line does not take that line.
  else if (lineTo > lineFrom && indexTo == 0)
    --lineTo;
  beginUndoAction();
  for (int line = lineFrom; line <= lineTo; ++line) indent ? this->indent(line) : unindent(line);
  endUndoAction();
}

// The editor always holds at least one line, an empty one when it holds no text.
QString THTMLEditor::LinesText() const { return text() + QLatin1String("\r\n"); }

// A load is not an edit: it leaves nothing to undo, and shows the text from its start.
void THTMLEditor::SetLinesText(const QString& text) {
  QString shown = text;
  if (shown.endsWith(QLatin1String("\r\n"))) shown.chop(2);
  SendScintilla(SCI_SETUNDOCOLLECTION, 0);
  setText(shown);
  SendScintilla(SCI_EMPTYUNDOBUFFER);
  SendScintilla(SCI_SETUNDOCOLLECTION, 1);
  setCursorPosition(0, 0);
  SendScintilla(SCI_SETXOFFSET, 0);
  setFirstVisibleLine(0);
}

int THTMLEditor::CaretLine() const {
  int line = 0, index = 0;
  getCursorPosition(&line, &index);
  return line;
}

int THTMLEditor::CaretColumn() const {
  const long position = SendScintilla(SCI_GETCURRENTPOS);
  const long virtualSpace = SendScintilla(SCI_GETSELECTIONNCARETVIRTUALSPACE, SendScintilla(SCI_GETMAINSELECTION));
  int line = 0, index = 0;
  lineIndexFromPosition(static_cast<int>(position), &line, &index);
  return index + static_cast<int>(virtualSpace) + 1;
}

QString THTMLEditor::CaretLineText() const {
  QString line = text(CaretLine());
  while (line.endsWith(QLatin1Char('\n')) || line.endsWith(QLatin1Char('\r'))) line.chop(1);
  return line;
}

void THTMLEditor::ReplaceCaretLine(const QString& replacement, int caretColumn) {
  const int line = CaretLine();
  const QString current = text(line);
  const int endLength = current.endsWith(QLatin1String("\r\n")) ? 2 : current.endsWith(QLatin1Char('\n')) ? 1 : 0;
  setSelection(line, 0, line, static_cast<int>(current.size()) - endLength);
  replaceSelectedText(replacement);
  setCursorPosition(line, caretColumn - 1);
}
