/*
 * Runs the editing of a site's link pages from download to upload. Connect fetches the index and
 * every page it names that lies in its folder, and keeps each page's links in a table of its row
 * in LFSource_ and its state in the entry of the same number in Pages_. Edits are saved as drafts
 * until Post uploads the changed pages, each after a check that the server still has the version
 * downloaded. A page that changed there is merged and shown instead, and waits for another Post.
 * Downloads and uploads share one local file, so the pages are handled strictly one after another.
 */
#include "LinksCycle.h"

#include <algorithm>
#include <optional>
#include <utility>

#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include "FtpClient.h"
#include "PageCheck.h"
#include "LinkPages.h"
#include "PageEncoding.h"
#include "PageHistory.h"
#include "PostSummary.h"
#include "PublishWindow.h"
#include "SiteSettings.h"
#include "TransferScope.h"

// The window, client and sources are held by reference and must outlive this object.
LinksCycle::LinksCycle(PublishWindow& window, FtpClient& client, TlxDBSource& config, TlxDBSource& lfSource,
                       TlxDBSource& linkSource, QObject* pageOwner, QString localDataFile, QString configFolder)
    : Window_(window),
      Client_(client),
      Config_(config),
      LFSource_(lfSource),
      LinkSource_(linkSource),
      PageOwner_(pageOwner),
      LocalDataFile_(std::move(localDataFile)),
      Changes_(window, config, QStringLiteral("links"), std::move(configFolder)) {}

void LinksCycle::Log(const QString& line) { Window_.AddLog(line); }

// An empty answer means that the page may be edited, or that no such row is listed; callers that
// need a real row check the range themselves.
QString LinksCycle::PageProblem(int row) const {
  return row >= 0 && row < static_cast<int>(Pages_.size()) ? Pages_[static_cast<std::size_t>(row)].Problem : QString();
}

// The codec is known only once ReadPage has seen the page's bytes; until then, and for a row not
// listed, UTF-8 is used.
const TlxTextCodec& LinksCycle::PageTextCodec(int row) const {
  const bool listed = row >= 0 && row < static_cast<int>(Pages_.size());
  const TlxTextCodec* codec = listed ? Pages_[static_cast<std::size_t>(row)].Codec : nullptr;
  return codec ? *codec : TlxUtf8Codec();
}

void LinksCycle::DiscardPageList() {
  // The flush must come first: a draft is made by MakeDraft, which reads the tables deleted below.
  Changes_.Drafts().Flush();  // unposted changes stay in their drafts
  // Each table is found through its row, so the tables are deleted before Clear drops the rows.
  for (int row = 0; row < LFSource_.RecordCount(); ++row) delete LinkPageData(LFSource_, row);
  LFSource_.Clear();
  Pages_.clear();
}

// Only detaches the editor; the table stays until DiscardPageList deletes it. With no table set,
// RecordsChanged does nothing.
void LinksCycle::CloseEditor() {
  LinkSource_.SetDBData(nullptr);
  LinkSource_.SetRecNo(-1);
  LinkSource_.RefreshControls();
}

// A link page's name is taken, as a browser takes it, relative to the folder of the index.
void LinksCycle::SetPageFile(int row) {
  // Each page goes through the same local file, so a page's content must be used before the next
  // row is transferred.
  Client_.LocalFileName = LocalDataFile_;
  SetServerFile(Client_,
                {SplitPagePath(Setting(Config_, "LinkDataFile")).Directory, LFSource_.GetValueAt(row, "Filename")});
}

// Why an index entry names no page of the index's folder: a step up, a path from the root, a
// backslash, a scheme or a control character; empty when it names one.
QString LinksCycle::OutsideTheFolder(const std::string& fileName) {
  const QString name = QString::fromStdString(fileName);
  for (const QChar c : name)
    if (c.unicode() < 0x20 || c.unicode() == 0x7f) return QStringLiteral("its name holds a control character");
  if (name.isEmpty()) return QStringLiteral("it names no file");
  if (name.startsWith(QLatin1Char('/')))
    return QStringLiteral("it names a path from the site's root, outside the index's folder");
  if (name.contains(QLatin1Char('\\'))) return QStringLiteral("its name holds a backslash");
  // Catches schemes without slashes too: "mailto:x" is refused, while "sub/a.html" passes because
  // a slash comes before any colon.
  static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
  if (name.contains(QLatin1String("://")) || scheme.match(name).hasMatch())
    return QStringLiteral("it names another site or a scheme, not a file of the index's folder");
  // Whole steps are compared, so "a..b.html" passes, and "sub/../a.html" is refused although it
  // would end up inside the folder.
  for (const QString& step : name.split(QLatin1Char('/')))
    if (step == QLatin1String("..")) return QStringLiteral("it leads out of the index's folder");
  return {};
}

