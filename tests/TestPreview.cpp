// The preview pane in the real main window: what the browser engine shows after an edit (read back
// from its page), the bytes behind it against what a post uploads, the site's style sheet and
// picture from a local web server, scripts and links kept in check. The engine renders only on a
// real display, so those cases run on X; without one the pane says so in a line.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QDockWidget>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QToolButton>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

#include "EventLoopWait.h"
#include "LocalWebServer.h"
#include "MainWindowFixture.h"
#include "NewsForm.h"
#include "PreviewPane.h"
#include "PreviewRequests.h"
#include "QtPrinters.h"
#include "LinksForm.h"
#include "lxEdit97.h"
#include "lxLsVw97.h"
#include "lxMemo97.h"
#include "WindowWait.h"

namespace {

constexpr int kWaitMs = 20000;  // the engine's first start under Xvfb can take seconds

class PreviewTest : public MainFormServerTest {
 protected:
  TfmMain& Start(Settings more = {}) {
    more["Host"] = server->Host().toStdString();
    more["Protocol"] = "FTP";
    more["Username"] = server->User().toStdString();
    WriteConfig(more);
    TfmMain& main = Open();
    main.resize(1180, 720);
    EXPECT_TRUE(QTest::qWaitForWindowActive(&main, kWindowWaitMs));
    QTest::mouseClick(main.btConnect, Qt::LeftButton);
    EXPECT_TRUE(main.newsConnected());
    EXPECT_TRUE(QTest::qWaitForWindowActive(&main, kWindowWaitMs));  // the keyboard back from the wait window
    opened.clear();
    main.Preview->OpenExternally = [this](const QUrl& url) { opened.push_back(url); };
    return main;
  }
  PreviewPane& Pane() const { return *window->Preview; }

  // F9 from the news text, as a user asks for the preview; returns once the engine shows the page.
  void OpenPreview() {
    QTest::keyClick(window->NewsPage->meText, Qt::Key_F9);
    ASSERT_TRUE(window->dkPreview->isVisible());
    ASSERT_TRUE(RunUntil([this] { return Pane().Shown() > 0; }, kWaitMs)) << Pane().labNote->text().toStdString();
  }

  // Runs a script in the program's own world of the shown page (the page's scripts may be off), or
  // of another page.
  QVariant Js(const QString& script, QWebEnginePage* page = nullptr) const {
    QVariant result;
    bool done = false;
    (page ? page : Pane().View()->page())
        ->runJavaScript(script, QWebEngineScript::ApplicationWorld, [&](const QVariant& value) {
          result = value;
          done = true;
        });
    EXPECT_TRUE(RunUntil([&] { return done; }, kWaitMs)) << script.toStdString();
    return result;
  }
  bool WaitForJs(const QString& script) const {
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < kWaitMs)
      if (Js(script).toBool()) return true;
    return false;
  }

