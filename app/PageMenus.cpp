/*
 * Offers the commands of the news and links pages a second time, as two menus with keys. The
 * constructor builds the menus from the pages' existing buttons, taking their hints and icons, and
 * the actions call the pages' own methods. Which actions are enabled is decided in Update, from
 * the tab shown, the position in its records and the window's focus. It runs when the tab or focus
 * changes, before a menu opens and after an undo. Since the two pages share keys, Update has to
 * keep their like actions from being enabled together.
 */
#include "PageMenus.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>

#include "LinksForm.h"
#include "NewsForm.h"
#include "lxDBSour.h"
#include "lxLsVw97.h"

namespace {

// Every item starts disabled and stays so until Update enables it. A disabled action does not
// answer its keys, which is what lets two items carry the same ones.
QAction* AddItem(QWidget* window, QMenu* menu, const char* name, const QString& caption, const QString& hint,
                 const QList<QKeySequence>& keys) {
  QAction* action = menu->addAction(caption);
  action->setObjectName(QLatin1String(name));
  action->setToolTip(hint);
  action->setStatusTip(hint);
  action->setShortcuts(keys);
  action->setEnabled(false);
  window->addAction(action);  // the keys reach the window whether or not a menu is open
  return action;
}

QMenu* InsertMenu(QMenuBar* bar, QAction* before, QAction*& item, const char* name, const QString& caption,
                  const QString& hint) {
  auto* made = new QMenu(caption, bar);
  made->setToolTipsVisible(true);
  item = bar->insertMenu(before, made);
  item->setObjectName(QLatin1String(name));
  item->setToolTip(hint);
  item->setStatusTip(hint);
  return made;
}

QKeySequence Alt(Qt::Key key) { return QKeySequence(Qt::ALT | key); }
QKeySequence AltShift(Qt::Key key) { return QKeySequence(Qt::ALT | Qt::SHIFT | key); }
QKeySequence Ctrl(Qt::Key key) { return QKeySequence(Qt::CTRL | key); }
QString Hint(const QWidget* button) { return button->toolTip(); }

// Where the source stands, for the browse commands: each acts only when it would move.
struct Place {
  explicit Place(const TlxDBSource& source) : Count(source.RecordCount()), Row(source.RecNo()) {}
  // A negative Row means that no record is current. With Row -1, First, Next and Last still hold
  // if there are records, while Prior does not. At the last of three, Row 2, First and Prior hold,
  // and Next (2 < 2) and Last do not.
  bool First() const { return Count > 0 && Row != 0; }
  bool Prior() const { return Row > 0; }
  bool Next() const { return Row < Count - 1; }
  bool Last() const { return Count > 0 && Row != Count - 1; }
  int Count, Row;
};

}  // namespace

TPageMenus::TPageMenus(QWidget* window, QMenuBar* bar, QAction* before, QTabWidget* pages, QWidget* newsTab,
                       QWidget* linksTab, TNewsPage& news, TLinksPage& links)
    : QObject(window),
      Window_(window),
      Pages_(pages),
      NewsTab_(newsTab),
      LinksTab_(linksTab),
      News_(news),
      Links_(links) {
  setObjectName(QStringLiteral("PageMenus"));
  // The like commands of the two pages share their keys: only those of the page shown are enabled.
  mnItem = InsertMenu(bar, before, miItem, "miItem", tr("&Item"), tr("Item menu"));
  AddNewsItems(news);
  mnItem->addSeparator();
  AddLinkItems(links);
  mnItem->addSeparator();
  // Ctrl+Z as well, where the focus is in no field that has an undo of its own: such a field
  // takes the key first.
  Add(mnItem, miUndoDelete, "miUndoDelete", "&Undo delete", QString(), {Alt(Qt::Key_Z), Ctrl(Qt::Key_Z)},
      [this] { miUndoDeleteClick(); });

  mnFormat = InsertMenu(bar, before, miFormat, "miFormat", tr("F&ormat"),
                        tr("Format menu: HTML tags for the news item's text"));
  AddFormatItems(news);
  ShowPictures(news, links);

  connect(pages, &QTabWidget::currentChanged, this, &TPageMenus::Update);
  // The tag items depend on whether the HTML editor has the focus, so a move of the focus has to
  // refresh them.
  connect(qApp, &QApplication::focusChanged, this, &TPageMenus::Update);
  // The record position can change with neither tab nor focus changing, for example through a
  // toolbar button, which takes no focus; the menus are therefore refreshed just before they open.
  for (QMenu* shown : {mnItem, mnFormat}) connect(shown, &QMenu::aboutToShow, this, &TPageMenus::Update);
  Update();
}

void TPageMenus::Add(QMenu* into, QAction*& made, const char* name, const char* caption, const QString& hint,
                     const QList<QKeySequence>& keys, const std::function<void()>& handler) {
  made = AddItem(Window_, into, name, tr(caption), hint, keys);
  connect(made, &QAction::triggered, this, handler);
}

