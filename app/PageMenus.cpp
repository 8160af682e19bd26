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

// Where the source stands, for the browse commands: each acts only when it would move.
struct Place {
  explicit Place(const TlxDBSource& source) : Count(source.RecordCount()), Row(source.RecNo()) {}
  bool First() const { return Count > 0 && Row != 0; }
  bool Prior() const { return Row > 0; }
  bool Next() const { return Row < Count - 1; }
  bool Last() const { return Count > 0 && Row != Count - 1; }
  int Count, Row;
};

}  // namespace

TPageMenus::TPageMenus(QWidget* window, QMenuBar* bar, QAction* before, QTabWidget* pages, QWidget* newsTab,
                       QWidget* linksTab, TNewsPage& news, TLinksPage& links)
    : QObject(window), Pages_(pages), NewsTab_(newsTab), LinksTab_(linksTab), News_(news), Links_(links) {
  setObjectName(QStringLiteral("PageMenus"));
  const auto menu = [bar, before](QMenu*& made, QAction*& item, const char* name, const QString& caption,
                                  const QString& hint) {
    made = new QMenu(caption, bar);
    made->setToolTipsVisible(true);
    item = bar->insertMenu(before, made);
    item->setObjectName(QLatin1String(name));
    item->setToolTip(hint);
    item->setStatusTip(hint);
  };
  const auto add = [this, window](QMenu* into, QAction*& made, const char* name, const char* caption,
                                  const QString& hint, const QList<QKeySequence>& keys, auto handler) {
    made = AddItem(window, into, name, tr(caption), hint, keys);
    connect(made, &QAction::triggered, this, handler);
  };
  using K = QKeySequence;
  const auto alt = [](Qt::Key key) { return K(Qt::ALT | key); };
  const auto altShift = [](Qt::Key key) { return K(Qt::ALT | Qt::SHIFT | key); };
  const auto ctrl = [](Qt::Key key) { return K(Qt::CTRL | key); };
  const auto hint = [](const QWidget* button) { return button->toolTip(); };

  // The like commands of the two pages share their keys: only those of the page shown are enabled.
  menu(mnItem, miItem, "miItem", tr("&Item"), tr("Item menu"));
  add(mnItem, miNewItem, "miNewItem", "&New news item", hint(news.btNewPost), {alt(Qt::Key_Insert)},
      [this] { News_.btNewPostClick(); });
  add(mnItem, miDeleteItem, "miDeleteItem", "&Delete news item", hint(news.btDelete), {alt(Qt::Key_Delete)},
      [this] { News_.btDeleteClick(); });
  add(mnItem, miFirstItem, "miFirstItem", "&Oldest item", hint(news.btFirst), {alt(Qt::Key_Home)},
      [this] { News_.btFirstClick(); });
  add(mnItem, miPrevItem, "miPrevItem", "&Previous item", hint(news.btPrev), {alt(Qt::Key_PageUp)},
      [this] { News_.btPrevClick(); });
  add(mnItem, miNextItem, "miNextItem", "Ne&xt item", hint(news.btNext), {alt(Qt::Key_PageDown)},
      [this] { News_.btNextClick(); });
  add(mnItem, miLastItem, "miLastItem", "Ne&west item", hint(news.btLast), {alt(Qt::Key_End)},
      [this] { News_.btLastClick(); });
  mnItem->addSeparator();
  add(mnItem, miInsertLink, "miInsertLink", "&Insert link", hint(links.btInsertLink), {alt(Qt::Key_Insert)},
      [this] { Links_.btInsertLinkClick(); });
  add(mnItem, miAddLink, "miAddLink", "&Add link", hint(links.btAddLink), {altShift(Qt::Key_Insert)},
      [this] { Links_.btAddLinkClick(); });
  add(mnItem, miDeleteLink, "miDeleteLink", "Dele&te link", hint(links.btDeleteLink), {alt(Qt::Key_Delete)},
      [this] { Links_.btDeleteLinkClick(); });
  add(mnItem, miFirstLink, "miFirstLink", "&First link", hint(links.btFirstLink), {alt(Qt::Key_Home)},
      [this] { Links_.btFirstLinkClick(); });
  add(mnItem, miPrevLink, "miPrevLink", "P&revious link", hint(links.btPrevLink), {alt(Qt::Key_PageUp)},
      [this] { Links_.btPrevLinkClick(); });
  add(mnItem, miNextLink, "miNextLink", "N&ext link", hint(links.btNextLink), {alt(Qt::Key_PageDown)},
      [this] { Links_.btNextLinkClick(); });
  add(mnItem, miLastLink, "miLastLink", "&Last link", hint(links.btLastLink), {alt(Qt::Key_End)},
      [this] { Links_.btLastLinkClick(); });
  add(mnItem, miMoveLinkUp, "miMoveLinkUp", "&Move link up", hint(links.btMoveLeftLink), {alt(Qt::Key_Up)},
      [this] { Links_.btMoveLeftLinkClick(); });
  add(mnItem, miMoveLinkDown, "miMoveLinkDown", "Mo&ve link down", hint(links.btMoveRightLink), {alt(Qt::Key_Down)},
      [this] { Links_.btMoveRightLinkClick(); });
  add(mnItem, miPrevLinkPage, "miPrevLinkPage", "Previous link pa&ge", tr("Open the link page above in the list"),
      {altShift(Qt::Key_PageUp)}, [this] { Links_.ChoosePage(Links_.ChosenPage() - 1); });
  add(mnItem, miNextLinkPage, "miNextLinkPage", "Next lin&k page", tr("Open the link page below in the list"),
      {altShift(Qt::Key_PageDown)}, [this] { Links_.ChoosePage(Links_.ChosenPage() + 1); });
  mnItem->addSeparator();
  // Ctrl+Z as well, where the focus is in no field that has an undo of its own: such a field
  // takes the key first.
  add(mnItem, miUndoDelete, "miUndoDelete", "&Undo delete", QString(), {alt(Qt::Key_Z), ctrl(Qt::Key_Z)},
      &TPageMenus::miUndoDeleteClick);

  menu(mnFormat, miFormat, "miFormat", tr("F&ormat"), tr("Format menu: HTML tags for the news item's text"));
  add(mnFormat, miTagLink, "miTagLink", "Insert &link", hint(news.tbHREF), {K(Qt::CTRL | Qt::SHIFT | Qt::Key_K)},
      [this] { News_.tbHREFClick(); });
  add(mnFormat, miTagFontColor, "miTagFontColor", "Font &colour", hint(news.tbFontColor),
      {K(Qt::CTRL | Qt::SHIFT | Qt::Key_F)}, [this] { News_.tbFontColorClick(); });
  add(mnFormat, miTagBold, "miTagBold", "&Bold", hint(news.tbBOLD), {ctrl(Qt::Key_B)}, [this] { News_.tbBOLDClick(); });
  add(mnFormat, miTagUnderline, "miTagUnderline", "&Underline", hint(news.tbUNDERLINE), {ctrl(Qt::Key_U)},
      [this] { News_.tbUNDERLINEClick(); });
  add(mnFormat, miTagItalic, "miTagItalic", "&Italic", hint(news.tbKURSIV), {ctrl(Qt::Key_I)},
      [this] { News_.tbKURSIVClick(); });
  add(mnFormat, miTagBreak, "miTagBreak", "B&reak", hint(news.tbBREAK), {ctrl(Qt::Key_Return), ctrl(Qt::Key_Enter)},
      [this] { News_.tbBREAKClick(); });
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

  connect(pages, &QTabWidget::currentChanged, this, &TPageMenus::Update);
  connect(qApp, &QApplication::focusChanged, this, &TPageMenus::Update);
  for (QMenu* shown : {mnItem, mnFormat}) connect(shown, &QMenu::aboutToShow, this, &TPageMenus::Update);
  Update();
}

bool TPageMenus::Shown(const QWidget* tab) const { return Pages_->currentWidget() == tab; }

void TPageMenus::Update() {
  const bool news = Shown(NewsTab_) && News_.Editing();
  const Place item(News_.Source());
  miNewItem->setEnabled(news);
  miDeleteItem->setEnabled(news && item.Row >= 0);
  miFirstItem->setEnabled(news && item.First());
  miPrevItem->setEnabled(news && item.Prior());
  miNextItem->setEnabled(news && item.Next());
  miLastItem->setEnabled(news && item.Last());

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
  miMoveLinkDown->setEnabled(changeable && link.Row >= 0 && link.Next());
  const int pageCount = Links_.lvFileItems->topLevelItemCount();
  miPrevLinkPage->setEnabled(Shown(LinksTab_) && Links_.ChosenPage() > 0);
  miNextLinkPage->setEnabled(Shown(LinksTab_) && Links_.ChosenPage() + 1 < pageCount);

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

void TPageMenus::miUndoDeleteClick() {
  if (Shown(NewsTab_)) News_.UndoDelete();
  if (Shown(LinksTab_)) Links_.UndoDelete();
  Update();
}
