/*
 * Builds the link editor and decides which page's records it works on. A click in the tree and
 * ChoosePage both end in lvFileItemsClick, which hangs the chosen row's table on LinkSource_; the
 * edits, the check box and the buttons all act through that one data source. ChosenPage_ keeps the
 * row, and the buttons that insert, add, delete or move a link ask Changeable first.
 * LinkSourceChange refreshes the counter and lets go of a page whose table has been taken away;
 * apart from the first call in the constructor nothing here runs it, so it has to be called
 * whenever LinkSource_ changes.
 */
#include "LinksForm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "LinkPages.h"
#include "LinksCycle.h"
#include "PageButtons.h"
#include "Pictures.h"
#include "lxDBSour.h"
#include "lxEdit97.h"
#include "lxLsVw97.h"
#include "lxRadChk.h"

// Both sources and the links cycle are kept as references and not owned, so they must outlive the
// page. The closing steps need the widgets to exist already: LinkSourceChange writes to labLinkNo
// and may touch the edits.
TLinksPage::TLinksPage(TlxDBSource& lfSource, TlxDBSource& linkSource, const LinksCycle& links, QToolBar* commands,
                       QWidget* parent)
    : QWidget(parent), LFSource_(lfSource), LinkSource_(linkSource), Links_(links) {
  const auto toolbar = [this](const char* name) { return PageToolBar(this, QLatin1String(name)); };
  // The button is handed back through a reference to the member pointer, so one call creates it,
  // stores it and connects its click to the handler.
  const auto button = [this](QToolBar* bar, QToolButton*& made, const char* name, const char* theme,
                             const char* bundled, const char* hint, void (TLinksPage::*handler)()) {
    made = AddPageButton(bar, QLatin1String(name), ThemePicture(theme, bundled), tr(hint));
    connect(made, &QToolButton::clicked, this, handler);
  };
  tbLinkRecords = toolbar("tbLinkRecords");
  button(tbLinkRecords, btInsertLink, "btInsertLink", "insert-object", "insert", "Insert new Link",
         &TLinksPage::btInsertLinkClick);
  button(tbLinkRecords, btAddLink, "btAddLink", "list-add", "add", "Add new Link", &TLinksPage::btAddLinkClick);
  button(tbLinkRecords, btDeleteLink, "btDeleteLink", "edit-delete", "delete", "Delete Link",
         &TLinksPage::btDeleteLinkClick);
  tbLinkBrowse = toolbar("tbLinkBrowse");
  button(tbLinkBrowse, btFirstLink, "btFirstLink", "go-first", "first", "First Item", &TLinksPage::btFirstLinkClick);
  button(tbLinkBrowse, btPrevLink, "btPrevLink", "go-previous", "prev", "Previous Item", &TLinksPage::btPrevLinkClick);
  button(tbLinkBrowse, btNextLink, "btNextLink", "go-next", "next", "Next Item", &TLinksPage::btNextLinkClick);
  button(tbLinkBrowse, btLastLink, "btLastLink", "go-last", "last", "Last Item", &TLinksPage::btLastLinkClick);
  tbLinkMove = toolbar("tbLinkMove");
  button(tbLinkMove, btMoveLeftLink, "btMoveLeftLink", "go-up", "up", "Move Item to Top",
         &TLinksPage::btMoveLeftLinkClick);
  button(tbLinkMove, btMoveRightLink, "btMoveRightLink", "go-down", "down", "Move Item to Bottom",
         &TLinksPage::btMoveRightLinkClick);
  labLinkNo = new QLabel(QStringLiteral("0/0"), this);
  labLinkNo->setObjectName(QStringLiteral("labLinkNo"));
  labLinkNo->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

  auto* dock = new QHBoxLayout;
  dock->setSpacing(0);
  // The caller may pass no command bar. One that is passed becomes a child of this page when the
  // layout is installed.
  if (commands) dock->addWidget(commands);
  for (QToolBar* bar : {tbLinkRecords, tbLinkBrowse, tbLinkMove}) dock->addWidget(bar);
  dock->addStretch();
  dock->addWidget(labLinkNo);
  dock->addSpacing(6);

  const auto label = [this](QLabel*& made, const char* name, const char* text) {
    made = new QLabel(tr(text), this);
    made->setObjectName(QLatin1String(name));
  };
  label(Label7, "Label7", "Tree:");
  lvFileItems = new TlxListView97(this);
  lvFileItems->setObjectName(QStringLiteral("lvFileItems"));
  lvFileItems->setAccessibleName(tr("Tree"));
  lvFileItems->setAccessibleDescription(tr("The link pages; choose one to edit its links"));
  lvFileItems->setHeaderLabels({tr("Title")});
  lvFileItems->setColumnWidth(0, 140);
  lvFileItems->setFixedWidth(161);
  lvFileItems->setMinimumHeight(233);
  // Mouse events of an item view arrive at its viewport, so a filter on the list itself would miss
  // the clicks.
  lvFileItems->viewport()->installEventFilter(this);
  lvFileItems->SetDBSource(&LFSource_);

  label(Label11, "Label11", "Title:");
  edLinkTitle = NewBoundEdit(this, "edLinkTitle", LinkSource_, "Title");
  edLinkTitle->setAccessibleName(tr("Title"));
  edLinkTitle->setAccessibleDescription(tr("The group the link stands in: links in a row with one title form a group"));
  label(Label8, "Label8", "Short Text:");
  edShortText = NewBoundEdit(this, "edShortText", LinkSource_, "ShortText");
  edShortText->setAccessibleName(tr("Short Text"));
  edShortText->setAccessibleDescription(tr("The text the link shows"));
  label(Label10, "Label10", "Link:");
  edLink = NewBoundEdit(this, "edLink", LinkSource_, "Link");
  edLink->setAccessibleName(tr("Link"));
  edLink->setAccessibleDescription(tr("The address the link goes to"));
  label(Label9, "Label9", "Description:");
  edDescription = NewBoundEdit(this, "edDescription", LinkSource_, "Description");
  edDescription->setAccessibleName(tr("Description"));
  edDescription->setAccessibleDescription(tr("The text that describes the link"));
  // Enter and Down go round the four edits, Up the other way.
  TlxEdit97* const ring[] = {edLinkTitle, edShortText, edLink, edDescription};
  for (int i = 0; i < 4; ++i) {
    ring[i]->setMinimumWidth(273);
    // The remainder closes the ring: the first edit (0) has 1 as next and 3 as previous, and the
    // last (3) has 0 as next and 2 as previous. Adding 3 steps back by one without going negative.
    ring[i]->SetNextControl(ring[(i + 1) % 4]);
    ring[i]->SetPrevControl(ring[(i + 3) % 4]);
  }

  rcLinkEnabled = new TlxRadioCheck(this);
  rcLinkEnabled->setObjectName(QStringLiteral("rcLinkEnabled"));
  rcLinkEnabled->SetCaption(tr("Enabled"));
  rcLinkEnabled->setAccessibleDescription(tr("Whether the link is shown on its page"));
  rcLinkEnabled->SetDBValue(QStringLiteral("TRUE"));
  rcLinkEnabled->SetDBField("Enabled");
  rcLinkEnabled->SetDBSource(&LinkSource_);
  // Tab goes down the page as it stands: the list, then the link's fields.
  setTabOrder(lvFileItems, edLinkTitle);
  // Each call places the second widget right after the first, so the chain is built from the top
  // down. Unlike the ring it has three links and does not wrap, which lets Tab go on to the check
  // box.
  for (int i = 0; i < 3; ++i) setTabOrder(ring[i], ring[i + 1]);
  setTabOrder(edDescription, rcLinkEnabled);

  labPageProblem = new QLabel(this);
  labPageProblem->setObjectName(QStringLiteral("labPageProblem"));
  labPageProblem->setWordWrap(true);
  // The problem is shown letter for letter; anything in it that looks like markup is not
  // interpreted.
  labPageProblem->setTextFormat(Qt::PlainText);
  labPageProblem->hide();

  auto* tree = new QVBoxLayout;
  tree->setSpacing(2);
  tree->addWidget(Label7);
  tree->addWidget(lvFileItems, 1);
  auto* editor = new QVBoxLayout;
  editor->setSpacing(2);
  for (const auto& [caption, field] : {std::pair{Label11, edLinkTitle}, std::pair{Label8, edShortText},
                                       std::pair{Label10, edLink}, std::pair{Label9, edDescription}}) {
    editor->addWidget(caption);
    editor->addWidget(field);
    editor->addSpacing(3);
  }
  editor->addSpacing(6);
  editor->addWidget(rcLinkEnabled);
  editor->addSpacing(8);
  editor->addWidget(labPageProblem);
  editor->addStretch();
  auto* body = new QHBoxLayout;
  body->setContentsMargins(8, 6, 8, 8);
  body->setSpacing(7);
  body->addLayout(tree);
  body->addLayout(editor, 1);

  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(0, 0, 0, 0);
  page->setSpacing(0);
  page->addLayout(dock);
  page->addLayout(body, 1);

  rcLinkEnabled->Loaded();
  LinkSourceChange();
}

