// The signs that something wants the user's eye after a command: a warning on the Log tab while
// the last command's failure is unread, and a word in the status bar while unposted changes do
// not reach their drafts (the tab keeps its sign for as long).
#pragma once

#include <QObject>
#include <QString>

class QLabel;
class QTabWidget;
class QWidget;

class TWarningSigns : public QObject {
  Q_OBJECT
 public:
  TWarningSigns(QWidget& window, QTabWidget& pages, QWidget& logPage, QLabel& drafts);

  // The last command failed, or its failure has been read (or a new command began).
  void MarkLog(bool marked);
  void ShowDraftsState(const QString& sentence, bool failing);

 private:
  QWidget& Window_;
  QTabWidget& Pages_;
  QWidget& LogPage_;
  QLabel& Drafts_;
  bool CommandFailed_ = false;  // the Log tab is marked for the last command
  bool DraftsFailing_ = false;  // and for drafts that do not reach the disk
};
