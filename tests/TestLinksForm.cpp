// The Links page of the main window on the sample site, read from and posted to a loopback FTP
// server: choosing pages, editing, creating, deleting and moving links.
#include <vector>

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QToolButton>

#include "LinkPages.h"
#include "LinksForm.h"
#include "MainWindowFixture.h"
#include "QtPrinters.h"
#include "lxEdit97.h"
#include "lxLsVw97.h"
#include "lxRadChk.h"
#include "WindowWait.h"

namespace {

class LinksFormTest : public MainFormServerTest {
 protected:
  // The main window, connected for the links, on the Links page.
  TLinksPage& Connected() {
    TfmMain& main = Open();
    main.PageControl->setCurrentWidget(main.tsLinks);
    EXPECT_TRUE(main.LinksPage->lvFileItems->isEnabled());  // empty but enabled before the first connect
    main.btConnectLink->click();
    EXPECT_TRUE(main.linksConnected());
    return *main.LinksPage;
  }
  // A click on the page list at the row, or beside the rows for -1.
  void ClickPage(TLinksPage& page, int row) {
    TlxListView97& list = *page.lvFileItems;
    const QPoint at =
        row >= 0 ? list.visualItemRect(list.topLevelItem(row)).center() : QPoint(20, list.viewport()->height() - 5);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, at);
  }
  // The current link as the editor shows it: title, short text, link, description, checked.
  static QStringList Shown(const TLinksPage& page) {
    return {page.edLinkTitle->text(), page.edShortText->text(), page.edLink->text(), page.edDescription->text(),
            page.rcLinkEnabled->Checked() ? QStringLiteral("checked") : QStringLiteral("unchecked")};
  }
  static bool EditorEnabled(const TLinksPage& page) {
    return page.edLinkTitle->isEnabled() && page.edShortText->isEnabled() && page.edLink->isEnabled() &&
           page.edDescription->isEnabled() && page.rcLinkEnabled->isEnabled();
  }
  static QString Counter(const TLinksPage& page) { return page.labLinkNo->text(); }
};

TEST_F(LinksFormTest, ChoosingAPageShowsItsFirstLinkAndAClickBesideTheRowsClosesTheEditor) {
  TLinksPage& page = Connected();
  ASSERT_EQ(page.lvFileItems->topLevelItemCount(), 2);
  EXPECT_EQ(page.lvFileItems->topLevelItem(0)->text(0), QStringLiteral("Other clubs"));
  EXPECT_EQ(page.lvFileItems->topLevelItem(1)->text(0), QStringLiteral("Boats and gear"));
  EXPECT_EQ(Counter(page), QStringLiteral("0/0"));
  EXPECT_FALSE(EditorEnabled(page));

  ClickPage(page, 0);
  EXPECT_EQ(Counter(page), QStringLiteral("1/3"));
  EXPECT_TRUE(EditorEnabled(page));
  EXPECT_EQ(Shown(page), (QStringList{"<H3>Nearby</H3>", "Lakeside Rowing", "http://lakeside-rowing.example/",
                                      " - ten minutes up the river<BR>", "checked"}));
  page.btNextLink->click();
  page.btNextLink->click();
  page.btNextLink->click();  // stops at the last link
  EXPECT_EQ(Counter(page), QStringLiteral("3/3"));
  EXPECT_EQ(page.edLinkTitle->text(), QStringLiteral("<H3>Associations</H3>"));

  ClickPage(page, 1);
  EXPECT_EQ(Counter(page), QStringLiteral("1/1"));
  EXPECT_EQ(page.edShortText->text(), QStringLiteral("Oars and more"));
  ClickPage(page, 0);  // back again: the first link, not the one left current
  EXPECT_EQ(Counter(page), QStringLiteral("1/3"));
  page.btLastLink->click();
  ClickPage(page, 0);  // the chosen row again returns to its first link
  EXPECT_EQ(Counter(page), QStringLiteral("1/3"));

  ClickPage(page, -1);
  EXPECT_EQ(page.ChosenPage(), -1);
  EXPECT_EQ(Counter(page), QStringLiteral("0/0"));
  EXPECT_FALSE(EditorEnabled(page));
  EXPECT_EQ(Shown(page), (QStringList{"", "", "", "", "unchecked"}));
  // With no page chosen every button does nothing.
  for (QToolButton* button : {page.btInsertLink, page.btAddLink, page.btDeleteLink, page.btFirstLink, page.btPrevLink,
                              page.btNextLink, page.btLastLink, page.btMoveLeftLink, page.btMoveRightLink})
    button->click();
  EXPECT_EQ(Counter(page), QStringLiteral("0/0"));
  EXPECT_EQ(LinkPageData(*window->LFSource, 0)->RecordCount(), 3);
}

