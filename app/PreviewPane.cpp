#include "PreviewPane.h"

#include <unistd.h>

#include <QAuthenticator>
#include <QBuffer>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include "PageText.h"
#include "PreviewRequests.h"
#include "PreviewServer.h"

namespace {

// The preview follows a change this long after it, however fast the user types.
constexpr int kDelayMs = 16;
// A page still loading after this long (a slow picture of the site) is replaced by the newer one.
constexpr qint64 kLoadWaitMs = 150;

using Opener = std::function<void(const QUrl&)>;

void OpenOutside(const Opener& open, const PreviewServer& server, const QUrl& url) {
  // Links to the pane's own server lead nowhere outside it: a relative link without the site's address.
  if (!server.Serves(url) && open) open(url);
}

// A window the page asks for (a link with a target): its address goes to the desktop's browser.
class LinkCatcher : public QWebEnginePage {
 public:
  LinkCatcher(QWebEngineProfile* profile, Opener open, const PreviewServer& server, QObject* parent)
      : QWebEnginePage(profile, parent), Open_(std::move(open)), Server_(server) {}

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override {
    OpenOutside(Open_, Server_, url);
    deleteLater();
    return false;
  }

 private:
  Opener Open_;
  const PreviewServer& Server_;
};

class PreviewWebPage : public QWebEnginePage {
 public:
  PreviewWebPage(QWebEngineProfile* profile, const Opener* open, const PreviewServer& server, QObject* parent)
      : QWebEnginePage(profile, parent), Open_(open), Server_(server) {
    // No password of any kind is given to the site: the requests that ask for one fail.
    connect(this, &QWebEnginePage::authenticationRequired, this, [](const QUrl&, QAuthenticator*) {});
    connect(this, &QWebEnginePage::proxyAuthenticationRequired, this,
            [](const QUrl&, QAuthenticator*, const QString&) {});
  }

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
    if (type == NavigationTypeLinkClicked) {
      OpenOutside(*Open_, Server_, url);
      return false;
    }
    // The page's own frames load; the pane itself shows only the page under edit.
    return !isMainFrame || Server_.Serves(url);
  }
  QWebEnginePage* createWindow(WebWindowType) override { return new LinkCatcher(profile(), *Open_, Server_, this); }

 private:
  const Opener* Open_;
  const PreviewServer& Server_;
};

// Where a tag of the name opens in the first part of the page, or -1: "<head" then a blank or ">".
qsizetype TagEnd(const QByteArray& page, const char* name) {
  const QByteArray head = page.left(64 * 1024).toLower();
  for (qsizetype at = head.indexOf(name); at >= 0; at = head.indexOf(name, at + 1)) {
    const qsizetype after = at + qsizetype(qstrlen(name));
    if (after < head.size() && (head[after] == '>' || QChar::isSpace(uchar(head[after])))) {
      const qsizetype close = head.indexOf('>', after);
      return close < 0 ? -1 : close + 1;
    }
  }
  return -1;
}

}  // namespace

