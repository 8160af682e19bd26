// The rich edit of the program's forms: the toolkit's rich text edit with nothing added, the base
// the flat rich edit builds on.
#pragma once

#include <QTextEdit>

class TlxCustomRichEdit : public QTextEdit {
  Q_OBJECT
 public:
  explicit TlxCustomRichEdit(QWidget* parent = nullptr);
};
