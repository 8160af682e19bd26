#include "AboutForm.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QRegularExpression>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "AboutVersion.h"
#include "lxButton.h"
#include "lxIcon.h"
#include "lxRiEd97.h"

namespace {

// The date of this build, shown in the About box; a constant of the program.
const char kBuildDate[] = "2000/1/11";

// Name is shown untranslated, unlike the column headings, and is read as Latin-1, so it must keep
// to that character set; Value is read as UTF-8.
struct VersionEntry {
  const char* Name;
  const char* Value;
};

// The entries of the program file's version information the About box lists, as compiled in.
const VersionEntry kVersionEntries[] = {
    {"Company Name", BREVILO_COMPANY_NAME},           {"File Description", BREVILO_FILE_DESCRIPTION},
    {"Original Filename", BREVILO_ORIGINAL_FILENAME}, {"Product Name", BREVILO_PRODUCT_NAME},
    {"Product Version", BREVILO_PRODUCT_VERSION},
};

// Every change since the first version, oldest first.
const char kHistory[] = R"(Brevilo v1.0
(build 1999/12/21)
- first version with editing of html-file
(build 1999/12/23)
+ added upload of the news page after editing.
+ added log page with the ftp-server's dialogue.
+ added properties for host, user and password.
* fixed the text before and after the news.
* fixed crash when the page held no news.
(build 1999/12/27)
+ added "create new news" with templates.
+ added date and time formats to the properties.
+ added internet time (beats) for new news.
+ added buttons for first, prior, next and last.
* changed the working copy to datafile.brv.
* fixed deleting the last news.
(build 1999/12/29)
+ added editing of the link pages.
+ added download of all pages of the link index.
+ added list of link pages with title and name.
* changed post of links: changed pages only.
* fixed time-out of the ftp-connection.
(build 2000/1/2)
+ added minimize to tray.
+ added tray icon during download and upload;
  the window stays hidden until the end.
+ added wait window during download and post.
+ added disconnect: drops the edit, posts nothing.
* fixed the year 2000 in the date of new news.
* fixed window position and size, now stored.
(build 2000/1/4)
+ added news with the same title as one group.
+ added subline to the news.
+ added description and enabled flag to links.
+ added month names to the templates.
* changed the web menu, it holds all commands.
* fixed the log, it shows the password as ***.
(build 2000/1/7)
+ added plain text editor for news as an option.
+ added flat look to edits, lists and buttons.
+ added "what's new?" to the help menu.
* changed: the working copy is deleted at exit.
* fixed line ends: each line ends with cr lf.
* fixed: menus are disabled during a transfer.
(build 2000/1/11)
+ added html-syntax highlighting editor for the news.
+ added tag buttons for bold, italic and links.
+ added colour dialog for the font tag.
+ added about dialog with version information.
+ added tool buttons for connect and post.
* changed the hints of the menu commands.
* fixed post and disconnect after a failure.
* fixed the tab order of the properties dialog.
* fixed password. it is now coded in configfile.)";

// The label takes the size of the text it has now. No layout follows later changes, so whoever
// sets another text must call adjustSize() again, or a longer text is cut off.
QLabel* LabelAt(QWidget* parent, const QString& text, int left, int top) {
  auto* label = new QLabel(text, parent);
  label->move(left, top);
  label->adjustSize();
  return label;
}

// Gives the button no place or size: the About box sets a geometry, the What's new window a layout
// cell and a fixed size.
TlxButton* OkButton(QDialog* dialog) {
  auto* button = new TlxButton(dialog);
  button->setObjectName(QStringLiteral("btOK"));
  button->SetCaption(QObject::tr("OK"));
  button->setAccessibleDescription(QObject::tr("Close the window"));
  button->SetStyle(bsFlat);
  button->SetFocusRect(true);
  // The handler keeps a plain pointer to the dialog, which holds because the button is the
  // dialog's child and goes with it.
  button->OnClick = [dialog](QObject*) { dialog->accept(); };
  return button;
}

}  // namespace

