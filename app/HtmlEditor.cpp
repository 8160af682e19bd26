#include "HtmlEditor.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>
#include <Qsci/qscilexerhtml.h>

namespace {

int Key(QKeyCombination combination) { return combination.toCombined(); }

bool IsServerScriptStyle(int style) {
  return style == QsciLexerHTML::ASPAtStart || style == QsciLexerHTML::ASPStart || style == QsciLexerHTML::PHPStart ||
         style == QsciLexerHTML::ASPXCComment || (style >= QsciLexerHTML::ASPJavaScriptStart && style <= QsciLexerHTML::ASPJavaScriptRegex) ||
         (style >= QsciLexerHTML::ASPVBScriptStart && style <= QsciLexerHTML::ASPVBScriptUnclosedString) ||
         (style >= QsciLexerHTML::ASPPythonStart && style <= QsciLexerHTML::PHPOperator);
}

}  // namespace

THTMLEditor::THTMLEditor(QWidget* parent) : QsciScintilla(parent), Lexer_(new QsciLexerHTML(this)) {
  setUtf8(true);
  setEolMode(QsciScintilla::EolWindows);
  StyleLexer();
  setLexer(Lexer_);
  for (int margin = 0; margin < 5; ++margin) setMarginWidth(margin, 0);
  setIndentationsUseTabs(false);
  setTabIndents(true);
  setAutoIndent(false);
  setWrapMode(QsciScintilla::WrapNone);
  SendScintilla(SCI_SETVIRTUALSPACEOPTIONS, SCVS_RECTANGULARSELECTION | SCVS_USERACCESSIBLE);
  SendScintilla(SCI_SETUNDOCOLLECTION, 1);
  SetKeys();
}

void THTMLEditor::StyleLexer() {
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPointSize(8);
  Lexer_->setDefaultFont(font);
  const QColor text = palette().color(QPalette::Text), base = palette().color(QPalette::Base);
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
  look(QsciLexerHTML::Tag, QColor(0x80, 0x00, 0xFF), true);         // known tag names
  look(QsciLexerHTML::UnknownTag, Qt::red, true);                    // tag names not in the list
  look(QsciLexerHTML::Attribute, QColor(0x23, 0x6B, 0x8E), true);   // attribute names
  look(QsciLexerHTML::UnknownAttribute, QColor(0x23, 0x6B, 0x8E), true);
  for (int value : {QsciLexerHTML::HTMLDoubleQuotedString, QsciLexerHTML::HTMLSingleQuotedString, QsciLexerHTML::HTMLValue,
                    QsciLexerHTML::HTMLNumber})
    look(value, QColor(0x00, 0x80, 0xFF), false);
  look(QsciLexerHTML::OtherInTag, text, true);                       // symbols
  look(QsciLexerHTML::XMLTagEnd, text, true);
  look(QsciLexerHTML::Entity, QColor(0x00, 0xFF, 0x00), true);      // character references
  for (int style = 0; style < 128; ++style)
    if (IsServerScriptStyle(style)) {
      Lexer_->setColor(Qt::black, style);
      Lexer_->setPaper(Qt::yellow, style);
    }
}

void THTMLEditor::SetKeys() {
  QsciCommandSet* commands = standardCommands();
  const auto bind = [commands](QsciCommand::Command command, int key, int alternate = 0) {
    if (QsciCommand* found = commands->find(command)) {
      found->setKey(key);
      found->setAlternateKey(alternate);
    }
  };
  // Keys the program gives other meanings first, so that no command keeps them twice.
  bind(QsciCommand::LineTranspose, 0);
  bind(QsciCommand::LineCopy, 0);
  bind(QsciCommand::Redo, Key(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), Key(Qt::ALT | Qt::SHIFT | Qt::Key_Backspace));
  bind(QsciCommand::Undo, Key(Qt::CTRL | Qt::Key_Z), Key(Qt::ALT | Qt::Key_Backspace));
  bind(QsciCommand::LineDelete, Key(Qt::CTRL | Qt::Key_Y));
  bind(QsciCommand::DeleteLineRight, Key(Qt::CTRL | Qt::SHIFT | Qt::Key_Y));
  bind(QsciCommand::DeleteWordRight, Key(Qt::CTRL | Qt::Key_T), Key(Qt::CTRL | Qt::Key_Delete));
  bind(QsciCommand::DeleteWordLeft, Key(Qt::CTRL | Qt::Key_Backspace));
  bind(QsciCommand::Newline, Key(Qt::Key_Return), Key(Qt::CTRL | Qt::Key_M));
  bind(QsciCommand::Tab, Key(Qt::CTRL | Qt::SHIFT | Qt::Key_I));
  bind(QsciCommand::Backtab, Key(Qt::CTRL | Qt::SHIFT | Qt::Key_U));
  bind(QsciCommand::StutteredPageUp, Key(Qt::CTRL | Qt::Key_PageUp));
  bind(QsciCommand::StutteredPageDown, Key(Qt::CTRL | Qt::Key_PageDown));
  bind(QsciCommand::LineScrollUp, Key(Qt::CTRL | Qt::Key_Up));
  bind(QsciCommand::LineScrollDown, Key(Qt::CTRL | Qt::Key_Down));
  bind(QsciCommand::SelectAll, Key(Qt::CTRL | Qt::Key_A));
  bind(QsciCommand::SelectionCopy, Key(Qt::CTRL | Qt::Key_C), Key(Qt::CTRL | Qt::Key_Insert));
  bind(QsciCommand::Paste, Key(Qt::CTRL | Qt::Key_V), Key(Qt::SHIFT | Qt::Key_Insert));
  bind(QsciCommand::SelectionCut, Key(Qt::CTRL | Qt::Key_X), Key(Qt::SHIFT | Qt::Key_Delete));
  bind(QsciCommand::EditToggleOvertype, Key(Qt::Key_Insert));
}

void THTMLEditor::keyPressEvent(QKeyEvent* event) {
  const Qt::KeyboardModifiers mods = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
  const int key = event->key();
  // Tab moves the focus on; the editor turns typed tabs into spaces only through its own commands.
  if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && !(mods & Qt::ControlModifier)) {
    QWidget::focusNextPrevChild(key == Qt::Key_Tab && !(mods & Qt::ShiftModifier));
    return;
  }
  if (mods == (Qt::ControlModifier | Qt::ShiftModifier)) {
    const int mode = key == Qt::Key_N ? SC_SEL_STREAM : key == Qt::Key_C ? SC_SEL_RECTANGLE : key == Qt::Key_L ? SC_SEL_LINES : -1;
    if (mode >= 0) {
      SendScintilla(SCI_SETSELECTIONMODE, mode);
      return;
    }
  }
  if (mods == Qt::ControlModifier && key == Qt::Key_N) {  // a line break after the caret, which stays
    int line = 0, index = 0;
    getCursorPosition(&line, &index);
    insert(QStringLiteral("\r\n"));
    setCursorPosition(line, index);
    return;
  }
  QsciScintilla::keyPressEvent(event);
}

QString THTMLEditor::LinesText() const {
  QString all = text();
  if (!all.endsWith(QLatin1String("\r\n"))) all += QLatin1String("\r\n");
  return all;
}

void THTMLEditor::SetLinesText(const QString& text) {
  QString shown = text;
  if (shown.endsWith(QLatin1String("\r\n"))) shown.chop(2);
  setText(shown);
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
