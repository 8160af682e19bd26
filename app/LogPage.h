// The Log page's list: every line whole (scrolled sideways when wider than the page), and Copy and
// Save in its context menu.
#pragma once

#include <functional>

#include "lxLstb97.h"

class TLogLines : public TlxListbox97 {
  Q_OBJECT
 public:
  explicit TLogLines(QWidget* parent = nullptr);

  // Appends a line and shows it selected.
  void AddLine(const QString& line);
  void ClearLines();
  // Every line, each followed by a line break.
  QString LinesText() const;
  // The selected lines, or every line when none is selected: what Copy takes.
  QString SelectedText() const;

  // Asks where to save the log: a file name, or empty for Cancel. Reports a failed write.
  std::function<QString()> AskSaveFile;
  std::function<void(const QString& message)> ReportError;

  void CopyLines() const;
  void SaveLines();

 private:
  int Widest_ = 0;  // the width every line is given, that of the widest so far
};
