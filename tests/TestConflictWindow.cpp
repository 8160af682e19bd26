// An item changed both by the user and on the server, answered in the program's own conflict
// dialog through the real main window, against a loopback FTP server.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "ConflictDialog.h"
#include "MainWindowFixture.h"
#include "NewsForm.h"
#include "UserDialogs.h"
#include "lxEdit97.h"
#include "WindowWait.h"

namespace {

// The user, who answers the real conflict dialog with a click on one of its buttons.
class DialogUser : public FakeDialogs {
 public:
  std::function<QPushButton*(ConflictDialog&)> Button;
  QStringList Mine, Theirs;  // what each dialog showed
  ConflictChoice Conflict(QWidget* parent, const ConflictVersions& versions) override {
    QTimer::singleShot(0, [this] {
      auto* dialog = qobject_cast<ConflictDialog*>(QApplication::activeModalWidget());
      if (!dialog) return ADD_FAILURE() << "no conflict dialog is shown";
      Mine << dialog->MineText()->toPlainText();
      Theirs << dialog->TheirsText()->toPlainText();
      QPushButton* button = Button(*dialog);
      EXPECT_TRUE(button->isEnabled());
      QTest::mouseClick(button, Qt::LeftButton);
    });
    return QtDialogs().Conflict(parent, versions);
  }
};

class ConflictWindow : public MainFormServerTest {
 protected:
  void SetUp() override {
    MainFormServerTest::SetUp();
    window = std::make_unique<TfmMain>(MainServices{&store, &user, Folder(), [] { return true; }, nullptr});
    wait = std::make_unique<TfmWait>();
    window->SetWaitWindow(wait.get());
    window->show();
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), kWindowWaitMs));
  }
  static void Click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton); }
  // Another editor's upload of the page, seconds after this program downloaded it.
  void UploadedByAnother(const char* name, const QByteArray& bytes) const {
    server->PutFile(QLatin1String(name), bytes);
    QFile file(server->LocalPath(QLatin1String(name)));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime));
  }
  DialogUser user;
};

// Both changed the top item's subline: "Keep both" keeps the two, the user's first, in the one
// item, shown for a look before the next post puts it up.
TEST_F(ConflictWindow, KeepBothPutsBothVersionsIntoTheItem) {
  Click(window->btConnect);
  ASSERT_TRUE(window->newsConnected());
  TlxEdit97& subline = *window->NewsPage->edSubline;
  Click(&subline);
  QTest::keyClick(&subline, Qt::Key_End);
  QTest::keyClicks(&subline, QStringLiteral(" and Tom"));
  QByteArray theirs = Sample("index.html");
  theirs.replace(theirs.indexOf("<I>- Anna</I>"), 13, "<I>- Anna Berg</I>");
  UploadedByAnother("index.html", theirs);
  user.Button = [](ConflictDialog& dialog) { return dialog.KeepBothButton(); };
  Click(window->btPost);
  ASSERT_EQ(user.Mine.size(), 1);
  EXPECT_TRUE(user.Mine[0].contains("Subline: <I>- Anna</I> and Tom")) << user.Mine[0].toStdString();
  EXPECT_TRUE(user.Theirs[0].contains("Subline: <I>- Anna Berg</I>")) << user.Theirs[0].toStdString();
  EXPECT_EQ(server->FileBytes("index.html"), theirs) << "the changed page was overwritten";
  ASSERT_TRUE(window->newsConnected());
  EXPECT_EQ(subline.text(), QStringLiteral("<I>- Anna</I> and Tom / <I>- Anna Berg</I>"));
  Click(window->btPost);
  EXPECT_FALSE(window->newsConnected());
  QByteArray both = theirs;
  both.replace("<I>- Anna Berg</I>", "<I>- Anna</I> and Tom / <I>- Anna Berg</I>");
  EXPECT_EQ(server->FileBytes("index.html"), both);
}

// An item deleted on one side leaves nothing to keep beside the other.
TEST(ConflictDialogTest, KeepBothIsOfferedOnlyWhereBothSidesHoldTheItem) {
  ConflictDialog changed({QStringLiteral("index.html"), QStringLiteral("news item"), QStringLiteral("Title: A"),
                          QStringLiteral("Title: B"), 1, 1});
  EXPECT_TRUE(changed.KeepBothButton()->isEnabled());
  QTimer::singleShot(0, &changed, [&] { changed.KeepBothButton()->click(); });
  EXPECT_EQ(changed.Ask(), ConflictChoice::KeepBoth);
  ConflictDialog deleted(
      {QStringLiteral("clubs.html"), QStringLiteral("link"), QStringLiteral("Link: a.org"), QString(), 1, 1});
  EXPECT_FALSE(deleted.KeepBothButton()->isEnabled());
}

}  // namespace
