// The History window: the pages the page history holds, the versions of the chosen one (date,
// Connect or Post, size, summary), what changed from the chosen version to the latest one, and
// Revert, which puts the chosen version back on the server.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QDialog>

#include "PageHistory.h"

class FtpClient;
class LinksCycle;
class NewsCycle;
class PublishWindow;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class TlxDBSource;
class UserDialogs;

// What the History window needs of the site whose pages it shows: the pages under edit, with the
// settings that say where they lie, the client and window that put a version back, and the
// commands that open a page again.
struct HistorySite {
  PublishWindow& Window;
  FtpClient& Ftp;
  const TlxDBSource& Config;
  const TlxDBSource& Index;
  const TlxDBSource& News;
  const TlxDBSource& LinkFiles;
  const NewsCycle& NewsPage;
  const LinksCycle& LinkPages;
  QString WorkingFolder;             // where the put back version waits on its way to the server
  std::function<bool()> Busy;        // a transfer runs
  std::function<void(bool)> Reopen;  // disconnect and connect again, the news (true) or the link pages
};

class THistoryForm : public QDialog {
  Q_OBJECT
 public:
  THistoryForm(QWidget* parent, HistorySite site, PageHistory& history, UserDialogs& dialogs);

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

  HistorySite Site_;
  PageHistory& History_;
  UserDialogs& Dialogs_;
  std::vector<PageHistory::Version> Versions_;  // of the chosen page, the newest first
};
