// The About box and the What's new window as the user meets them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QUrl>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "AboutForm.h"
#include "Pictures.h"
#include "QtPrinters.h"
#include "lxButton.h"
#include "lxIcoExt.h"
#include "lxIcon.h"
#include "lxRiEd97.h"
#include "WindowWait.h"

#ifndef BREVILO_SOURCE_DIR
#error "BREVILO_SOURCE_DIR must name the project's folder, BREVILO_VERSION and BREVILO_HOMEPAGE its settings"
#endif

// Takes the links the About box hands to the desktop, in place of a browser.
class OpenedLinks : public QObject {
  Q_OBJECT
 public:
  // Every link handed over stays here in order of arrival, so a test sees a link opened twice as
  // well as one never opened.
  QList<QUrl> Urls;
 public slots:
  // QDesktopServices calls this by its name, "Open", through the meta-object. It must therefore
  // stay a slot of a Q_OBJECT class, and renaming it means changing the string given to
  // setUrlHandler.
  void Open(const QUrl& url) { Urls << url; }
};

namespace {

// The lines of one of the package's files, as the build reads them.
QStringList PackageFile(const char* name) {
  QFile file(QStringLiteral(BREVILO_SOURCE_DIR "/data/") + QLatin1String(name));
  // ASSERT_TRUE would not compile in a function that returns a value, so a file that does not open
  // is noted and reading goes on. The caller then gets a single empty line and stops at its own
  // ASSERT on what it found.
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
  return QString::fromUtf8(file.readAll())
      .replace(QStringLiteral("@PROJECT_VERSION@"), QStringLiteral(BREVILO_VERSION))
      .split(QLatin1Char('\n'));
}

// One size and one pixel format for both sides: QImage's comparison would call two equal pictures
// different if their formats differed.
QImage Picture(const QIcon& icon) { return icon.pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32); }

class AboutFormTest : public ::testing::Test {
 protected:
  // As the program does at start.
  void SetUp() override { RegisterProgramIcons({ProgramIcon()}); }
  void TearDown() override { RegisterProgramIcons({}); }

  // Owner of the windows under test, hidden unless a test shows it. The windows are locals of the
  // test bodies, so they are gone before this member is destroyed.
  QWidget owner_;
};

TEST_F(AboutFormTest, TheAboutBoxShowsNameBuildIconAndVersionEntries) {
  TfmAbout about(&owner_);
  EXPECT_EQ(about.windowTitle(), QStringLiteral("About"));
  EXPECT_EQ(about.size(), QSize(321, 254));
  // Equal smallest and largest sizes are what makes the box fixed.
  EXPECT_EQ(about.minimumSize(), about.maximumSize());
  EXPECT_EQ(about.labName->text(), QStringLiteral("Brevilo v1.0"));
  // The same day as the last build in the What's new history, which another test below expects as
  // 2000-01-11; the two change together.
  EXPECT_EQ(about.labBuild->text(), QStringLiteral("build 2000/1/11"));
  EXPECT_TRUE(about.labCopyright->text().startsWith(QStringLiteral("Copyright ")));
  EXPECT_FALSE(about.Label2->text().isEmpty());

  EXPECT_EQ(about.Icon->geometry(), QRect(8, 8, 16, 16));
  EXPECT_EQ(about.Icon->IconDLL(), QCoreApplication::applicationFilePath());
  // The icon drawn must be the one SetUp registered, not merely some icon.
  EXPECT_EQ(Picture(about.Icon->Icon()), Picture(ProgramIcon()));

  QStringList names;
  for (int row = 0; row < about.lvVersionInfo->topLevelItemCount(); ++row) {
    const QTreeWidgetItem* item = about.lvVersionInfo->topLevelItem(row);
    names << item->text(0);
    EXPECT_FALSE(item->text(1).isEmpty()) << item->text(0).toStdString();
  }
  // Comparing whole lists checks the number and the order of the rows too; the rows read by index
  // below, 3 and 4, are Product Name and Product Version.
  EXPECT_EQ(names,
            (QStringList{"Company Name", "File Description", "Original Filename", "Product Name", "Product Version"}));
  EXPECT_EQ(about.lvVersionInfo->topLevelItem(3)->text(1), QStringLiteral("Brevilo"));
  EXPECT_EQ(about.lvVersionInfo->topLevelItem(4)->text(1), QStringLiteral("1.0.0"));
}

