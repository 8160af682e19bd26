/*
 * Fills a dialog with the versions of one page and the changes from the chosen version to the
 * newest, and puts an older version back on request. Control runs downwards: Refresh fills the
 * page list and calls cbPageChange, which loads Versions_ and the rows and calls lvVersionsChange,
 * which sets the Revert button and the diff. Rows and Versions_ share one order, so a row number
 * serves as the index. Methods that are about to read the history call WaitForHistory first. After
 * a revert the connected pages are reopened and the chain starts again from Refresh.
 */
#include "HistoryForm.h"

#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "LinkPages.h"
#include "LinksCycle.h"
#include "NewsCycle.h"
#include "NewsPage.h"
#include "PageEncoding.h"
#include "PageRevert.h"
#include "SiteSettings.h"
#include "UserDialogs.h"
#include "lxDBSour.h"

namespace {

// Compared with the cursor's block number in ShowDiff, which stops filling the view once it is
// reached.
constexpr int kShownDiffLines = 20000;

QString SizeText(qint64 size) { return QLocale().toString(size) + QStringLiteral(" bytes"); }

}  // namespace

// The site holds references, as do History_ and Dialogs_, so what they refer to must outlive the
// dialog. Refresh comes last because it fills the widgets made above it.
THistoryForm::THistoryForm(QWidget* parent, HistorySite site, PageHistory& history, UserDialogs& dialogs)
    : QDialog(parent), Site_(std::move(site)), History_(history), Dialogs_(dialogs) {
  setObjectName(QStringLiteral("fmHistory"));
  setWindowTitle(tr("History"));
  resize(640, 520);
  auto* layout = new QVBoxLayout(this);

  auto* pageRow = new QHBoxLayout;
  labPage = new QLabel(tr("&Page:"), this);
  cbPage = new QComboBox(this);
  cbPage->setObjectName(QStringLiteral("cbPage"));
  cbPage->setAccessibleName(tr("Page"));
  cbPage->setAccessibleDescription(tr("The page whose versions are listed"));
  // The buddy gives the mnemonic in the label its target: Alt+P moves the focus to the combo box.
  labPage->setBuddy(cbPage);
  pageRow->addWidget(labPage);
  pageRow->addWidget(cbPage, 1);
  layout->addLayout(pageRow);

  lvVersions = new QTreeWidget(this);
  lvVersions->setObjectName(QStringLiteral("lvVersions"));
  lvVersions->setAccessibleName(tr("Versions"));
  lvVersions->setAccessibleDescription(tr("The versions of the page; choose one to see what changed since"));
  // cbPageChange fills the columns in this order and aligns Size by its number, 2.
  lvVersions->setHeaderLabels({tr("Date"), tr("Transfer"), tr("Size"), tr("Summary")});
  lvVersions->setRootIsDecorated(false);
  lvVersions->setUniformRowHeights(true);
  lvVersions->setSelectionMode(QAbstractItemView::SingleSelection);
  lvVersions->header()->setStretchLastSection(true);
  layout->addWidget(lvVersions, 2);

  labDiff = new QLabel(this);
  labDiff->setObjectName(QStringLiteral("labDiff"));
  layout->addWidget(labDiff);
  meDiff = new QPlainTextEdit(this);
  meDiff->setObjectName(QStringLiteral("meDiff"));
  meDiff->setAccessibleName(tr("Changes"));
  meDiff->setAccessibleDescription(tr("What changed in the page since the chosen version"));
  meDiff->setReadOnly(true);
  meDiff->setLineWrapMode(QPlainTextEdit::NoWrap);
  meDiff->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  layout->addWidget(meDiff, 3);

  auto* buttons = new QHBoxLayout;
  btRevert = new QPushButton(tr("&Revert..."), this);
  btRevert->setObjectName(QStringLiteral("btRevert"));
  btRevert->setToolTip(tr("Put the chosen version back on the server"));
  btClose = new QPushButton(tr("Close"), this);
  btClose->setObjectName(QStringLiteral("btClose"));
  btClose->setAccessibleDescription(tr("Close the window"));
  buttons->addStretch(1);
  buttons->addWidget(btRevert);
  buttons->addWidget(btClose);
  layout->addLayout(buttons);

  connect(cbPage, &QComboBox::currentIndexChanged, this, &THistoryForm::cbPageChange);
  connect(lvVersions, &QTreeWidget::itemSelectionChanged, this, &THistoryForm::lvVersionsChange);
  connect(btRevert, &QPushButton::clicked, this, &THistoryForm::btRevertClick);
  connect(btClose, &QPushButton::clicked, this, &QDialog::close);
  Refresh();
}