// The list chooses a page on every click; a click beside the rows chooses none.
bool TLinksPage::eventFilter(QObject* watched, QEvent* event) {
  // By the release, the press has already set the list's selection, which lvFileItemsClick reads.
  if (watched == lvFileItems->viewport() && event->type() == QEvent::MouseButtonRelease && lvFileItems->isEnabled()) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::LeftButton) {
      // The position is relative to the viewport, which is what itemAt expects.
      if (!lvFileItems->itemAt(mouse->position().toPoint())) {
        lvFileItems->clearSelection();
        lvFileItems->setCurrentItem(nullptr);
      }
      lvFileItemsClick();
    }
  }
  // The click is not swallowed, so the list still does its own handling of the release.
  return QWidget::eventFilter(watched, event);
}

// Opens the selected row's table, or closes the editor when no row is selected or the row has no
// table. ChosenPage_ is set first because ShowPageState and Changeable go by it, and the codec
// goes in before the data so that the new page's text is not read with the previous page's codec.
// The first record becomes current, or -1 for none.
void TLinksPage::lvFileItemsClick() {
  const QList<QTreeWidgetItem*> selected = lvFileItems->selectedItems();
  const int row = selected.isEmpty() ? -1 : lvFileItems->indexOfTopLevelItem(selected.first());
  TlxDBData* links = LinkPageData(LFSource_, row);
  ChosenPage_ = links ? row : -1;
  LinkSource_.SetTextCodec(&Links_.PageTextCodec(ChosenPage_));
  LinkSource_.SetDBData(links);
  ShowPageState();
  LinkSource_.SetRecNo(links ? 0 : -1);
}