  // Types at the end of the newest item's last line, "Bring your own oars.".
  void TypeAtEndOfText(const QString& text) const {
    QPlainTextEdit* memo = window->NewsPage->meText;
    memo->setFocus();
    QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(memo, Qt::Key_Up);
    QTest::keyClick(memo, Qt::Key_End);
    for (const QChar c : text) {
      if (c.unicode() < 0x80)
        QTest::keyClick(memo, c.toLatin1());
      else
        QTest::sendKeyEvent(QTest::Click, memo, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
  }

  std::vector<QUrl> opened;
};

// The sample's news page as a single-byte Western page: its charset says so and its text has an
// umlaut in that code page.
QByteArray WesternNewsPage() {
  QByteArray page = Sample("index.html");
  page.replace("<HEAD>", "<HEAD><META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=iso-8859-1\">");
  page.replace("Our club has a web site now.",
               "Our club has a web site now. Gr\xFC\xDF"
               "e!");
  return page;
}

TEST_F(PreviewTest, AnEditShowsInThePreviewAndItsBytesAreWhatThePostUploads) {
  struct Case {
    const char* Name;
    QByteArray Page;
  };
  for (const Case& c : {Case{"UTF-8", Sample("index.html")}, Case{"Windows-1252", WesternNewsPage()}}) {
    SCOPED_TRACE(c.Name);
    server->PutFile(QStringLiteral("index.html"), c.Page);
    Start();
    OpenPreview();
    EXPECT_TRUE(Pane().labNote->isVisible());
    EXPECT_TRUE(Pane().labNote->text().contains(QStringLiteral("web address"))) << Pane().labNote->text().toStdString();
    EXPECT_TRUE(WaitForJs(QStringLiteral("document.body.innerText.includes('Bring your own oars.')")));

    TypeAtEndOfText(QStringLiteral(" Kaffee für Ruderer"));
    EXPECT_TRUE(
        WaitForJs(QStringLiteral("document.body.innerText.includes('Bring your own oars. Kaffee f\\u00fcr Ruderer')")))
        << Js(QStringLiteral("document.body.innerText")).toString().toStdString();
    // The page the engine read is the page a post writes, not a text of the pane's own.
    EXPECT_TRUE(Pane().PageBytes().contains("Kaffee f"));
    const QByteArray previewed = Pane().PageBytes();
    QTest::mouseClick(window->btPost, Qt::LeftButton);
    ASSERT_FALSE(window->newsConnected()) << "the news were not posted";
    EXPECT_EQ(server->FileBytes(QStringLiteral("index.html")), previewed);
    // Posted, the page is no longer under edit: the pane says so and shows no page.
    EXPECT_TRUE(RunUntil([this] { return !Pane().View()->isVisible(); }, kWaitMs));
    EXPECT_TRUE(Pane().labNote->text().contains(QStringLiteral("Connect for News-Update")))
        << Pane().labNote->text().toStdString();
    window.reset();
  }
}

TEST_F(PreviewTest, TheSitesStyleAndPictureLoadFromItsWebAddressAndNoPasswordGoesThere) {
  WebServer web;
  // The site as it is on the web: the sample, a style sheet and a picture 37 pixels wide.
  const QString root = web.Dir.filePath(QStringLiteral("site"));
  QDir().mkpath(root);
  QByteArray page = Sample("index.html");
  page.replace("</HEAD>", "<LINK REL=\"stylesheet\" HREF=\"club.css\"></HEAD>");
  page.replace("Our club has a web site now.",
               "Our club has a web site now. <IMG ID=\"boat\" SRC=\"pictures/boat.png\">");
  server->PutFile(QStringLiteral("index.html"), page);
  QImage picture(37, 21, QImage::Format_RGB32);
  picture.fill(Qt::darkBlue);
  QDir().mkpath(root + QStringLiteral("/pictures"));
  ASSERT_TRUE(picture.save(root + QStringLiteral("/pictures/boat.png")));
  QFile css(root + QStringLiteral("/club.css"));
  ASSERT_TRUE(css.open(QIODevice::WriteOnly));
  css.write("h1 { color: rgb(0, 128, 0); }\n");
  css.close();
  QFile::copy(QStringLiteral(BREVILO_SAMPLES "/site/index.html"), root + QStringLiteral("/index.html"));
  ASSERT_TRUE(web.Start(root));

  // An address with a name and the FTP password in it: neither may reach the web server.
  QString address = web.Url();
  address.insert(7, server->User() + QLatin1Char(':') + server->Password() + QLatin1Char('@'));
  Start({{"SiteURL", address.toStdString()}});
  OpenPreview();
  EXPECT_FALSE(Pane().labNote->isVisible()) << Pane().labNote->text().toStdString();
  EXPECT_TRUE(WaitForJs(QStringLiteral("getComputedStyle(document.querySelector('h1')).color === 'rgb(0, 128, 0)'")))
      << Js(QStringLiteral("getComputedStyle(document.querySelector('h1')).color")).toString().toStdString();
  EXPECT_TRUE(WaitForJs(QStringLiteral("document.getElementById('boat').naturalWidth === 37")));

  // The pane beside the editor, as the user sees it.
  QTest::qWait(300);
  const QString shots = QStringLiteral(BREVILO_SCREENSHOTS);
  QDir().mkpath(shots);
  EXPECT_TRUE(window->grab().save(shots + QStringLiteral("/preview-pane.png")));

  const QByteArray requests = web.Requests();
  EXPECT_TRUE(requests.contains("GET /club.css")) << requests.toStdString();
  EXPECT_TRUE(requests.contains("GET /pictures/boat.png")) << requests.toStdString();
  EXPECT_FALSE(requests.toLower().contains("authorization")) << requests.toStdString();
  EXPECT_FALSE(requests.contains(server->Password().toUtf8())) << requests.toStdString();
}

// A page that declares no charset, served by a web server that sends none: the preview shows what a
// visitor's browser shows, bytes the page holds in UTF-8 as the browser guesses them, and what the
// user typed as typed.
TEST_F(PreviewTest, AnUndeclaredPageShowsAsAVisitorsBrowserShowsIt) {
  QByteArray page = Sample("index.html");
  ASSERT_FALSE(page.toLower().contains("charset"));
  page.replace("Our club has a web site now.", "Our club has a web site now. Gr\xC3\xBCn.");
  server->PutFile(QStringLiteral("index.html"), page);
  Start();
  OpenPreview();
  TypeAtEndOfText(QStringLiteral(" Kaffee für Ruderer"));
  EXPECT_TRUE(WaitForJs(QStringLiteral("document.body.innerText.includes('Kaffee f\\u00fcr Ruderer')")))
      << Js(QStringLiteral("document.body.innerText")).toString().toStdString();
  const QString previewed = Js(QStringLiteral("document.body.innerText")).toString();
  QTest::mouseClick(window->btPost, Qt::LeftButton);
  ASSERT_FALSE(window->newsConnected());
  EXPECT_TRUE(server->FileBytes(QStringLiteral("index.html")).contains("Kaffee f&#252;r Ruderer"));

  WebServer web;
  const QString root = web.Dir.filePath(QStringLiteral("site"));
  QDir().mkpath(root);
  QFile posted(root + QStringLiteral("/index.html"));
  ASSERT_TRUE(posted.open(QIODevice::WriteOnly));
  posted.write(server->FileBytes(QStringLiteral("index.html")));
  posted.close();
  ASSERT_TRUE(web.Start(root));
  QWebEngineView visitor;
  bool loaded = false;
  QObject::connect(&visitor, &QWebEngineView::loadFinished, [&](bool ok) { loaded = ok; });
  visitor.load(QUrl(web.Url() + QStringLiteral("index.html")));
  ASSERT_TRUE(RunUntil([&] { return loaded; }, kWaitMs));
  const QString seen = Js(QStringLiteral("document.body.innerText"), visitor.page()).toString();
  EXPECT_TRUE(seen.contains(QStringLiteral("Kaffee für Ruderer"))) << seen.toStdString();
  EXPECT_EQ(previewed, seen);
}

// A news item that asks for local addresses, with scripts off and no site address: nothing reaches
// the service listening there, and the pane says what it did not load.
TEST_F(PreviewTest, APageReachesNoLocalServiceAndThePaneSaysWhatWasNotLoaded) {
  WebServer web;
  const QString root = web.Dir.filePath(QStringLiteral("local"));
  QDir().mkpath(root);
  ASSERT_TRUE(web.Start(root));
  const QByteArray port = QByteArray::number(web.Port);
  QByteArray page = Sample("index.html");
  page.replace("Our club has a web site now.", "Our club has a web site now. <img src=http://127.0.0.1:" + port +
                                                   "/x.png>"
                                                   "<link rel=stylesheet href=\"http://localhost:" +
                                                   port +
                                                   "/s.css\">"
                                                   "<iframe src=\"http://[::ffff:127.0.0.1]:" +
                                                   port + "/admin\"></iframe>");
  server->PutFile(QStringLiteral("index.html"), page);
  Start();
  OpenPreview();
  EXPECT_TRUE(RunUntil([this] { return Pane().Blocked() >= 3; }, kWaitMs)) << Pane().Blocked();
  EXPECT_TRUE(web.Requests().isEmpty()) << web.Requests().toStdString();
  EXPECT_TRUE(Pane().labNote->isVisible());
  EXPECT_TRUE(Pane().labNote->text().contains(QStringLiteral("an address on this computer or its network")))
      << Pane().labNote->text().toStdString();
  for (const char* host : {"127.0.0.1", "localhost", "a.localhost", "10.1.2.3", "172.20.0.1", "192.168.1.1",
                           "169.254.9.9", "0.0.0.0", "[::1]", "::1", "fe80::1", "fd00::1", "::ffff:192.168.0.1"})
    EXPECT_TRUE(LocalRequestGuard::IsLocal(QLatin1String(host))) << host;
  for (const char* host : {"example.org", "8.8.8.8", "172.32.0.1", "2001:db8::1", "localhost.example.org"})
    EXPECT_FALSE(LocalRequestGuard::IsLocal(QLatin1String(host))) << host;
}

TEST_F(PreviewTest, ScriptsRunOnlyWhenAllowedForTheSiteAndALinkOpensOutsideThePane) {
  QByteArray page = Sample("index.html");
  page.replace("Training starts at 9:00 sharp.",
               "Training starts at 9:00 sharp. <SCRIPT>document.title = 'script ran';</SCRIPT>"
               "<A ID=\"away\" HREF=\"http://127.0.0.1:9/elsewhere.html\">Regatta results</A>");
  server->PutFile(QStringLiteral("index.html"), page);
  Start({{"SiteURL", "http://127.0.0.1:9/"}});
  OpenPreview();
  ASSERT_TRUE(WaitForJs(QStringLiteral("document.getElementById('away') !== null")));
  EXPECT_EQ(Js(QStringLiteral("document.title")).toString(), QStringLiteral("Riverside Rowing Club - News"));
  EXPECT_FALSE(Pane().cbScripts->isChecked());

  // The link, clicked where the engine shows it, once the pane has no newer page on its way and
  // the engine's layout has the link at that point.
  ASSERT_TRUE(RunUntil([this] { return Pane().Idle(); }, kWaitMs));
  const QVariantList box =
      Js(QStringLiteral("(function(){ var r = document.getElementById('away').getBoundingClientRect();"
                        " return [r.left + r.width / 2, r.top + r.height / 2]; })()"))
          .toList();
  ASSERT_EQ(box.size(), 2);
  ASSERT_TRUE(WaitForJs(QStringLiteral("document.elementFromPoint(%1, %2) === document.getElementById('away')")
                            .arg(box[0].toInt())
                            .arg(box[1].toInt())));
  const QUrl before = Pane().View()->url();
  QWidget* surface = Pane().View()->focusProxy();
  ASSERT_NE(surface, nullptr);
  // The engine takes input only once it shows the page: the pointer rests on the link until the
  // engine has it hovered, and only then clicks.
  const QPoint at(box[0].toInt(), box[1].toInt());
  QElapsedTimer hovering;
  hovering.start();
  bool hovered = false;
  while (!hovered && hovering.elapsed() < kWaitMs) {
    QTest::mouseMove(surface, at + QPoint(hovering.elapsed() % 2, 0));
    hovered =
        RunUntil([this] { return Js(QStringLiteral("document.querySelector('#away:hover') !== null")).toBool(); }, 300);
  }
  ASSERT_TRUE(hovered) << "the engine never saw the pointer on the link";
  QTest::mouseClick(surface, Qt::LeftButton, {}, at);
  EXPECT_TRUE(RunUntil([this] { return !opened.empty(); }, kWaitMs));
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], QUrl(QStringLiteral("http://127.0.0.1:9/elsewhere.html")));
  QTest::qWait(200);
  EXPECT_EQ(Pane().View()->url(), before);
  EXPECT_TRUE(Js(QStringLiteral("document.getElementById('away') !== null")).toBool());

