// The About box and the What's new window as the user meets them.
#include <gtest/gtest.h>

#include <QApplication>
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

namespace {

// QIcon has no equality operator, so icons are compared as images. The fixed size and pixel format
// matter because QImage treats images of different formats as unequal.
QImage Picture(const QIcon& icon) { return icon.pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32); }

class AboutFormTest : public ::testing::Test {
 protected:
  // As the program does at start.
  void SetUp() override { RegisterProgramIcons({ProgramIcon()}); }
  // The registration is made through a free function and outlives the fixture object, so it is
  // emptied here to keep one test's icon out of the next.
  void TearDown() override { RegisterProgramIcons({}); }

  // Parent of the windows under test. They are locals of the test bodies, so they are destroyed
  // before it and it never deletes them itself.
  QWidget owner_;
};

TEST_F(AboutFormTest, TheAboutBoxShowsNameBuildIconAndVersionEntries) {
  TfmAbout about(&owner_);
  EXPECT_EQ(about.windowTitle(), QStringLiteral("About"));
  EXPECT_EQ(about.size(), QSize(321, 254));
  // Equal limits mean that the user cannot resize the box.
  EXPECT_EQ(about.minimumSize(), about.maximumSize());
  EXPECT_EQ(about.labName->text(), QStringLiteral("Brevilo v1.0"));
  EXPECT_EQ(about.labBuild->text(), QStringLiteral("build 2000/1/11"));
  EXPECT_TRUE(about.labCopyright->text().startsWith(QStringLiteral("Copyright ")));
  EXPECT_FALSE(about.Label2->text().isEmpty());

  EXPECT_EQ(about.Icon->geometry(), QRect(8, 8, 16, 16));
  EXPECT_EQ(about.Icon->IconDLL(), QCoreApplication::applicationFilePath());
  EXPECT_EQ(Picture(about.Icon->Icon()), Picture(ProgramIcon()));

  QStringList names;
  for (int row = 0; row < about.lvVersionInfo->topLevelItemCount(); ++row) {
    const QTreeWidgetItem* item = about.lvVersionInfo->topLevelItem(row);
    names << item->text(0);
    EXPECT_FALSE(item->text(1).isEmpty()) << item->text(0).toStdString();
  }
  // The order counts too: rows 3 and 4 are read by position below.
  EXPECT_EQ(names, (QStringList{"Company Name", "File Description", "Original Filename", "Product Name",
                                "Product Version"}));
  EXPECT_EQ(about.lvVersionInfo->topLevelItem(3)->text(1), QStringLiteral("Brevilo"));
  EXPECT_EQ(about.lvVersionInfo->topLevelItem(4)->text(1), QStringLiteral("1.0.0"));
}

TEST_F(AboutFormTest, TheHistoryListsEightBuildsOldestFirst) {
  TfmWhatsNew whatsNew(&owner_);
  EXPECT_TRUE(whatsNew.lxRichEdit971->isReadOnly());
  const QStringList lines = whatsNew.lxRichEdit971->toPlainText().split(QLatin1Char('\n'));
  // One title, 8 build headers, 44 entries (26 + 17 + 1) and 1 continuation line make 54.
  ASSERT_EQ(lines.size(), 54);
  EXPECT_EQ(lines[0], QStringLiteral("Brevilo v1.0"));

  // Month and day carry no leading zero: "(build 2000/1/11)" matches, "(build 2000/01/11)" does
  // not and would be taken for an entry.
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
    // An entry before the first header has no section, and last() on an empty list is undefined,
    // so the test stops here.
    ASSERT_FALSE(sections.isEmpty()) << line.toStdString();
    // An indented line continues the entry above it. It is counted but not stored, so section
    // sizes count entries, not lines. The number of sections so far is the current section's
    // number, so the one continuation must be in the fifth.
    if (line.startsWith(QLatin1String("  "))) {
      ++continuations;
      EXPECT_EQ(sections.size(), 5) << "continued in section " << sections.size();
      continue;
    }
    sections.last() << line;
    if (line.startsWith(QLatin1String("+ "))) ++additions;
    else if (line.startsWith(QLatin1String("* "))) ++changes;
    else if (line.startsWith(QLatin1String("- "))) ++firsts;
    else ADD_FAILURE() << "no marker: " << line.toStdString();
  }
  // Stops the test before first() and last() could meet an empty list.
  ASSERT_EQ(sections.size(), 8);
  EXPECT_EQ(dates.first(), QDate(1999, 12, 21));
  EXPECT_EQ(dates.last(), QDate(2000, 1, 11));
  EXPECT_TRUE(std::is_sorted(dates.begin(), dates.end()));
  // is_sorted accepts equal neighbours; finding none here makes the dates strictly ascending, with
  // no build listed twice.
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

  whatsNew.resize(100, 100);
  // The request for 100 by 100 is held at the window's minimum size.
  EXPECT_EQ(whatsNew.size(), QSize(361, 241));
  // Distance from the window's bottom right to the button's. bottomRight() is the last pixel
  // inside the rectangle, so the result is one more than the visible gap, which is harmless as it
  // is only compared with itself.
  auto okCorner = [&] { return QPoint(whatsNew.width(), whatsNew.height()) - whatsNew.btOK->geometry().bottomRight(); };
  auto textMargin = [&] {
    return QPoint(whatsNew.width(), whatsNew.height()) - whatsNew.lxRichEdit971->geometry().bottomRight();
  };
  // Measured at the smallest size, before the window grows, as the reference for the checks below.
  const QPoint corner = okCorner();
  const QPoint margin = textMargin();
  const QRect smallText = whatsNew.lxRichEdit971->geometry();

  whatsNew.showMaximized();
  // The window system may maximize with a delay, so this waits until both dimensions have grown.
  QTRY_VERIFY(whatsNew.width() > 361 && whatsNew.height() > 241);
  EXPECT_EQ(okCorner(), corner);
  EXPECT_EQ(textMargin(), margin);
  // With the top left fixed and the bottom right margin unchanged, the text must have taken up all
  // the growth.
  EXPECT_EQ(whatsNew.lxRichEdit971->geometry().topLeft(), smallText.topLeft());
  EXPECT_EQ(whatsNew.btOK->size(), QSize(75, 25));
}

// Opens the window as the Help menu does and presses Enter right away; a window that does not
// close is closed after a while, so that the test fails instead of hanging.
template <typename Window>
int ResultOfEnterOnOpening(QWidget* owner) {
  Window window(owner);
  // exec() blocks, so the key press is queued first and runs inside its event loop. Passing the
  // window as context drops the timer if the window is destroyed earlier.
  QTimer::singleShot(0, &window, [&window] {
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    QWidget* focused = QApplication::focusWidget();
    EXPECT_EQ(focused, static_cast<QWidget*>(window.btOK));
    // The key goes to whatever has the focus, as a real key press would, so a wrong initial focus
    // is not hidden by addressing the button directly.
    if (focused) QTest::keyClick(focused, Qt::Key_Return);
  });
  // -1 is neither Accepted nor Rejected, so a window closed by this timer cannot pass for one
  // closed by OK.
  QTimer::singleShot(3000, &window, [&window] { window.done(-1); });
  return window.exec();
}

TEST_F(AboutFormTest, EnterRightAfterOpeningPressesOk) {
  owner_.show();
  EXPECT_EQ(ResultOfEnterOnOpening<TfmAbout>(&owner_), QDialog::Accepted);
  EXPECT_EQ(ResultOfEnterOnOpening<TfmWhatsNew>(&owner_), QDialog::Accepted);
}

}  // namespace
