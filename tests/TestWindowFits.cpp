// The main window on its screen: a stored place of the preview pane never squeezes the editor (the
// window grows for the pane, as far as the screen allows), and the whole window, frame and status
// bar included, lies on the screen it opens on, also on a small screen at twice the scale.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDockWidget>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTemporaryFile>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include "HtmlEditor.h"
#include "MainWindowFixture.h"
#include "NewsForm.h"
#include "PreviewPane.h"
#include "lxEdit97.h"
#include "WindowWait.h"

namespace {

constexpr int kWaitMs = 10000;

std::string Text(const QRect& r) {
  return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
         std::to_string(r.height());
}

QRect OnScreen(const QWidget* widget) { return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()); }

QRect Room(const TfmMain& main) { return main.screen()->availableGeometry(); }

// The window manager may frame the window a moment after it shows; the frame is waited for.
bool FrameOnScreen(const TfmMain& main) {
  return QTest::qWaitFor([&] { return Room(main).contains(main.frameGeometry()); }, kWaitMs);
}

// What a squeezed editor shows: a label drawn over a field, a tool row cut into its overflow arrow.
void ExpectEditorWhole(const TfmMain& main) {
  const TNewsPage& page = *main.NewsPage;
  const QList<const QWidget*> fields{page.edDate,  page.edTime,    page.edName,
                                     page.edTitle, page.edSubline, page.meHTMLEditor};
  for (const QLabel* label : page.findChildren<QLabel*>()) {
    if (!label->isVisible() || label->text().isEmpty() || label == page.Label6) continue;
    const QRect at = OnScreen(label);
    for (const QWidget* field : fields) {
      if (!field->isVisible()) continue;
      EXPECT_FALSE(at.intersects(OnScreen(field)))
          << label->text().toStdString() << " at " << Text(at) << " over " << field->objectName().toStdString()
          << " at " << Text(OnScreen(field));
    }
  }
  for (const QToolBar* bar : main.findChildren<QToolBar*>())
    for (const QToolButton* button : bar->findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly)) {
      if (button->objectName() != QLatin1String("qt_toolbar_ext_button")) continue;
      EXPECT_FALSE(button->isVisible()) << bar->objectName().toStdString() << " is cut off";
    }
  EXPECT_GE(main.centralWidget()->width(), 497) << "narrower than in the smallest window";
}

class WindowFits : public MainFormTest {};

// A place stored at the last exit, with the pane open or closed then, in the window's smallest size:
// wherever the pane docks, the editor stays whole, the pane's close button lies in the window, and
// the window grew for the pane as far as its screen allows (a pane wider than the screen takes
// what the editor leaves).
TEST_F(WindowFits, AStoredPlaceOfThePreviewNeverSqueezesTheEditor) {
  struct Case {
    const char* Place;
    bool Across;  // the pane lies above or below the editor
  };
  for (const Case& c :
       {Case{"right 0 1 0 0 700 400", false}, Case{"right 0 0 0 0 700 400", false}, Case{"left 0 1 0 0 640 300", false},
        Case{"bottom 0 0 0 0 600 500", true}, Case{"right 0 1 0 0 5000 400", false}}) {
    SCOPED_TRACE(c.Place);
    WriteConfig({{"SyntaxHighlight", "TRUE"},
                 {"PreviewPlace", c.Place},
                 {"Left", "0"},
                 {"Top", "0"},
                 {"Width", "497"},
                 {"Height", "426"}});
    TfmMain& main = Open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main, kWindowWaitMs));
    if (!main.dkPreview->isVisible()) {
      // The key reaches the window's commands once the window has the keyboard.
      main.activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(&main, kWindowWaitMs));
      QTest::keyClick(main.NewsPage->edName, Qt::Key_F9);
    }
    ASSERT_TRUE(main.dkPreview->isVisible());
    ASSERT_FALSE(main.dkPreview->isFloating());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          return main.dkPreview->width() > 100 &&
                 !main.centralWidget()->geometry().intersects(main.dkPreview->geometry());
        },
        kWaitMs))
        << Text(main.centralWidget()->geometry()) << " and " << Text(main.dkPreview->geometry()) << " in "
        << Text(main.geometry());
    const QWidget* close = main.dkPreview->findChild<QWidget*>(QStringLiteral("qt_dockwidget_closebutton"));
    ASSERT_NE(close, nullptr);
    const QStringList numbers = QString::fromLatin1(c.Place).split(QLatin1Char(' '));
    const int stored = (c.Across ? numbers[6] : numbers[5]).toInt();
    const auto pane = [&] { return c.Across ? main.dkPreview->height() : main.dkPreview->width(); };
    const auto frame = [&] { return c.Across ? main.frameGeometry().height() : main.frameGeometry().width(); };
    const auto room = [&] { return c.Across ? Room(main).height() : Room(main).width(); };
    // On X the window manager gives the window its new size a moment later, on a busy machine
    // many moments: the checks below wait until it has, the pane's share included.
    (void)QTest::qWaitFor(
        [&] {
          return main.centralWidget()->width() >= 497 && OnScreen(&main).contains(OnScreen(close)) &&
                 OnScreen(&main).contains(OnScreen(main.dkPreview)) && Room(main).contains(main.frameGeometry()) &&
                 (pane() >= stored - 8 || frame() >= room() - 8);
        },
        kWaitMs);
    QApplication::processEvents();

    ExpectEditorWhole(main);
    EXPECT_TRUE(close->isVisible());
    EXPECT_TRUE(OnScreen(&main).contains(OnScreen(close)))
        << Text(OnScreen(close)) << " outside " << Text(OnScreen(&main));
    EXPECT_TRUE(OnScreen(&main).contains(OnScreen(main.dkPreview))) << Text(OnScreen(main.dkPreview));
    EXPECT_TRUE(FrameOnScreen(main)) << Text(main.frameGeometry()) << " on " << Text(Room(main));
    // A narrow pane that gave way still shows its button whole, under the check box rather than
    // beside it (one under the editor may keep no more than its title on a screen that small).
    const QPushButton* open = main.Preview->btOpenInBrowser;
    if (!c.Across) {
      EXPECT_GE(open->width(), open->minimumSizeHint().width());
      EXPECT_TRUE(OnScreen(main.Preview).contains(OnScreen(open)))
          << Text(OnScreen(open)) << " outside " << Text(OnScreen(main.Preview));
    }

    // The pane got its size, or the window all the screen gives it.
    EXPECT_TRUE(pane() >= stored - 8 || frame() >= room() - 8)
        << "pane " << pane() << " of " << stored << ", window " << frame() << " of " << room();
    EXPECT_TRUE((c.Across ? main.height() > 426 : main.width() > 497) || frame() >= room() - 8);

    // Closed again, the window may be as small as it was designed (or as its screen is).
    main.dkPreview->close();
    EXPECT_EQ(main.minimumWidth(), 497);
    EXPECT_LE(main.minimumHeight(), 402);
    window.reset();
  }
}

