// The news HTML editor: QScintilla with its HTML lexer in the program's colours, no gutter, the
// caret free past the end of a line, Tab left to the focus chain, and the program's key table.
#pragma once

#include <Qsci/qsciscintilla.h>

class QsciLexerHTML;

class THTMLEditor : public QsciScintilla {
  Q_OBJECT
 public:
  explicit THTMLEditor(QWidget* parent = nullptr);

  // The text as lines, each followed by CR LF, and back: the form in which the record holds it.
  QString LinesText() const;
  void SetLinesText(const QString& text);

  // The caret as a 1-based column of its line, and the text of the caret's line without its end.
  int CaretColumn() const;
  int CaretLine() const;
  QString CaretLineText() const;
  void ReplaceCaretLine(const QString& text, int caretColumn);

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void StyleLexer();
  void SetKeys();

  QsciLexerHTML* Lexer_;
};
