// The Links page: the list of downloaded link pages, and the chosen page's current link in four
// edits and a check box bound to LinkSource, with the buttons that create, delete, move and browse
// links. Every change goes straight into the chosen page's own table.
#pragma once

#include <QWidget>

#include "DeletedRecords.h"

class LinksCycle;
class QLabel;
class QToolBar;
class QToolButton;
class TlxDBSource;
class TlxEdit97;
class TlxListView97;
class TlxRadioCheck;

class TLinksPage : public QWidget {
  Q_OBJECT
 public:
  // commands: the page's connect, disconnect and post buttons; links: the cycle that read the
  // pages, which tells which of them may not be changed.
  TLinksPage(TlxDBSource& lfSource, TlxDBSource& linkSource, const LinksCycle& links, QToolBar* commands,
             QWidget* parent = nullptr);

  void lvFileItemsClick();
  void btInsertLinkClick();
  void btAddLinkClick();
  void btDeleteLinkClick();
  void btFirstLinkClick();
  void btPrevLinkClick();
  void btNextLinkClick();
  void btLastLinkClick();
  void btMoveLeftLinkClick();
  void btMoveRightLinkClick();
  void LinkSourceChange();

  // The row of the page the editor shows, -1 for none.
  int ChosenPage() const { return ChosenPage_; }
  // Opens the page of the list's row in the editor, as a click on the row does.
  void ChoosePage(int row);
  // A page is chosen and may be changed: the buttons that add, delete and move links act.
  bool Changeable() const;
  TlxDBSource& Source() const { return LinkSource_; }

  // Brings back the link deleted last, on its page and at its place, and shows it.
  void UndoDelete();
  bool CanUndoDelete() const { return !Deleted_.Empty() && Deleted_.Last().Holder; }
  // What UndoDelete brings back, as the user knows it; empty when nothing.
  QString UndoDeleteName() const { return CanUndoDelete() ? Deleted_.Last().Name : QString(); }
  // The edit ended or began anew: the deleted links are gone for good.
  void ForgetDeletes() { Deleted_.Clear(); }

  QLabel* Label7;
  TlxListView97* lvFileItems;
  QLabel* Label11;
  TlxEdit97* edLinkTitle;
  QLabel* Label8;
  TlxEdit97* edShortText;
  QLabel* Label10;
  TlxEdit97* edLink;
  QLabel* Label9;
  TlxEdit97* edDescription;
  TlxRadioCheck* rcLinkEnabled;
  QLabel* labPageProblem;  // why the chosen page is shown read-only; hidden for a page that may change
  QToolBar* tbLinkRecords;
  QToolBar* tbLinkBrowse;
  QToolBar* tbLinkMove;
  QToolButton* btInsertLink;
  QToolButton* btAddLink;
  QToolButton* btDeleteLink;
  QToolButton* btFirstLink;
  QToolButton* btPrevLink;
  QToolButton* btNextLink;
  QToolButton* btLastLink;
  QToolButton* btMoveLeftLink;
  QToolButton* btMoveRightLink;
  QLabel* labLinkNo;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShowPageState();
  void Exchange(int from, int to);

  TlxDBSource& LFSource_;
  TlxDBSource& LinkSource_;
  const LinksCycle& Links_;
  int ChosenPage_ = -1;
  TDeletedRecords Deleted_;
};
