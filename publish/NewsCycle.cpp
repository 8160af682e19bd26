#include "NewsCycle.h"

#include <utility>

#include <QFile>

#include "FtpClient.h"
#include "PageCheck.h"
#include "lxDBData.h"
#include "NewsPage.h"
#include "PageHistory.h"
#include "PostSummary.h"
#include "PublishWindow.h"
#include "SiteSettings.h"
#include "TransferScope.h"

NewsCycle::NewsCycle(PublishWindow& window, FtpClient& client, TlxDBSource& config, TlxDBSource& indexSource,
                     TlxDBSource& newsSource, QString localDataFile, QString configFolder)
    : Window_(window),
      Client_(client),
      Config_(config),
      IndexSource_(indexSource),
      NewsSource_(newsSource),
      LocalDataFile_(std::move(localDataFile)),
      Changes_(window, config, QStringLiteral("news"), std::move(configFolder)) {}

void NewsCycle::Log(const QString& line) { Window_.AddLog(line); }

// A declined dialog counts as an empty password and gives false. Connect() and Post() call this
// before BeginTransfer(), so on false they can return with nothing to undo.
bool NewsCycle::PasswordCheck() {
  if (Setting(Config_, "Password").empty()) {
    QString entered;
    if (!Window_.AskPassword(entered)) entered.clear();
    Config_.SetValueAt(1, "Password", entered.toStdString());
  }
  return !Setting(Config_, "Password").empty();
}

void NewsCycle::SetClient() {
  SetServer(Client_, Config_);
  SetServerFile(Client_, SplitPagePath(Setting(Config_, "Datafile")));
}

QString NewsCycle::PageName() const { return QString::fromStdString(SplitPagePath(Setting(Config_, "Datafile")).File); }

void NewsCycle::Connect() {
  if (NewsConnected_ || !PasswordCheck()) return;
  TransferScope transfer(Window_, Client_);
  transfer.OnCancel([&transfer] { transfer.Cancelled(QStringLiteral("Connect cancelled: nothing was downloaded")); });
  Window_.ShowTransfer(PageName());
  SetClient();
  Client_.LocalFileName = LocalDataFile_;
  if (!transfer.Step(ConnectChecked(Client_, Window_), QStringLiteral("Connect failed"), FailedStep::Connect,
                     PageName()))
    return;
  QByteArray page;             // the working copy's bytes, as the download wrote them
  FtpClient::FileStamp stamp;  // the page's size and time as it was downloaded: a later change shows at the next post
  const QDateTime started = QDateTime::currentDateTimeUtc();
  if (!transfer.Step(Client_.Get(&page, &stamp), QStringLiteral("Get failed"), FailedStep::Download, PageName()))
    return;
  // The page arrived whole; a server that fumbles the goodbye does not make it less so.
  const bool quit = Client_.Quit();
  if (transfer.Stopped()) return;
  if (!quit) {
    Log(QStringLiteral("Quit failed"));
    Client_.Abort();
  }
  const QByteArray downloaded = page;  // the records keep these very bytes: no copy
  const PageResult read = ReadNewsPageData(TlxSharedBytes(std::move(page)), IndexSource_, NewsSource_,
                                           [this](const std::string& line) { Log(QString::fromStdString(line)); });
  // The version goes to the history, and the page is hashed, once it is read: either beside the
  // reading slows it down. Only a page that was read is the base of a later post.
  RecordNewsPage(History_, PageHistory::Connect, Client_, &downloaded, Window_);
  Base_ = PageIdentity::Of(Setting(Config_, "Datafile"), downloaded);
  Base_.Modified = StampToTrust(stamp, downloaded.size(), started);
  if (!read.Editable()) return Refuse(read);
  NewsConnected_ = true;
  SetBase(Base_, downloaded);
  NewsSource_.Last();
  // What the user changes from now on is what a post reports.
  NewsSource_.DBData()->SetModified(false);
  Log(QStringLiteral("- done..."));
  transfer.End();
  Window_.UpdateMenus();
  const int items = NewsSource_.RecordCount();
  Window_.ReportDone(
      QStringLiteral("Downloaded %1: %2 news item%3.").arg(PageName()).arg(items).arg(items == 1 ? "" : "s"));
  OfferDraft();
}

// Posting such a page would destroy what lies around its block, so it is not opened.
void NewsCycle::Refuse(const PageResult& read) {
  if (read.FileOk()) {
    NewsSource_.Clear();
    Log(QStringLiteral("- the news page cannot be edited: %1").arg(read.ProblemsText()));
    Window_.ReportFailure(
        FailureText(LocalFailure(FailedStep::Download, PageName(), FailureCause::NotEditable, read.ProblemsText())));
  } else {
    Log(QStringLiteral("- ") + read.FileError);
    Window_.ReportFailure(
        FailureText(LocalFailure(FailedStep::Download, PageName(), FailureCause::LocalFile, read.FileError)));
  }
}

