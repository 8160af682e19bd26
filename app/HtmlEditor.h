// The news HTML editor: QScintilla with its HTML lexer in the program's colours (lighter ones on a
// dark palette, followed as the palette changes), no gutter, the caret free past the end of a
// line, Tab left to the focus chain, and the program's key table: every key it does not name
// reaches the window's menus.
//
// It is bound to a field of a data source like the memo: it shows the current record's field on
// every refresh, visible or not, and writes the user's own edits back; a load or a caret move
// writes nothing.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <Qsci/qsciscintilla.h>

#include "lxDBLink.h"

class QsciLexerHTML;
class TlxTextCodec;

class THTMLEditor : public QsciScintilla {
  Q_OBJECT
 public:
  explicit THTMLEditor(QWidget* parent = nullptr);

  TlxDBSource* DBSource() const { return Link_.Source(); }
  void SetDBSource(TlxDBSource* source) { Link_.SetSource(source); }
  const std::string& DBField() const { return Link_.Field(); }
  void SetDBField(std::string_view field) { Link_.SetField(field); }

  // The text as lines, each followed by CR LF, and back: the form in which the record holds it.
  QString LinesText() const;
  void SetLinesText(const QString& text);

  // The caret as a 1-based column of its line, and the text of the caret's line without its end.
  int CaretColumn() const;
  int CaretLine() const;
  QString CaretLineText() const;
  void ReplaceCaretLine(const QString& text, int caretColumn);

  // Indents or unindents the lines of the selection, or the caret's line.
  void IndentLines(bool indent);

  // Runs an edit the user asked for (a key, a tag button): the record is written once it is done.
  void UserEdit(const std::function<void()>& edit);

 signals:
  // Ctrl+M broke a line here, the key that posts elsewhere in the window.
  void CtrlMBrokeLine();

 protected:
  // Shows the field of the current record from its first column, or goes empty and disabled.
  virtual void LoadValue();

  bool event(QEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;

 private:
  void StyleLexer();
  void SetKeys();
  void WriteBack();
  std::string RecordBytes(const TlxTextCodec& codec) const;
  void HandleKey(QKeyEvent* event);
  void DropUnheardAccessible();
  // The keys the editor handles itself rather than through a bound command.
  static bool OwnKey(const QKeyEvent* event);

  QsciLexerHTML* Lexer_;
  TlxFieldLink Link_;
  std::optional<std::string> ShownBytes_;  // the field's bytes the editor holds; none: nothing loaded
  bool Changing_ = false;                  // a typed edit has changed the text
};