void TPageMenus::AddNewsItems(const TNewsPage& news) {
  Add(mnItem, miNewItem, "miNewItem", "&New news item", Hint(news.btNewPost), {Alt(Qt::Key_Insert)},
      [this] { News_.btNewPostClick(); });
  Add(mnItem, miDeleteItem, "miDeleteItem", "&Delete news item", Hint(news.btDelete), {Alt(Qt::Key_Delete)},
      [this] { News_.btDeleteClick(); });
  Add(mnItem, miFirstItem, "miFirstItem", "&Oldest item", Hint(news.btFirst), {Alt(Qt::Key_Home)},
      [this] { News_.btFirstClick(); });
  Add(mnItem, miPrevItem, "miPrevItem", "&Previous item", Hint(news.btPrev), {Alt(Qt::Key_PageUp)},
      [this] { News_.btPrevClick(); });
  Add(mnItem, miNextItem, "miNextItem", "Ne&xt item", Hint(news.btNext), {Alt(Qt::Key_PageDown)},
      [this] { News_.btNextClick(); });
  Add(mnItem, miLastItem, "miLastItem", "Ne&west item", Hint(news.btLast), {Alt(Qt::Key_End)},
      [this] { News_.btLastClick(); });
}

void TPageMenus::AddLinkItems(const TLinksPage& links) {
  // Alt+Insert is also the key of New news item. Qt treats a key held by two enabled actions as
  // ambiguous and triggers neither, so the two must not be enabled at once.
  Add(mnItem, miInsertLink, "miInsertLink", "&Insert link", Hint(links.btInsertLink), {Alt(Qt::Key_Insert)},
      [this] { Links_.btInsertLinkClick(); });
  Add(mnItem, miAddLink, "miAddLink", "&Add link", Hint(links.btAddLink), {AltShift(Qt::Key_Insert)},
      [this] { Links_.btAddLinkClick(); });
  Add(mnItem, miDeleteLink, "miDeleteLink", "Dele&te link", Hint(links.btDeleteLink), {Alt(Qt::Key_Delete)},
      [this] { Links_.btDeleteLinkClick(); });
  Add(mnItem, miFirstLink, "miFirstLink", "&First link", Hint(links.btFirstLink), {Alt(Qt::Key_Home)},
      [this] { Links_.btFirstLinkClick(); });
  Add(mnItem, miPrevLink, "miPrevLink", "P&revious link", Hint(links.btPrevLink), {Alt(Qt::Key_PageUp)},
      [this] { Links_.btPrevLinkClick(); });
  Add(mnItem, miNextLink, "miNextLink", "N&ext link", Hint(links.btNextLink), {Alt(Qt::Key_PageDown)},
      [this] { Links_.btNextLinkClick(); });
  Add(mnItem, miLastLink, "miLastLink", "&Last link", Hint(links.btLastLink), {Alt(Qt::Key_End)},
      [this] { Links_.btLastLinkClick(); });
  Add(mnItem, miMoveLinkUp, "miMoveLinkUp", "&Move link up", Hint(links.btMoveLeftLink), {Alt(Qt::Key_Up)},
      [this] { Links_.btMoveLeftLinkClick(); });
  Add(mnItem, miMoveLinkDown, "miMoveLinkDown", "Mo&ve link down", Hint(links.btMoveRightLink), {Alt(Qt::Key_Down)},
      [this] { Links_.btMoveRightLinkClick(); });
  // The handlers of the two page items rely on Update, which enables them only while the
  // neighbouring page exists.
  Add(mnItem, miPrevLinkPage, "miPrevLinkPage", "Previous link pa&ge", tr("Open the link page above in the list"),
      {AltShift(Qt::Key_PageUp)}, [this] { Links_.ChoosePage(Links_.ChosenPage() - 1); });
  Add(mnItem, miNextLinkPage, "miNextLinkPage", "Next lin&k page", tr("Open the link page below in the list"),
      {AltShift(Qt::Key_PageDown)}, [this] { Links_.ChoosePage(Links_.ChosenPage() + 1); });
}

void TPageMenus::AddFormatItems(const TNewsPage& news) {
  Add(mnFormat, miTagLink, "miTagLink", "Insert &link", Hint(news.tbHREF),
      {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K)}, [this] { News_.tbHREFClick(); });
  Add(mnFormat, miTagFontColor, "miTagFontColor", "Font &colour", Hint(news.tbFontColor),
      {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F)}, [this] { News_.tbFontColorClick(); });
  Add(mnFormat, miTagBold, "miTagBold", "&Bold", Hint(news.tbBOLD), {Ctrl(Qt::Key_B)}, [this] { News_.tbBOLDClick(); });
  Add(mnFormat, miTagUnderline, "miTagUnderline", "&Underline", Hint(news.tbUNDERLINE), {Ctrl(Qt::Key_U)},
      [this] { News_.tbUNDERLINEClick(); });
  Add(mnFormat, miTagItalic, "miTagItalic", "&Italic", Hint(news.tbKURSIV), {Ctrl(Qt::Key_I)},
      [this] { News_.tbKURSIVClick(); });
  // Qt tells the main Return key from Enter on the keypad, so both are listed.
  Add(mnFormat, miTagBreak, "miTagBreak", "B&reak", Hint(news.tbBREAK), {Ctrl(Qt::Key_Return), Ctrl(Qt::Key_Enter)},
      [this] { News_.tbBREAKClick(); });
}