// Tab goes from the page list down the link's fields as they stand, and Shift+Tab back up.
TEST_F(LinksFormTest, TabFollowsTheListAndTheFieldsAsTheyStand) {
  TLinksPage& page = Connected();
  ClickPage(page, 0);
  page.window()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(page.window(), kWindowWaitMs));
  const std::vector<QWidget*> order = {page.lvFileItems, page.edLinkTitle,   page.edShortText,
                                       page.edLink,      page.edDescription, page.rcLinkEnabled};
  page.lvFileItems->setFocus();
  ASSERT_TRUE(page.lvFileItems->hasFocus());
  for (std::size_t i = 1; i < order.size(); ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), order[i]) << order[i]->objectName().toStdString();
  }
  for (std::size_t i = order.size() - 1; i > 0; --i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), order[i - 1]) << order[i - 1]->objectName().toStdString();
  }
}

TEST_F(LinksFormTest, InsertAddDeleteAndMoveWorkOnTheChosenPage) {
  TLinksPage& page = Connected();
  ClickPage(page, 0);
  page.btMoveLeftLink->click();  // the first link cannot go up
  EXPECT_EQ(Counter(page), QStringLiteral("1/3"));
  EXPECT_EQ(page.edShortText->text(), QStringLiteral("Lakeside Rowing"));

  page.btNextLink->click();
  page.btInsertLink->click();
  EXPECT_EQ(Counter(page), QStringLiteral("2/4"));
  EXPECT_EQ(Shown(page), (QStringList{"", "", "", "", "unchecked"}));  // a new link is not enabled
  EXPECT_TRUE(EditorEnabled(page));
  page.btNextLink->click();
  EXPECT_EQ(page.edShortText->text(), QStringLiteral("Harbour Crew"));  // the former second is third

  page.btMoveLeftLink->click();  // third and second change places; the moved link stays current
  EXPECT_EQ(Counter(page), QStringLiteral("2/4"));
  EXPECT_EQ(page.edShortText->text(), QStringLiteral("Harbour Crew"));
  page.btNextLink->click();
  EXPECT_EQ(page.edShortText->text(), QStringLiteral(""));

  page.btLastLink->click();
  page.btMoveRightLink->click();  // the last link cannot go down
  EXPECT_EQ(Counter(page), QStringLiteral("4/4"));
  page.btPrevLink->click();
  page.btMoveRightLink->click();
  EXPECT_EQ(Counter(page), QStringLiteral("4/4"));
  EXPECT_EQ(page.edShortText->text(), QStringLiteral(""));
  page.btFirstLink->click();
  page.btPrevLink->click();  // stops at the first
  EXPECT_EQ(Counter(page), QStringLiteral("1/4"));

  page.btAddLink->click();
  EXPECT_EQ(Counter(page), QStringLiteral("5/5"));
  page.btDeleteLink->click();  // the deleted last link gives way to the new last one
  EXPECT_EQ(Counter(page), QStringLiteral("4/4"));
  EXPECT_EQ(page.edShortText->text(), QStringLiteral(""));

  ClickPage(page, 1);
  page.btDeleteLink->click();  // the only link
  EXPECT_EQ(Counter(page), QStringLiteral("0/0"));
  EXPECT_FALSE(EditorEnabled(page));
  page.btDeleteLink->click();
  page.btMoveLeftLink->click();
  page.btMoveRightLink->click();
  EXPECT_EQ(Counter(page), QStringLiteral("0/0"));
  page.btAddLink->click();
  EXPECT_EQ(Counter(page), QStringLiteral("1/1"));
  EXPECT_TRUE(EditorEnabled(page));
}

