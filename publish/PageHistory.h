// Every version of the pages the program downloads or uploads, kept in a Git repository of their
// own beside the configuration: one commit per Connect, Post or Revert, each page under its path
// on the server. Nothing is ever pushed; any Git tool can read it ("git -C history log").
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include "SiteSettings.h"

class Clock;
class FtpClient;
class PublishWindow;

class PageHistory {
 public:
  enum Kind { Connect, Post, Revert };
  // A version of one page: the commit that brought it and the page's size in it.
  struct Version {
    QString Commit;  // the commit id, in hex
    QDateTime Time;
    Kind Transfer = Connect;
    qint64 Size = 0;
    QString Summary;  // the commit message's first line
  };
  // One line of a difference: '+' added, '-' removed, ' ' the same, '@' where a hunk starts.
  struct DiffLine {
    char Origin = ' ';
    QByteArray Text;  // without its line end
  };
  using Pages = std::map<std::string, QByteArray>;  // path on the server -> bytes

  // folder: the repository's folder, made at the first Record; clock: the time of the commits.
  explicit PageHistory(QString folder, const Clock* clock = nullptr);
  ~PageHistory();
  PageHistory(const PageHistory&) = delete;
  PageHistory& operator=(const PageHistory&) = delete;

  const QString& Folder() const { return Folder_; }
  static const char* KindName(Kind kind);

  // Commits the pages as one version, with the message "<Kind> <summary>", when any of them
  // differs from the latest version; other pages stay as they are. False, with why, when the
  // history cannot be written; nothing is committed then.
  bool Record(Kind kind, const Pages& pages, const QString& summary, QString* why = nullptr);
  // The versions of the page, the newest first: the commits that changed it.
  std::vector<Version> Versions(const std::string& path, QString* why = nullptr) const;
  // The page's bytes in that commit, or in the latest version with an empty commit; none when it
  // holds no such page.
  std::optional<QByteArray> Bytes(const QString& commit, const std::string& path, QString* why = nullptr) const;
  // Whether the latest version holds the page with these bytes; a size that differs says no at once.
  bool Holds(const std::string& path, const QByteArray& bytes) const;
  // Every page the latest version holds, sorted.
  std::vector<std::string> Paths(QString* why = nullptr) const;
  // Told after each commit: the history window shows it.
  std::function<void()> OnRecorded;

  // The lines that differ from one version to another, with a few lines around each change.
  static std::vector<DiffLine> Diff(const QByteArray& from, const QByteArray& to);

 private:
  struct Repository;
  bool Open(Repository& repository, bool create, QString* why) const;

  QString Folder_;
  const Clock* Clock_;
};

// A page's path as the history keeps it: the path from the login folder the client sends, in
// steps without empty ones; empty for a path that leads out of the login folder.
std::string HistoryPath(const PagePath& path);

// What a post changed on the news page, in a commit's words ("news: 1 item added, 1 changed").
QString NewsChanges(const QByteArray& before, const QByteArray& after);

// What the cycles call after a download or a verified upload, with the client's file: its path on
// the server, and the downloaded bytes or, without them, the local file that went up. The pages
// are recorded with what changed since their latest version; a history that cannot be written is
// logged in one line and stops nothing.
void RecordNewsPage(PageHistory* history, PageHistory::Kind kind, const FtpClient& client, const QByteArray* bytes,
                    PublishWindow& window);
void RecordLinkPages(PageHistory* history, PageHistory::Kind kind, const PageHistory::Pages& pages, PublishWindow& window);
// Adds the client's file to the pages, as RecordNewsPage takes it.
void AddClientPage(PageHistory::Pages& pages, const FtpClient& client, const QByteArray* bytes = nullptr);

// The link pages of one Connect or Post, recorded as one version. A download that failed part way
// is no version, so a Connect records when told; an upload that reached the server is one, so a
// Post records when the batch goes, however the post ends.
class PageBatch {
 public:
  PageBatch(PageHistory* history, PageHistory::Kind kind, PublishWindow& window) : History_(history), Kind_(kind), Window_(window) {}
  ~PageBatch() {
    if (Kind_ != PageHistory::Connect) Record();
  }
  PageBatch(const PageBatch&) = delete;
  PageBatch& operator=(const PageBatch&) = delete;
  void Add(const FtpClient& client, const QByteArray* bytes = nullptr) {
    if (History_) AddClientPage(Pages_, client, bytes);
  }
  void Record() {
    RecordLinkPages(History_, Kind_, Pages_, Window_);
    Pages_.clear();
  }

 private:
  PageHistory* History_;
  PageHistory::Kind Kind_;
  PublishWindow& Window_;
  PageHistory::Pages Pages_;
};