// The row is tested first, so the links cycle is not asked for the problem of page -1.
bool TLinksPage::Changeable() const { return ChosenPage_ >= 0 && Links_.PageProblem(ChosenPage_).isEmpty(); }

// A page the links cycle could not read whole keeps its links read-only and says why.
void TLinksPage::ShowPageState() {
  // With no page chosen the problem is empty too, so the read-only state is lifted and the label
  // hidden; the buttons are then held back by Changeable.
  const QString problem = ChosenPage_ >= 0 ? Links_.PageProblem(ChosenPage_) : QString();
  for (TlxEdit97* bound : {edLinkTitle, edShortText, edLink, edDescription}) bound->setReadOnly(!problem.isEmpty());
  rcLinkEnabled->SetReadOnly(!problem.isEmpty());
  // The added text starts with a full stop, so the problem itself should come without one.
  labPageProblem->setText(problem.isEmpty() ? QString()
                                            : problem + tr(". Its links are shown read-only, and it is not uploaded."));
  labPageProblem->setVisible(!problem.isEmpty());
}

void TLinksPage::btInsertLinkClick() {
  if (Changeable()) LinkSource_.Insert();
}

void TLinksPage::btAddLinkClick() {
  if (Changeable()) LinkSource_.Append();
}

void TLinksPage::btDeleteLinkClick() {
  if (!Changeable() || LinkSource_.RecNo() < 0) return;
  // The link is named by its text, else its address, and by its page.
  QString text = LinkSource_.GetText("ShortText").simplified();
  if (text.isEmpty()) text = LinkSource_.GetText("Link").simplified();
  const QString page = QString::fromStdString(LFSource_.GetValueAt(ChosenPage_, "Filename"));
  // Both values go in with one call to arg, so a "%2" inside the link's own text stays as it is
  // instead of being replaced by the page name.
  const QString name =
      text.isEmpty() ? tr("an empty link of %1").arg(page) : tr("the link \u201C%1\u201D of %2").arg(text, page);
  // The deletion goes through Deleted_, which keeps what UndoDelete needs, rather than straight to
  // LinkSource_.
  Deleted_.Delete(LinkSource_, name);
}