  // Allowed for this site, the script runs, and the choice is kept with the site's address.
  const int shown = Pane().Shown();
  QTest::mouseClick(Pane().cbScripts, Qt::LeftButton);
  EXPECT_TRUE(RunUntil([&] { return Pane().Shown() > shown; }, kWaitMs));
  EXPECT_TRUE(WaitForJs(QStringLiteral("document.title === 'script ran'")));
  EXPECT_EQ(Setting("PreviewScripts"), "http://127.0.0.1:9/");
}

TEST_F(PreviewTest, ThePreviewShowsTheItemUnderEditAtItsTop) {
  QByteArray page = Sample("index.html");
  page.replace("Training starts at 9:00 sharp.", "Training starts at 9:00 sharp." + QByteArray("<BR>").repeated(120));
  server->PutFile(QStringLiteral("index.html"), page);
  Start();
  OpenPreview();
  // The newest item is at the top of the page anyway; the oldest lies far below.
  const QString oldestShown = QStringLiteral(
      "(function(){ var h = [...document.querySelectorAll('h3')].pop().getBoundingClientRect();"
      " return window.scrollY > 0 && h.bottom > 0 && h.top < window.innerHeight; })()");
  EXPECT_FALSE(Js(oldestShown).toBool());
  QTest::mouseClick(window->NewsPage->btFirst, Qt::LeftButton);
  EXPECT_TRUE(WaitForJs(oldestShown)) << Js(QStringLiteral("window.scrollY")).toInt();
  QTest::mouseClick(window->NewsPage->btLast, Qt::LeftButton);
  EXPECT_TRUE(WaitForJs(QStringLiteral("window.scrollY < 100")));
}

