#include "NewsCycle.h"

#include <utility>

#include "FtpClient.h"
#include "NewsPage.h"
#include "PageHistory.h"
#include "PublishWindow.h"
#include "SiteSettings.h"

NewsCycle::NewsCycle(PublishWindow& window, FtpClient& client, TlxDBSource& config, TlxDBSource& indexSource,
                     TlxDBSource& newsSource, QString localDataFile)
    : Window_(window),
      Client_(client),
      Config_(config),
      IndexSource_(indexSource),
      NewsSource_(newsSource),
      LocalDataFile_(std::move(localDataFile)) {}

void NewsCycle::Log(const QString& line) { Window_.AddLog(line); }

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

void NewsCycle::Failed(const QString& step) {
  Log(step);
  Window_.ReportFailure(FailureSentence(step, Client_.LastFailure()));
}

void NewsCycle::Stopped(const QString& sentence) {
  Client_.Abort();
  Log(QStringLiteral("- cancelled by the user"));
  Window_.EndTransfer();
  Window_.ReportCancelled(sentence);
}

QString NewsCycle::PageName() const { return QString::fromStdString(SplitPagePath(Setting(Config_, "Datafile")).File); }

void NewsCycle::Connect() {
  if (NewsConnected_ || !PasswordCheck()) return;
  Window_.BeginTransfer();
  Client_.Resume();
  Window_.ShowTransfer(PageName());
  SetClient();
  Client_.LocalFileName = LocalDataFile_;
  const auto cancelled = [this] {
    if (!Client_.Interrupted()) return false;
    Stopped(QStringLiteral("Connect cancelled: nothing was downloaded"));
    return true;
  };
  if (!ConnectChecked(Client_, Window_)) {
    if (cancelled()) return;
    Failed(QStringLiteral("Connect failed"));
    Client_.Abort();
    Window_.EndTransfer();
    return;
  }
  QByteArray page;  // the working copy's bytes, as the download wrote them
  if (!Client_.Get(&page)) {
    if (cancelled()) return;
    Failed(QStringLiteral("Get failed"));
    Client_.Abort();
    Window_.EndTransfer();
    return;
  }
  // The page arrived whole; a server that fumbles the goodbye does not make it less so.
  const bool quit = Client_.Quit();
  if (cancelled()) return;
  if (!quit) {
    Log(QStringLiteral("Quit failed"));
    Client_.Abort();
  }
  RecordNewsPage(History_, PageHistory::Connect, Client_, &page, Window_);
  const PageResult read = ReadNewsPageData(TlxSharedBytes(std::move(page)), IndexSource_, NewsSource_,
                                           [this](const std::string& line) { Log(QString::fromStdString(line)); });
  if (!read.Editable()) {
    // Posting such a page would destroy what lies around its block, so it is not opened.
    if (read.FileOk()) {
      NewsSource_.Clear();
      Log(QStringLiteral("- the news page cannot be edited: %1").arg(read.ProblemsText()));
      Window_.ReportFailure(QStringLiteral("The news page cannot be edited: %1").arg(read.ProblemsText()));
    } else {
      Log(QStringLiteral("- ") + read.FileError);
      Window_.ReportFailure(FailureSentence(QStringLiteral("Connect failed"), read.FileError));
    }
    Window_.EndTransfer();
    return;
  }
  NewsConnected_ = true;
  NewsSource_.Last();
  Log(QStringLiteral("- done..."));
  Window_.EndTransfer();
  Window_.UpdateMenus();
}

void NewsCycle::Post() {
  if (!NewsConnected_ || !PasswordCheck()) return;
  Window_.BeginTransfer();
  Client_.Resume();
  Window_.ShowTransfer(PageName());
  Log(QStringLiteral("- creating datafile..."));
  const std::string localFile = Setting(Config_, "LocalFile");
  const QString output = localFile.empty() ? LocalDataFile_ : QString::fromStdString(localFile);
  Client_.LocalFileName = output;
  // The user's own file is saved to the disk; the working copy only has to be whole.
  const PageResult written =
      WriteNewsPage(output, IndexSource_, NewsSource_, localFile.empty() ? PageFileKind::Scratch : PageFileKind::Saved);
  if (!written.FileOk()) {
    Log(QStringLiteral("- ") + written.FileError);
    Window_.ReportFailure(FailureSentence(QStringLiteral("Post failed"), written.FileError));
    Window_.EndTransfer();
    return;
  }
  Log(QStringLiteral("- posting datafile..."));
  SetClient();
  const auto fail = [this](const char* line) {
    Failed(QLatin1String(line));
    Window_.HideWait();
    Window_.EndTransfer();
    Client_.Abort();
  };
  const auto cancelled = [this] {
    if (!Client_.Interrupted()) return false;
    Stopped(QStringLiteral("Post cancelled: the page on the server is unchanged and the edit is kept"));
    return true;
  };
  if (!ConnectChecked(Client_, Window_)) return cancelled() ? void() : fail("- Connect failed");
  if (!Client_.Put()) return cancelled() ? void() : fail("- Put failed");
  RecordNewsPage(History_, PageHistory::Post, Client_, nullptr, Window_);
  const bool quit = Client_.Interrupted() || Client_.Quit();
  if (Client_.Interrupted()) {
    // The page was already in place when the user cancelled: the post is done.
    Log(QStringLiteral("- the page was already posted when the user cancelled"));
    Client_.Abort();
    Window_.EndTransfer();
    Disconnect();
    return;
  }
  if (!quit) {
    Failed(QStringLiteral("- Quit failed"));
    Window_.HideWait();
    Client_.Abort();
    Window_.EndTransfer();
    return;
  }
  Window_.EndTransfer();
  Disconnect();
}

void NewsCycle::Disconnect() {
  Window_.ShowWait();
  NewsConnected_ = false;
  NewsSource_.Clear();
  Window_.UpdateMenus();
  Window_.HideWait();
}