TEST_F(LinksFormTest, TypedChangesStayWithTheirPageAndOnlyThatPageIsPosted) {
  TLinksPage& page = Connected();
  page.window()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(page.window(), kWindowWaitMs));
  ClickPage(page, 0);
  page.btNextLink->click();
  page.edShortText->setFocus();
  QTest::keyClick(page.edShortText, Qt::Key_Up);  // the ring: up from short text is the title
  EXPECT_TRUE(page.edLinkTitle->hasFocus());
  page.edDescription->setFocus();
  QTest::keyClick(page.edDescription, Qt::Key_Down);
  EXPECT_TRUE(page.edLinkTitle->hasFocus());
  page.edDescription->setFocus();
  page.edDescription->selectAll();
  QTest::keyClicks(page.edDescription, QStringLiteral(" - sea rowing, all year"));
  QTest::mouseClick(page.rcLinkEnabled, Qt::LeftButton);  // hidden on the page from now on
  EXPECT_FALSE(page.rcLinkEnabled->Checked());

  ClickPage(page, 1);
  ClickPage(page, 0);
  page.btNextLink->click();
  EXPECT_EQ(page.edDescription->text(), QStringLiteral(" - sea rowing, all year"));
  EXPECT_FALSE(page.rcLinkEnabled->Checked());

  window->btPostLink->click();
  EXPECT_FALSE(window->linksConnected());
  EXPECT_EQ(Counter(page), QStringLiteral("0/0"));
  EXPECT_FALSE(page.lvFileItems->isEnabled());  // the list had rows and has none left
  const QByteArray clubs = server->FileBytes(QStringLiteral("clubs.html"));
  EXPECT_TRUE(
      clubs.contains("<!-- DISABLED <A HREF=\"http://harbour-crew.example/\"%3EHarbour Crew</A%3E - sea rowing, "
                     "all year -->"))
      << clubs.toStdString();
  EXPECT_TRUE(
      clubs.contains("<A HREF=\"http://lakeside-rowing.example/\">Lakeside Rowing</A> - ten minutes up the river"));
  EXPECT_EQ(server->FileBytes(QStringLiteral("gear.html")), Sample("gear.html"));
  EXPECT_EQ(server->Commands().filter(QStringLiteral("RNTO")).size(), 1);  // one page went up
}

