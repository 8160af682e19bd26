/*
 * Lays out the editing page for news and ties its widgets to one shared record source. The fields
 * and the text editor are bound to that source, the browse buttons move it, and NewsSourceChange
 * refreshes the counter and buttons. Two editors stand for the same Text field, and
 * SetSyntaxHighlight decides which one is bound and visible. The tag buttons act through Tag on
 * the HTML editor alone, while deletions go through a store of deleted records that UndoDelete
 * draws on. The source is held by reference and must outlive the page.
 */
#include "NewsForm.h"

#include <QApplication>
#include <QColorDialog>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QRegularExpression>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "HtmlEditor.h"
#include "HtmlTags.h"
#include "PageButtons.h"
#include "Pictures.h"
#include "lxDBSour.h"
#include "lxEdit97.h"
#include "lxMemo97.h"

namespace {

// The ruler and the memo both take this font, so that a digit of the ruler is as wide as a
// character of the text.
QFont FixedFont() {
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPointSize(8);
  return font;
}

}  // namespace

TNewsPage::TNewsPage(TlxDBSource& newsSource, QToolBar* commands, std::function<bool()> connected,
                     std::function<void()> newItem, QWidget* parent)
    : QWidget(parent), NewsSource_(newsSource), Connected_(std::move(connected)), NewItem_(std::move(newItem)) {
  // QColorDialog returns an invalid colour on Cancel; it is turned into an empty optional, so that
  // callers need not know of that convention.
  ChooseColor = [this](const QColor& initial) -> std::optional<QColor> {
    const QColor chosen = QColorDialog::getColor(initial, this, {});
    if (!chosen.isValid()) return std::nullopt;
    return chosen;
  };

  const auto toolbar = [this](const char* name) { return PageToolBar(this, QLatin1String(name)); };
  const auto button = [this](QToolBar* bar, QToolButton*& made, const char* name, const char* theme,
                             const char* bundled, const char* hint, void (TNewsPage::*handler)()) {
    made = AddPageButton(bar, QLatin1String(name), ThemePicture(theme, bundled), tr(hint));
    connect(made, &QToolButton::clicked, this, handler);
  };

  tbItem = toolbar("tbItem");
  button(tbItem, btNewPost, "btNewPost", "document-new", "new", "Create new News", &TNewsPage::btNewPostClick);
  button(tbItem, btDelete, "btDelete", "edit-delete", "delete", "Delete News", &TNewsPage::btDeleteClick);
  tbBrowse = toolbar("tbBrowse");
  button(tbBrowse, btFirst, "btFirst", "go-first", "first", "Oldest Item", &TNewsPage::btFirstClick);
  button(tbBrowse, btPrev, "btPrev", "go-previous", "prev", "Previous Item", &TNewsPage::btPrevClick);
  button(tbBrowse, btNext, "btNext", "go-next", "next", "Next Item", &TNewsPage::btNextClick);
  button(tbBrowse, btLast, "btLast", "go-last", "last", "Newest Item", &TNewsPage::btLastClick);
  tbHTMLTools = toolbar("tbHTMLTools");
  tbHTMLTools->addWidget(new QLabel(QStringLiteral(" HTML "), tbHTMLTools));
  button(tbHTMLTools, tbHREF, "tbHREF", "insert-link", "link", "Insert Link", &TNewsPage::tbHREFClick);
  button(tbHTMLTools, tbFontColor, "tbFontColor", "format-text-color", "color", "Font Color",
         &TNewsPage::tbFontColorClick);
  button(tbHTMLTools, tbBOLD, "tbBOLD", "format-text-bold", "bold", "Bold", &TNewsPage::tbBOLDClick);
  button(tbHTMLTools, tbUNDERLINE, "tbUNDERLINE", "format-text-underline", "underline", "Underline",
         &TNewsPage::tbUNDERLINEClick);
  button(tbHTMLTools, tbKURSIV, "tbKURSIV", "format-text-italic", "italic", "Italic", &TNewsPage::tbKURSIVClick);
  button(tbHTMLTools, tbBREAK, "tbBREAK", "format-justify-left", "break", "Break", &TNewsPage::tbBREAKClick);
  labNo = new QLabel(QStringLiteral("0/0"), this);
  labNo->setObjectName(QStringLiteral("labNo"));
  labNo->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

  auto* dock = new QHBoxLayout;
  dock->setSpacing(0);
  if (commands) dock->addWidget(commands);
  dock->addWidget(tbItem);
  dock->addWidget(tbBrowse);
  dock->addWidget(tbHTMLTools);
  dock->addStretch();
  dock->addWidget(labNo);
  dock->addSpacing(6);

  edDate = NewBoundEdit(this, "edDate", newsSource, "Date");
  edDate->setAccessibleName(tr("Date"));
  edDate->setAccessibleDescription(tr("The date of the news item, set when it was created"));
  edTime = NewBoundEdit(this, "edTime", newsSource, "Time");
  edTime->setAccessibleName(tr("Time"));
  edTime->setAccessibleDescription(tr("The time of the news item, set when it was created"));
  edName = NewBoundEdit(this, "edName", newsSource, "Name");
  edName->setAccessibleName(tr("Name"));
  edName->setAccessibleDescription(tr("Who wrote the news item"));
  edTitle = NewBoundEdit(this, "edTitle", newsSource, "Title");
  edTitle->setAccessibleName(tr("Title"));
  edTitle->setAccessibleDescription(tr("The title of the news item"));
  edSubline = NewBoundEdit(this, "edSubline", newsSource, "Subline");
  edSubline->setAccessibleName(tr("Subline"));
  edSubline->setAccessibleDescription(tr("The line below the text of the news item"));
  edDate->setEnabled(false);
  edTime->setEnabled(false);
  for (TlxEdit97* fixed : {edDate, edTime}) fixed->setFixedWidth(89);

  Label6 = new QLabel(this);
  Label6->setObjectName(QStringLiteral("Label6"));
  Label6->setFont(FixedFont());
  Label6->setText(
      QStringLiteral("         1         2         3         4         5         6         7         8\n"
                     "12345678901234567890123456789012345678901234567890123456789012345678901234567890"));
  Label6->setTextInteractionFlags(Qt::NoTextInteraction);

  meText = new TlxMemo97(this);
  meText->setObjectName(QStringLiteral("meText"));
  meText->setAccessibleName(tr("Text"));
  meText->setAccessibleDescription(tr("The text of the news item, as plain text"));
  meText->setFont(FixedFont());
  meText->setLineWrapMode(QPlainTextEdit::NoWrap);
  meText->SetDBField("Text");
  meText->SetDBSource(&newsSource);

  meHTMLEditor = new THTMLEditor(this);
  meHTMLEditor->setObjectName(QStringLiteral("meHTMLEditor"));
  meHTMLEditor->setAccessibleName(tr("Text"));
  meHTMLEditor->setAccessibleDescription(tr("The text of the news item, as HTML; the HTML buttons insert tags"));
  meHTMLEditor->setEnabled(false);
  meHTMLEditor->hide();
  meHTMLEditor->SetDBField("Text");

  // Next and previous lead in a ring: Title to the memo, Subline back to Title, and in the other
  // direction Title to Subline and Subline to the memo.
  edTitle->SetNextControl(meText);
  edTitle->SetPrevControl(edSubline);
  edSubline->SetNextControl(edTitle);
  edSubline->SetPrevControl(meText);
  // Tab follows the fields as they stand; the editor not in use is hidden and skipped. The editors
  // pass Tab on like every field, so it goes from the text on to Subline.
  setTabOrder(edDate, edTime);
  setTabOrder(edTime, edName);
  setTabOrder(edName, edTitle);
  setTabOrder(edTitle, meText);
  setTabOrder(meText, meHTMLEditor);
  setTabOrder(meHTMLEditor, edSubline);

  auto* form = new QGridLayout;
  form->setContentsMargins(8, 6, 8, 8);
  form->setHorizontalSpacing(6);
  form->setVerticalSpacing(4);
  const auto label = [this](const char* text) { return new QLabel(tr(text), this); };
  auto* firstRow = new QHBoxLayout;
  firstRow->addWidget(edDate);
  firstRow->addSpacing(6);
  firstRow->addWidget(label("Time:"));
  firstRow->addWidget(edTime);
  firstRow->addSpacing(6);
  firstRow->addWidget(label("Name:"));
  firstRow->addWidget(edName, 1);
  form->addWidget(label("Date:"), 0, 0);
  form->addLayout(firstRow, 0, 1);
  form->addWidget(label("Title:"), 1, 0);
  form->addWidget(edTitle, 1, 1);
  form->addWidget(Label6, 2, 1);
  auto* textSide = new QVBoxLayout;
  textSide->setContentsMargins(0, 0, 0, 0);
  textSide->addWidget(label("Text:"));
  tbPreview = toolbar("tbPreview");
  btPreview = AddPageButton(tbPreview, QStringLiteral("btPreview"), ThemePicture("document-print-preview", "preview"),
                            tr("Preview the page as the site will show it (F9)"));
  connect(btPreview, &QToolButton::clicked, this, [this] {
    if (OnPreview) OnPreview();
  });
  textSide->addWidget(tbPreview, 0, Qt::AlignLeft);
  textSide->addStretch();
  form->addLayout(textSide, 3, 0);
  auto* body = new QVBoxLayout;
  body->setContentsMargins(0, 0, 0, 0);
  body->addWidget(meText);
  body->addWidget(meHTMLEditor);
  form->addLayout(body, 3, 1);
  form->setRowStretch(3, 1);
  form->addWidget(label("Subline:"), 4, 0);
  form->addWidget(edSubline, 4, 1);

  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(0, 0, 0, 0);
  page->setSpacing(0);
  page->addLayout(dock);
  page->addLayout(form, 1);

  meText->Loaded();
  meText->viewport()->installEventFilter(this);
  meHTMLEditor->viewport()->installEventFilter(this);
  // The page starts in plain mode. This call also settles which editor is bound and aligns the
  // ruler, so both editors and the ruler must exist by now; NewsSourceChange then replaces the 0/0
  // of the label with the real position.
  SetSyntaxHighlight(false);
  NewsSourceChange();
}

