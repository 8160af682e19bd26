// The keys and menu items of the News and Links pages' buttons, and Undo delete, driven in the
// real main window against a loopback FTP server holding the sample site.
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include "HtmlEditor.h"
#include "LinksForm.h"
#include "MainWindowFixture.h"
#include "NewsForm.h"
#include "PageMenus.h"
#include "QtPrinters.h"
#include "lxDBSour.h"
#include "lxEdit97.h"
#include "lxLsVw97.h"
#include "lxMemo97.h"
#include "WindowWait.h"

namespace {

class KeysTest : public MainFormServerTest {
 protected:
  TfmMain& OpenConnected(bool html) { return OpenConnectedNews(html); }
  TfmMain& OpenLinks() {
    TfmMain& main = Open();
    main.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&main, kWindowWaitMs));
    main.PageControl->setCurrentWidget(main.tsLinks);
    main.btConnectLink->click();
    EXPECT_TRUE(main.linksConnected());
    EXPECT_TRUE(QTest::qWaitForWindowActive(&main, kWindowWaitMs));
    return main;
  }
  // A key typed where the focus is, as the user types it.
  static void Press(QWidget* into, int key, Qt::KeyboardModifiers modifiers) {
    into->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([into] { return QApplication::focusWidget() == into; }))
        << into->objectName().toStdString();
    QTest::keyClick(into, Qt::Key(key), modifiers);
  }
  QStringList Drafts() const {
    return QDir(Folder() + QStringLiteral("drafts")).entryList({QStringLiteral("*.draft")}, QDir::Files);
  }
  static std::vector<std::string> Record(const TlxDBSource& source) {
    std::vector<std::string> values;
    for (int column = 0; column < source.DBData()->FieldCount(); ++column)
      values.push_back(source.DBData()->GetValueAtIndex(column, source.RecNo()));
    return values;
  }
};

// The field a key is typed in: any field of the page.
enum class Field { Title, Subline, Text };

QWidget* FieldOf(TNewsPage& page, Field field, bool html) {
  switch (field) {
    case Field::Title:
      return page.edTitle;
    case Field::Subline:
      return page.edSubline;
    case Field::Text:
      return html ? static_cast<QWidget*>(page.meHTMLEditor) : page.meText;
  }
  return nullptr;
}

struct NewsKeysCase {
  bool Html;
  Field From;
};

void PrintTo(const NewsKeysCase& param, std::ostream* out);

std::string CaseName(const NewsKeysCase& param) {
  const char* const fields[] = {"Title", "Subline", "Text"};
  return std::string(param.Html ? "Html" : "Plain") + fields[static_cast<int>(param.From)];
}

void PrintTo(const NewsKeysCase& param, std::ostream* out) { *out << CaseName(param); }

class NewsKeysTest : public KeysTest, public ::testing::WithParamInterface<NewsKeysCase> {};

// The browse, new and delete keys of the News page work in every field of either editor mode,
// and type nothing into the field.
TEST_P(NewsKeysTest, BrowseNewAndDeleteWorkFromEveryField) {
  const NewsKeysCase& param = GetParam();
  TfmMain& main = OpenConnected(param.Html);
  TNewsPage& page = *main.NewsPage;
  ASSERT_EQ(page.labNo->text(), QStringLiteral("3/3"));
  const QString newest = page.edTitle->text();
  const auto press = [&](int key, Qt::KeyboardModifiers modifiers = Qt::AltModifier) {
    Press(FieldOf(page, param.From, param.Html), key, modifiers);
  };
  const struct {
    int Key;
    const char* Shows;
  } steps[] = {{Qt::Key_Home, "1/3"}, {Qt::Key_PageDown, "2/3"}, {Qt::Key_End, "3/3"}, {Qt::Key_PageUp, "2/3"}};
  for (const auto& step : steps) {
    press(step.Key);
    EXPECT_EQ(page.labNo->text(), QLatin1String(step.Shows)) << QKeySequence(step.Key).toString().toStdString();
  }
  press(Qt::Key_End);
  EXPECT_EQ(page.edTitle->text(), newest) << "a key typed into the title";

  press(Qt::Key_Insert);
  EXPECT_EQ(page.labNo->text(), QStringLiteral("4/4"));
  QWidget* text = FieldOf(page, Field::Text, param.Html);
  EXPECT_EQ(QApplication::focusWidget(), text) << "a new item is written in its text";
  press(Qt::Key_Delete);
  EXPECT_EQ(page.labNo->text(), QStringLiteral("3/3"));
  EXPECT_EQ(page.edTitle->text(), newest);
}