// A window stored larger than the screen, or at a place off it: the whole frame, the status bar
// with it, lies on the screen; the window's smallest size gives way to a screen smaller than it.
class WindowOnScreen : public MainFormTest {
 public:
  void Check(const Settings& bounds) {
    WriteConfig(bounds);
    TfmMain& main = Open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main, kWindowWaitMs));
    EXPECT_TRUE(FrameOnScreen(main)) << Text(main.frameGeometry()) << " on " << Text(Room(main));
    EXPECT_TRUE(Room(main).contains(OnScreen(main.statusBar())))
        << Text(OnScreen(main.statusBar())) << " on " << Text(Room(main));
    EXPECT_TRUE(main.statusBar()->isVisible());
    window.reset();
  }
};

TEST_F(WindowOnScreen, TheWholeFrameAndStatusBarLieOnTheScreen) {
  if (!qEnvironmentVariableIsEmpty("BREVILO_TEST_SCALED")) {
    ASSERT_LE(QGuiApplication::primaryScreen()->availableGeometry().height(), 400);  // 800 pixels at twice the scale
  }
  for (const Settings& bounds :
       {Settings{}, Settings{{"Left", "0"}, {"Top", "0"}, {"Width", "2600"}, {"Height", "1700"}},
        Settings{{"Left", "300"}, {"Top", "300"}, {"Width", "600"}, {"Height", "500"}}}) {
    SCOPED_TRACE(bounds.empty() ? std::string("as designed") : bounds.at("Width") + "x" + bounds.at("Height"));
    Check(bounds);
  }
}

// The window's cases once more at QT_SCALE_FACTOR=2 on a screen 800 pixels high, too small for the
// window's smallest size and for the pane beside the editor: on X, the screen of run-on-x.sh; on
// the offscreen platform, one of that size.
TEST(WindowAtScale, TheWindowFitsASmallScreenAtTwiceTheScale) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
  env.insert(QStringLiteral("BREVILO_TEST_SCALED"), QStringLiteral("1"));
  QTemporaryFile screens;
  if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
    ASSERT_TRUE(screens.open());
    screens.write(
        R"({"screens": [{"name": "small", "x": 0, "y": 0, "width": 1280, "height": 800, "logicalDpi": 96, "dpr": 1}]})");
    screens.close();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + screens.fileName());
  } else {
    ASSERT_EQ(QGuiApplication::primaryScreen()->geometry().height(), 800) << "run-on-x.sh's screen";
  }
  QProcess child;
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_filter=WindowFits.*:WindowOnScreen.*")});
  ASSERT_TRUE(child.waitForFinished(120000));
  const QByteArray output = child.readAll();
  EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
  EXPECT_TRUE(output.contains("[  PASSED  ] 2 tests")) << output.toStdString();
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  PreparePreviewEngine();
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