// The offscreen platform has no display the engine can show pages on.
class PreviewWithoutEngine : public PreviewTest {};

TEST_F(PreviewWithoutEngine, ThePaneSaysSoInALineAndOpenInBrowserWritesThePage) {
  Start();
  QTest::mouseClick(window->btPreview, Qt::LeftButton);
  ASSERT_TRUE(window->dkPreview->isVisible());
  EXPECT_TRUE(QTest::qWaitFor([this] { return Pane().labNote->isVisible(); }));
  EXPECT_TRUE(Pane().labNote->text().contains(QStringLiteral("cannot show pages")))
      << Pane().labNote->text().toStdString();
  EXPECT_EQ(Pane().View(), nullptr);

  TypeAtEndOfText(QStringLiteral(" See you there."));
  QTest::mouseClick(Pane().btOpenInBrowser, Qt::LeftButton);
  ASSERT_EQ(opened.size(), 1u);
  ASSERT_TRUE(opened[0].isLocalFile());
  const QByteArray written = FileBytes(opened[0].toLocalFile());
  EXPECT_TRUE(written.contains("Bring your own oars. See you there.\r\n"));
  QTest::mouseClick(window->btPost, Qt::LeftButton);
  EXPECT_EQ(server->FileBytes(QStringLiteral("index.html")), written);
}