INSTANTIATE_TEST_SUITE_P(Fields, NewsKeysTest,
                         ::testing::Values(NewsKeysCase{false, Field::Title}, NewsKeysCase{false, Field::Text},
                                           NewsKeysCase{false, Field::Subline}, NewsKeysCase{true, Field::Title},
                                           NewsKeysCase{true, Field::Text}),
                         [](const ::testing::TestParamInfo<NewsKeysCase>& info) { return CaseName(info.param); });

// Each item is enabled exactly when its button would do something, and no key acts on a page
// that is not shown.
TEST_F(KeysTest, ItemsAreEnabledWhenTheirButtonsActAndOnlyOnThePageShown) {
  TfmMain& main = Open();
  TPageMenus& menus = *main.PageMenus;
  const QList<QAction*> news{menus.miNewItem,  menus.miDeleteItem, menus.miFirstItem, menus.miPrevItem,
                             menus.miNextItem, menus.miLastItem,   menus.miUndoDelete};
  for (QAction* item : news) EXPECT_FALSE(item->isEnabled()) << item->objectName().toStdString() << " before a connect";
  main.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&main, kWindowWaitMs));
  main.btConnect->click();
  ASSERT_TRUE(main.newsConnected());
  TNewsPage& page = *main.NewsPage;
  const auto enabled = [&] {
    std::string shown;
    for (QAction* item : news) shown += item->isEnabled() ? '1' : '0';
    return shown;
  };
  EXPECT_EQ(enabled(), "1111000") << "on the newest item";
  page.btFirst->click();
  EXPECT_EQ(enabled(), "1100110") << "on the oldest item";

  for (QWidget* tab : {main.tsLinks, main.tsLogfile}) {
    main.PageControl->setCurrentWidget(tab);
    EXPECT_EQ(enabled(), "0000000") << tab->objectName().toStdString();
    QTest::keyClick(&main, Qt::Key_Delete, Qt::AltModifier);
    QTest::keyClick(&main, Qt::Key_End, Qt::AltModifier);
    EXPECT_EQ(page.labNo->text(), QStringLiteral("1/3")) << "a key acted on the hidden News page";
  }
}

// The tag keys do what the tag buttons do, in the HTML editor, and nothing in another field.
TEST_F(KeysTest, TagKeysInsertTheirTagsInTheHtmlEditor) {
  TfmMain& main = OpenConnected(true);
  TNewsPage& page = *main.NewsPage;
  THTMLEditor& editor = *page.meHTMLEditor;
  const struct {
    int Key;
    Qt::KeyboardModifiers Modifiers;
    const char* Line;
    int Caret;
  } tags[] = {
      {Qt::Key_B, Qt::ControlModifier, "a<B></B>bc", 5},
      {Qt::Key_U, Qt::ControlModifier, "a<U></U>bc", 5},
      {Qt::Key_I, Qt::ControlModifier, "a<I></I>bc", 5},
      {Qt::Key_Return, Qt::ControlModifier, "a<BR>bc", 6},
      {Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier, "a<A HREF=\"\"></A>bc", 11},
      {Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier, "a<FONT COLOR=\"#000000\"></FONT>bc", 16},
  };
  for (const auto& tag : tags) {
    SCOPED_TRACE(tag.Line);
    editor.setFocus();
    editor.SetLinesText(QStringLiteral("abc\r\n"));
    editor.setCursorPosition(0, 1);
    Press(&editor, tag.Key, tag.Modifiers);
    EXPECT_EQ(editor.CaretLineText(), QLatin1String(tag.Line));
    EXPECT_EQ(editor.CaretColumn(), tag.Caret);
    EXPECT_EQ(main.NewsSource->GetValue("Text"), std::string(tag.Line) + "\r\n") << "the item's text";
  }
  const QString title = page.edTitle->text();
  const QString text = editor.text();
  Press(page.edTitle, Qt::Key_B, Qt::ControlModifier);
  EXPECT_EQ(editor.text(), text);
  EXPECT_EQ(page.edTitle->text(), title);
  EXPECT_FALSE(main.PageMenus->miTagBold->isEnabled());
}

