// The News page: the current news item in edits bound to NewsSource, its text in a plain memo or
// in the HTML editor with six tag buttons, and the buttons that browse, create and delete items.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include <QColor>
#include <QWidget>

#include "DeletedRecords.h"

class QLabel;
class QToolBar;
class QToolButton;
class THTMLEditor;
class TlxDBSource;
class TlxEdit97;
class TlxMemo97;
struct HtmlTag;

class TNewsPage : public QWidget {
  Q_OBJECT
 public:
  // commands: the page's connect, disconnect and post buttons; connected tells whether a news
  // page is under edit; newItem fills a new record from the templates.
  TNewsPage(TlxDBSource& newsSource, QToolBar* commands, std::function<bool()> connected, std::function<void()> newItem,
            QWidget* parent = nullptr);

  // The editing mode: the HTML editor with its tag buttons, or the plain memo.
  void SetSyntaxHighlight(bool on);

  void NewsSourceChange();
  void btFirstClick();
  void btPrevClick();
  void btNextClick();
  void btLastClick();
  void btNewPostClick();
  void btDeleteClick();
  void tbHREFClick();
  void tbFontColorClick();
  void tbBOLDClick();
  void tbUNDERLINEClick();
  void tbKURSIVClick();
  void tbBREAKClick();

  // A news page is under edit: the item buttons act.
  bool Editing() const { return Connected_(); }
  TlxDBSource& Source() const { return NewsSource_; }
  // The tag buttons act: the HTML editor is shown and holds the window's focus.
  bool TagsApply() const { return EditorActive(); }

  // Brings back the item deleted last, at its place, and shows it.
  void UndoDelete();
  bool CanUndoDelete() const { return Editing() && !Deleted_.Empty(); }
  // What UndoDelete brings back, as the user knows it; empty when nothing.
  QString UndoDeleteName() const { return Deleted_.Empty() ? QString() : Deleted_.Last().Name; }
  // The edit ended or began anew: the deleted items are gone for good.
  void ForgetDeletes() { Deleted_.Clear(); }

  // The page's preview button, under the Text label: the tool row has no room left for it.
  std::function<void()> OnPreview;

  // The colour dialog: the colour chosen, or none on Cancel. Tests put their own in.
  std::function<std::optional<QColor>(const QColor& initial)> ChooseColor;

  TlxEdit97* edDate;
  TlxEdit97* edTime;
  TlxEdit97* edName;
  TlxEdit97* edTitle;
  QLabel* Label6;
  TlxMemo97* meText;
  THTMLEditor* meHTMLEditor;
  TlxEdit97* edSubline;
  QToolBar* tbItem;
  QToolBar* tbBrowse;
  QToolBar* tbHTMLTools;
  QToolButton* btNewPost;
  QToolButton* btDelete;
  QToolButton* btFirst;
  QToolButton* btPrev;
  QToolButton* btNext;
  QToolButton* btLast;
  QToolButton* tbHREF;
  QToolButton* tbFontColor;
  QToolButton* tbBOLD;
  QToolButton* tbUNDERLINE;
  QToolButton* tbKURSIV;
  QToolButton* tbBREAK;
  QToolBar* tbPreview;
  QToolButton* btPreview;
  QLabel* labNo;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Tag(const HtmlTag& tag);
  void AlignRuler();
  bool EditorActive() const;

  TlxDBSource& NewsSource_;
  std::function<bool()> Connected_;
  std::function<void()> NewItem_;
  QColor LastColor_ = Qt::white;
  TDeletedRecords Deleted_;
};