// A row of -1, or one past the end, gives no item and closes the editor. The item is selected
// explicitly because lvFileItemsClick goes by the selection, and it is called here since no mouse
// event reaches the filter.
void TLinksPage::ChoosePage(int row) {
  QTreeWidgetItem* item = row >= 0 ? lvFileItems->topLevelItem(row) : nullptr;
  lvFileItems->clearSelection();
  lvFileItems->setCurrentItem(item);
  if (item) item->setSelected(true);
  lvFileItemsClick();
}

void TLinksPage::UndoDelete() {
  if (!CanUndoDelete()) return;
  const TlxCustomDBData* holder = Deleted_.Last().Holder;
  // The page is switched only when another table is open, because choosing a page goes back to its
  // first record.
  if (LinkSource_.DBData() != holder) {
    for (int row = 0; row < LFSource_.RecordCount(); ++row)
      if (LinkPageData(LFSource_, row) == holder) ChoosePage(row);
  }
  // Asked only after the switch, since the answer concerns the page now chosen.
  if (Changeable()) Deleted_.Restore(LinkSource_);
}

// Browsing changes no record, so these four do not ask Changeable and also work on a read-only
// page.
void TLinksPage::btFirstLinkClick() { LinkSource_.First(); }
void TLinksPage::btPrevLinkClick() { LinkSource_.Prior(); }
void TLinksPage::btNextLinkClick() { LinkSource_.Next(); }
void TLinksPage::btLastLinkClick() { LinkSource_.Last(); }

// Swaps the whole records, so a link moved across a group keeps its own group title.
void TLinksPage::Exchange(int from, int to) {
  // Both rows must exist; the callers check that. The current record then follows the moved link:
  // after Exchange(2, 1) row 1 is current and holds the same link, so repeated clicks carry it
  // further.
  LinkSource_.DBData()->ExchangeRecords(from, to);
  LinkSource_.SetRecNo(to);
}

void TLinksPage::btMoveLeftLinkClick() {
  const int r = LinkSource_.RecNo();
  // Moves the link up one place; the first one (0), or no current link (-1), stays put.
  if (Changeable() && r > 0) Exchange(r, r - 1);
}

void TLinksPage::btMoveRightLinkClick() {
  const int r = LinkSource_.RecNo();
  // Moves the link down one place. With three links, row 2 fails the test because 3 is not below
  // 3.
  if (Changeable() && r >= 0 && r + 1 < LinkSource_.RecordCount()) Exchange(r, r + 1);
}

void TLinksPage::LinkSourceChange() {
  // A post, a disconnect or a new connect closes the editor from outside.
  if (ChosenPage_ >= 0 && !LinkSource_.DBData()) {
    // Cleared before ShowPageState, which then removes the old page's problem text and read-only
    // state.
    ChosenPage_ = -1;
    ShowPageState();
  }
  // Record numbers start at 0, with -1 for none: the first of five shows "1/5", and an empty
  // source "0/0".
  labLinkNo->setText(QStringLiteral("%1/%2").arg(LinkSource_.RecNo() + 1).arg(LinkSource_.RecordCount()));
}