// The editor of the mode in use alone is bound to Text: in HTML mode the editor, which follows
// every refresh whether or not it is shown, in plain mode the memo. The other is unbound, so a
// keystroke in one does not reload a big item's text into the other; binding it again loads it.
void TNewsPage::SetSyntaxHighlight(bool on) {
  meText->setVisible(!on);
  meHTMLEditor->setVisible(on);
  tbHTMLTools->setVisible(on);
  // The editor being left is unbound before the other is bound, in both directions, so the two are
  // not bound to Text at the same time during a switch.
  if (on) meText->SetDBSource(nullptr);
  meHTMLEditor->SetDBSource(on ? &NewsSource_ : nullptr);
  if (!on) meText->SetDBSource(&NewsSource_);
  if (!on) meHTMLEditor->setEnabled(false);
  AlignRuler();
}

// The ruler's first digit stands over the first text column of the editor in use: the editor's
// frame and the text's own margin lie between its edge and the text.
void TNewsPage::AlignRuler() {
  int offset = 0;
  // isVisibleTo asks whether the editor would show along with the page, so the answer holds even
  // while the page itself is not on screen, as in the constructor.
  if (meHTMLEditor->isVisibleTo(this)) {
    // The position of the first character comes relative to the scrolled view, so the horizontal
    // scroll is added back. With the text starting at 4 and scrolled by 30, the point is -26, and
    // -26 + 30 gives 4 again.
    const long first = meHTMLEditor->SendScintilla(QsciScintilla::SCI_POINTXFROMPOSITION, 0L, 0L) +
                       meHTMLEditor->SendScintilla(QsciScintilla::SCI_GETXOFFSET);
    offset = meHTMLEditor->viewport()->geometry().left() + static_cast<int>(first);
  } else {
    offset = meText->viewport()->geometry().left() + qRound(meText->document()->documentMargin());
  }
  // Set only on a change, so that the many move and resize events do not each start a new layout.
  if (Label6->contentsMargins().left() != offset) Label6->setContentsMargins(offset, 0, 0, 0);
}