void PreparePreviewEngine() {
  // The engine's sandbox refuses to run as root; as any other user it stays on.
  if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

QByteArray WithSiteBase(const QByteArray& page, const QString& path, const QString& siteUrl) {
  QUrl site(siteUrl.trimmed(), QUrl::TolerantMode);
  const QString scheme = site.scheme().toLower();
  if (!site.isValid() || site.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
    return page;
  site.setUserInfo(QString());  // an address with a name and password in it gives neither to the page
  site.setQuery(QString());
  site.setFragment(QString());
  if (!site.path().endsWith(QLatin1Char('/'))) site.setPath(site.path() + QLatin1Char('/'));
  QString folder = QFileInfo(path).path();
  while (folder.startsWith(QLatin1Char('/')) || folder.startsWith(QLatin1Char('.'))) folder.remove(0, 1);
  if (!folder.isEmpty()) site = site.resolved(QUrl(folder + QLatin1Char('/'), QUrl::TolerantMode));
  const QByteArray base = "<base href=\"" + site.toEncoded() + "\">";
  qsizetype at = TagEnd(page, "<head");
  if (at < 0) at = TagEnd(page, "<html");
  if (at < 0) at = TagEnd(page, "<!doctype");
  QByteArray out = page;
  return out.insert(std::max<qsizetype>(at, 0), base);
}

PreviewPane::PreviewPane(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("PreviewPane"));
  Server_ = new PreviewServer(this);
  Layout_ = new QVBoxLayout(this);
  Layout_->setContentsMargins(4, 4, 4, 4);
  auto* bar = Bar_ = new QHBoxLayout;
  cbScripts = new QCheckBox(tr("Run the site's scripts"), this);
  cbScripts->setObjectName(QStringLiteral("cbScripts"));
  cbScripts->setToolTip(tr("Let the preview run the scripts of this site's pages"));
  btOpenInBrowser = new QPushButton(tr("Open in browser"), this);
  btOpenInBrowser->setObjectName(QStringLiteral("btOpenInBrowser"));
  btOpenInBrowser->setToolTip(tr("Show the same preview in the desktop's web browser"));
  bar->addWidget(cbScripts);
  bar->addStretch();
  bar->addWidget(btOpenInBrowser);
  Layout_->addLayout(bar);
  labNote = new QLabel(this);
  labNote->setObjectName(QStringLiteral("labNote"));
  labNote->setWordWrap(true);
  labNote->hide();
  Layout_->addWidget(labNote);
  Layout_->addStretch();

  OpenExternally = [](const QUrl& url) { QDesktopServices::openUrl(url); };
  Delay_.setSingleShot(true);
  Delay_.setInterval(kDelayMs);
  connect(&Delay_, &QTimer::timeout, this, &PreviewPane::Refresh);
  connect(cbScripts, &QCheckBox::clicked, this, [this](bool on) {
    if (AllowScriptsFor) AllowScriptsFor(on && SiteUrl ? SiteUrl().trimmed() : QString());
    Refresh();
  });
  connect(btOpenInBrowser, &QPushButton::clicked, this, &PreviewPane::btOpenInBrowserClick);
}

PreviewPane::~PreviewPane() {
  // The engine's page goes before its profile.
  delete View_.data();
}

void PreviewPane::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A pane too narrow for its check box beside its button, on a small screen, puts one under the
  // other rather than one over the other.
  const QMargins margins = Layout_->contentsMargins();
  const int beside = cbScripts->sizeHint().width() + Bar_->spacing() + btOpenInBrowser->sizeHint().width() +
                     margins.left() + margins.right();
  const QBoxLayout::Direction direction = width() < beside ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
  if (Bar_->direction() != direction) Bar_->setDirection(direction);
}

void PreviewPane::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  Changed();
}

void PreviewPane::Changed() {
  if (isVisible() && !Delay_.isActive()) Delay_.start(kDelayMs);
}

void PreviewPane::SetNote(const QString& line) {
  labNote->setText(line);
  labNote->setVisible(!line.isEmpty());
}

bool PreviewPane::StartEngine() {
  if (View_) return true;
  if (!EngineProblem_.isEmpty()) return false;
  const QString platform = QGuiApplication::platformName();
  if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
    EngineProblem_ =
        tr("The preview cannot show pages on this display (%1); \"Open in browser\" still works.").arg(platform);
  else if (QString why; !Server_->Listen(why))
    EngineProblem_ = tr("The preview cannot hand its page to the browser engine: %1.").arg(why);
  if (!EngineProblem_.isEmpty()) return false;

  Profile_ = new QWebEngineProfile(this);  // off the record: nothing of the site is kept on the disk
  Profile_->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
  Profile_->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
  auto* guard = new LocalRequestGuard(Profile_);
  guard->SiteUrl = [this] { return SiteUrl ? SiteUrl() : QString(); };
  guard->Own = [server = Server_](const QUrl& url) { return server->Serves(url); };
  connect(guard, &LocalRequestGuard::Blocked, this, [this](const QUrl& url) {
    ++BlockedCount_;
    SetNote(tr("The page asks for %1, an address on this computer or its network; the preview did not load it.")
                .arg(url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery)));
  });
  Profile_->setUrlRequestInterceptor(guard);
  View_ = new QWebEngineView(this);
  View_->setObjectName(QStringLiteral("wvPreview"));
  auto* page = new PreviewWebPage(Profile_, &OpenExternally, *Server_, View_);
  View_->setPage(page);
  QWebEngineSettings* settings = page->settings();
  settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
  settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
  settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
  settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
  settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
  settings->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);
  ApplyScripts();
  connect(page, &QWebEnginePage::loadFinished, this, &PreviewPane::LoadFinished);
  connect(page, &QWebEnginePage::renderProcessTerminated, this,
          [this](QWebEnginePage::RenderProcessTerminationStatus status) {
            if (status == QWebEnginePage::NormalTerminationStatus) return;
            Loading_ = false;
            SetNote(tr("The preview's browser engine stopped; the next change shows the page again."));
          });
  Layout_->insertWidget(Layout_->count() - 1, View_, 1);
  Layout_->setStretch(Layout_->count() - 1, 0);
  return true;
}

void PreviewPane::ApplyScripts() {
  const QString site = SiteUrl ? SiteUrl().trimmed() : QString();
  const bool allowed = !site.isEmpty() && ScriptsAllowedFor && ScriptsAllowedFor() == site;
  cbScripts->setEnabled(!site.isEmpty());
  cbScripts->setChecked(allowed);
  if (View_) View_->page()->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, allowed);
}