// At the window's first size the pane makes room for itself: the news form keeps its width.
TEST_F(PreviewWithoutEngine, ThePaneWidensTheWindowRatherThanSqueezingTheEditor) {
  WriteConfig(
      {{"Host", server->Host().toStdString()}, {"Protocol", "FTP"}, {"Username", server->User().toStdString()}});
  TfmMain& main = Open();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&main, kWindowWaitMs));
  const int editor = main.NewsPage->width();
  const int before = main.width();
  QTest::mouseClick(main.btConnect, Qt::LeftButton);
  QTest::mouseClick(main.btPreview, Qt::LeftButton);
  ASSERT_TRUE(main.dkPreview->isVisible());
  EXPECT_TRUE(QTest::qWaitFor([&] { return main.width() > before; }));
  EXPECT_GE(main.NewsPage->width(), editor);
  // As wide as the pane needs, or as the screen allows.
  const int room = main.screen()->availableGeometry().width() - (main.frameGeometry().width() - main.width());
  EXPECT_GE(main.width(), std::min(before + 320, room));
}

// The preview's key and menu item close the pane as they opened it; closed by its own button, it
// opens again from the key.
TEST_F(PreviewWithoutEngine, F9AndWebPreviewBothOpenAndCloseThePane) {
  TfmMain& main = Start();
  QTest::keyClick(main.NewsPage->meText, Qt::Key_F9);
  ASSERT_TRUE(main.dkPreview->isVisible());
  QTest::keyClick(main.NewsPage->meText, Qt::Key_F9);
  EXPECT_FALSE(main.dkPreview->isVisible());
  main.miPreview->trigger();
  EXPECT_TRUE(main.dkPreview->isVisible());
  main.miPreview->trigger();
  EXPECT_FALSE(main.dkPreview->isVisible());
  main.miPreview->trigger();
  main.dkPreview->close();
  QTest::keyClick(main.NewsPage->meText, Qt::Key_F9);
  EXPECT_TRUE(main.dkPreview->isVisible());
}