// The link keys browse, insert, add, delete and move links, and open the next link page, with
// the focus in the page list or in a link's field.
TEST_F(KeysTest, LinkKeysWorkFromTheListAndTheFields) {
  TfmMain& main = OpenLinks();
  TLinksPage& links = *main.LinksPage;
  Press(links.lvFileItems, Qt::Key_PageDown, Qt::AltModifier | Qt::ShiftModifier);
  ASSERT_EQ(links.ChosenPage(), 0);
  ASSERT_EQ(links.labLinkNo->text(), QStringLiteral("1/3"));
  QWidget* title = links.edLinkTitle;
  const struct {
    int Key;
    Qt::KeyboardModifiers Modifiers;
    const char* Shows;
  } steps[] = {
      {Qt::Key_End, Qt::AltModifier, "3/3"},
      {Qt::Key_Home, Qt::AltModifier, "1/3"},
      {Qt::Key_PageDown, Qt::AltModifier, "2/3"},
      {Qt::Key_PageUp, Qt::AltModifier, "1/3"},
      {Qt::Key_Insert, Qt::AltModifier, "1/4"},
      {Qt::Key_Delete, Qt::AltModifier, "1/3"},
      {Qt::Key_Insert, Qt::AltModifier | Qt::ShiftModifier, "4/4"},
      {Qt::Key_Delete, Qt::AltModifier, "3/3"},
  };
  for (const auto& step : steps) {
    Press(title, step.Key, step.Modifiers);
    EXPECT_EQ(links.labLinkNo->text(), QLatin1String(step.Shows))
        << QKeySequence(step.Key | int(step.Modifiers)).toString().toStdString();
  }
  const QString first = (Press(title, Qt::Key_Home, Qt::AltModifier), links.edShortText->text());
  Press(title, Qt::Key_Down, Qt::AltModifier);
  EXPECT_EQ(links.labLinkNo->text(), QStringLiteral("2/3"));
  EXPECT_EQ(links.edShortText->text(), first) << "the moved link stays current";
  Press(title, Qt::Key_Up, Qt::AltModifier);
  EXPECT_EQ(links.labLinkNo->text(), QStringLiteral("1/3"));
  EXPECT_EQ(links.edShortText->text(), first);

  Press(title, Qt::Key_PageDown, Qt::AltModifier | Qt::ShiftModifier);
  EXPECT_EQ(links.ChosenPage(), 1);
  EXPECT_EQ(links.labLinkNo->text(), QStringLiteral("1/1"));
  EXPECT_FALSE(main.PageMenus->miNextLinkPage->isEnabled()) << "on the last page of the list";
}

// Deleted items come back one by one, the last first, at their places with all their fields, and
// the draft follows: once all are back the records are those downloaded, and the draft goes.
TEST_F(KeysTest, UndoDeleteBringsNewsItemsBackLastFirstAndTheDraftFollows) {
  TfmMain& main = OpenConnected(true);
  TNewsPage& page = *main.NewsPage;
  TlxDBSource& news = *main.NewsSource;
  QAction* undo = main.PageMenus->miUndoDelete;
  EXPECT_FALSE(undo->isEnabled());
  page.btPrev->click();
  const std::vector<std::string> middle = Record(news);
  page.btDelete->click();  // the middle item, by its button
  ASSERT_EQ(page.labNo->text(), QStringLiteral("2/2"));
  const std::vector<std::string> newest = Record(news);
  Press(page.meHTMLEditor, Qt::Key_Delete, Qt::AltModifier);  // the newest, by its key
  ASSERT_EQ(page.labNo->text(), QStringLiteral("1/1"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Drafts().size() == 1; }, 10000)) << "the deletes reach a draft";
  ASSERT_TRUE(undo->isEnabled());
  EXPECT_TRUE(undo->statusTip().contains(QStringLiteral("New season"))) << undo->statusTip().toStdString();

  Press(page.edTitle, Qt::Key_Z, Qt::AltModifier);
  EXPECT_EQ(page.labNo->text(), QStringLiteral("2/2"));
  EXPECT_EQ(Record(news), newest);
  EXPECT_TRUE(page.meHTMLEditor->text().contains(QStringLiteral("Bring your own oars.")))
      << "the editor shows the item back";
  Press(page.meHTMLEditor, Qt::Key_Z, Qt::AltModifier);
  EXPECT_EQ(page.labNo->text(), QStringLiteral("2/3"));
  EXPECT_EQ(Record(news), middle);
  EXPECT_TRUE(page.meHTMLEditor->text().contains(QStringLiteral("Training starts")));
  EXPECT_FALSE(undo->isEnabled()) << "nothing more to bring back";
  EXPECT_TRUE(QTest::qWaitFor([&] { return Drafts().isEmpty(); }, 10000)) << "the records are those downloaded again";

  main.btPost->click();
  ASSERT_FALSE(main.newsConnected());
  EXPECT_EQ(server->FileBytes(QStringLiteral("index.html")), Sample("index.html"));
}

// A post, a disconnect or a connect ends what Undo delete can bring back.
TEST_F(KeysTest, UndoDeleteLastsUntilTheNextPostDisconnectOrConnect) {
  TfmMain& main = OpenConnected(false);
  QAction* undo = main.PageMenus->miUndoDelete;
  main.NewsPage->btDelete->click();
  ASSERT_TRUE(undo->isEnabled());
  main.btDisconnect->click();
  EXPECT_FALSE(undo->isEnabled()) << "after a disconnect";
  dialogs.Answer = false;  // the draft of the delete is not brought back
  main.btConnect->click();
  ASSERT_TRUE(main.newsConnected());
  EXPECT_FALSE(undo->isEnabled()) << "after a connect";
  ASSERT_EQ(main.NewsPage->labNo->text(), QStringLiteral("3/3"));
  dialogs.Answer = true;
  main.NewsPage->btDelete->click();
  main.btPost->click();
  EXPECT_FALSE(undo->isEnabled()) << "after a post";
  EXPECT_FALSE(server->FileBytes(QStringLiteral("index.html")).contains("Bring your own oars."));
}

