// The History window of the real main window, against a loopback FTP server: it lists the
// versions the cycles kept, shows what changed, and Revert puts a chosen version back on the
// server through the program's upload, refusing while the editor holds unposted changes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTest>
#include <QTextBlock>
#include <QToolButton>
#include <QTreeWidget>

#include "Clock.h"
#include "HistoryForm.h"
#include "LinksForm.h"
#include "MainWindowFixture.h"
#include "NewsForm.h"
#include "PageHistory.h"
#include "lxEdit97.h"
#include "lxLsVw97.h"
#include "WindowWait.h"

#ifndef BREVILO_SCREENSHOTS
#error "BREVILO_SCREENSHOTS must name the folder for screenshots"
#endif

namespace {

class HistoryWindow : public MainFormServerTest {
 protected:
  void SetUp() override {
    MainFormServerTest::SetUp();
    now = &clock;
    Open();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), kWindowWaitMs));
  }
  static void Click(QWidget* widget, QPoint at = {}) { QTest::mouseClick(widget, Qt::LeftButton, {}, at); }
  // Types at the end of an edit, as a user who clicked into it does.
  static void TypeAtEnd(QWidget* edit, const QString& text) {
    Click(edit);
    QTest::keyClick(edit, Qt::Key_End);
    QTest::keyClicks(edit, text);
  }
  // The news connected, the top item's subline added to, and posted.
  void PostNewsChange(const QString& typed) {
    Click(window->btConnect);
    ASSERT_TRUE(window->newsConnected());
    TypeAtEnd(window->NewsPage->edSubline, typed);
    Click(window->btPost);
    ASSERT_FALSE(window->newsConnected());
  }
  // Opens History from the File menu with that page chosen.
  THistoryForm& History(const char* page) {
    window->miHistory->trigger();
    THistoryForm* form = window->fmHistory;
    EXPECT_TRUE(form && form->isVisible());
    form->cbPage->setCurrentIndex(form->cbPage->findText(QLatin1String(page)));
    EXPECT_EQ(form->cbPage->currentText(), QLatin1String(page));
    return *form;
  }
  static QStringList Column(const THistoryForm& form, int column) {
    QStringList texts;
    for (int row = 0; row < form.lvVersions->topLevelItemCount(); ++row)
      texts << form.lvVersions->topLevelItem(row)->text(column);
    return texts;
  }
  static void ClickVersion(THistoryForm& form, int row) {
    QTreeWidget& list = *form.lvVersions;
    Click(list.viewport(), list.visualItemRect(list.topLevelItem(row)).center());
    ASSERT_TRUE(list.topLevelItem(row)->isSelected());
  }
  // The diff's lines that start with the sign, without it.
  static QStringList DiffLines(const THistoryForm& form, QChar sign) {
    QStringList lines;
    for (const QString& line : form.meDiff->toPlainText().split(QLatin1Char('\n')))
      if (line.startsWith(sign)) lines << line.mid(1);
    return lines;
  }

  FixedClock clock{QDateTime(QDate(2027, 1, 20), QTime(10, 5, 30))};
};

