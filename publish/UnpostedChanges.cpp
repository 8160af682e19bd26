/*
 * Carries the user's unposted changes from a draft on the disk to a merge with the server's page.
 * Make builds a draft from the records, Read fetches it again, and AskRestore lets the user take
 * it up or have it set aside. Check tells whether the server's page has moved on from the base,
 * and Merge brings the two sets of records together, asking about each conflict. Drafts are looked
 * up by host, account and page path, and what goes wrong with them is told in the window's log.
 */
#include "UnpostedChanges.h"

#include <algorithm>
#include <utility>

#include <QDir>
#include <QFileInfo>

#include "PageMerge.h"
#include "PublishWindow.h"
#include "SiteSettings.h"
#include "lxText.h"

namespace {

// The callbacks hold the window by reference, so it must outlive the draft store. A failed write
// both logs and shows a standing warning; the recovery replaces that with the good news.
void WatchDrafts(DraftStore& drafts, PublishWindow& window) {
  drafts.OnError = [&window](const QString& reason) {
    window.AddLog(QStringLiteral("- the draft of the unposted changes could not be written: ") + reason);
    window.ShowDraftsState(
        QStringLiteral("Unposted changes are not saved as drafts (%1): a crash would lose them; post them, "
                       "or make room in the configuration folder.")
            .arg(reason),
        true);
  };
  drafts.OnRecovered = [&window] {
    window.AddLog(QStringLiteral("- the drafts of unposted changes are written again"));
    window.ShowDraftsState(QStringLiteral("Unposted changes are saved as drafts again."), false);
  };
}

// The log line for unposted changes from `when` that the user turned down, set aside as `aside`
// (empty when they could not be).
QString SetAsideLine(const QString& aside, const QString& when) {
  // An empty name means that the draft could not be moved, so the line must not promise a kept
  // copy.
  if (aside.isEmpty())
    return QStringLiteral(
               "- the unposted changes from %1 were not restored; their draft could not be set aside and stays")
        .arg(when);
  return QStringLiteral(
             "- the unposted changes from %1 were not restored; they are kept as \"%2\" until the page is next posted, "
             "for %3 days at most")
      .arg(when, QDir::toNativeSeparators(aside))
      .arg(DraftStore::kAsideDays);
}

}  // namespace

UnpostedChanges::UnpostedChanges(PublishWindow& window, TlxDBSource& config, QString kind, QString configFolder)
    : Window_(window), Config_(config), Kind_(std::move(kind)), Drafts_(std::move(configFolder)) {
  WatchDrafts(Drafts_, Window_);
}

// The line break keeps the two parts apart: host "ab" with user "c" and host "a" with user "bc"
// would otherwise give the same key. It is built from the configuration at each call, so drafts
// follow a change of server or account.
std::string UnpostedChanges::Server() const { return Setting(Config_, "Host") + '\n' + Setting(Config_, "Username"); }

void UnpostedChanges::Log(const QString& line) { Window_.AddLog(line); }

// Watching is false while change runs. The flag is simply cleared afterwards, so a call nested in
// another would end the outer one's cover early.
void UnpostedChanges::Own(const std::function<void()>& change) {
  OwnChange_ = true;
  change();
  OwnChange_ = false;
}

std::optional<Draft> UnpostedChanges::Make(const PageIdentity& page, std::vector<std::string> fields,
                                           const SharedRecords& base, std::vector<MergeRecord> records) const {
  // Without a base there is nothing to compare with or to merge from later. Records edited back to
  // their downloaded state give no draft either.
  if (!base || records == *base) return std::nullopt;
  return Draft{Kind_, Server(), page, QDateTime::currentDateTimeUtc(), std::move(fields), base, std::move(records)};
}

