// The first start on an empty configuration: the empty editor says what to do first, and its
// button opens Properties; the hint goes once a site is set up and comes back when it is not.
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include "FirstStartHint.h"
#include "HtmlEditor.h"
#include "MainWindowFixture.h"
#include "NewsForm.h"
#include "QtPrinters.h"
#include "WebProperties.h"
#include "lxButton.h"
#include "lxEdit97.h"
#include "lxMemo97.h"
#include "WindowWait.h"

namespace {

class FirstStartTest : public MainFormTest {
 protected:
  FirstStartHint* Hint() const { return window->findChild<FirstStartHint*>(); }
  QWidget* Editor() const {
    return window->SyntaxHighlight() ? static_cast<QWidget*>(window->NewsPage->meHTMLEditor) : window->NewsPage->meText;
  }

  // Presses key on the focused control; answer works the Properties dialog that this opens.
  bool PropertiesByKey(Qt::Key key, const std::function<void(TfmWebProperties&)>& answer) {
    bool answered = false;
    QTimer::singleShot(0, window.get(), [&] {
      auto* dialog = qobject_cast<TfmWebProperties*>(QApplication::activeModalWidget());
      if (!dialog) return;
      answered = true;
      answer(*dialog);
    });
    QWidget* focused = QApplication::focusWidget();
    EXPECT_NE(focused, nullptr);
    if (focused) QTest::keyClick(focused, key);
    QTest::qWait(0);  // a dialog that did not open leaves no answer waiting for a later test
    return answered;
  }
};

void Retype(TlxEdit97* edit, const QString& text) {
  edit->setFocus();
  edit->selectAll();
  if (text.isEmpty())
    QTest::keyClick(edit, Qt::Key_Delete);
  else
    QTest::keyClicks(edit, text);
}

TEST_F(FirstStartTest, AnEmptyConfigurationSaysWhatToDoAndItsButtonOpensPropertiesByKeyboard) {
  TfmMain& main = Open();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&main, kWindowWaitMs));
  FirstStartHint* hint = Hint();
  ASSERT_NE(hint, nullptr);
  EXPECT_TRUE(hint->isVisible());
  EXPECT_EQ(hint->labHint->text(), QStringLiteral("Set up your site: Web \u203a Properties"));
  EXPECT_FALSE(main.miConnect->isEnabled());
  // It stands over the empty editor, and stays there as the window changes size.
  EXPECT_EQ(hint->geometry(), Editor()->geometry());
  main.resize(main.width() + 120, main.height() + 90);
  EXPECT_TRUE(QTest::qWaitFor([&] { return hint->geometry() == Editor()->geometry(); }, 5000));
  EXPECT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(hint->btProperties));

  // Enter opens Properties; Cancel leaves the site as it was, and the hint with it.
  EXPECT_TRUE(PropertiesByKey(Qt::Key_Return, [](TfmWebProperties& dialog) { dialog.reject(); }));
  EXPECT_TRUE(hint->isVisible());
  EXPECT_FALSE(QFile::exists(ConfigPath()));

  // Space opens it too; a host and a news page saved, the hint is gone and Connect may go.
  // The button keeps the window's focus (the offscreen platform hands the activation back to no one).
  EXPECT_EQ(main.focusWidget(), static_cast<QWidget*>(hint->btProperties));
  main.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&main, kWindowWaitMs));
  EXPECT_TRUE(PropertiesByKey(Qt::Key_Space, [](TfmWebProperties& dialog) {
    dialog.PageControl->setCurrentWidget(dialog.tsServer);
    Retype(dialog.edHost, QStringLiteral("ftp.example.org"));
    dialog.PageControl->setCurrentWidget(dialog.tsNews);
    Retype(dialog.edDatafile, QStringLiteral("/news/index.html"));
    QTest::mouseClick(dialog.btOK, Qt::LeftButton);
  }));
  EXPECT_FALSE(hint->isVisible());
  EXPECT_TRUE(main.miConnect->isEnabled());
  EXPECT_TRUE(Editor()->isVisible());
  EXPECT_EQ(ReadConfig().at("Host"), "ftp.example.org");
  EXPECT_EQ(ReadConfig().at("Datafile"), "/news/index.html");
}

TEST_F(FirstStartTest, TheHintComesBackWhenTheSiteIsEmptiedAgain) {
  WriteConfig({{"Host", "ftp.example.org"}, {"Datafile", "/index.html"}});
  TfmMain& main = Open();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&main, kWindowWaitMs));
  ASSERT_NE(Hint(), nullptr);
  EXPECT_FALSE(Hint()->isVisible());
  EXPECT_NE(QApplication::focusWidget(), static_cast<QWidget*>(Hint()->btProperties));

  // Through the menu's key, as a user who knows it goes.
  bool answered = false;
  QTimer::singleShot(0, &main, [&] {
    auto* dialog = qobject_cast<TfmWebProperties*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    answered = true;
    dialog->PageControl->setCurrentWidget(dialog->tsServer);
    Retype(dialog->edHost, QString());
    QTest::mouseClick(dialog->btOK, Qt::LeftButton);
  });
  main.miWebProperties->trigger();
  EXPECT_TRUE(answered);
  EXPECT_EQ(ReadConfig().at("Host"), "");
  EXPECT_TRUE(Hint()->isVisible());
  EXPECT_EQ(Hint()->geometry(), Editor()->geometry());
}

// What "set up" means: a host, and a news page that names a file; over whichever editor is in use.
TEST_F(FirstStartTest, TheHintStandsWhileNoSiteIsSetUp) {
  struct Case {
    const char* Host;
    const char* Datafile;
    const char* SyntaxHighlight;
    bool Shown;
  };
  const Case cases[] = {
      {"", "/index.html", "FALSE", true},
      {"   ", "/index.html", "TRUE", true},
      {"ftp.example.org", "", "FALSE", true},
      {"ftp.example.org", "/news/", "TRUE", true},
      {"ftp.example.org", "/index.html", "TRUE", false},
      {"ftp.example.org", "news.html", "FALSE", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("Host \"") + c.Host + "\", Datafile \"" + c.Datafile + "\", " + c.SyntaxHighlight);
    WriteConfig({{"Host", c.Host}, {"Datafile", c.Datafile}, {"SyntaxHighlight", c.SyntaxHighlight}});
    TfmMain& main = Open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main, kWindowWaitMs));
    ASSERT_NE(Hint(), nullptr);
    EXPECT_EQ(Hint()->isVisible(), c.Shown);
    EXPECT_TRUE(Editor()->isVisible());
    if (c.Shown) {
      EXPECT_EQ(Hint()->geometry(), Editor()->geometry());
    }
    window.reset();
  }
}

}  // namespace
