// The History window: the pages the page history holds, the versions of the chosen one (date,
// Connect or Post, size, summary), what changed from the chosen version to the latest one, and
// Revert, which puts the chosen version back on the server.
#pragma once

#include <string>
#include <vector>

#include <QDialog>

#include "PageHistory.h"

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class TfmMain;
class UserDialogs;

class THistoryForm : public QDialog {
  Q_OBJECT
 public:
  THistoryForm(TfmMain& main, PageHistory& history, UserDialogs& dialogs);

  // Reads the history again, keeping the chosen page where it is still there.
  void Refresh();
  void cbPageChange();
  void lvVersionsChange();
  void btRevertClick();

  // Why the chosen page may not be put back now (unposted changes in the editor); empty when it may.
  QString RevertRefusal(const std::string& path) const;

  QLabel* labPage;
  QComboBox* cbPage;
  QTreeWidget* lvVersions;
  QLabel* labDiff;
  QPlainTextEdit* meDiff;
  QPushButton* btRevert;
  QPushButton* btClose;

 private:
  // Waits, with a wait cursor and a line that says so, for the versions still being written.
  void WaitForHistory();
  std::string ChosenPath() const;
  const PageHistory::Version* ChosenVersion() const;
  void ShowDiff(const QByteArray& from, const QByteArray& to);
  bool NewsPage(const std::string& path) const;
  bool LinkPage(const std::string& path) const;

  TfmMain& Main_;
  PageHistory& History_;
  UserDialogs& Dialogs_;
  std::vector<PageHistory::Version> Versions_;  // of the chosen page, the newest first
};