TEST_F(AboutFormTest, TheAboutBoxShowsThisVersionItsLicenceAndItsHomePage) {
  QString license;
  // "License: " is 9 characters long, so mid(9) leaves only the licence's name. The loop does not
  // stop at a match: with several such lines the last one counts.
  for (const QString& line : PackageFile("copyright.in"))
    if (line.startsWith(QLatin1String("License: "))) license = line.mid(9);
  ASSERT_FALSE(license.isEmpty());

  owner_.show();
  TfmAbout about(&owner_);
  about.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&about, kWindowWaitMs));
  EXPECT_EQ(about.size(), QSize(321, 254));
  EXPECT_EQ(about.labVersion->text(), QStringLiteral("Version " BREVILO_VERSION));
  EXPECT_EQ(about.labLicense->text(), QStringLiteral("Licence: ") + license);
  const QString homepage = QStringLiteral(BREVILO_HOMEPAGE).section(QStringLiteral("://"), 1);
  // Between '>' and '<' the address is the link's visible text; finding it inside the href alone
  // would not be enough.
  EXPECT_TRUE(about.Label2->text().contains(QLatin1Char('>') + homepage + QLatin1Char('<')))
      << about.Label2->text().toStdString();

  // Each text stands whole inside the fixed box, over nothing else.
  const QList<QWidget*> parts{about.labName,    about.labBuild,   about.labCopyright, about.Label2,
                              about.labVersion, about.labLicense, about.Bevel2,       about.btOK};
  for (QWidget* part : parts) {
    EXPECT_TRUE(part->isVisible()) << part->objectName().toStdString();
    // A part's geometry is in its parent's coordinates, so this holds for parts that lie directly
    // on the box.
    EXPECT_TRUE(about.rect().contains(part->geometry())) << part->objectName().toStdString();
    if (auto* label = qobject_cast<QLabel*>(part)) {
      // A label narrower than its size hint would cut its text off.
      EXPECT_GE(label->width(), label->sizeHint().width()) << part->objectName().toStdString();
    }
    for (QWidget* other : parts) {
      EXPECT_TRUE(other == part || !part->geometry().intersects(other->geometry()))
          << part->objectName().toStdString() << " over " << other->objectName().toStdString();
    }
  }

  // A click on the home page hands it to the desktop's browser.
  OpenedLinks opened;
  // The handler catches this one scheme only, so the home page must be an https address to arrive
  // here. It is taken out again right after the click, while `opened` still exists.
  QDesktopServices::setUrlHandler(QStringLiteral("https"), &opened, "Open");
  QTest::mouseClick(about.Label2, Qt::LeftButton, {}, about.Label2->rect().center());
  QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
  EXPECT_EQ(opened.Urls, QList<QUrl>{QUrl(QStringLiteral(BREVILO_HOMEPAGE))});
}

TEST_F(AboutFormTest, WhatsNewListsWhatThisVersionDoesAboveTheFirstVersionsBuilds) {
  // The entries of the changelog's newest version, each as the start of its first line.
  QStringList entries;
  // A line starting with " -- " closes a version's entry, so the loop ends after the newest one. "
  // * Some change" gives "Some change"; lines indented further continue an entry and are passed
  // over.
  for (const QString& line : PackageFile("changelog.in")) {
    if (line.startsWith(QLatin1String(" -- "))) break;
    if (line.startsWith(QLatin1String("  * "))) entries << line.mid(4);
  }
  // Without a least number of entries the loop below could pass having compared nothing.
  ASSERT_GE(entries.size(), 5);

  TfmWhatsNew whatsNew(&owner_);
  const QStringList lines = whatsNew.lxRichEdit971->toPlainText().split(QLatin1Char('\n'));
  EXPECT_EQ(lines.first(), QStringLiteral("Brevilo " BREVILO_VERSION));
  // Is -1 if the title is missing, and then no entry can satisfy `at < history`.
  const qsizetype history = lines.indexOf(QStringLiteral("Brevilo v1.0"));
  qsizetype at = 0;
  for (const QString& entry : entries) {
    // The search starts at the previous hit, so the entries must stand in the changelog's order,
    // each as a whole line. A miss leaves -1, which indexOf takes as the last line, so the entries
    // after a missing one fail as well.
    at = lines.indexOf(QStringLiteral("+ ") + entry, at);
    EXPECT_TRUE(at > 0 && at < history) << entry.toStdString();
  }
}

