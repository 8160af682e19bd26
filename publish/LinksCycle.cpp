#include "LinksCycle.h"

#include <utility>

#include <QRegularExpression>
#include <QStringList>

#include "FtpClient.h"
#include "LinkPages.h"
#include "PageEncoding.h"
#include "PageHistory.h"
#include "PublishWindow.h"
#include "SiteSettings.h"

LinksCycle::LinksCycle(PublishWindow& window, FtpClient& client, TlxDBSource& config, TlxDBSource& lfSource,
                       TlxDBSource& linkSource, QObject* pageOwner, QString localDataFile)
    : Window_(window),
      Client_(client),
      Config_(config),
      LFSource_(lfSource),
      LinkSource_(linkSource),
      PageOwner_(pageOwner),
      LocalDataFile_(std::move(localDataFile)) {}

void LinksCycle::Log(const QString& line) { Window_.AddLog(line); }

// Ends a transfer that failed while the connection may still be open.
void LinksCycle::Stop(const QString& line, const QString& sentence) {
  Client_.Abort();
  Window_.EndTransfer();
  Log(line);
  Window_.ReportFailure(sentence);
}

void LinksCycle::Stop(const QString& step) { Stop(step, FailureSentence(step, Client_.LastFailure())); }

void LinksCycle::Cancelled(const QString& sentence) {
  Client_.Abort();
  Window_.EndTransfer();
  Log(QStringLiteral("- cancelled by the user"));
  Window_.ReportCancelled(sentence);
}

QString LinksCycle::PageProblem(int row) const {
  return row >= 0 && row < static_cast<int>(Pages_.size()) ? Pages_[static_cast<std::size_t>(row)].Problem : QString();
}

const TlxTextCodec& LinksCycle::PageTextCodec(int row) const {
  const bool listed = row >= 0 && row < static_cast<int>(Pages_.size());
  const TlxTextCodec* codec = listed ? Pages_[static_cast<std::size_t>(row)].Codec : nullptr;
  return codec ? *codec : TlxUtf8Codec();
}

void LinksCycle::DiscardPageList() {
  for (int row = 0; row < LFSource_.RecordCount(); ++row) delete LinkPageData(LFSource_, row);
  LFSource_.Clear();
  Pages_.clear();
}

void LinksCycle::CloseEditor() {
  LinkSource_.SetDBData(nullptr);
  LinkSource_.SetRecNo(-1);
  LinkSource_.RefreshControls();
}

// A link page's name is taken, as a browser takes it, relative to the folder of the index.
void LinksCycle::SetPageFile(int row) {
  Client_.LocalFileName = LocalDataFile_;
  SetServerFile(Client_, {SplitPagePath(Setting(Config_, "LinkDataFile")).Directory, LFSource_.GetValueAt(row, "Filename")});
}

// Why an index entry names no page of the index's folder: a step up, a path from the root, a
// backslash, a scheme or a control character; empty when it names one.
QString LinksCycle::OutsideTheFolder(const std::string& fileName) {
  const QString name = QString::fromStdString(fileName);
  for (const QChar c : name)
    if (c.unicode() < 0x20 || c.unicode() == 0x7f) return QStringLiteral("its name holds a control character");
  if (name.isEmpty()) return QStringLiteral("it names no file");
  if (name.startsWith(QLatin1Char('/'))) return QStringLiteral("it names a path from the site's root, outside the index's folder");
  if (name.contains(QLatin1Char('\\'))) return QStringLiteral("its name holds a backslash");
  static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
  if (name.contains(QLatin1String("://")) || scheme.match(name).hasMatch())
    return QStringLiteral("it names another site or a scheme, not a file of the index's folder");
  for (const QString& step : name.split(QLatin1Char('/')))
    if (step == QLatin1String("..")) return QStringLiteral("it leads out of the index's folder");
  return {};
}