// Returns at once when nothing is being written. Otherwise it holds up the window until the
// history is done, then restores the label, since callers may leave its text as it was.
void THistoryForm::WaitForHistory() {
  if (!History_.Busy()) return;
  // Versions still being written are shown once they are in.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const QString shown = labDiff->text();
  labDiff->setText(tr("Writing the latest versions into the history..."));
  // repaint draws at once; an ordinary update would wait for the event loop, which does not run
  // before Wait.
  labDiff->repaint();
  History_.Wait();
  labDiff->setText(shown);
  QApplication::restoreOverrideCursor();
}

void THistoryForm::Refresh() {
  WaitForHistory();
  const QString chosen = cbPage->currentText();
  QString why;
  const std::vector<std::string> paths = History_.Paths(&why);
  {
    // Clearing and filling the combo box changes its index and would run cbPageChange on a
    // half-filled list. It is called once below instead, which also covers an index that ends up
    // the same.
    const QSignalBlocker quiet(cbPage);
    cbPage->clear();
    for (const std::string& path : paths) cbPage->addItem(QString::fromStdString(path));
    // On the first call the chosen text is empty and nothing matches, so the first page is taken,
    // as it is when the chosen page is gone. Without pages the index is -1.
    const int again = cbPage->findText(chosen);
    cbPage->setCurrentIndex(again >= 0 ? again : (paths.empty() ? -1 : 0));
  }
  // This text stays: with no version to show, lvVersionsChange returns before it sets the label.
  if (paths.empty()) labDiff->setText(tr("No page has been downloaded or posted yet."));
  cbPageChange();
}

std::string THistoryForm::ChosenPath() const { return cbPage->currentText().toStdString(); }

// The current item can be deselected and still be current, so both are checked. The pointer leads
// into Versions_ and holds only until cbPageChange replaces that list.
const PageHistory::Version* THistoryForm::ChosenVersion() const {
  const int row = lvVersions->currentItem() && lvVersions->currentItem()->isSelected()
                      ? lvVersions->indexOfTopLevelItem(lvVersions->currentItem())
                      : -1;
  return row >= 0 && row < static_cast<int>(Versions_.size()) ? &Versions_[static_cast<std::size_t>(row)] : nullptr;
}

void THistoryForm::cbPageChange() {
  WaitForHistory();
  Versions_ = cbPage->currentIndex() >= 0 ? History_.Versions(ChosenPath()) : std::vector<PageHistory::Version>();
  // Versions_ is already the new list while the old rows still stand, so a selection signal from
  // clear would pair the wrong ones. lvVersionsChange is called once when both agree.
  const QSignalBlocker quiet(lvVersions);
  lvVersions->clear();
  for (const PageHistory::Version& version : Versions_) {
    auto* item = new QTreeWidgetItem(
        lvVersions, {VersionTime(version.Time),
                     QLatin1String(PageHistory::KindName(version.Transfer == PageHistory::Connect ? PageHistory::Connect
                                                                                                  : PageHistory::Post)),
                     SizeText(version.Size), version.Summary});
    item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
  }
  // Summary, the fourth column, stretches over the width that is left.
  for (int column = 0; column < 3; ++column) lvVersions->resizeColumnToContents(column);
  if (!Versions_.empty()) lvVersions->setCurrentItem(lvVersions->topLevelItem(0));
  lvVersionsChange();
}

void THistoryForm::lvVersionsChange() {
  WaitForHistory();
  const PageHistory::Version* version = ChosenVersion();
  // The latest version is told by its address in Versions_, so reverting to it is not offered.
  // front() is reached only with a version chosen, when the list cannot be empty.
  btRevert->setEnabled(version && version != &Versions_.front());
  meDiff->clear();
  if (!version) return;
  const std::string path = ChosenPath();
  const PageHistory::Version& latest = Versions_.front();
  if (version == &latest) {
    labDiff->setText(tr("The latest version, of %1.").arg(VersionTime(latest.Time)));
    return;
  }
  labDiff->setText(tr("What changed from the version of %1 to the latest one, of %2:")
                       .arg(VersionTime(version->Time), VersionTime(latest.Time)));
  ShowDiff(History_.Bytes(version->Commit, path).value_or(QByteArray()),
           History_.Bytes(latest.Commit, path).value_or(QByteArray()));
}

