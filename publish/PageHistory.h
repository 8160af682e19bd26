// Every version of the pages the program downloads or uploads, kept in a Git repository of their
// own beside the configuration: one commit per Connect, Post or Revert, each page under its path
// on the server. Nothing is ever pushed; any Git tool can read it ("git -C history log").
// The versions are written by a thread of the history's own, in the order they were handed over,
// so that no transfer waits for the hashing and compressing; every reader waits for them first.
// The same thread packs the objects, with deltas, once enough of them lie loose, when it has no
// version left to write.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include "PostBox.h"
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
  // A page's file, opened when it is handed over and read on the history's thread: its bytes are
  // those the file held then, also once another file of its name has replaced it.
  class OpenedFile {
   public:
    explicit OpenedFile(const QString& path);
    ~OpenedFile();
    OpenedFile(const OpenedFile&) = delete;
    OpenedFile& operator=(const OpenedFile&) = delete;
    bool Opened() const { return Handle_ >= 0; }
    qint64 Size() const;
    // None when it cannot be read whole or is larger than a page may be.
    std::optional<QByteArray> Read() const;

   private:
    int Handle_ = -1;
  };
  using Files = std::map<std::string, std::shared_ptr<const OpenedFile>>;  // path on the server -> file
  // The bytes of a page in the latest version, none without one: what a summary compares with.
  using Latest = std::function<std::optional<QByteArray>(const std::string& path)>;
  // Says what a version changed, told only when it changes anything, with the pages that differ
  // from their latest version (or are new), in the order of the pages.
  using Summary =
      std::function<QString(const Pages& pages, const std::vector<std::string>& changed, const Latest& latest)>;
  // Told, on the history's owner's thread, why a version could not be written, or why a page of
  // it was left out. A history that fails on every write tells so once, until a write succeeds.
  using Failure = std::function<void(const QString& why)>;

  // folder: the repository's folder, made at the first Record; clock: the time of the commits.
  explicit PageHistory(QString folder, const Clock* clock = nullptr);
  // Writes every version handed over before it ends.
  ~PageHistory();
  PageHistory(const PageHistory&) = delete;
  PageHistory& operator=(const PageHistory&) = delete;

  const QString& Folder() const { return Folder_; }
  static const char* KindName(Kind kind);

  // Commits the pages as one version, with the message "<Kind> <summary>", when any of them
  // differs from the latest version; other pages stay as they are. False, with why, when the
  // history cannot be written; nothing is committed then. A page whose path Git cannot keep is
  // left out, and why tells of it.
  // Waits for the versions handed over before.
  bool Record(Kind kind, const Pages& pages, const QString& summary, QString* why = nullptr);
  // Hands the pages over to be recorded as Record does, in turn after those handed over before,
  // with the summary made then; returns at once. The time of the version is the time of the call.
  // The files are read then and join the pages; one that cannot be read is left out.
  void Add(Kind kind, Pages pages, Summary summary, Failure failed, Files files = {});
  // Waits until every version handed over is written, and tells the failures among them.
  void Wait() const;
  // Whether versions handed over are still being written.
  bool Busy() const;
  // Whether the history's thread is to look at its loose objects after a commit, or is packing
  // them: readers do not wait for that.
  bool Packing() const;
  // Waits as Wait does, and then until the packing due after the writes is done.
  void WaitPacked() const;
  // Why Git cannot keep a page under that path; empty when it can.
  static QString Refusal(const std::string& path);
  // Everything below waits for the versions handed over first.
  // The versions of the page, the newest first: the commits that changed it.
  std::vector<Version> Versions(const std::string& path, QString* why = nullptr) const;
  // The page's bytes in that commit, or in the latest version with an empty commit; none when it
  // holds no such page.
  std::optional<QByteArray> Bytes(const QString& commit, const std::string& path, QString* why = nullptr) const;
  // Every page the latest version holds, sorted.
  std::vector<std::string> Paths(QString* why = nullptr) const;
  // Told after each commit, on the owner's thread: the history window shows it.
  std::function<void()> OnRecorded;

  // The lines that differ from one version to another, with a few lines around each change.
  static std::vector<DiffLine> Diff(const QByteArray& from, const QByteArray& to);

 private:
  struct Repository;
  struct Job {
    Kind Transfer;
    Pages Written;
    Summary Says;
    Failure Failed;
    QDateTime Time;
    Files Read;
  };
  bool Open(Repository& repository, bool create, QString* why) const;
  // The job's pages as they are to be kept: the files read, those Git cannot keep left out, each
  // with a sentence in leftOut.
  static Pages PagesToKeep(const Job& job, QStringList* leftOut);
  // Pages that cannot be kept are left out, each with a sentence in leftOut.
  bool Write(const Job& job, QString* why, QStringList* leftOut = nullptr);
  // Packs the loose objects when there are enough of them, and removes those the pack holds.
  bool Pack(QString* why);
  void Work();
  void WaitFor(bool packed) const;
  // Tells the owner's thread what the writes left to tell: the failures, then one OnRecorded.
  void Tell() const;

  QString Folder_;
  const Clock* Clock_;
  PostBox Box_{nullptr};  // lives on the creating thread, where failures and OnRecorded are told
  mutable std::mutex Lock_;
  mutable std::condition_variable Changed_;
  std::deque<Job> Queue_;
  bool Writing_ = false;
  bool Ending_ = false;
  bool Compacting_ = false;        // a packing pass is due or under way
  bool WriteFailureTold_ = false;  // told since the last write that succeeded
  bool PackFailureTold_ = false;   // told since the last pass that succeeded
  Failure PackFailed_;             // where a failed pack is told: as the last commit's failures
  // Readers and writers share it; the packer holds it alone while it removes objects.
  mutable std::shared_mutex Objects_;
  mutable std::vector<std::function<void()>> Told_;  // what the writes left to tell
  mutable bool Recorded_ = false;
  std::thread Worker_;
};