TEST_F(PreviewWithoutEngine, OnTheLinksPageItIsTheChosenLinkPageAsThePostUploadsIt) {
  Start();
  QTest::mouseClick(window->btDisconnect, Qt::LeftButton);
  window->PageControl->setCurrentWidget(window->tsLinks);
  QTest::mouseClick(window->btConnectLink, Qt::LeftButton);
  ASSERT_TRUE(window->linksConnected());
  QTest::mouseClick(window->btPreviewLink, Qt::LeftButton);
  QTest::mouseClick(Pane().btOpenInBrowser, Qt::LeftButton);
  EXPECT_TRUE(opened.empty()) << "a preview without a chosen page";
  EXPECT_TRUE(Pane().labNote->text().contains(QStringLiteral("Choose a link page")))
      << Pane().labNote->text().toStdString();

  TlxListView97& list = *window->LinksPage->lvFileItems;
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(list.topLevelItem(1)).center());
  ASSERT_EQ(window->LinksPage->ChosenPage(), 1);
  TlxEdit97* description = window->LinksPage->edDescription;
  description->setFocus();
  QTest::keyClick(description, Qt::Key_End);
  QTest::keyClicks(description, " and more");
  QTest::mouseClick(Pane().btOpenInBrowser, Qt::LeftButton);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_TRUE(opened[0].toLocalFile().endsWith(QStringLiteral("gear.html")));
  const QByteArray written = FileBytes(opened[0].toLocalFile());
  EXPECT_TRUE(written.contains(" and more")) << written.toStdString();
  QTest::mouseClick(window->btPostLink, Qt::LeftButton);
  EXPECT_EQ(server->FileBytes(QStringLiteral("gear.html")), written);
}

TEST_F(PreviewWithoutEngine, ThePaneOpensWhereTheUserLeftIt) {
  Start();
  QTest::mouseClick(window->btPreview, Qt::LeftButton);
  window->addDockWidget(Qt::LeftDockWidgetArea, window->dkPreview);  // as a drag to the left edge leaves it
  ASSERT_TRUE(window->dkPreview->isVisible());
  QTest::mouseClick(window->btDisconnect, Qt::LeftButton);
  window->close();
  window.reset();
  EXPECT_TRUE(ReadConfig()["PreviewPlace"].starts_with("left 0 1 ")) << ReadConfig()["PreviewPlace"];

  Open();
  EXPECT_EQ(window->dockWidgetArea(window->dkPreview), Qt::LeftDockWidgetArea);
  EXPECT_TRUE(window->dkPreview->isVisible());
  window->dkPreview->close();
  window->close();
  window.reset();
  EXPECT_TRUE(ReadConfig()["PreviewPlace"].starts_with("left 0 0 ")) << ReadConfig()["PreviewPlace"];
}

}  // namespace

// The browser engine's own code frees some objects through a base of another size; under
// AddressSanitizer that check is left to the rest of the program's tests.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  PreparePreviewEngine();
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