void LinksCycle::Connect() {
  if (LinksConnected_) return;
  TransferScope transfer(Window_, Client_);
  // Until ReadIndex runs, the old list is untouched, so this cancel has only to say so. It is
  // replaced below once the list is.
  transfer.OnCancel(
      [&transfer] { transfer.Cancelled(QStringLiteral("Connect cancelled: the page list is as it was")); });
  SetServer(Client_, Config_);
  const PagePath indexPath = SplitPagePath(Setting(Config_, "LinkDataFile"));
  const QString indexName = QString::fromStdString(indexPath.File);
  Window_.ShowTransfer(indexName);
  SetServerFile(Client_, indexPath);
  Client_.LocalFileName = LocalDataFile_;
  // When Step gives false the method just returns, here and at the later steps; it adds no report
  // of its own.
  if (!transfer.Step(ConnectChecked(Client_, Window_), QStringLiteral("- Connect failed"), FailedStep::Connect,
                     indexName))
    return;
  QByteArray bytes;
  if (!transfer.Step(Client_.Get(&bytes), QStringLiteral("- Get failed"), FailedStep::Download, indexName)) return;
  // Collects the index and the pages as they arrive; they reach the history only through Record at
  // the end, so a connect that stops early records none of them.
  PageBatch downloaded(History_, PageHistory::Connect, Window_);
  downloaded.Add(Client_, &bytes);
  ReadIndex(bytes);

  Log(QStringLiteral("- downloading needed data files..."));
  // The index read replaced the list; a cancelled connect leaves no half-read pages behind.
  transfer.OnCancel([this, &transfer] {
    CloseEditor();
    DiscardPageList();
    transfer.Cancelled(QStringLiteral("Connect cancelled: no link page is open"));
  });
  if (!DownloadPages(transfer, downloaded, indexName)) return;
  Log(QStringLiteral("- quitting FTP"));
  Client_.Quit();
  // A cancel that arrives during the quit still counts: nothing is recorded and the list is not
  // opened for editing.
  if (transfer.Stopped()) return;
  downloaded.Record();
  transfer.End();
  // Set only when every page is in: before that, Post returns at once and RecordsChanged starts no
  // draft.
  LinksConnected_ = true;
  Window_.UpdateMenus();
  Window_.ReportDone(Downloaded(indexName));
  // Comes last, because a draft is compared with the identity and base records that the download
  // has just set, and the user may be asked.
  OfferDrafts();
}