// A page's path as the history keeps it: the path from the login folder the client sends, in
// steps without empty ones; empty for a path that leads out of the login folder.
std::string HistoryPath(const PagePath& path);
// The path in the steps it names, empty and "." ones left out, also where the history cannot keep
// it: the name under which a page that is left out is told.
std::string NamedSteps(const PagePath& path);

// What a post changed on the news page, in a commit's words ("news: 1 item added, 1 changed").
QString NewsChanges(const QByteArray& before, const QByteArray& after);

// What the cycles call after a download or a verified upload, with the client's file: its path on
// the server, and the downloaded bytes or, without them, the local file that went up. The pages
// are handed over to be recorded with what changed since their latest version; a history that
// cannot be written is logged in one line and stops nothing.
void RecordNewsPage(PageHistory* history, PageHistory::Kind kind, const FtpClient& client, const QByteArray* bytes,
                    PublishWindow& window);
void RecordLinkPages(PageHistory* history, PageHistory::Kind kind, const PageHistory::Pages& pages,
                     const PageHistory::Files& files, PublishWindow& window);
// Logs why the history could not be written, in one line of the window's log.
PageHistory::Failure LogHistoryFailure(PublishWindow& window);
// Adds the client's file to the pages, as RecordNewsPage takes it: its bytes, or without them its
// local file, opened to be read by the history.
void AddClientPage(PageHistory::Pages& pages, PageHistory::Files& files, const FtpClient& client,
                   const QByteArray* bytes = nullptr);

// The link pages of one Connect or Post, recorded as one version. A download that failed part way
// is no version, so a Connect records when told; an upload that reached the server is one, so a
// Post records when the batch goes, however the post ends.
class PageBatch {
 public:
  PageBatch(PageHistory* history, PageHistory::Kind kind, PublishWindow& window)
      : History_(history), Kind_(kind), Window_(window) {}
  ~PageBatch() {
    if (Kind_ != PageHistory::Connect) Record();
  }
  PageBatch(const PageBatch&) = delete;
  PageBatch& operator=(const PageBatch&) = delete;
  void Add(const FtpClient& client, const QByteArray* bytes = nullptr) {
    if (History_) AddClientPage(Pages_, Files_, client, bytes);
  }
  void Record() {
    RecordLinkPages(History_, Kind_, Pages_, Files_, Window_);
    Pages_.clear();
    Files_.clear();
  }

 private:
  PageHistory* History_;
  PageHistory::Kind Kind_;
  PublishWindow& Window_;
  PageHistory::Pages Pages_;
  PageHistory::Files Files_;
};