std::optional<Draft> UnpostedChanges::Read(const std::string& path, const std::vector<std::string>& fields) {
  const QString file = FileFor(path);
  QString error;
  std::optional<Draft> draft = Drafts_.Read(Server(), path, error);
  // The fields must match in number, order and spelling, because a record's values are matched to
  // them by position when merging.
  if (draft && (draft->Kind != Kind_ || draft->Fields != fields)) {
    const QString kept = Drafts_.KeepUnreadable(file);
    error = QStringLiteral("\"%1\" holds other fields than this page; it is kept as \"%2\"")
                .arg(file, QFileInfo(kept).fileName());
    // The caller then gets no draft, just as when none was found; only the log tells the two
    // apart.
    draft.reset();
  }
  if (!error.isEmpty()) Log(QStringLiteral("- the draft of unposted changes cannot be read: ") + error);
  return draft;
}

QString UnpostedChanges::When(const QDateTime& saved) {
  // Drafts are stamped in UTC and shown in local time: 22:30:00 UTC reads 00:30:00 of the next day
  // at UTC+2.
  return saved.toLocalTime().toString(QStringLiteral("yyyy/MM/dd hh:mm:ss"));
}

bool UnpostedChanges::AskRestore(const QString& when, const QStringList& files) {
  // While the question is open the drafts stay as they are: a crash then loses nothing.
  if (Window_.Ask(QStringLiteral("Unposted changes from %1 were found. Restore them?").arg(when))) return true;
  // Each file is set aside and logged on its own, so one that cannot be moved does not keep the
  // others back.
  for (const QString& file : files) Log(SetAsideLine(Drafts_.SetAside(file), when));
  return false;
}

// All answers are gathered before theirs is written, so a cancel at any conflict leaves the
// server's records as they were passed in.
bool UnpostedChanges::Merge(const QString& page, const QString& item, bool restoring,
                            const std::vector<std::string>& fields, const TlxTextCodec& codec,
                            const std::vector<MergeRecord>& base, const std::vector<MergeRecord>& mine,
                            std::vector<MergeRecord>& theirs) {
  // The merge is given the column of the "Name" field, or -1 when the page has none.
  const auto name = std::find(fields.begin(), fields.end(), "Name");
  const PageMerge merge(base, mine, theirs, name == fields.end() ? -1 : static_cast<int>(name - fields.begin()),
                        JoinsFor(fields));
  std::vector<PageMerge::Side> choices;
  const int count = static_cast<int>(merge.Conflicts().size());
  for (const MergeConflict& conflict : merge.Conflicts()) {
    // The number shown is the answers so far plus one: with three conflicts, the second appears as
    // 2 of 3.
    const ConflictVersions shown{page,
                                 item,
                                 RecordText(fields, conflict.Mine, codec),
                                 RecordText(fields, conflict.Theirs, codec),
                                 static_cast<int>(choices.size()) + 1,
                                 count,
                                 restoring};
    const ConflictChoice choice = Window_.ResolveConflict(shown);
    if (choice == ConflictChoice::Cancel) return false;
    // One answer is added per conflict, in the order of Conflicts, so that Records can pair them
    // up.
    choices.push_back(choice == ConflictChoice::KeepMine   ? PageMerge::KeepMine
                      : choice == ConflictChoice::KeepBoth ? PageMerge::KeepBoth
                                                           : PageMerge::KeepTheirs);
  }
  theirs = merge.Records(choices);
  Log(QStringLiteral("- the page changed on the server ") +
      (restoring ? QStringLiteral("since the unposted changes were made: ") : QStringLiteral("since Connect: ")) +
      QString::fromStdString(MergeSummary(merge, "item", "items")));
  return true;
}

ServerPage UnpostedChanges::Check(FtpClient& client, const PageIdentity& base, const QString& scratchFile,
                                  QByteArray& bytes) {
  // Only a changed page is logged here; the other outcomes are left to the caller to tell from the
  // result.
  const ServerPage check = CheckPageOnServer(client, base, scratchFile, bytes);
  if (check == ServerPage::Changed) Log(QStringLiteral("- the page changed on the server since Connect"));
  return check;
}