TEST_F(LinksFormTest, APageThatCannotBeEditedIsShownReadOnlyAndSaysWhy) {
  server->PutFile(QStringLiteral("linkdata.html"),
                  "<!-- DATA -->\r\n<A HREF=\"broken.html\">Broken</A><BR>\r\n<A HREF=\"gear.html\">Gear</A><BR>\r\n"
                  "<!-- /DATA -->\r\n");
  const QByteArray broken = "<!-- DATA -->\r\n<A HREF=\"http://a.example/\">A</A>\r\n";  // no end marker
  server->PutFile(QStringLiteral("broken.html"), broken);
  TLinksPage& page = Connected();
  EXPECT_FALSE(page.labPageProblem->isVisible());
  ClickPage(page, 0);
  EXPECT_EQ(Counter(page), QStringLiteral("1/1"));
  EXPECT_TRUE(page.labPageProblem->isVisible());
  EXPECT_TRUE(page.labPageProblem->text().contains(QStringLiteral("\"broken.html\" cannot be edited")));
  EXPECT_TRUE(page.edShortText->isReadOnly());
  page.edShortText->setFocus();
  QTest::keyClicks(page.edShortText, QStringLiteral("typed"));
  QTest::mouseClick(page.rcLinkEnabled, Qt::LeftButton);
  page.btAddLink->click();
  page.btInsertLink->click();
  page.btDeleteLink->click();
  EXPECT_EQ(Counter(page), QStringLiteral("1/1"));
  EXPECT_EQ(Shown(page), (QStringList{"", "A", "http://a.example/", "", "checked"}));

  ClickPage(page, 1);  // an editable page may change again
  EXPECT_FALSE(page.labPageProblem->isVisible());
  EXPECT_FALSE(page.edShortText->isReadOnly());
  page.btAddLink->click();
  EXPECT_EQ(Counter(page), QStringLiteral("2/2"));
  window->btPostLink->click();
  EXPECT_EQ(server->FileBytes(QStringLiteral("broken.html")), broken);
  EXPECT_NE(server->FileBytes(QStringLiteral("gear.html")), Sample("gear.html"));
  EXPECT_FALSE(page.labPageProblem->isVisible());
}

// A heading the page shows without a link under it would be lost by a post: the page is shown
// read-only with the line quoted, and the post of the other page leaves it as it was.
TEST_F(LinksFormTest, APageWhoseHeadingAPostWouldDropIsShownReadOnlyAndNeverUploaded) {
  QByteArray clubs = Sample("clubs.html");
  clubs.replace("<!-- /DATA -->", "\r\n<!-- TITLE --><H3>Coming soon</H3>\r\n<!-- /DATA -->");
  server->PutFile(QStringLiteral("clubs.html"), clubs);
  TLinksPage& page = Connected();
  ClickPage(page, 0);
  EXPECT_TRUE(page.labPageProblem->isVisible());
  EXPECT_TRUE(page.labPageProblem->text().contains(QStringLiteral("\"<!-- TITLE --><H3>Coming soon</H3>\"")))
      << page.labPageProblem->text().toStdString();
  EXPECT_TRUE(page.edShortText->isReadOnly());
  ClickPage(page, 1);
  page.edShortText->setFocus();
  QTest::keyClick(page.edShortText, Qt::Key_End);
  QTest::keyClicks(page.edShortText, QStringLiteral(" Shop"));
  window->btPostLink->click();
  EXPECT_FALSE(window->linksConnected());
  EXPECT_EQ(server->FileBytes(QStringLiteral("clubs.html")), clubs);
  EXPECT_TRUE(server->FileBytes(QStringLiteral("gear.html")).contains("Shop</A>"));
}

TEST_F(LinksFormTest, LinksShowAndStoreCharactersInTheirPagesEncoding) {
  server->PutFile(QStringLiteral("gear.html"),
                  "<HTML><HEAD><META http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\"></HEAD>\r\n"
                  "<!-- DATA -->\r\n<A HREF=\"cafe.html\">Caf\xE9</A>\r\n<!-- /DATA -->\r\n");
  TLinksPage& page = Connected();
  ClickPage(page, 1);
  EXPECT_EQ(page.edShortText->text(), QStringLiteral("Caf\u00E9"));
  page.edDescription->setFocus();
  for (const QChar c : QStringLiteral(" cr\u00E8me"))
    QTest::sendKeyEvent(QTest::Click, page.edDescription, Qt::Key_unknown, QString(c), Qt::NoModifier);
  ClickPage(page, 0);
  EXPECT_EQ(page.edShortText->text(), QStringLiteral("Lakeside Rowing"));  // a UTF-8 page beside it
  window->btPostLink->click();
  EXPECT_TRUE(
      server->FileBytes(QStringLiteral("gear.html")).contains("<A HREF=\"cafe.html\">Caf\xE9</A> cr\xE8me\r\n"));
}

}  // namespace
