// The user's unposted changes to one cycle's pages: their drafts on the disk, the drafts offered
// back after a Connect, and the check before a post that the page on the server is still the one
// the changes rest on, with the merge into it when it is not. Both cycles hold one.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include "Draft.h"
#include "PageCheck.h"

class FtpClient;
class PublishWindow;
class TlxDBSource;
class TlxTextCodec;

class UnpostedChanges {
 public:
  // kind: "news" or "links", as the drafts name it; configFolder: as DraftStore takes it, empty
  // keeps no drafts. Failed writes of drafts, and their recovery, are told to the window.
  UnpostedChanges(PublishWindow& window, TlxDBSource& config, QString kind, QString configFolder);

  DraftStore& Drafts() { return Drafts_; }
  const DraftStore& Drafts() const { return Drafts_; }
  // The draft file of a page on the configured server and account.
  QString FileFor(const std::string& path) const { return Drafts_.FileFor(Server(), path); }
  // Whether a change of the records is the user's, and so goes into a draft.
  bool Watching() const { return Drafts_.Enabled() && !OwnChange_; }
  // Runs a change the cycle itself makes to the records, which no draft is made of.
  void Own(const std::function<void()>& change);
  // The draft of the user's records; none when they are the records downloaded.
  std::optional<Draft> Make(const PageIdentity& page, std::vector<std::string> fields, const SharedRecords& base,
                            std::vector<MergeRecord> records) const;

  // The page's draft, when one is on the disk and holds these fields. One that cannot be used is
  // kept aside, and why is logged.
  std::optional<Draft> Read(const std::string& path, const std::vector<std::string>& fields);
  // Asks whether the unposted changes of `when` are restored; when not, the files are set aside.
  bool AskRestore(const QString& when, const QStringList& files);
  // How a draft's time is shown.
  static QString When(const QDateTime& saved);
  // The user's changes (base to mine) applied to the server's records (theirs), each conflict put
  // to the user; false when the user cancelled. The merge is logged.
  bool Merge(const QString& page, const QString& item, bool restoring, const std::vector<std::string>& fields,
             const TlxTextCodec& codec, const std::vector<MergeRecord>& base, const std::vector<MergeRecord>& mine,
             std::vector<MergeRecord>& theirs);
  // Before a post: whether the client's page on the server is still `base`. When it changed, bytes
  // hold the server's page, and the change is logged.
  ServerPage Check(FtpClient& client, const PageIdentity& base, const QString& scratchFile, QByteArray& bytes);

 private:
  std::string Server() const;  // host and account
  void Log(const QString& line);

  PublishWindow& Window_;
  TlxDBSource& Config_;
  QString Kind_;
  DraftStore Drafts_;
  bool OwnChange_ = false;  // the cycle itself is replacing the records
};