TEST_F(HistoryWindow, ANewsPageIsPutBackAsTheChosenVersionAndTheRevertIsAVersionOfItsOwn) {
  PostNewsChange(QStringLiteral(" and Tom"));
  clock.Moment = clock.Moment.addSecs(60);
  PostNewsChange(QStringLiteral(" and Eva"));
  THistoryForm& form = History("index.html");
  EXPECT_EQ(Column(form, 1), QStringList({"Post", "Post", "Connect"}));
  EXPECT_EQ(Column(form, 3),
            QStringList({"Post news: 1 item changed", "Post news: 1 item changed", "Connect news: 3 items"}));
  EXPECT_EQ(Column(form, 0).last(), QStringLiteral("2027-01-20 10:05:30"));
  EXPECT_EQ(Column(form, 2).last(), QLocale().toString(Sample("index.html").size()) + QStringLiteral(" bytes"));
  EXPECT_FALSE(form.btRevert->isEnabled()) << "the latest version is already there";

  ClickVersion(form, 2);
  EXPECT_EQ(DiffLines(form, '-'), QStringList{"<!-- SUBLINE --><I>- Anna</I>"});
  EXPECT_EQ(DiffLines(form, '+'), QStringList{"<!-- SUBLINE --><I>- Anna</I> and Tom and Eva"});
  const QString shots = QStringLiteral(BREVILO_SCREENSHOTS);
  QDir().mkpath(shots);
  form.grab().save(shots + QStringLiteral("/history-%1.png").arg(QGuiApplication::platformName()));

  dialogs.Answer = false;
  Click(form.btRevert);
  EXPECT_EQ(dialogs.Questions, QStringList{"Revert: Put version of 2027-01-20 10:05:30 back on the server?"});
  EXPECT_EQ(Column(form, 1).size(), 3) << "No puts nothing back";
  dialogs.Answer = true;
  clock.Moment = clock.Moment.addSecs(60);
  Click(form.btRevert);
  EXPECT_EQ(server->FileBytes("index.html"), Sample("index.html"));
  EXPECT_EQ(server->FileNames(), QStringList({"clubs.html", "gear.html", "index.html", "linkdata.html"}));
  EXPECT_EQ(window->labFailure->text(),
            QStringLiteral("Put back the version of 2027-01-20 10:05:30 of index.html on the server."));
  EXPECT_EQ(Column(form, 3).first(), QStringLiteral("Revert index.html to 2027-01-20 10:05:30"));
  EXPECT_EQ(Column(form, 1).first(), QStringLiteral("Post"));
  EXPECT_EQ(window->History().Bytes({}, "index.html"), Sample("index.html"));
  EXPECT_FALSE(QFile::exists(Folder() + QStringLiteral("revert.brv")));
}

TEST_F(HistoryWindow, ALinkPageIsPutBackAsTheChosenVersion) {
  Click(window->btConnectLink);
  ASSERT_TRUE(window->linksConnected());
  TLinksPage& links = *window->LinksPage;
  window->PageControl->setCurrentWidget(window->tsLinks);
  TlxListView97& list = *links.lvFileItems;
  Click(list.viewport(), list.visualItemRect(list.topLevelItem(0)).center());
  TypeAtEnd(links.edShortText, QStringLiteral(" Club"));
  Click(window->btPostLink);
  ASSERT_FALSE(window->linksConnected());
  ASSERT_NE(server->FileBytes("clubs.html"), Sample("clubs.html"));

  THistoryForm& form = History("clubs.html");
  EXPECT_EQ(Column(form, 3), QStringList({"Post links: 1 page changed (clubs.html)", "Connect links: 3 pages"}));
  ClickVersion(form, 1);
  // The revert goes through the program's verified upload: a short upload never replaces the page.
  const QByteArray posted = server->FileBytes("clubs.html");
  server->SetFault(QStringLiteral("stor-short"));
  Click(form.btRevert);
  EXPECT_EQ(server->FileBytes("clubs.html"), posted);
  EXPECT_EQ(server->FileNames(), QStringList({"clubs.html", "gear.html", "index.html", "linkdata.html"}));
  EXPECT_TRUE(window->labFailure->text().startsWith(QLatin1String("clubs.html was not stored whole on the server")))
      << window->labFailure->text().toStdString();
  EXPECT_EQ(Column(form, 3).size(), 2) << "a failed revert is no version";
  server->SetFault({});
  ClickVersion(form, 1);
  Click(form.btRevert);
  EXPECT_EQ(server->FileBytes("clubs.html"), Sample("clubs.html"));
  for (const char* page : {"gear.html", "linkdata.html", "index.html"})
    EXPECT_EQ(server->FileBytes(page), Sample(page)) << page;
  EXPECT_EQ(Column(form, 3).first(), QStringLiteral("Revert clubs.html to 2027-01-20 10:05:30"));
}

