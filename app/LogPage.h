// The Log page's list: every line whole (scrolled sideways when wider than the page), and Copy and
// Save in its context menu.
#pragma once

#include <functional>

#include <QElapsedTimer>
#include <QListView>
#include <QTimer>

#include "lxFlat.h"

class TLogModel;

class TLogLines : public TlxFlat97<QListView> {
  Q_OBJECT
 public:
  explicit TLogLines(QWidget* parent = nullptr);

  // Appends a line. The lines that arrive together are shown together, with the newest alone
  // selected and scrolled into view, at most twenty times a second; however long the log grows,
  // showing it takes a small part of the time.
  void AddLine(const QString& line);
  void ClearLines();
  // Every line added, shown already or not.
  int Count() const;
  QString Line(int row) const;
  // Every line, each followed by a line break.
  QString LinesText() const;
  // The selected lines, or every line when none is selected: what Copy takes.
  QString SelectedText() const;

  // Asks where to save the log: a file name, or empty for Cancel. Reports a failed write.
  std::function<QString()> AskSaveFile;
  std::function<void(const QString& message)> ReportError;

  void CopyLines() const;
  void SaveLines();

 protected:
  // The colour rule applies from the start, so the list keeps the window colour while the main
  // window is locked for a transfer.
  bool FlatEnabled() const override { return !Priming_ && TlxFlat97::FlatEnabled(); }

 private:
  void ShowNewLines();

  TLogModel* Lines_;
  int Widest_ = 0;  // the width every line is given, that of the widest so far
  bool Priming_ = false;
  QTimer ShowTimer_;
  QElapsedTimer SinceShown_;
  qint64 ShowNanoseconds_ = 0;  // what showing the last lines took
};