// Members are created in the order the class declares them, and siblings stack in that order:
// Bevel2 comes before lvVersionInfo, so the list lies over the frame and not under it. Label2
// starts empty, and labBuild and labCopyright hold provisional texts, until the body and the two
// methods called at its end set the final ones.
TfmAbout::TfmAbout(QWidget* parent)
    : QDialog(parent),
      Icon(new TlxIcon(this)),
      labName(LabelAt(this, QStringLiteral(BREVILO_PRODUCT_LINE), 32, 8)),
      labBuild(LabelAt(this, QStringLiteral("build "), 160, 8)),
      labCopyright(LabelAt(this, QStringLiteral("Copyright"), 32, 32)),
      Label2(LabelAt(this, QString(), 152, 48)),
      labVersion(LabelAt(this, tr("Version %1").arg(QLatin1String(kBreviloVersion)), 32, 48)),
      labLicense(LabelAt(this, tr("Licence: %1").arg(QLatin1String(kBreviloLicense)), 8, 229)),
      Bevel2(new QFrame(this)),
      lvVersionInfo(new QTreeWidget(this)),
      Bevel1(new QFrame(this)),
      btOK(OkButton(this)) {
  setObjectName(QStringLiteral("fmAbout"));
  setWindowTitle(tr("About"));
  // The children have fixed positions, so the window may not be resized. The width is that of the
  // frames with equal margins: 8 + 305 + 8 = 321.
  setFixedSize(321, 254);

  Icon->setGeometry(8, 8, 16, 16);
  Icon->SetSysIconType(sitIconDll);
  Icon->SetIndex(0);

  Bevel2->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  Bevel2->setGeometry(8, 72, 305, 137);
  lvVersionInfo->setObjectName(QStringLiteral("lvVersionInfo"));
  lvVersionInfo->setAccessibleName(tr("Version information"));
  lvVersionInfo->setAccessibleDescription(tr("The program's version entries, each with its value"));
  // Lies two pixels inside Bevel2 on each side: 8 + 2 = 10, 72 + 2 = 74, 305 - 4 = 301 and 137 - 4
  // = 133. The frame stays visible around the list only while both geometries are changed
  // together.
  lvVersionInfo->setGeometry(10, 74, 301, 133);
  lvVersionInfo->setFrameShape(QFrame::NoFrame);
  // The entries have no children, so no room is kept for expand marks.
  lvVersionInfo->setRootIsDecorated(false);
  lvVersionInfo->setHeaderLabels({tr("Resource"), tr("Value")});
  Bevel1->setFrameStyle(QFrame::HLine | QFrame::Sunken);
  Bevel1->setGeometry(8, 216, 305, 2);
  btOK->setGeometry(240, 224, 75, 25);
  // The home page as the user types it, without the scheme, opened in the browser on a click.
  const QString homepage = QLatin1String(kBreviloHomepage);
  Label2->setObjectName(QStringLiteral("Label2"));
  const QString shown = QString(homepage).remove(QRegularExpression(QStringLiteral("^[a-z]+://")));
  // Both texts go in through one arg() call, so a percent sign before a digit in the address, as
  // in %20, is not taken for a placeholder. Escaping keeps a quote or an ampersand from breaking
  // the markup.
  Label2->setText(QStringLiteral("<a href=\"%1\">%2</a>").arg(homepage.toHtmlEscaped(), shown.toHtmlEscaped()));
  Label2->setTextFormat(Qt::RichText);
  Label2->setOpenExternalLinks(true);
  Label2->adjustSize();
  labVersion->setObjectName(QStringLiteral("labVersion"));
  labLicense->setObjectName(QStringLiteral("labLicense"));

  setTabOrder(btOK, lvVersionInfo);
  btOK->setFocus();
  ShowVersionInfo();
  FormCreate();
}

void TfmAbout::FormCreate() {
  // The icon comes from the running program's own file, whose path is known only at run time.
  Icon->SetIconDLL(QCoreApplication::applicationFilePath());
  // Appends to the text set in the constructor, so "build " becomes "build 2000/1/11"; a second
  // call would add the date again.
  labBuild->setText(labBuild->text() + QLatin1String(kBuildDate));
  labBuild->adjustSize();
}

// Each row gets the list as its parent, which adds it there and makes the list its owner. Calling
// this twice would show the entries twice.
void TfmAbout::ShowVersionInfo() {
  for (const VersionEntry& entry : kVersionEntries)
    new QTreeWidgetItem(lvVersionInfo, {QLatin1String(entry.Name), QString::fromUtf8(entry.Value)});
  // Measured once the rows are in, so that the longest name fits.
  lvVersionInfo->resizeColumnToContents(0);
  labCopyright->setText(QStringLiteral(BREVILO_COPYRIGHT));
  labCopyright->adjustSize();
}

// CustomizeWindowHint switches off the default title bar buttons, so only those named here are
// asked for: maximize and close, but not minimize.
TfmWhatsNew::TfmWhatsNew(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint),
      Label1(new QLabel(tr("What's new?"), this)),
      lxRichEdit971(new TlxRichEdit97(this)),
      btOK(OkButton(this)) {
  setObjectName(QStringLiteral("fmWhatsNew"));
  setWindowTitle(tr("What's new?"));
  // The client area of a 369 by 268 window, and the smallest; the frame is the window manager's.
  setMinimumSize(361, 241);
  resize(361, 241);

  lxRichEdit971->setObjectName(QStringLiteral("lxRichEdit971"));
  lxRichEdit971->setAccessibleName(tr("What's new?"));
  lxRichEdit971->setAccessibleDescription(tr("Each change since the first version, by build"));
  // With a fixed pitch the marks and the indented second lines of long entries stay aligned.
  QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  fixed.setPointSize(8);
  lxRichEdit971->setFont(fixed);
  lxRichEdit971->setReadOnly(true);
  // Lines break only where the texts break them; a narrow window scrolls sideways instead.
  lxRichEdit971->setLineWrapMode(QTextEdit::NoWrap);
  // What this version does comes first, then every build since the first version.
  lxRichEdit971->setPlainText(QString::fromUtf8(kBreviloChanges) + QStringLiteral("\n\n") +
                              QString::fromUtf8(kHistory));

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->setSpacing(3);
  layout->addWidget(Label1);
  // Only the text has a stretch factor, so it takes the height gained when the window grows.
  layout->addWidget(lxRichEdit971, 1);
  layout->addSpacing(4);
  layout->addWidget(btOK, 0, Qt::AlignRight);
  btOK->setFixedSize(75, 25);

  // The text was created first and would come first in the tab order; this puts it after the
  // button, which has the focus at opening.
  setTabOrder(btOK, lxRichEdit971);
  btOK->setFocus();
}