// The history writes its versions after the transfer; a window closed right after a post still
// leaves the post's version in the history, also while the history is busy with a big page.
TEST_F(HistoryWindow, AVersionPostedRightBeforeTheWindowClosesIsKept) {
  QByteArray noise(24 << 20, Qt::Uninitialized);  // it does not compress: slow to write
  QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
  window->History().Add(PageHistory::Post, {{"big.html", noise}}, {}, {});
  PostNewsChange(QStringLiteral(" and Tom"));
  window->close();
  window.reset();
  PageHistory history(Folder() + QStringLiteral("history"));
  const std::vector<PageHistory::Version> versions = history.Versions("index.html");
  ASSERT_EQ(versions.size(), 2u);
  EXPECT_EQ(versions[0].Summary, QStringLiteral("Post news: 1 item changed"));
  EXPECT_EQ(history.Bytes({}, "index.html"), server->FileBytes("index.html"));
}

// Connected without changes, the editor reads the page put back; with unposted changes nothing
// goes up and the changes stay.
TEST_F(HistoryWindow, WhileThePageIsConnectedRevertWaitsForUnpostedChanges) {
  PostNewsChange(QStringLiteral(" and Tom"));
  Click(window->btConnect);
  ASSERT_TRUE(window->newsConnected());
  THistoryForm& form = History("index.html");
  ClickVersion(form, 1);
  Click(form.btRevert);
  EXPECT_EQ(server->FileBytes("index.html"), Sample("index.html"));
  EXPECT_TRUE(window->newsConnected());
  EXPECT_EQ(window->NewsPage->edSubline->text(), QStringLiteral("<I>- Anna</I>"))
      << "the editor shows the page put back";

  TypeAtEnd(window->NewsPage->edSubline, QStringLiteral(" and Eva"));
  ClickVersion(form, 2);  // the post with " and Tom"
  Click(form.btRevert);
  ASSERT_EQ(dialogs.Warnings.size(), 1);
  EXPECT_TRUE(dialogs.Warnings[0].startsWith(QLatin1String("The news have changes that are not posted.")))
      << dialogs.Warnings[0].toStdString();
  EXPECT_EQ(server->FileBytes("index.html"), Sample("index.html"));
  EXPECT_EQ(window->NewsPage->edSubline->text(), QStringLiteral("<I>- Anna</I> and Eva"));
  Click(window->btPost);
  EXPECT_TRUE(server->FileBytes("index.html").contains("<I>- Anna</I> and Eva"));

  // The same for the link pages, where any page's change would be lost by reading them again.
  Click(window->btConnectLink);
  window->PageControl->setCurrentWidget(window->tsLinks);
  TlxListView97& list = *window->LinksPage->lvFileItems;
  Click(list.viewport(), list.visualItemRect(list.topLevelItem(1)).center());
  TypeAtEnd(window->LinksPage->edShortText, QStringLiteral(" and more"));
  form.cbPage->setCurrentIndex(form.cbPage->findText(QStringLiteral("clubs.html")));
  dialogs.Warnings.clear();
  // The clubs page has one version only; a second gives the revert one to choose.
  window->History().Record(PageHistory::Post, {{"clubs.html", "an older clubs page"}},
                           QStringLiteral("links: by hand"));
  ClickVersion(form, 1);
  Click(form.btRevert);
  ASSERT_EQ(dialogs.Warnings.size(), 1);
  EXPECT_TRUE(dialogs.Warnings[0].startsWith(QLatin1String("The link pages have changes that are not posted.")));
  EXPECT_EQ(server->FileBytes("clubs.html"), Sample("clubs.html"));
}

// The user's answers, in turn (Yes once they run out), and "Keep mine" for every conflict.
class TurnAnswers : public FakeDialogs {
 public:
  QList<bool> Answers;
  bool Question(QWidget* parent, const QString& caption, const QString& text) override {
    FakeDialogs::Question(parent, caption, text);
    return Answers.isEmpty() || Answers.takeFirst();
  }
  ConflictChoice Conflict(QWidget*, const ConflictVersions&) override { return ConflictChoice::KeepMine; }
};