std::optional<QString> NewsCycle::WritePage() {
  Log(QStringLiteral("- creating datafile..."));
  const std::string localFile = Setting(Config_, "LocalFile");
  const QString output = localFile.empty() ? LocalDataFile_ : QString::fromStdString(localFile);
  Client_.LocalFileName = output;
  // The user's own file is saved to the disk; the working copy only has to be whole.
  const PageResult written =
      WriteNewsPage(output, IndexSource_, NewsSource_, localFile.empty() ? PageFileKind::Scratch : PageFileKind::Saved);
  if (written.FileOk()) return output;
  Log(QStringLiteral("- ") + written.FileError);
  Window_.ReportFailure(
      FailureText(LocalFailure(FailedStep::Save, PageName(), FailureCause::LocalFile, written.FileError)));
  return std::nullopt;
}

void NewsCycle::Post() {
  if (!NewsConnected_ || !PasswordCheck()) return;
  TransferScope transfer(Window_, Client_);
  Window_.ShowTransfer(PageName());
  const std::optional<QString> output = WritePage();
  if (!output) return;
  Log(QStringLiteral("- posting datafile..."));
  SetClient();
  transfer.HideWaitOnFailure();
  transfer.OnCancel([&transfer] {
    transfer.Cancelled(QStringLiteral("Post cancelled: the page on the server is unchanged and the edit is kept"));
  });
  if (!transfer.Step(ConnectChecked(Client_, Window_), QStringLiteral("- Connect failed"), FailedStep::Connect,
                     PageName()))
    return;
  // The page on the server must still be the one downloaded at Connect.
  switch (CheckServerPage(*output, transfer)) {
    case PageCheck::Unchanged:
      break;
    case PageCheck::Failed:
      return void(transfer.Step(false, QStringLiteral("- Get failed"), FailedStep::Check, PageName()));
    case PageCheck::Ended:
      return;
  }
  if (!transfer.Step(Client_.Put(), QStringLiteral("- Put failed"), FailedStep::Upload, PageName())) return;
  const QString posted = QStringLiteral("Posted %1: %2.").arg(PageName(), PostedChanges());
  RecordNewsPage(History_, PageHistory::Post, Client_, nullptr, Window_);
  Changes_.Drafts().Remove(DraftFile());
  const bool quit = Client_.Interrupted() || Client_.Quit();
  if (Client_.Interrupted()) {
    // The page was already in place when the user cancelled: the post is done.
    Log(QStringLiteral("- the page was already posted when the user cancelled"));
    transfer.Abort();
  } else if (!quit) {
    return transfer.Failed(QStringLiteral("- Quit failed"), FailedStep::Quit, PageName());
  }
  transfer.End();
  Close();
  Window_.ReportDone(posted);
}

void NewsCycle::Disconnect() {
  const bool connected = NewsConnected_;
  Close();
  if (connected) Window_.ReportDone(QStringLiteral("Disconnected: %1 on the server is unchanged.").arg(PageName()));
}

QString NewsCycle::PostedChanges() const {
  // Deleting a table's last record clears its flag: an emptied page is compared too.
  if (!NewsSource_.DBData()->GetModified() && NewsSource_.RecordCount() > 0) return QStringLiteral("no item changed");
  const std::vector<std::string> fields = FieldsOf(*NewsSource_.DBData());
  return RecordChanges(*BaseRecords(), RecordsOf(*NewsSource_.DBData()), NameColumn(fields), "item", "items");
}

void NewsCycle::Close() {
  Changes_.Drafts().Flush();  // unposted changes stay in their draft
  Window_.ShowWait();
  NewsConnected_ = false;
  SetBase({}, {});
  NewsSource_.Clear();
  Window_.UpdateMenus();
  Window_.HideWait();
}

QString NewsCycle::DraftFile() const { return Changes_.FileFor(Base_.Path); }

void NewsCycle::RecordsChanged() {
  if (!NewsConnected_ || !Changes_.Watching()) return;
  Changes_.Drafts().Changed(DraftFile(), [this] { return MakeDraft(); });
}

// Replaces the three parts together, since they must describe the same version of the page. The
// arguments are taken by value, so passing Base_ itself is fine. Empty records make BaseRecords()
// read them from the bytes on demand.
void NewsCycle::SetBase(PageIdentity page, QByteArray bytes, SharedRecords records) {
  Base_ = std::move(page);
  BasePage_ = std::move(bytes);
  BaseRecords_ = std::move(records);
}