void LinksCycle::Connect() {
  if (LinksConnected_) return;
  Window_.BeginTransfer();
  Client_.Resume();
  SetServer(Client_, Config_);
  const PagePath indexPath = SplitPagePath(Setting(Config_, "LinkDataFile"));
  Window_.ShowTransfer(QString::fromStdString(indexPath.File));
  SetServerFile(Client_, indexPath);
  Client_.LocalFileName = LocalDataFile_;
  const QString nothing = QStringLiteral("Connect cancelled: the page list is as it was");
  if (!ConnectChecked(Client_, Window_)) return Client_.Interrupted() ? Cancelled(nothing) : Stop(QStringLiteral("- Connect failed"));
  QByteArray bytes;  // each page's bytes, as its download wrote them into the working copy
  if (!Client_.Get(&bytes)) return Client_.Interrupted() ? Cancelled(nothing) : Stop(QStringLiteral("- Get failed"));
  PageBatch downloaded(History_, PageHistory::Connect, Window_);
  downloaded.Add(Client_, &bytes);

  Log(QStringLiteral("- analysing file"));
  // The old list goes only once the new index is in hand.
  const std::string_view indexPage(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  CloseEditor();
  DiscardPageList();
  LFSource_.SetTextCodec(&PageCodec(indexPage));
  const PageResult index = ReadLinkIndexData(indexPage, LFSource_, PageOwner_);
  if (!index.Problems.empty()) Log(QStringLiteral("- the link index is incomplete: %1").arg(index.ProblemsText()));
  Pages_.assign(static_cast<std::size_t>(LFSource_.RecordCount()), {});

  Log(QStringLiteral("- downloading needed data files..."));
  // The index read replaced the list; a cancelled connect leaves no half-read pages behind.
  const auto cancelled = [this] {
    CloseEditor();
    DiscardPageList();
    Cancelled(QStringLiteral("Connect cancelled: no link page is open"));
  };
  const int pages = LFSource_.RecordCount();
  for (int row = 0; row < pages; ++row) {
    PageState& state = Pages_[static_cast<std::size_t>(row)];
    const std::string fileName = LFSource_.GetValueAt(row, "Filename");
    if (const QString outside = OutsideTheFolder(fileName); !outside.isEmpty()) {
      // Shown and kept in the index, but neither read nor written: it is no page of this folder.
      state.Problem = QStringLiteral("\"%1\" cannot be edited: %2").arg(QString::fromStdString(fileName), outside);
      Log(QStringLiteral("- ") + state.Problem);
      continue;
    }
    SetPageFile(row);
    Window_.ShowTransfer(QStringLiteral("page %1 of %2: %3").arg(row + 1).arg(pages).arg(QString::fromStdString(LFSource_.GetValueAt(row, "Filename"))));
    if (!Client_.Get(&bytes)) return Client_.Interrupted() ? cancelled() : Stop(QStringLiteral("- Get failed"));
    downloaded.Add(Client_, &bytes);
    Log(QStringLiteral("- analysing data file..."));
    const std::string_view pageBytes(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    state.Codec = &PageCodec(pageBytes);
    const PageResult page = ReadLinkPageData(pageBytes, LFSource_, row);
    TlxDBData* links = LinkPageData(LFSource_, row);
    state.LinksRead = links ? links->RecordCount() : 0;
    // Only what the user changes from now on makes the page go up at the next post.
    if (links) links->SetModified(false);
    if (!page.Problems.empty()) {
      // Written back, such a page would lose what lies after the part that could be read.
      state.Problem = QStringLiteral("\"%1\" cannot be edited: %2")
                          .arg(QString::fromStdString(LFSource_.GetValueAt(row, "Filename")), page.ProblemsText());
      Log(QStringLiteral("- ") + state.Problem);
    }
  }
  Log(QStringLiteral("- quitting FTP"));
  Client_.Quit();
  if (Client_.Interrupted()) return cancelled();
  downloaded.Record();
  Window_.EndTransfer();
  LinksConnected_ = true;
  Window_.UpdateMenus();
}

// A changed page goes up, and so does one whose links were all deleted: that change, too, must
// reach the site, although deleting a table's last record clears its flag.
bool LinksCycle::MustUpload(int row) const {
  const TlxDBData* links = LinkPageData(LFSource_, row);
  if (!links || !PageProblem(row).isEmpty()) return false;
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
  Window_.BeginTransfer();
  Client_.Resume();
  std::vector<int> uploads;
  for (int row = 0; row < LFSource_.RecordCount(); ++row)
    if (MustUpload(row)) uploads.push_back(row);
  QStringList replaced;  // the pages this post has put on the server
  PageBatch posted(History_, PageHistory::Post, Window_);
  // Pages already replaced stay so; every page keeps its changes for the next post.
  const auto cancelled = [&] {
    Cancelled(replaced.isEmpty() ? QStringLiteral("Post cancelled: no page was replaced; the changes are kept")
                                 : QStringLiteral("Post cancelled after %1 was replaced; the changes are kept").arg(replaced.join(QStringLiteral(", "))));
    Log(replaced.isEmpty() ? QStringLiteral("- no page was replaced")
                           : QStringLiteral("- already replaced on the server: %1").arg(replaced.join(QStringLiteral(", "))));
  };
  for (std::size_t done = 0; done < uploads.size(); ++done) {
    const int row = uploads[done];
    if (Client_.Interrupted()) return cancelled();
    const QString name = QString::fromStdString(LFSource_.GetValueAt(row, "Filename"));
    Window_.ShowTransfer(QStringLiteral("page %1 of %2: %3").arg(done + 1).arg(uploads.size()).arg(name));
    Log(QStringLiteral("- creating data file"));
    const PageResult written = WriteLinkPage(LFSource_, row, LocalDataFile_, PageFileKind::Scratch);
    if (!written.FileOk()) {
      Window_.EndTransfer();
      Log(QStringLiteral("- ") + written.FileError);
      Window_.ReportFailure(FailureSentence(QStringLiteral("Post failed"), written.FileError));
      return;
    }
    Log(QStringLiteral("- connecting FTP"));
    if (!ConnectChecked(Client_, Window_)) return Client_.Interrupted() ? cancelled() : Stop(QStringLiteral("- Connect failed"));
    Log(QStringLiteral("- uploading data file"));
    SetPageFile(row);
    if (!Client_.Put()) return Client_.Interrupted() ? cancelled() : Stop(QStringLiteral("- Put failed"));
    replaced << name;
    posted.Add(Client_);
    // The last page in place, the post is done whatever the user clicked meanwhile.
    if (Client_.Interrupted() && done + 1 < uploads.size()) return cancelled();
    Log(QStringLiteral("- quitting FTP"));
    if (!Client_.Quit()) Client_.Abort();
  }
  Log(QStringLiteral("- upload complete"));
  DiscardPageList();
  CloseEditor();
  Window_.EndTransfer();
  LinksConnected_ = false;
  Window_.UpdateMenus();
}

void LinksCycle::Disconnect() {
  DiscardPageList();
  CloseEditor();
  LinksConnected_ = false;
  Window_.UpdateMenus();
}