// A deleted link comes back on its page, which is opened again, and at its place; Ctrl+Z does
// it where no text field has an undo of its own, and in a field undoes the typing only.
TEST_F(KeysTest, UndoDeleteBringsLinksBackOnTheirPages) {
  TfmMain& main = OpenLinks();
  TLinksPage& links = *main.LinksPage;
  TlxDBSource& source = *main.LinkSource;
  links.ChoosePage(0);
  links.btNextLink->click();
  const std::vector<std::string> second = Record(source);
  links.btDeleteLink->click();
  ASSERT_EQ(links.labLinkNo->text(), QStringLiteral("2/2"));
  links.ChoosePage(1);
  const std::vector<std::string> gear = Record(source);
  Press(links.edLinkTitle, Qt::Key_Delete, Qt::AltModifier);
  ASSERT_EQ(links.labLinkNo->text(), QStringLiteral("0/0"));
  EXPECT_TRUE(main.PageMenus->miUndoDelete->statusTip().contains(QStringLiteral("gear.html")))
      << main.PageMenus->miUndoDelete->statusTip().toStdString();

  links.ChoosePage(0);
  Press(links.edLinkTitle, Qt::Key_A, Qt::NoModifier);
  Press(links.edLinkTitle, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(links.labLinkNo->text(), QStringLiteral("1/2")) << "Ctrl+Z in a field is the field's";
  Press(links.lvFileItems, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(links.ChosenPage(), 1) << "the page of the link deleted last";
  EXPECT_EQ(links.labLinkNo->text(), QStringLiteral("1/1"));
  EXPECT_EQ(Record(source), gear);
  Press(links.lvFileItems, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(links.ChosenPage(), 0);
  EXPECT_EQ(links.labLinkNo->text(), QStringLiteral("2/3"));
  EXPECT_EQ(Record(source), second);
  EXPECT_FALSE(main.PageMenus->miUndoDelete->isEnabled());

  main.btPostLink->click();
  ASSERT_FALSE(main.linksConnected());
  for (const char* name : {"clubs.html", "gear.html"})
    EXPECT_EQ(server->FileBytes(QLatin1String(name)), Sample(name)) << name;
}

// No key of the window is bound twice, but the like commands of the News and Links pages, which
// are never enabled together; and none is a key the HTML editor keeps for itself.
TEST_F(MainFormTest, NoTwoCommandsShareAKeyThatCanActAtOnce) {
  TfmMain& main = Open();
  TPageMenus& menus = *main.PageMenus;
  const std::set<QAction*> news{menus.miNewItem,  menus.miDeleteItem, menus.miFirstItem,
                                menus.miPrevItem, menus.miNextItem,   menus.miLastItem};
  const std::set<QAction*> links{menus.miInsertLink, menus.miDeleteLink, menus.miFirstLink,
                                 menus.miPrevLink,   menus.miNextLink,   menus.miLastLink};
  std::map<QString, std::vector<QAction*>> bound;
  for (QAction* action : main.actions())
    for (const QKeySequence& key : action->shortcuts()) bound[key.toString()].push_back(action);
  for (const auto& [key, actions] : bound) {
    SCOPED_TRACE(key.toStdString());
    if (actions.size() == 1) continue;
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_TRUE((news.count(actions[0]) && links.count(actions[1])) ||
                (news.count(actions[1]) && links.count(actions[0])));
  }
  const char* editorKeys[] = {"Ctrl+T",        "Ctrl+Y",       "Ctrl+A",       "Ctrl+Shift+I", "Ctrl+Shift+U",
                              "Ctrl+Shift+N",  "Ctrl+Shift+C", "Ctrl+Shift+L", "Ctrl+Shift+Z", "Ctrl+Shift+Y",
                              "Alt+Backspace", "Ctrl+C",       "Ctrl+V",       "Ctrl+X"};
  for (const char* key : editorKeys) EXPECT_EQ(bound.count(QLatin1String(key)), 0u) << key;
  for (QAction* item : menus.mnItem->actions() + menus.mnFormat->actions()) {
    if (item->isSeparator()) continue;
    EXPECT_FALSE(item->shortcut().isEmpty()) << item->objectName().toStdString();
  }
}

}  // namespace