void PreviewPane::Refresh() {
  Delay_.stop();
  if (!isVisible()) return;
  if (Loading_ && LoadStarted_.elapsed() < kLoadWaitMs) {
    // Shown as soon as the page before it is, or in its place once that one takes too long.
    Pending_ = true;
    Delay_.start(int(kLoadWaitMs - LoadStarted_.elapsed()));
    return;
  }
  Pending_ = false;
  QString why;
  std::optional<PreviewPage> page = CurrentPage ? CurrentPage(why) : std::nullopt;
  ApplyScripts();
  if (!page) {
    Shown_ = {};
    SetNote(why);
    if (View_) View_->hide();  // nothing under edit: the last page shown is no longer what a post would write
    return;
  }
  Shown_ = std::move(*page);
  if (!StartEngine()) {
    SetNote(EngineProblem_);
    return;
  }
  View_->show();
  const QString site = SiteUrl ? SiteUrl().trimmed() : QString();
  SetNote(site.isEmpty() ? tr("Pictures and styles show once the site's web address is set (Web, Properties, Server).")
                         : QString());
  // As a web server that knows no better, the pane names a charset only where the page declares one.
  QUrl url = Server_->Set(QFileInfo(Shown_.Path).fileName(), WithSiteBase(Shown_.Bytes, Shown_.Path, site),
                          Shown_.Charset.isEmpty() ? QByteArray("text/html") : "text/html; charset=" + Shown_.Charset);
  url.setQuery(QString::number(++Serial_));  // a new page each time, never one from a cache
  Loading_ = true;
  LoadStarted_.start();
  View_->load(url);
}

void PreviewPane::LoadFinished(bool ok) {
  Loading_ = false;
  if (ok) {
    ScrollToItem();
    ++ShownCount_;
    emit PageShown();
  }
  if (Pending_) Refresh();
}

void PreviewPane::ScrollToItem() {
  if (!View_ || Shown_.Item < 0) return;
  // Items follow the block's marker comments; links are the block's anchors. This runs in a world
  // of the program's own, also where the page's scripts may not run.
  const QString script = QStringLiteral(R"((function (links, item) {
  var root = document.body || document.documentElement;
  if (!root) return false;
  var walker = document.createTreeWalker(root, NodeFilter.SHOW_COMMENT | NodeFilter.SHOW_ELEMENT);
  var inBlock = false, count = -1, target = null;
  for (var node = walker.nextNode(); node && !target; node = walker.nextNode()) {
    if (node.nodeType === Node.COMMENT_NODE) {
      var data = node.data.trim();
      if (data === 'DATA') inBlock = true;
      else if (data === '/DATA') break;
      else if (inBlock && !links && data === 'TEXT' && ++count === item) target = node;
    } else if (inBlock && links && node.tagName === 'A' && node.hasAttribute('href') && ++count === item) {
      target = node;
    }
  }
  if (!target) return false;
  var shown = target;
  while (shown && shown.nodeType === Node.COMMENT_NODE) shown = shown.nextSibling;
  if (!shown) return false;
  var range = document.createRange();
  range.selectNode(shown);
  window.scrollTo(0, Math.max(0, range.getBoundingClientRect().top + window.scrollY - 8));
  return true;
})(%1, %2))")
                             .arg(Shown_.What == PreviewPage::Links ? QStringLiteral("true") : QStringLiteral("false"))
                             .arg(Shown_.Item);
  View_->page()->runJavaScript(script, QWebEngineScript::ApplicationWorld);
}

void PreviewPane::btOpenInBrowserClick() {
  QString why;
  std::optional<PreviewPage> page = CurrentPage ? CurrentPage(why) : std::nullopt;
  if (!page) {
    SetNote(why);
    return;
  }
  if (!BrowserCopies_) BrowserCopies_ = std::make_unique<QTemporaryDir>();
  const QString name = QFileInfo(page->Path).fileName();
  const QString file =
      BrowserCopies_->filePath(QStringLiteral("preview-") + (name.isEmpty() ? QStringLiteral("page.html") : name));
  const QByteArray bytes = WithSiteBase(page->Bytes, page->Path, SiteUrl ? SiteUrl().trimmed() : QString());
  const PageResult written =
      BrowserCopies_->isValid()
          ? WritePageFile(file, std::string_view(bytes.constData(), std::size_t(bytes.size())), PageFileKind::Scratch)
          : PageResult{FileMessage("written", file, BrowserCopies_->errorString()), {}};
  if (!written.FileOk()) {
    SetNote(written.FileError + QLatin1Char('.'));
    return;
  }
  if (OpenExternally) OpenExternally(QUrl::fromLocalFile(file));
}