// The icons are copied once, at construction; a button given another icon later does not pass it
// on to its item.
void TPageMenus::ShowPictures(const TNewsPage& news, const TLinksPage& links) {
  // The pictures of the buttons, so that the user knows the one from the other.
  for (const auto& [item, button] : {std::pair{miNewItem, news.btNewPost},
                                     {miDeleteItem, news.btDelete},
                                     {miFirstItem, news.btFirst},
                                     {miPrevItem, news.btPrev},
                                     {miNextItem, news.btNext},
                                     {miLastItem, news.btLast},
                                     {miInsertLink, links.btInsertLink},
                                     {miAddLink, links.btAddLink},
                                     {miDeleteLink, links.btDeleteLink},
                                     {miFirstLink, links.btFirstLink},
                                     {miPrevLink, links.btPrevLink},
                                     {miNextLink, links.btNextLink},
                                     {miLastLink, links.btLastLink},
                                     {miMoveLinkUp, links.btMoveLeftLink},
                                     {miMoveLinkDown, links.btMoveRightLink},
                                     {miTagLink, news.tbHREF},
                                     {miTagFontColor, news.tbFontColor},
                                     {miTagBold, news.tbBOLD},
                                     {miTagUnderline, news.tbUNDERLINE},
                                     {miTagItalic, news.tbKURSIV},
                                     {miTagBreak, news.tbBREAK}})
    item->setIcon(button->icon());
}

bool TPageMenus::Shown(const QWidget* tab) const { return Pages_->currentWidget() == tab; }

// Sets the state of every item from scratch, so it can be called at any time and as often as
// needed. Each condition depends on the item's page being shown, which keeps at most one holder of
// a shared key enabled.
void TPageMenus::Update() {
  const bool news = Shown(NewsTab_) && News_.Editing();
  const Place item(News_.Source());
  miNewItem->setEnabled(news);
  miDeleteItem->setEnabled(news && item.Row >= 0);
  miFirstItem->setEnabled(news && item.First());
  miPrevItem->setEnabled(news && item.Prior());
  miNextItem->setEnabled(news && item.Next());
  miLastItem->setEnabled(news && item.Last());

  // Browsing links needs only a chosen page; changing them also needs Changeable().
  const bool links = Shown(LinksTab_) && Links_.ChosenPage() >= 0;
  const bool changeable = links && Links_.Changeable();
  const Place link(Links_.Source());
  miInsertLink->setEnabled(changeable);
  miAddLink->setEnabled(changeable);
  miDeleteLink->setEnabled(changeable && link.Row >= 0);
  miFirstLink->setEnabled(links && link.First());
  miPrevLink->setEnabled(links && link.Prior());
  miNextLink->setEnabled(links && link.Next());
  miLastLink->setEnabled(links && link.Last());
  miMoveLinkUp->setEnabled(changeable && link.Row > 0);
  // Next() alone also holds for Row -1 when there are links, so the test for a current link is
  // needed: a link can move down only from a row that exists. With three links, rows 0 and 1
  // qualify and row 2 does not.
  miMoveLinkDown->setEnabled(changeable && link.Row >= 0 && link.Next());
  const int pageCount = Links_.lvFileItems->topLevelItemCount();
  miPrevLinkPage->setEnabled(Shown(LinksTab_) && Links_.ChosenPage() > 0);
  // With three pages, page 2 ends the list, since 2 + 1 is not below 3. If ChosenPage() is -1, the
  // test becomes 0 < pageCount, so the item is enabled as soon as there is a page and leads to
  // page 0.
  miNextLinkPage->setEnabled(Shown(LinksTab_) && Links_.ChosenPage() + 1 < pageCount);

  // Only the page shown is asked for its last deletion. The name doubles as the switch: an empty
  // one disables the item and leaves the general tip.
  const QString undone = Shown(NewsTab_) && News_.CanUndoDelete()     ? News_.UndoDeleteName()
                         : Shown(LinksTab_) && Links_.CanUndoDelete() ? Links_.UndoDeleteName()
                                                                      : QString();
  miUndoDelete->setEnabled(!undone.isEmpty());
  const QString tip =
      undone.isEmpty() ? tr("Bring back the item or link deleted last on this page") : tr("Bring back %1").arg(undone);
  miUndoDelete->setStatusTip(tip);
  miUndoDelete->setToolTip(tip);

  const bool tags = Shown(NewsTab_) && News_.TagsApply();
  for (QAction* tag : {miTagLink, miTagFontColor, miTagBold, miTagUnderline, miTagItalic, miTagBreak})
    tag->setEnabled(tags);
}

// At most one page is shown, so one undo runs at most. Update follows because the undo changes
// both the records and what is left to bring back.
void TPageMenus::miUndoDeleteClick() {
  if (Shown(NewsTab_)) News_.UndoDelete();
  if (Shown(LinksTab_)) Links_.UndoDelete();
  Update();
}
