// The links publishing cycle: download the link index and every link page it names into the
// page list, upload the pages that changed, or drop them.
#pragma once

#include <vector>

#include <QObject>
#include <QString>
#include <QStringList>

#include "Draft.h"
#include "FailureText.h"
#include "PageHistory.h"
#include "UnpostedChanges.h"
#include "lxDBSour.h"

class FtpClient;
class PublishWindow;
class TransferScope;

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

  // The links of the page in the editor changed: a draft of them is written within a second.
  void RecordsChanged();
  // Writes the drafts now, as the program closes.
  void SaveDrafts() { Changes_.Drafts().Flush(); }
  const DraftStore& Drafts() const { return Changes_.Drafts(); }

 private:
  struct PageState {
    int LinksRead = 0;
    QString Problem;
    const TlxTextCodec* Codec = nullptr;
    PageIdentity Page;          // the page as downloaded at Connect, or as last posted
    SharedRecords BaseRecords;  // its links then
  };
  enum class PageCheck { Unchanged, Merged, Failed, Cancelled };
  std::string ServerPath(int row) const;
  QString DraftFile(int row) const;
  std::optional<Draft> MakeDraft(int row) const;
  void OfferDrafts();
  // Puts a draft's records back into its page; a merge first where the page changed since.
  void RestoreDraft(int row, const Draft& draft, bool& told);
  // Replaces the page's links with records that are not the server's, and makes their draft.
  void PutLinks(int row, const std::vector<MergeRecord>& records);
  bool Merge(int row, const std::vector<MergeRecord>& base, const std::vector<MergeRecord>& mine,
             std::vector<MergeRecord>& theirs, bool restoring);
  // Before a page goes up: whether it is on the server as downloaded; when not, the user's
  // changes are merged into the server's page, which is the page's base from now on.
  PageCheck CheckServerPage(int row);
  void DiscardPageList();
  void CloseEditor();
  bool MustUpload(int row) const;
  void SetPageFile(int row);
  void Log(const QString& line);
  static QString OutsideTheFolder(const std::string& fileName);
  // The steps of a Connect after the index is downloaded: its list of pages, then the pages.
  void ReadIndex(const QByteArray& bytes);
  bool DownloadPages(TransferScope& transfer, PageBatch& downloaded, const QString& indexName);
  void ReadPage(int row, const QByteArray& bytes);
  // What a post has done so far.
  struct Posting {
    Posting(PageHistory* history, PublishWindow& window) : Versions(history, PageHistory::Post, window) {}
    QStringList Replaced;  // the pages this post has put on the server
    QStringList Counts;    // and what changed on each
    QStringList Merged;    // the pages that changed on the server: merged, and not put
    PageBatch Versions;    // the versions put, for the history
  };
  // Puts one page up; false when the command ended there. The last page's cancel comes too late.
  bool PostPage(TransferScope& transfer, int row, bool last, Posting& run);
  void ShowMerged(TransferScope& transfer, const std::vector<int>& uploads, const QStringList& merged);
  static QString Posted(const QStringList& replaced, const QStringList& counts);
  // The line the window shows when a Connect is done, and what a post changes on a page.
  QString Downloaded(const QString& indexName) const;
  QString PageChanges(int row) const;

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
  UnpostedChanges Changes_;
};