// The editors' text areas move when their frames change; the ruler follows them.
bool TNewsPage::eventFilter(QObject* watched, QEvent* event) {
  if ((watched == meText->viewport() || watched == meHTMLEditor->viewport()) &&
      (event->type() == QEvent::Move || event->type() == QEvent::Resize))
    AlignRuler();
  return QWidget::eventFilter(watched, event);
}

void TNewsPage::NewsSourceChange() {
  const bool connected = Connected_();
  for (QToolButton* button : {btNewPost, btDelete, btFirst, btPrev, btNext, btLast}) button->setEnabled(connected);
  // RecNo counts from zero and the label from one: row 0 of 5 records shows 1/5, and row -1 of
  // none shows 0/0.
  labNo->setText(QStringLiteral("%1/%2").arg(NewsSource_.RecNo() + 1).arg(NewsSource_.RecordCount()));
}

void TNewsPage::btFirstClick() { NewsSource_.First(); }
void TNewsPage::btPrevClick() { NewsSource_.Prior(); }
void TNewsPage::btNextClick() { NewsSource_.Next(); }
void TNewsPage::btLastClick() { NewsSource_.Last(); }

// The record is created first, and the focus then goes to whichever text editor is in use.
void TNewsPage::btNewPostClick() {
  NewItem_();
  if (meText->isVisible())
    meText->setFocus();
  else
    meHTMLEditor->setFocus();
}

