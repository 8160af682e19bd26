// The Item and Format menus: a menu item and a key for every button of the News and Links pages,
// each enabled exactly while its button would do something on the page shown, so that one key
// serves the like commands of both pages. Undo delete brings back what the shown page deleted.
#pragma once

#include <functional>

#include <QKeySequence>
#include <QList>
#include <QObject>

class QAction;
class QMenu;
class QMenuBar;
class QTabWidget;
class QWidget;
class TLinksPage;
class TNewsPage;

class TPageMenus : public QObject {
  Q_OBJECT
 public:
  // The menus go into `bar` in front of `before`; their keys reach `window` wherever its focus is.
  TPageMenus(QWidget* window, QMenuBar* bar, QAction* before, QTabWidget* pages, QWidget* newsTab, QWidget* linksTab,
             TNewsPage& news, TLinksPage& links);

  // Follows the pages' states: the records, the page shown, the focus, the editing mode.
  void Update();

  void miUndoDeleteClick();

  QMenu* mnItem;
  QMenu* mnFormat;
  QAction* miItem;
  QAction* miNewItem;
  QAction* miDeleteItem;
  QAction* miFirstItem;
  QAction* miPrevItem;
  QAction* miNextItem;
  QAction* miLastItem;
  QAction* miInsertLink;
  QAction* miAddLink;
  QAction* miDeleteLink;
  QAction* miFirstLink;
  QAction* miPrevLink;
  QAction* miNextLink;
  QAction* miLastLink;
  QAction* miMoveLinkUp;
  QAction* miMoveLinkDown;
  QAction* miPrevLinkPage;
  QAction* miNextLinkPage;
  QAction* miUndoDelete;
  QAction* miFormat;
  QAction* miTagLink;
  QAction* miTagFontColor;
  QAction* miTagBold;
  QAction* miTagUnderline;
  QAction* miTagItalic;
  QAction* miTagBreak;

 private:
  bool Shown(const QWidget* tab) const;
  void Add(QMenu* into, QAction*& made, const char* name, const char* caption, const QString& hint,
           const QList<QKeySequence>& keys, const std::function<void()>& handler);
  void AddNewsItems(const TNewsPage& news);
  void AddLinkItems(const TLinksPage& links);
  void AddFormatItems(const TNewsPage& news);
  // The pictures of the buttons, so that the user knows the one from the other.
  void ShowPictures(const TNewsPage& news, const TLinksPage& links);

  QWidget* Window_;
  QTabWidget* Pages_;
  QWidget* NewsTab_;
  QWidget* LinksTab_;
  TNewsPage& News_;
  TLinksPage& Links_;
};
