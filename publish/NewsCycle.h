// The news publishing cycle: download the news page into the working copy and read it into the
// records, post the records back as a page, or drop them.
#pragma once

#include <QString>

#include "lxDBSour.h"

class FtpClient;
class PageHistory;
class PublishWindow;

class NewsCycle {
 public:
  NewsCycle(PublishWindow& window, FtpClient& client, TlxDBSource& config, TlxDBSource& indexSource,
            TlxDBSource& newsSource, QString localDataFile);

  void Connect();
  void Post();
  void Disconnect();

  // Where each version downloaded or posted is kept; none keeps nothing.
  void SetHistory(PageHistory* history) { History_ = history; }

  bool newsConnected() const { return NewsConnected_; }

 private:
  bool PasswordCheck();
  void SetClient();
  void Log(const QString& line);
  // Logs a failed step and tells the window what failed and the client's reason.
  void Failed(const QString& step);
  // Ends a command the user cancelled, with the state left as it was before the command.
  void Stopped(const QString& sentence);
  QString PageName() const;

  PublishWindow& Window_;
  FtpClient& Client_;
  TlxDBSource& Config_;
  TlxDBSource& IndexSource_;
  TlxDBSource& NewsSource_;
  QString LocalDataFile_;
  bool NewsConnected_ = false;
  PageHistory* History_ = nullptr;
};
