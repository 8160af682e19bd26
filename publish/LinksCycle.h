// The links publishing cycle: download the link index and every link page it names into the
// page list, upload the pages that changed, or drop them.
#pragma once

#include <vector>

#include <QObject>
#include <QString>

#include "Draft.h"
#include "FailureText.h"
#include "lxDBSour.h"

class FtpClient;
class PageHistory;
class PublishWindow;

class LinksCycle {
 public:
  // pageOwner owns the link table of each downloaded page while the page list holds it.
  LinksCycle(PublishWindow& window, FtpClient& client, TlxDBSource& config, TlxDBSource& lfSource,
             TlxDBSource& linkSource, QObject* pageOwner, QString localDataFile, QString configFolder = {});

  void Connect();
  void Post();
  void Disconnect();

  // Where each version downloaded or posted is kept; none keeps nothing.
  void SetHistory(PageHistory* history) { History_ = history; }
  // Whether a post now would upload any page.
  bool HasUnpostedChanges() const;

  bool linksConnected() const { return LinksConnected_; }
  // Why the page of this row of the page list may not be changed; empty when it may.
  QString PageProblem(int row) const;
  // How the page of this row turns its bytes into characters, as decided when it was read.
  const TlxTextCodec& PageTextCodec(int row) const;

  // --- Drafts and the check before a post
  // The links of the page in the editor changed: a draft of them is written within a second.
  void RecordsChanged();
  // Writes the drafts now, as the program closes.
  void SaveDrafts() { Drafts_.Flush(); }
  const DraftStore& Drafts() const { return Drafts_; }
  // ---

 private:
  struct PageState {
    int LinksRead = 0;
    QString Problem;
    const TlxTextCodec* Codec = nullptr;
    // --- Drafts and the check before a post
    PageIdentity Page;          // the page as downloaded at Connect, or as last posted
    SharedRecords BaseRecords;  // its links then
    // ---
  };
  // --- Drafts and the check before a post
  enum class PageCheck { Unchanged, Merged, Failed, Cancelled };
  std::string Server() const;
  std::string ServerPath(int row) const;
  QString DraftFile(int row) const;
  std::optional<Draft> MakeDraft(int row) const;
  void OfferDrafts();
  bool Merge(int row, const std::vector<MergeRecord>& base, const std::vector<MergeRecord>& mine,
             std::vector<MergeRecord>& theirs, bool restoring);
  // Before a page goes up: whether it is on the server as downloaded; when not, the user's
  // changes are merged into the server's page, which is the page's base from now on.
  PageCheck CheckServerPage(int row);
  // ---
  void DiscardPageList();
  void CloseEditor();
  bool MustUpload(int row) const;
  void SetPageFile(int row);
  void Log(const QString& line);
  static QString OutsideTheFolder(const std::string& fileName);
  // Ends a failed command: the log line, and the sentence the window shows.
  void Stop(const QString& line, const QString& sentence);
  // The same for a failed FTP operation, with the client's reason.
  void Stop(const QString& line, FailedStep step, const QString& page);
  // The line the window shows when a Connect is done, and what a post changes on a page.
  QString Downloaded(const QString& indexName) const;
  QString PageChanges(int row) const;
  // Ends a command the user cancelled: the log line, and the sentence on what became of it.
  void Cancelled(const QString& sentence);

  PublishWindow& Window_;
  FtpClient& Client_;
  TlxDBSource& Config_;
  TlxDBSource& LFSource_;
  TlxDBSource& LinkSource_;
  QObject* PageOwner_;
  QString LocalDataFile_;
  bool LinksConnected_ = false;
  std::vector<PageState> Pages_;  // one per row of the page list
  PageHistory* History_ = nullptr;
  // --- Drafts and the check before a post
  DraftStore Drafts_;
  bool OwnChange_ = false;  // the cycle itself is replacing links
  // ---
};
