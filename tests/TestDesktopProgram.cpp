// The programs as a desktop installs them: --help and --version answer without a display, the
// window and the tray take the icon of the installed theme, and the main window on the sample
// site is the screenshot the AppStream data shows.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "MainWindowFixture.h"
#include "Pictures.h"

namespace {

TEST(CommandLine, HelpAndVersionAnswerWithoutADisplayAndEnd) {
  const struct {
    const char* Program;
    const char* Option;
    QStringList Shown;
  } cases[] = {
      {BREVILO_PROGRAM, "--version", {"brevilo " BREVILO_VERSION "\n"}},
      {BREVILO_PROGRAM, "--help", {"Usage: brevilo", "--help", "--version", "BREVILO_CONFIG_DIR"}},
      {BREVILO_PROGRAM, "-h", {"Usage: brevilo", "BREVILO_CONFIG_DIR"}},
      {BREVILO_PAGES_TOOL, "--version", {"brevilo-pages " BREVILO_VERSION "\n"}},
      {BREVILO_PAGES_TOOL, "--help", {"brevilo-pages --version"}},
  };
  // The X platform with no display to reach: a program that opened a window would fail here.
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.remove(QStringLiteral("DISPLAY"));
  environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Program) + " " + c.Option);
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QString::fromUtf8(c.Program), {QString::fromLatin1(c.Option)});
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
    const QString shown = QString::fromUtf8(process.readAllStandardOutput());
    for (const QString& part : c.Shown) EXPECT_TRUE(shown.contains(part)) << shown.toStdString();
    EXPECT_EQ(process.readAllStandardError(), QByteArray());
  }
}

QImage Drawn(const QIcon& icon) { return icon.pixmap(48, 48).toImage().convertToFormat(QImage::Format_ARGB32); }

// An icon theme folder like the one the install step fills: hicolor with the program's SVG.
class InstalledTheme : public MainFormTest {
 protected:
  void SetUp() override {
    const QString apps = themes.path() + QStringLiteral("/hicolor/scalable/apps");
    ASSERT_TRUE(QDir().mkpath(apps));
    ASSERT_TRUE(QFile::copy(QStringLiteral(BREVILO_ICON), apps + QStringLiteral("/" BREVILO_APP_ID ".svg")));
    QFile index(themes.path() + QStringLiteral("/hicolor/index.theme"));
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    index.write(
        "[Icon Theme]\nName=Hicolor\nDirectories=scalable/apps\n\n"
        "[scalable/apps]\nSize=48\nMinSize=8\nMaxSize=512\nType=Scalable\n");
    savedPaths = QIcon::themeSearchPaths();
    savedTheme = QIcon::themeName();
  }
  void TearDown() override {
    window.reset();
    QIcon::setThemeSearchPaths(savedPaths);
    QIcon::setThemeName(savedTheme);
  }
  QTemporaryDir themes;
  QStringList savedPaths;
  QString savedTheme;
};

TEST_F(InstalledTheme, TheWindowAndTheTrayShowTheInstalledIconElseTheBundledOne) {
  const QImage installed = Drawn(QIcon(QStringLiteral(BREVILO_ICON)));
  const QImage bundled = Drawn(ProgramIcon());
  ASSERT_NE(installed, bundled);

  QIcon::setThemeSearchPaths({QStringLiteral("/nonexistent")});
  QIcon::setThemeName(QStringLiteral("hicolor"));
  TfmMain* main = &Open();
  EXPECT_EQ(Drawn(main->windowIcon()), bundled);
  EXPECT_EQ(Drawn(main->TrayIcon->icon()), bundled);
  window.reset();

  QIcon::setThemeSearchPaths({themes.path()});
  main = &Open();
  EXPECT_EQ(Drawn(main->windowIcon()), installed);
  EXPECT_EQ(Drawn(main->TrayIcon->icon()), installed);
}

// On a real X server, the news page of the sample site as a user sees it after connecting.
TEST_F(MainFormServerTest, TheNewsPageOfTheSampleSiteIsTheProgramsScreenshot) {
  TfmMain& main = Open();
  main.resize(760, 540);
  main.btConnect->click();
  ASSERT_TRUE(main.newsConnected());
  QTest::qWait(100);
  const QImage shot = main.grab().toImage();
  EXPECT_EQ(shot.size(), main.size() * main.devicePixelRatio());
  if (QGuiApplication::platformName() != QStringLiteral("xcb")) return;
  ASSERT_TRUE(QDir().mkpath(QStringLiteral(BREVILO_SCREENSHOTS)));
  EXPECT_TRUE(shot.save(QStringLiteral(BREVILO_SCREENSHOTS "/main-window.png")));
}

}  // namespace
