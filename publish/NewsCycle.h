// The news publishing cycle: download the news page into the working copy and read it into the
// records, post the records back as a page, or drop them.
#pragma once

#include <QString>

#include "Draft.h"
#include "FailureText.h"
#include "UnpostedChanges.h"
#include "lxDBSour.h"

class FtpClient;
class PageHistory;
class PublishWindow;
class TransferScope;
struct PageResult;

class NewsCycle {
 public:
  NewsCycle(PublishWindow& window, FtpClient& client, TlxDBSource& config, TlxDBSource& indexSource,
            TlxDBSource& newsSource, QString localDataFile, QString configFolder = {});

  void Connect();
  void Post();
  void Disconnect();

  // Where each version downloaded or posted is kept; none keeps nothing.
  void SetHistory(PageHistory* history) { History_ = history; }

  bool newsConnected() const { return NewsConnected_; }

  // The news records changed: a draft of them is written within a second.
  void RecordsChanged();
  // Writes the draft now, as the program closes.
  void SaveDraft() { Changes_.Drafts().Flush(); }
  const DraftStore& Drafts() const { return Changes_.Drafts(); }

 private:
  enum class PageCheck { Unchanged, Failed, Ended };
  QString DraftFile() const;
  std::optional<Draft> MakeDraft() const;
  // The news records of the page downloaded at Connect.
  const SharedRecords& BaseRecords() const;
  void SetBase(PageIdentity page, QByteArray bytes, SharedRecords records = {});
  void ShowRecords(const std::vector<MergeRecord>& records);
  // Offers the draft of the page just downloaded.
  void OfferDraft();
  // Applies the user's changes (base to mine) to the server's records; false when the user
  // cancelled over a conflict.
  bool Merge(const std::vector<MergeRecord>& base, const std::vector<MergeRecord>& mine,
             std::vector<MergeRecord>& theirs, bool restoring);
  // Before a post: whether the page on the server is the one downloaded at Connect. When it is
  // not, the command ends here: with the user's changes merged into it and shown, or cancelled.
  PageCheck CheckServerPage(const QString& output, TransferScope& transfer);

  bool PasswordCheck();
  void SetClient();
  void Log(const QString& line);
  // Tells why a page downloaded cannot be opened.
  void Refuse(const PageResult& read);
  // Writes the page to post; the file's name, or none when it could not be written (told).
  std::optional<QString> WritePage();
  QString PageName() const;
  // Ends the edit: Disconnect, and a post once the page is up.
  void Close();
  // What the post changes on the page, against the page downloaded.
  QString PostedChanges() const;

  PublishWindow& Window_;
  FtpClient& Client_;
  TlxDBSource& Config_;
  TlxDBSource& IndexSource_;
  TlxDBSource& NewsSource_;
  QString LocalDataFile_;
  bool NewsConnected_ = false;
  PageHistory* History_ = nullptr;
  UnpostedChanges Changes_;
  PageIdentity Base_;                  // the page downloaded at Connect
  QByteArray BasePage_;                // its bytes, whose records are read again when first needed
  mutable SharedRecords BaseRecords_;  // its news records, once read
};