// Without a current record the source's own Delete is called and nothing is kept for undo.
// Otherwise the name is built from the record's fields before the record goes, since
// UndoDeleteName offers it to the user afterwards.
void TNewsPage::btDeleteClick() {
  if (NewsSource_.RecNo() < 0) {
    NewsSource_.Delete();
    return;
  }
  // The item is named by its title as the page shows it, without its tags.
  QString title = NewsSource_.GetText("Title");
  title.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
  title = title.simplified();
  // A title that is only tags or blanks comes out empty here, so date and time name the item
  // instead; trimmed() drops the trailing space left when the time is missing.
  const QString name =
      title.isEmpty()
          ? tr("the news item of %1 %2").arg(NewsSource_.GetText("Date"), NewsSource_.GetText("Time")).trimmed()
          : tr("the news item \u201C%1\u201D").arg(title);
  Deleted_.Delete(NewsSource_, name);
}

void TNewsPage::UndoDelete() {
  if (CanUndoDelete()) Deleted_.Restore(NewsSource_);
}

// The editor holds the window's focus, whether or not the window is the active one just now.
bool TNewsPage::EditorActive() const {
  return meHTMLEditor->isVisible() && meHTMLEditor->isEnabled() && window()->focusWidget() == meHTMLEditor;
}

// Puts a tag into the HTML editor in one of three ways: around a selection over several lines,
// around one within a line, or at the caret when nothing is selected or the tag does not wrap. The
// undo action makes the separate insertions one step, so a single undo removes the whole tag.
void TNewsPage::Tag(const HtmlTag& tag) {
  meHTMLEditor->UserEdit([&] {
    int lineFrom = 0, indexFrom = 0, lineTo = 0, indexTo = 0;
    meHTMLEditor->getSelection(&lineFrom, &indexFrom, &lineTo, &indexTo);
    // getSelection gives -1 for every value when nothing is selected, hence the test of lineFrom;
    // an empty range also counts as no selection.
    const bool selected = tag.WrapsSelection && lineFrom >= 0 && (lineFrom != lineTo || indexFrom != indexTo);
    meHTMLEditor->beginUndoAction();
    if (selected && lineFrom != lineTo) {
      // A selection over several lines is wrapped as a whole: the closing tag after its end first.
      meHTMLEditor->insertAt(tag.Close, lineTo, indexTo);
      meHTMLEditor->insertAt(tag.Open, lineFrom, indexFrom);
      // The caret lands tag.Offset columns after the start of the opening tag: with a selection
      // from column 4 and an offset of 3 it goes to column 7.
      meHTMLEditor->setCursorPosition(lineFrom, indexFrom + tag.Offset);
    } else {
      // A selection within one line has the caret at one of its ends, so the caret's line is the
      // selected one. The editor's indexes count from zero and are passed one higher: columns 4 to
      // 9 go in as 5 and 10.
      const TaggedLine tagged = selected ? ApplyTag(tag, meHTMLEditor->CaretLineText(), 0, indexFrom + 1, indexTo + 1)
                                         : ApplyTag(tag, meHTMLEditor->CaretLineText(), meHTMLEditor->CaretColumn());
      meHTMLEditor->ReplaceCaretLine(tagged.Line, tagged.Caret);
    }
    meHTMLEditor->endUndoAction();
  });
}

void TNewsPage::tbHREFClick() {
  if (EditorActive()) Tag(LinkTag());
}

void TNewsPage::tbFontColorClick() {
  if (!EditorActive()) return;
  // This value stays when nothing is selected or the dialog is cancelled, so Cancel still inserts
  // a tag, with black as its colour.
  QString colour = QStringLiteral("000000");
  if (meHTMLEditor->hasSelectedText()) {
    if (const std::optional<QColor> chosen = ChooseColor(LastColor_)) {
      LastColor_ = *chosen;
      // Each channel becomes two hex digits padded with zero, so the result has six digits
      // whatever the colour: (255, 0, 10) gives FF000A.
      colour = QStringLiteral("%1%2%3")
                   .arg(chosen->red(), 2, 16, QLatin1Char('0'))
                   .arg(chosen->green(), 2, 16, QLatin1Char('0'))
                   .arg(chosen->blue(), 2, 16, QLatin1Char('0'))
                   .toUpper();
    }
  }
  Tag(FontColorTag(colour));
}

void TNewsPage::tbBOLDClick() {
  if (EditorActive()) Tag(BoldTag());
}
void TNewsPage::tbUNDERLINEClick() {
  if (EditorActive()) Tag(UnderlineTag());
}
void TNewsPage::tbKURSIVClick() {
  if (EditorActive()) Tag(ItalicTag());
}
void TNewsPage::tbBREAKClick() {
  if (EditorActive()) Tag(BreakTag());
}