void THistoryForm::ShowDiff(const QByteArray& from, const QByteArray& to) {
  // Both sides are decoded with the codec picked for the newer bytes, so removed lines are read in
  // that encoding too.
  const TlxTextCodec& codec = PageCodec(std::string_view(to.constData(), static_cast<std::size_t>(to.size())));
  QTextCharFormat added, removed, hunk, same;
  added.setBackground(QColor(0xd7, 0xf5, 0xd7));
  added.setForeground(QColor(0x10, 0x60, 0x10));
  removed.setBackground(QColor(0xfa, 0xdc, 0xdc));
  removed.setForeground(QColor(0x90, 0x10, 0x10));
  hunk.setForeground(QColor(0x30, 0x50, 0xa0));
  QTextCursor cursor(meDiff->document());
  bool first = true;
  const std::vector<PageHistory::DiffLine> lines = PageHistory::Diff(from, to);
  for (const PageHistory::DiffLine& line : lines) {
    // A version that differs in nearly every line of a big page is shown by its start.
    if (cursor.blockNumber() >= kShownDiffLines) {
      cursor.insertBlock();
      cursor.insertText(tr("... and %1 more lines").arg(lines.size() - kShownDiffLines), hunk);
      break;
    }
    // An empty document already has one block; a new one before the first line would leave a blank
    // line on top.
    if (!first) cursor.insertBlock();
    first = false;
    const QTextCharFormat& format = line.Origin == '+'   ? added
                                    : line.Origin == '-' ? removed
                                    : line.Origin == '@' ? hunk
                                                         : same;
    const QString text =
        codec.ToText(std::string_view(line.Text.constData(), static_cast<std::size_t>(line.Text.size())));
    // A line "<p>" with origin '+' shows as "+<p>"; a hunk line is shown without its origin.
    cursor.insertText(line.Origin == '@' ? text : QLatin1Char(line.Origin) + text, format);
  }
  if (first) meDiff->setPlainText(tr("(the two versions hold the same bytes)"));
  meDiff->moveCursor(QTextCursor::Start);
}

bool THistoryForm::NewsPage(const std::string& path) const {
  return Site_.NewsPage.newsConnected() && path == HistoryPath(SplitPagePath(Setting(Site_.Config, "Datafile")));
}

// Matches the link index itself or a file named in LinkFiles, taken to lie in the directory of the
// index.
bool THistoryForm::LinkPage(const std::string& path) const {
  if (!Site_.LinkPages.linksConnected()) return false;
  const PagePath index = SplitPagePath(Setting(Site_.Config, "LinkDataFile"));
  if (path == HistoryPath(index)) return true;
  for (int row = 0; row < Site_.LinkFiles.RecordCount(); ++row)
    if (path == HistoryPath({index.Directory, Site_.LinkFiles.GetValueAt(row, "Filename")})) return true;
  return false;
}

// Reads the history without waiting for it, so a caller must call WaitForHistory first, as
// btRevertClick does. If the history has no bytes for the news page, the comparison counts as a
// difference and the revert is refused.
QString THistoryForm::RevertRefusal(const std::string& path) const {
  // The news have no changes when they would post the very bytes that were downloaded.
  if (NewsPage(path)) {
    const std::string posted = BuildNewsPage(Site_.Index, Site_.News);
    if (History_.Bytes({}, path) != QByteArray::fromStdString(posted))
      return tr("The news have changes that are not posted. Post them, or disconnect to drop them, before a revert.");
  }
  if (LinkPage(path) && Site_.LinkPages.HasUnpostedChanges())
    return tr(
        "The link pages have changes that are not posted. Post them, or disconnect to drop them, before a revert.");
  return {};
}

void THistoryForm::btRevertClick() {
  const PageHistory::Version* chosen = ChosenVersion();
  if (!chosen || Site_.Busy()) return;
  WaitForHistory();
  // Copied because the dialogs and the transfer come before its last use, and a reload of
  // Versions_ would leave the pointer dangling.
  const PageHistory::Version version = *chosen;
  const std::string path = ChosenPath();
  if (const QString refusal = RevertRefusal(path); !refusal.isEmpty()) {
    Dialogs_.Warning(this, tr("Revert"), refusal);
    return;
  }
  if (!Dialogs_.Question(this, tr("Revert"),
                         tr("Put version of %1 back on the server?").arg(VersionTime(version.Time))))
    return;
  // Settled before the transfer, so what is reopened follows from the state in which the user
  // agreed. Both can be true if the settings name the same page.
  const bool news = NewsPage(path), links = LinkPage(path);
  const QString workingCopy = Site_.WorkingFolder + QStringLiteral("/revert.brv");
  // Keeps the user from choosing another page or clicking Revert again while RevertPage runs.
  setEnabled(false);
  const bool reverted = RevertPage(Site_.Window, Site_.Ftp, Site_.Config, History_, workingCopy, path, version);
  setEnabled(true);
  // A connected page without changes shows what the server now holds.
  if (reverted && news) {
    Site_.Reopen(true);
  }
  if (reverted && links) {
    Site_.Reopen(false);
  }
  // Runs after a failed revert too. The page stays chosen if it is still listed, and its newest
  // version is selected.
  Refresh();
}