class CheckedRevert : public HistoryWindow {
 protected:
  void SetUp() override {
    MainFormServerTest::SetUp();
    now = &clock;
    window = std::make_unique<TfmMain>(MainServices{&store, &answers, Folder(), [] { return true; }, now});
    wait = std::make_unique<TfmWait>();
    window->SetWaitWindow(wait.get());
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), kWindowWaitMs));
  }
  // Another editor's upload of the page, seconds later than this program last saw it.
  void UploadedByAnother(const char* name, const QByteArray& bytes) const {
    server->PutFile(QLatin1String(name), bytes);
    QFile file(server->LocalPath(QLatin1String(name)));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime));
  }
  TurnAnswers answers;
};

// Another editor changed the page since this program last posted it: the revert says so before
// it replaces that page, which is kept in the history either way.
TEST_F(CheckedRevert, APageChangedOnTheServerIsKeptAndReplacedOnlyWhenTheUserSaysSo) {
  PostNewsChange(QStringLiteral(" and Tom"));
  const QByteArray theirs = server->FileBytes("index.html").replace("9:00 sharp", "8:30 sharp");
  UploadedByAnother("index.html", theirs);
  THistoryForm& form = History("index.html");
  ClickVersion(form, 1);  // the page as first downloaded
  answers.Answers = {true, false};
  Click(form.btRevert);
  ASSERT_EQ(answers.Questions.size(), 2) << answers.Questions.join('\n').toStdString();
  EXPECT_EQ(answers.Questions[1],
            QStringLiteral("Brevilo: index.html changed on the server since its version of 2027-01-20 10:05:30: "
                           "1 line added, 1 removed. That version of the server's is now kept in the history. "
                           "Put the version of 2027-01-20 10:05:30 back anyway?"));
  EXPECT_EQ(server->FileBytes("index.html"), theirs) << "the page was replaced after a No";
  EXPECT_EQ(Column(form, 3).first(), QStringLiteral("Connect index.html as found on the server before a revert"));
  EXPECT_EQ(window->History().Bytes({}, "index.html"), theirs);

  // Now that the history holds the server's page, the revert goes on after the one question.
  answers.Questions.clear();
  ClickVersion(form, 2);
  Click(form.btRevert);
  EXPECT_EQ(answers.Questions.size(), 1) << answers.Questions.join('\n').toStdString();
  EXPECT_EQ(server->FileBytes("index.html"), Sample("index.html"));
  // And the other editor's page can be brought back from it.
  ClickVersion(form, 1);
  Click(form.btRevert);
  EXPECT_EQ(server->FileBytes("index.html"), theirs);
}

// The server's page that a post replaced after a conflict ("Keep mine") is a version of its own.
TEST_F(CheckedRevert, TheServersPageThatAPostReplacedCanBeBroughtBack) {
  Click(window->btConnect);
  ASSERT_TRUE(window->newsConnected());
  TypeAtEnd(window->NewsPage->edSubline, QStringLiteral(" and Tom"));
  const QByteArray theirs = QByteArray(Sample("index.html")).replace("<I>- Anna</I>", "<I>- Anna Berg</I>");
  UploadedByAnother("index.html", theirs);
  Click(window->btPost);  // merged, and shown
  ASSERT_TRUE(window->newsConnected());
  Click(window->btPost);
  ASSERT_FALSE(window->newsConnected());
  ASSERT_TRUE(server->FileBytes("index.html").contains("<I>- Anna</I> and Tom"));
  THistoryForm& form = History("index.html");
  EXPECT_EQ(Column(form, 1), QStringList({"Post", "Connect", "Connect"}));
  ClickVersion(form, 1);
  Click(form.btRevert);
  EXPECT_EQ(server->FileBytes("index.html"), theirs);
}

}  // namespace