// Read from the page only when a draft or a merge needs them, so that a plain connect and post copy no record.
const SharedRecords& NewsCycle::BaseRecords() const {
  if (!BaseRecords_) {
    NewsPageSources base;
    ReadNewsPageData(std::string_view(BasePage_.constData(), static_cast<std::size_t>(BasePage_.size())), base.Index,
                     base.News);
    BaseRecords_ = Shared(RecordsOf(base.NewsData));
  }
  return BaseRecords_;
}

std::optional<Draft> NewsCycle::MakeDraft() const {
  return Changes_.Make(Base_, FieldsOf(*NewsSource_.DBData()), BaseRecords(), RecordsOf(*NewsSource_.DBData()));
}

void NewsCycle::ShowRecords(const std::vector<MergeRecord>& records) {
  Changes_.Own([&] {
    {
      const TlxControlsDisabled held(NewsSource_);
      PutRecords(*NewsSource_.DBData(), records);
    }
    NewsSource_.Last();
    NewsSource_.RefreshControls();
  });
}

void NewsCycle::OfferDraft() {
  const QString file = DraftFile();
  const std::optional<Draft> draft = Changes_.Read(Base_.Path, FieldsOf(*NewsSource_.DBData()));
  if (!draft) return;
  const QString when = UnpostedChanges::When(draft->Saved);
  if (!Changes_.AskRestore(when, {file})) return;
  std::vector<MergeRecord> records = draft->Records;
  if (!draft->Page.SameBytes(Base_)) {
    Window_.Tell(QStringLiteral(
        "The news page changed on the server since the unposted changes were made: they are merged into it."));
    records = *BaseRecords();
    if (!Merge(*draft->Base, draft->Records, records, true)) {
      Log(QStringLiteral("- the unposted changes were not restored; their draft is kept"));
      return;
    }
  }
  Changes_.Drafts().Adopt(file);
  ShowRecords(records);
  Log(QStringLiteral("- the unposted changes from %1 were restored").arg(when));
  RecordsChanged();  // the draft now rests on the page just downloaded
}

bool NewsCycle::Merge(const std::vector<MergeRecord>& base, const std::vector<MergeRecord>& mine,
                      std::vector<MergeRecord>& theirs, bool restoring) {
  return Changes_.Merge(PageName(), QStringLiteral("news item"), restoring, FieldsOf(*NewsSource_.DBData()),
                        NewsSource_.TextCodec(), base, mine, theirs);
}

NewsCycle::PageCheck NewsCycle::CheckServerPage(const QString& output, TransferScope& transfer) {
  Client_.LocalFileName = output;
  QByteArray bytes;
  const ServerPage check = Changes_.Check(Client_, Base_, LocalDataFile_ + QStringLiteral(".server"), bytes);
  if (check != ServerPage::Changed) return check == ServerPage::Unchanged ? PageCheck::Unchanged : PageCheck::Failed;
  const PageIdentity now = PageIdentity::Of(Base_.Path, bytes);
  // Whatever the user keeps of it, the server's version can be brought back from the history.
  RecordNewsPage(History_, PageHistory::Connect, Client_, &bytes, Window_);
  NewsPageSources server;
  const PageResult read = ReadNewsPageData(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                                           server.Index, server.News);
  const auto end = [this, &transfer](const QString& sentence) {
    if (!Client_.Quit()) Client_.Abort();
    transfer.End();
    Window_.ReportCancelled(sentence);
  };
  if (!read.Editable()) {
    Log(QStringLiteral("- the page on the server cannot be edited now: %1").arg(read.ProblemsText()));
    end(QStringLiteral("Post stopped: the page changed on the server and cannot be edited now; the edit is kept"));
    return PageCheck::Ended;
  }
  const std::vector<MergeRecord> theirs = RecordsOf(server.NewsData);
  std::vector<MergeRecord> merged = theirs;
  if (!Merge(*BaseRecords(), RecordsOf(*NewsSource_.DBData()), merged, false)) {
    Log(QStringLiteral("- cancelled by the user"));
    end(QStringLiteral("Post cancelled: the page on the server is unchanged and the edit is kept"));
    return PageCheck::Ended;
  }
  // The page on the server is the new base: its own text around the items, and its records.
  SetBase(now, bytes, Shared(theirs));
  Changes_.Own([&] { ReadNewsPageData(TlxSharedBytes(std::move(bytes)), IndexSource_, NewsSource_); });
  ShowRecords(merged);
  RecordsChanged();
  Log(QStringLiteral("- the merged news are shown; nothing was uploaded"));
  end(QStringLiteral(
      "The page changed on the server since Connect: the changes are merged into it; look them over and post again"));
  return PageCheck::Ended;
}