TEST_F(AboutFormTest, TheHistoryListsEightBuildsOldestFirst) {
  TfmWhatsNew whatsNew(&owner_);
  EXPECT_TRUE(whatsNew.lxRichEdit971->isReadOnly());
  // The history of the first version's builds ends the text, under what this version does.
  const QStringList text = whatsNew.lxRichEdit971->toPlainText().split(QLatin1Char('\n'));
  const qsizetype first = text.indexOf(QStringLiteral("Brevilo v1.0"));
  // Rules out both a missing title (-1) and a history with nothing above it (0).
  ASSERT_GT(first, 0);
  const QStringList lines = text.mid(first);
  // The counts below add up to this: 1 title, 8 build headers, 26 additions, 17 changes, 1 first
  // version and 1 continuation make 54.
  ASSERT_EQ(lines.size(), 54);

  // Month and day are written without a leading zero: "(build 2000/1/11)" is a header, "(build
  // 2000/01/11)" is not.
  const QRegularExpression header(QStringLiteral(R"(^\(build (\d{4})/([1-9]\d?)/([1-9]\d?)\)$)"));
  QList<QStringList> sections;
  QList<QDate> dates;
  int additions = 0, changes = 0, firsts = 0, continuations = 0;
  for (const QString& line : lines.mid(1)) {
    const QRegularExpressionMatch match = header.match(line);
    if (match.hasMatch()) {
      dates << QDate(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
      sections.append(QStringList());
      continue;
    }
    // Text before the first header has no section to go into, and sections.last() below needs one.
    ASSERT_FALSE(sections.isEmpty()) << line.toStdString();
    // A continuation belongs to the line above it, so it is counted but not stored; only the fifth
    // build may have one.
    if (line.startsWith(QLatin1String("  "))) {
      ++continuations;
      EXPECT_EQ(sections.size(), 5) << "continued in section " << sections.size();
      continue;
    }
    sections.last() << line;
    if (line.startsWith(QLatin1String("+ ")))
      ++additions;
    else if (line.startsWith(QLatin1String("* ")))
      ++changes;
    else if (line.startsWith(QLatin1String("- ")))
      ++firsts;
    else
      ADD_FAILURE() << "no marker: " << line.toStdString();
  }
  ASSERT_EQ(sections.size(), 8);
  EXPECT_EQ(dates.first(), QDate(1999, 12, 21));
  EXPECT_EQ(dates.last(), QDate(2000, 1, 11));
  EXPECT_TRUE(std::is_sorted(dates.begin(), dates.end()));
  // is_sorted lets equal neighbours pass; with this check the dates must strictly rise.
  EXPECT_EQ(std::adjacent_find(dates.begin(), dates.end()), dates.end());
  EXPECT_EQ(additions, 26);
  EXPECT_EQ(changes, 17);
  EXPECT_EQ(firsts, 1);
  EXPECT_EQ(continuations, 1);
  EXPECT_EQ(sections.first(), QStringList{"- first version with editing of html-file"});
  ASSERT_EQ(sections.last().size(), 9);
  EXPECT_EQ(sections.last().first(), QStringLiteral("+ added html-syntax highlighting editor for the news."));
  EXPECT_EQ(sections.last().last(), QStringLiteral("* fixed password. it is now coded in configfile."));
}

TEST_F(AboutFormTest, TheWhatsNewWindowResizesItsTextAndKeepsOkAtTheBottomRight) {
  TfmWhatsNew whatsNew(&owner_);
  EXPECT_EQ(whatsNew.windowTitle(), QStringLiteral("What's new?"));
  EXPECT_FALSE(whatsNew.windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_TRUE(whatsNew.windowFlags() & Qt::WindowMaximizeButtonHint);
  whatsNew.show();

  // Asks for less than the window allows, so the size it ends up with is its minimum.
  whatsNew.resize(100, 100);
  EXPECT_EQ(whatsNew.size(), QSize(361, 241));
  // Distance from the button's lower right corner to the window's, worked out anew at each call;
  // it stays the same as long as the button follows the corner.
  auto okCorner = [&] { return QPoint(whatsNew.width(), whatsNew.height()) - whatsNew.btOK->geometry().bottomRight(); };
  auto textMargin = [&] {
    return QPoint(whatsNew.width(), whatsNew.height()) - whatsNew.lxRichEdit971->geometry().bottomRight();
  };
  const QPoint corner = okCorner();
  const QPoint margin = textMargin();
  const QRect smallText = whatsNew.lxRichEdit971->geometry();

  whatsNew.showMaximized();
  // The window manager may enlarge the window some time after the call, so this waits before
  // anything is measured.
  QTRY_VERIFY(whatsNew.width() > 361 && whatsNew.height() > 241);
  EXPECT_EQ(okCorner(), corner);
  EXPECT_EQ(textMargin(), margin);
  // With the top left fixed and the margin at the bottom right unchanged, the text must have taken
  // up all the added room, while the button below keeps its size.
  EXPECT_EQ(whatsNew.lxRichEdit971->geometry().topLeft(), smallText.topLeft());
  EXPECT_EQ(whatsNew.btOK->size(), QSize(75, 25));
}

// Opens the window as the Help menu does and presses Enter right away; a window that does not
// close is closed after a while, so that the test fails instead of hanging.
template <typename Window>
int ResultOfEnterOnOpening(QWidget* owner) {
  Window window(owner);
  // Queued before exec(), this runs once the dialog's own event loop turns. With `window` as
  // context, a timer still pending dies with the window.
  QTimer::singleShot(0, &window, [&window] {
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window, kWindowWaitMs));
    QWidget* focused = QApplication::focusWidget();
    EXPECT_EQ(focused, static_cast<QWidget*>(window.btOK));
    if (focused) QTest::keyClick(focused, Qt::Key_Return);
  });
  // -1 is neither Accepted nor Rejected, so the caller's comparison tells this way out from a real
  // OK.
  QTimer::singleShot(3000, &window, [&window] { window.done(-1); });
  return window.exec();
}

TEST_F(AboutFormTest, EnterRightAfterOpeningPressesOk) {
  owner_.show();
  EXPECT_EQ(ResultOfEnterOnOpening<TfmAbout>(&owner_), QDialog::Accepted);
  EXPECT_EQ(ResultOfEnterOnOpening<TfmWhatsNew>(&owner_), QDialog::Accepted);
}

}  // namespace

#include "TestAboutForm.moc"