void LinksCycle::ReadIndex(const QByteArray& bytes) {
  Log(QStringLiteral("- analysing file"));
  // The old list goes only once the new index is in hand.
  const std::string_view indexPage(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  // The editor lets go of its table before the tables are deleted.
  CloseEditor();
  DiscardPageList();
  LFSource_.SetTextCodec(&PageCodec(indexPage));
  const PageResult index = ReadLinkIndexData(indexPage, LFSource_, PageOwner_);
  // An incomplete index does not stop the connect; the rows that could be read are used.
  if (!index.Problems.empty()) Log(QStringLiteral("- the link index is incomplete: %1").arg(index.ProblemsText()));
  // One blank state for each row. From here on a row number is valid in both lists, and the rest
  // of the class relies on that.
  Pages_.assign(static_cast<std::size_t>(LFSource_.RecordCount()), {});
}

// Returns false when a step of the transfer failed or was stopped, and Connect then leaves at
// once. A page that cannot be edited is no failure: its row is marked and the loop goes on.
bool LinksCycle::DownloadPages(TransferScope& transfer, PageBatch& downloaded, const QString& indexName) {
  const int pages = LFSource_.RecordCount();
  // The pages' sizes and times from one listing of their folder, where the server gives one.
  FtpClient::FolderStamps listed;
  if (pages > 0 &&
      !transfer.Step(Client_.ListFolder(listed), QStringLiteral("- Get failed"), FailedStep::Download, indexName))
    return false;
  for (int row = 0; row < pages; ++row) {
    // The reference stays good through the loop body, as Pages_ does not change its size during
    // the download.
    PageState& state = Pages_[static_cast<std::size_t>(row)];
    const std::string fileName = LFSource_.GetValueAt(row, "Filename");
    if (const QString outside = OutsideTheFolder(fileName); !outside.isEmpty()) {
      // Shown and kept in the index, but neither read nor written: it is no page of this folder.
      state.Problem = QStringLiteral("\"%1\" cannot be edited: %2").arg(QString::fromStdString(fileName), outside);
      Log(QStringLiteral("- ") + state.Problem);
      continue;
    }
    SetPageFile(row);
    Window_.ShowTransfer(
        QStringLiteral("page %1 of %2: %3").arg(row + 1).arg(pages).arg(QString::fromStdString(fileName)));
    QByteArray bytes;            // the page's bytes, as its download wrote them into the working copy
    FtpClient::FileStamp stamp;  // the page's size and time as it was downloaded: a later change shows at the next post
    const auto listing = listed.find(fileName);
    const QDateTime started = QDateTime::currentDateTimeUtc();
    // A page missing from the listing is fetched with a null stamp, so the listing is a help and
    // not a condition.
    if (!transfer.Step(Client_.Get(&bytes, &stamp, listing == listed.end() ? nullptr : &listing->second),
                       QStringLiteral("- Get failed"), FailedStep::Download, QString::fromStdString(fileName)))
      return false;
    downloaded.Add(Client_, &bytes);
    // This identity is what CheckServerPage later holds against the server's page to see whether
    // someone else changed it.
    state.Page = PageIdentity::Of(ServerPath(row), bytes);
    state.Page.Modified = StampToTrust(stamp, bytes.size(), started);
    ReadPage(row, bytes);
  }
  return true;
}

void LinksCycle::ReadPage(int row, const QByteArray& bytes) {
  PageState& state = Pages_[static_cast<std::size_t>(row)];
  Log(QStringLiteral("- analysing data file..."));
  const std::string_view pageBytes(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  state.Codec = &PageCodec(pageBytes);
  const PageResult page = ReadLinkPageData(pageBytes, LFSource_, row);
  TlxDBData* links = LinkPageData(LFSource_, row);
  // Kept so that MustUpload can tell a page the user emptied from one that had no links to begin
  // with.
  state.LinksRead = links ? links->RecordCount() : 0;
  // Only what the user changes from now on makes the page go up at the next post.
  if (links) links->SetModified(false);
  // A copy of the links as downloaded: the common base for a later merge, and what the summary of
  // changes is counted against.
  if (links) state.BaseRecords = Shared(RecordsOf(*links));
  // A problem keeps the row in the list but shuts it out of uploads, drafts and restoring, which
  // all test PageProblem.
  if (!page.Problems.empty()) {
    // Written back, such a page would lose what lies after the part that could be read.
    state.Problem = QStringLiteral("\"%1\" cannot be edited: %2")
                        .arg(QString::fromStdString(LFSource_.GetValueAt(row, "Filename")), page.ProblemsText());
    Log(QStringLiteral("- ") + state.Problem);
  }
}

// A changed page goes up, and so does one whose links were all deleted: that change, too, must
// reach the site, although deleting a table's last record clears its flag.
bool LinksCycle::MustUpload(int row) const {
  const TlxDBData* links = LinkPageData(LFSource_, row);
  if (!links || !PageProblem(row).isEmpty()) return false;
  // A page read with 5 links and now holding 0 goes up even with its flag cleared; one read with 0
  // and left alone does not.
  const bool emptied = links->RecordCount() == 0 && Pages_[static_cast<std::size_t>(row)].LinksRead > 0;
  return links->GetModified() || emptied;
}

bool LinksCycle::HasUnpostedChanges() const {
  for (int row = 0; row < LFSource_.RecordCount(); ++row)
    if (MustUpload(row)) return true;
  return false;
}

void LinksCycle::Post() {
  if (!LinksConnected_ || LFSource_.RecordCount() == 0) return;
  TransferScope transfer(Window_, Client_);
  // The rows are chosen before the first transfer, which gives the progress text a fixed total and
  // tells PostPage which page is the last.
  std::vector<int> uploads;
  for (int row = 0; row < LFSource_.RecordCount(); ++row)
    if (MustUpload(row)) uploads.push_back(row);
  // Gathers what the loop achieves, page by page; the cancel handler below reads it to name the
  // pages already replaced.
  Posting run(History_, Window_);
  // Pages already replaced stay so; every page keeps its changes for the next post.
  transfer.OnCancel([this, &transfer, &run] {
    const QString replaced = run.Replaced.join(QStringLiteral(", "));
    transfer.Cancelled(
        run.Replaced.isEmpty()
            ? QStringLiteral("Post cancelled: no page was replaced; the changes are kept")
            : QStringLiteral("Post cancelled after %1 was replaced; the changes are kept").arg(replaced));
    Log(run.Replaced.isEmpty() ? QStringLiteral("- no page was replaced")
                               : QStringLiteral("- already replaced on the server: %1").arg(replaced));
  });
  for (std::size_t done = 0; done < uploads.size(); ++done) {
    if (transfer.Stopped()) return;
    const QString name = QString::fromStdString(LFSource_.GetValueAt(uploads[done], "Filename"));
    Window_.ShowTransfer(QStringLiteral("page %1 of %2: %3").arg(done + 1).arg(uploads.size()).arg(name));
    // False means that the post is over and has been dealt with. True also covers a page that was
    // merged rather than uploaded, so the remaining pages still go up.
    if (!PostPage(transfer, uploads[done], done + 1 == uploads.size(), run)) return;
  }
  // With a merged page the list stays open for the user to look over; only a post without one goes
  // on to discard the list and disconnect.
  if (!run.Merged.isEmpty()) return ShowMerged(transfer, uploads, run.Merged);
  Log(QStringLiteral("- upload complete"));
  DiscardPageList();
  CloseEditor();
  transfer.End();
  LinksConnected_ = false;
  Window_.UpdateMenus();
  Window_.ReportDone(Posted(run.Replaced, run.Counts));
}

// Posts one page over a connection of its own. The page is written to the local file before
// connecting, so a failure to write it leaves the server alone.
bool LinksCycle::PostPage(TransferScope& transfer, int row, bool last, Posting& run) {
  const QString name = QString::fromStdString(LFSource_.GetValueAt(row, "Filename"));
  Log(QStringLiteral("- creating data file"));
  const PageResult written = WriteLinkPage(LFSource_, row, LocalDataFile_, PageFileKind::Scratch);
  if (!written.FileOk()) {
    transfer.End();
    Log(QStringLiteral("- ") + written.FileError);
    Window_.ReportFailure(
        FailureText(LocalFailure(FailedStep::Save, name, FailureCause::LocalFile, written.FileError)));
    return false;
  }
  Log(QStringLiteral("- connecting FTP"));
  if (!transfer.Step(ConnectChecked(Client_, Window_), QStringLiteral("- Connect failed"), FailedStep::Connect, name))
    return false;
  SetPageFile(row);
  // The page on the server must still be the one downloaded at Connect.
  const PageCheck check = CheckServerPage(row);
  if (!transfer.Step(check != PageCheck::Failed, QStringLiteral("- Get failed"), FailedStep::Check, name)) return false;
  // Either the server's page could not be read or the merge was not accepted; both stop the whole
  // post, not just this page.
  if (check == PageCheck::Cancelled) {
    transfer.Cancel();
    return false;
  }
  if (check == PageCheck::Merged) {
    run.Merged << name;
    // The connection is closed on this path too, because the next page opens its own.
    if (!Client_.Quit()) Client_.Abort();
    return true;
  }
  Log(QStringLiteral("- uploading data file"));
  if (!transfer.Step(Client_.Put(), QStringLiteral("- Put failed"), FailedStep::Upload, name)) return false;
  // Noted as soon as the upload succeeds, so that a cancel from here on names this page as
  // replaced. Replaced and Counts grow together, and Posted pairs them by position.
  run.Replaced << name;
  // Must be taken before BaseRecords is renewed below; afterwards the page would be compared with
  // itself and show no change.
  run.Counts << PageChanges(row);
  // What went up, read once: its version in the history and the page's base from now on.
  QFile put(LocalDataFile_);
  const std::optional<QByteArray> sent = put.open(QIODevice::ReadOnly) ? std::optional(put.readAll()) : std::nullopt;
  run.Versions.Add(Client_, sent ? &*sent : nullptr);
  PageState& posting = Pages_[static_cast<std::size_t>(row)];
  if (sent) posting.Page = PageIdentity::Of(ServerPath(row), *sent);
  // What is on the server is now the base, so if the list stays open after a merge of another
  // page, later changes are counted and merged from here.
  posting.BaseRecords = Shared(RecordsOf(*LinkPageData(LFSource_, row)));
  // The changes are on the site, so a draft of them must not be offered at the next Connect.
  Changes_.Drafts().Remove(DraftFile(row));
  // The last page in place, the post is done whatever the user clicked meanwhile.
  if (!last && transfer.Stopped()) return false;
  Log(QStringLiteral("- quitting FTP"));
  if (!Client_.Quit()) Client_.Abort();
  return true;
}

// Pages merged with the server's: they are shown, and go up with the next post.
void LinksCycle::ShowMerged(TransferScope& transfer, const std::vector<int>& uploads, const QStringList& merged) {
  // Pages that went up are marked as unchanged, and merged ones keep their flag for the next post.
  // LinksRead is renewed as well: a page emptied from 5 links would otherwise still have 0 against
  // 5 and be uploaded again.
  for (const int row : uploads) {
    TlxDBData* links = LinkPageData(LFSource_, row);
    if (merged.contains(QString::fromStdString(LFSource_.GetValueAt(row, "Filename"))) || !links) continue;
    links->SetModified(false);
    Pages_[static_cast<std::size_t>(row)].LinksRead = links->RecordCount();
  }
  Log(QStringLiteral("- the merged links are shown; %1 was not uploaded").arg(merged.join(QStringLiteral(", "))));
  transfer.End();
  LinkSource_.RefreshControls();
  // LinksConnected_ stays true, so the user can post again without a new Connect.
  Window_.ReportCancelled(
      QStringLiteral(
          "%1 changed on the server since Connect: the changes are merged into it; look them over and post again")
          .arg(merged.join(QStringLiteral(", "))));
}

// The two lists run in parallel, one summary for each replaced page. A single page gets a sentence
// of its own; several are joined as "a.html (its changes), b.html (its changes)".
QString LinksCycle::Posted(const QStringList& replaced, const QStringList& counts) {
  if (replaced.isEmpty()) return QStringLiteral("Nothing was posted: no link page had changed.");
  if (replaced.size() == 1) return QStringLiteral("Posted %1: %2.").arg(replaced.front(), counts.front());
  QStringList pages;
  for (qsizetype page = 0; page < replaced.size(); ++page)
    pages << QStringLiteral("%1 (%2)").arg(replaced[page], counts[page]);
  return QStringLiteral("Posted %1 link pages: %2.").arg(replaced.size()).arg(pages.join(QStringLiteral(", ")));
}

void LinksCycle::Disconnect() {
  // Remembered before the flag is cleared, so that a call without an open list reports nothing.
  const bool connected = LinksConnected_;
  DiscardPageList();
  CloseEditor();
  LinksConnected_ = false;
  Window_.UpdateMenus();
  if (connected) Window_.ReportDone(QStringLiteral("Disconnected: the link pages on the server are unchanged."));
}

QString LinksCycle::Downloaded(const QString& indexName) const {
  int links = 0, editable = 0, refused = 0;
  for (const PageState& page : Pages_) {
    // Links are summed over all pages, so a page that broke off while being read adds the links
    // read up to there, though it counts as refused.
    links += page.LinksRead;
    ++(page.Problem.isEmpty() ? editable : refused);
  }
  QString sentence = QStringLiteral("Downloaded %1 and %2 link page%3: %4 link%5")
                         .arg(indexName)
                         .arg(editable)
                         .arg(editable == 1 ? "" : "s")
                         .arg(links)
                         .arg(links == 1 ? "" : "s");
  if (refused > 0)
    sentence +=
        QStringLiteral("; %1 page%2 cannot be edited, the log says why").arg(refused).arg(refused == 1 ? "" : "s");
  return sentence + QLatin1Char('.');
}

QString LinksCycle::PageChanges(int row) const {
  const PageState& state = Pages_[static_cast<std::size_t>(row)];
  const TlxDBData* links = LinkPageData(LFSource_, row);
  // A page that was never read has no base records and so nothing to compare.
  if (!links || !state.BaseRecords) return QStringLiteral("no link changed");
  return RecordChanges(*state.BaseRecords, RecordsOf(*links), NameColumn(FieldsOf(*links)), "link", "links");
}

// Builds the same folder and name that SetPageFile gives the client. Page identities and draft
// files hang on this path and not on the row, so a draft is found again when the index lists its
// pages in another order.
std::string LinksCycle::ServerPath(int row) const {
  return SplitPagePath(Setting(Config_, "LinkDataFile")).Directory + LFSource_.GetValueAt(row, "Filename");
}

QString LinksCycle::DraftFile(int row) const { return Changes_.FileFor(ServerPath(row)); }

// The edited table is matched to its row by address. Pages with a problem start no draft, since
// they could not be posted. The callback holds the row number and builds the draft from the links
// as they are when it is called.
void LinksCycle::RecordsChanged() {
  if (!LinksConnected_ || !Changes_.Watching() || !LinkSource_.DBData()) return;
  for (int row = 0; row < LFSource_.RecordCount() && row < static_cast<int>(Pages_.size()); ++row)
    if (LinkPageData(LFSource_, row) == LinkSource_.DBData() && PageProblem(row).isEmpty())
      Changes_.Drafts().Changed(DraftFile(row), [this, row] { return MakeDraft(row); });
}

std::optional<Draft> LinksCycle::MakeDraft(int row) const {
  const TlxDBData* links = LinkPageData(LFSource_, row);
  // The callback may come late, so the row is checked again; without its table there is nothing to
  // save.
  if (!links || row >= static_cast<int>(Pages_.size())) return std::nullopt;
  const PageState& state = Pages_[static_cast<std::size_t>(row)];
  return Changes_.Make(state.Page, FieldsOf(*links), state.BaseRecords, RecordsOf(*links));
}

void LinksCycle::PutLinks(int row, const std::vector<MergeRecord>& records) {
  TlxDBData* links = LinkPageData(LFSource_, row);
  // The replacement runs inside Own because it is the program's change and not the user's; the
  // draft is therefore announced explicitly below. The modified flag is set by hand, so that
  // merged or restored links go up at the next post.
  Changes_.Own([&] {
    PutRecords(*links, records);
    links->SetModified(true);
  });
  Changes_.Drafts().Changed(DraftFile(row), [this, row] { return MakeDraft(row); });
}

void LinksCycle::OfferDrafts() {
  // Spares the search through all rows when no draft exists.
  if (!Changes_.Drafts().AnyOnDisk()) return;
  std::vector<std::pair<int, Draft>> drafts;
  QStringList files;
  QDateTime newest;
  for (int row = 0; row < LFSource_.RecordCount() && row < static_cast<int>(Pages_.size()); ++row) {
    TlxDBData* links = LinkPageData(LFSource_, row);
    // A draft of a page that cannot be edited is passed over, not removed.
    if (!links || !PageProblem(row).isEmpty()) continue;
    std::optional<Draft> draft = Changes_.Read(ServerPath(row), FieldsOf(*links));
    if (!draft) continue;
    newest = std::max(newest, draft->Saved);
    files << DraftFile(row);
    drafts.emplace_back(row, std::move(*draft));
  }
  if (drafts.empty()) return;
  if (!Changes_.AskRestore(UnpostedChanges::When(newest), files)) return;
  // Shared by all the drafts, so the notice about changed pages appears once however many there
  // are.
  bool told = false;
  for (const auto& [row, draft] : drafts) RestoreDraft(row, draft, told);
  LFSource_.RefreshControls();
}

void LinksCycle::RestoreDraft(int row, const Draft& draft, bool& told) {
  const PageState& state = Pages_[static_cast<std::size_t>(row)];
  std::vector<MergeRecord> records = draft.Records;
  // If the page is still the one the draft was made from, the draft's links are taken as they
  // stand. Otherwise three versions are merged: the draft's base, the draft's links and the links
  // just downloaded.
  if (!draft.Page.SameBytes(state.Page)) {
    if (!told)
      Window_.Tell(QStringLiteral(
          "A link page changed on the server since the unposted changes were made: they are merged into it."));
    told = true;
    // Merge takes the server's links in this list and leaves the result in it, so it starts as a
    // copy and BaseRecords stays as downloaded.
    records = *state.BaseRecords;
    if (!Merge(row, *draft.Base, draft.Records, records, true)) {
      Log(QStringLiteral("- the unposted changes were not restored; their draft is kept"));
      return;
    }
  }
  // The draft is adopted before PutLinks, which reports a change to the same draft file.
  Changes_.Drafts().Adopt(DraftFile(row));
  PutLinks(row, records);
  Log(QStringLiteral("- the unposted changes of %1 were restored")
          .arg(QString::fromStdString(LFSource_.GetValueAt(row, "Filename"))));
}

// On entry theirs holds the server's links, on success the merged ones. After false the callers
// drop the list and leave the row's table as it was.
bool LinksCycle::Merge(int row, const std::vector<MergeRecord>& base, const std::vector<MergeRecord>& mine,
                       std::vector<MergeRecord>& theirs, bool restoring) {
  return Changes_.Merge(QString::fromStdString(LFSource_.GetValueAt(row, "Filename")), QStringLiteral("link"),
                        restoring, FieldsOf(*LinkPageData(LFSource_, row)), PageTextCodec(row), base, mine, theirs);
}

LinksCycle::PageCheck LinksCycle::CheckServerPage(int row) {
  PageState& state = Pages_[static_cast<std::size_t>(row)];
  QByteArray bytes;
  // The server's copy gets a file name of its own, because LocalDataFile_ already holds the page
  // that Put is about to send.
  const ServerPage check = Changes_.Check(Client_, state.Page, LocalDataFile_ + QStringLiteral(".server"), bytes);
  if (check != ServerPage::Changed) return check == ServerPage::Unchanged ? PageCheck::Unchanged : PageCheck::Failed;
  const PageIdentity now = PageIdentity::Of(ServerPath(row), bytes);
  // Whatever the user keeps of it, the server's version can be brought back from the history.
  PageBatch found(History_, PageHistory::Connect, Window_);
  found.Add(Client_, &bytes);
  // Recorded before the merge is attempted, so the version is kept even if the merge is then
  // refused.
  found.Record();
  // The server's page is read into a row of a scratch list, for its links and its text around them.
  TlxDBData scratchData;
  TlxDBSource scratch;
  scratch.SetDBData(&scratchData);
  DefineLinkFileFields(scratch);
  scratch.Loaded();
  QObject owner;
  const int at =
      AppendLinkPageRow(scratch, &owner, LFSource_.GetValueAt(row, "Title"), LFSource_.GetValueAt(row, "Filename"));
  const std::string_view pageBytes(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  const PageResult read = ReadLinkPageData(pageBytes, scratch, at);
  // Up to the merge only scratch objects are filled, so leaving here or there keeps the user's
  // links, base and text unchanged.
  if (!read.Problems.empty()) {
    Log(QStringLiteral("- the page on the server cannot be edited now: %1").arg(read.ProblemsText()));
    return PageCheck::Cancelled;
  }
  const std::vector<MergeRecord> theirs = RecordsOf(*LinkPageData(scratch, at));
  // Two lists are needed: with links A and B, C added by the user and D on the server, the base
  // becomes A, B, D and the table A, B, C, D. The next post then counts only C as new.
  std::vector<MergeRecord> merged = theirs;
  if (!Merge(row, *state.BaseRecords, RecordsOf(*LinkPageData(LFSource_, row)), merged, false))
    return PageCheck::Cancelled;
  // The server's page is the base from now on: its text around the links, and its links.
  for (const char* part : {"Before", "After"}) LFSource_.SetValueAt(row, part, scratch.GetValueAt(at, part));
  // Identity and base are set before PutLinks, because the draft it asks for is made from them.
  // With the new identity the next post finds the server's page unchanged, unless it has changed
  // once more, and uploads the merged links.
  state.Page = now;
  state.BaseRecords = Shared(theirs);
  state.Codec = &PageCodec(pageBytes);
  PutLinks(row, merged);
  return PageCheck::Merged;
}
