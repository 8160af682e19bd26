// The window in a dark palette: the HTML editor's colours and every picture of the tool bars and
// menus follow the palette, also when it changes while the program runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include <QApplication>
#include <QMenu>
#include <QTimer>
#include <QTest>
#include <QToolButton>
#include <Qsci/qscilexerhtml.h>

#include "DarkLook.h"
#include "HtmlEditor.h"
#include "LinksForm.h"
#include "LogPage.h"
#include "MainWindowFixture.h"
#include "NewsForm.h"
#include "WebProperties.h"
#include "lxButton.h"
#include "lxContrast.h"
#include "lxEdit97.h"
#include "lxLsVw97.h"
#include "lxMemo97.h"
#include "lxShIcon.h"
#include "WindowWait.h"

namespace {

// A second dark look, darker fields and a bluish window, so that no rule fits one palette only.
QPalette BlackFieldPalette() {
  QPalette palette = DarkPalette();
  for (const auto group : {QPalette::Active, QPalette::Inactive}) {
    palette.setColor(group, QPalette::Window, QColor(0x1B, 0x1F, 0x27));
    palette.setColor(group, QPalette::Button, QColor(0x1B, 0x1F, 0x27));
    palette.setColor(group, QPalette::Base, Qt::black);
    palette.setColor(group, QPalette::Text, QColor(0xD0, 0xD0, 0xD0));
  }
  return palette;
}

// The application's palette for one test, and the one before it back afterwards.
class PaletteScope {
 public:
  PaletteScope() : Saved_(QApplication::palette()) {}
  ~PaletteScope() {
    QApplication::setPalette(Saved_);
    QApplication::processEvents();
  }
  PaletteScope(const PaletteScope&) = delete;
  PaletteScope& operator=(const PaletteScope&) = delete;

 private:
  QPalette Saved_;
};

QColor FromScintilla(long bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }

// The mean luminance of a picture's pixels, each weighed by how opaque it is; -1 for none.
double MeanOpaqueLuminance(const QImage& picture) {
  const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
  double sum = 0, weight = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb pixel = image.pixel(x, y);
      const double alpha = qAlpha(pixel) / 255.0;
      sum += RelativeLuminance(QColor(pixel)) * alpha;
      weight += alpha;
    }
  return weight == 0 ? -1 : sum / weight;
}

double LuminanceContrast(double one, double other) {
  return (std::max(one, other) + 0.05) / (std::min(one, other) + 0.05);
}

// Sets the application's palette, which reaches the widgets through the event loop, and waits
// until it has reached this one.
void SetPalette(const QPalette& palette, const QWidget& watched) {
  QApplication::setPalette(palette);
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return watched.palette().color(QPalette::Base) == palette.color(QPalette::Base); }, 10000));
}

int CountPixels(const QImage& image, const QColor& colour) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) count += image.pixelColor(x, y).rgb() == colour.rgb();
  return count;
}

// One sample of each category the highlighter names, in a line of HTML the user typed.
const QString kTyped = QStringLiteral("<p class=\"x\" width=10>&amp; <zork>text</zork></p><% asp %>");
struct Category {
  const char* Name;
  QString Sample;  // its first occurrence in the line
  QColor OnLight;  // the look on a light palette; invalid: the palette's text colour
  QColor Paper;    // invalid: the palette's field colour
};
const Category kCategories[] = {
    {"Reserved word", QStringLiteral("<p"), QColor(0x80, 0x00, 0xFF), {}},
    {"Unknown word", QStringLiteral("zork"), QColor(Qt::red), {}},
    {"Identifier", QStringLiteral("class"), QColor(0x23, 0x6B, 0x8E), {}},
    {"Value", QStringLiteral("\"x\""), QColor(0x00, 0x80, 0xFF), {}},
    {"Value (number)", QStringLiteral("10"), QColor(0x00, 0x80, 0xFF), {}},
    {"Symbol", QStringLiteral("="), {}, {}},
    {"Escape ampersand", QStringLiteral("&amp;"), QColor(0x00, 0xFF, 0x00), {}},
    {"Asp", QStringLiteral("asp"), QColor(Qt::black), QColor(Qt::yellow)},
    {"Text", QStringLiteral("text"), {}, {}},
};

class DarkWindow : public MainFormServerTest {
 protected:
  TfmMain& Connect(bool html) { return OpenConnectedNews(html); }

  PaletteScope palette;
};

// The colours the editor paints a category in, taken from the style of the sample's characters.
struct Look {
  QColor Text, Paper;
};
Look LookOf(THTMLEditor& editor, const QString& sample) {
  const qsizetype at = kTyped.indexOf(sample);
  EXPECT_GE(at, 0) << sample.toStdString();
  // The line is ASCII: characters and bytes are at the same places.
  const long style =
      editor.SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, static_cast<unsigned long>(at + sample.size() / 2));
  return {FromScintilla(editor.SendScintilla(QsciScintillaBase::SCI_STYLEGETFORE, style)),
          FromScintilla(editor.SendScintilla(QsciScintillaBase::SCI_STYLEGETBACK, style))};
}

TEST_F(DarkWindow, TheHtmlEditorsColoursFollowThePaletteAsItChanges) {
  TfmMain& main = Connect(true);
  THTMLEditor& editor = *main.NewsPage->meHTMLEditor;
  ASSERT_TRUE(editor.isVisible());
  editor.setFocus();
  QTest::keyClick(&editor, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(&editor, kTyped);
  ASSERT_EQ(editor.text(), kTyped);
  editor.SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0, -1);

  // Checks every category in the application's palette as it stands.
  const auto check = [&](const char* paletteName) {
    SCOPED_TRACE(paletteName);
    const QPalette colours = QApplication::palette();
    const QColor text = colours.color(QPalette::Text), base = colours.color(QPalette::Base);
    const bool dark = IsDarkPalette(colours);
    for (const Category& category : kCategories) {
      SCOPED_TRACE(category.Name);
      const Look look = LookOf(editor, category.Sample);
      EXPECT_EQ(look.Paper.name().toStdString(),
                (category.Paper.isValid() ? category.Paper : base).name().toStdString());
      const QColor onLight = category.OnLight.isValid() ? category.OnLight : text;
      if (!dark) {
        EXPECT_EQ(look.Text.name().toStdString(), onLight.name().toStdString());
        continue;
      }
      EXPECT_GE(ContrastRatio(look.Text, look.Paper), 4.5)
          << look.Text.name().toStdString() << " on " << look.Paper.name().toStdString();
      // A matching colour: the hue of the light look, where it has one.
      if (onLight.hslSaturation() > 0 && look.Text.hslSaturation() > 0) {
        const int apart = std::abs(look.Text.hslHue() - onLight.hslHue());
        EXPECT_LE(std::min(apart, 360 - apart), 4) << look.Text.name().toStdString();
      }
    }
    EXPECT_EQ(FromScintilla(editor.SendScintilla(QsciScintillaBase::SCI_GETCARETFORE)).name().toStdString(),
              text.name().toStdString());
    // What the user sees: the field below the text in the field colour, the selection in the
    // palette's highlight.
    QTest::keyClick(&editor, Qt::Key_A, Qt::ControlModifier);
    const QImage shown = editor.viewport()->grab().toImage();
    EXPECT_EQ(shown.pixelColor(shown.width() - 4, shown.height() - 4).name().toStdString(), base.name().toStdString());
    EXPECT_GT(CountPixels(shown, colours.color(QPalette::Active, QPalette::Highlight)), 50);
    QTest::keyClick(&editor, Qt::Key_End);
  };
  check("light");
  const QPalette light = QApplication::palette();
  SetPalette(DarkPalette(), editor);
  check("dark");
  SetPalette(BlackFieldPalette(), editor);
  check("black fields");
  SetPalette(light, editor);
  check("light again");
}

// Each picture that draws itself from the application's palette: the menus' and the tool bars'.
struct Picture {
  std::string Where;
  QIcon Icon;
  QWidget* DrawnOn;
  QList<QPalette::ColorRole> Under;  // the colours of the widget it is drawn on
};
std::vector<Picture> Pictures(TfmMain& main) {
  std::vector<Picture> pictures;
  for (QToolButton* button : main.findChildren<QToolButton*>()) {
    if (button->icon().isNull() || button->objectName().startsWith(QLatin1String("qt_"))) continue;
    pictures.push_back(
        {button->objectName().toStdString(), button->icon(), button, {QPalette::Button, QPalette::Window}});
  }
  for (QMenu* menu : main.findChildren<QMenu*>())
    for (QAction* action : menu->actions()) {
      if (action->icon().isNull()) continue;
      pictures.push_back({(menu->title() + QLatin1String(" > ") + action->text()).toStdString(),
                          action->icon(),
                          menu,
                          {QPalette::Window, QPalette::Base}});
    }
  return pictures;
}

TEST_F(DarkWindow, EveryPictureOfTheToolBarsAndMenusStandsOutOnADarkPalette) {
  TfmMain& main = Open();
  const std::vector<Picture> pictures = Pictures(main);
  std::set<std::string> names;
  for (const Picture& picture : pictures) names.insert(picture.Where);
  for (const char* button : {"tbBOLD", "tbUNDERLINE", "tbKURSIV", "tbBREAK", "tbHREF", "btNewPost", "btFirstLink"})
    EXPECT_TRUE(names.count(button)) << button << " is not among the pictures";

  // On the light palette the pictures are the ones the program comes with, unchanged.
  const QImage boldOnLight = main.NewsPage->tbBOLD->icon().pixmap(16).toImage();
  EXPECT_EQ(boldOnLight,
            QIcon::fromTheme(QStringLiteral("format-text-bold"), QIcon(QStringLiteral(":/pictures/bold.svg")))
                .pixmap(16)
                .toImage());

  for (const QPalette& dark : {DarkPalette(), BlackFieldPalette()}) {
    SetPalette(dark, main);
    for (const Picture& picture : pictures) {
      SCOPED_TRACE(picture.Where);
      const double mean = MeanOpaqueLuminance(picture.Icon.pixmap(16, QIcon::Normal).toImage());
      ASSERT_GE(mean, 0);
      // Pictures, as the guidelines ask of graphics: 3:1.
      for (const QPalette::ColorRole role : picture.Under) {
        const QColor under = picture.DrawnOn->palette().color(role);
        EXPECT_GE(LuminanceContrast(mean, RelativeLuminance(under)), 3.0) << "on " << under.name().toStdString();
      }
    }
    // The button on the screen shows the readable picture too.
    QToolButton* bold = main.NewsPage->tbBOLD;
    const QImage shown = bold->grab().toImage();
    const QColor face = bold->palette().color(QPalette::Window);
    double best = 1;
    for (int y = 0; y < shown.height(); ++y)
      for (int x = 0; x < shown.width(); ++x) best = std::max(best, ContrastRatio(shown.pixelColor(x, y), face));
    EXPECT_GE(best, 4.5) << "the B button shows no light strokes";
  }
}

// The colour most of a widget's pixels have (its background), and the strongest contrast any
// pixel reaches against it (its text).
struct Shown {
  QColor Background;
  double Strongest = 1;
};
Shown ShownBy(QWidget& widget) {
  const QImage image = widget.grab().toImage();
  std::map<QRgb, int> counts;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) ++counts[image.pixel(x, y)];
  if (counts.empty()) return {};
  const auto most =
      std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
  Shown shown{QColor(most->first)};
  for (const auto& [pixel, count] : counts)
    shown.Strongest = std::max(shown.Strongest, ContrastRatio(QColor(pixel), shown.Background));
  return shown;
}

// The icon control's standard pictures (drives, folders, the start menu's) read on a dark window too.
TEST(ShellPictures, StandOutOnADarkPalette) {
  PaletteScope palette;
  QApplication::setPalette(BlackFieldPalette());
  const QColor window = QApplication::palette().color(QPalette::Window);
  int shown = 0;
  for (int number = 0; number <= 42; ++number) {
    const QIcon picture = ShellStandardIcon(number);
    if (picture.isNull()) continue;
    ++shown;
    const double mean = MeanOpaqueLuminance(picture.pixmap(32).toImage());
    EXPECT_GE(LuminanceContrast(mean, RelativeLuminance(window)), 3.0) << "picture " << number;
  }
  EXPECT_GT(shown, 20);
}

// Checks that a widget is drawn dark and, when it holds text, that the text reads on it.
void ExpectDrawnDark(QWidget& widget, bool holdsText) {
  SCOPED_TRACE(widget.objectName().toStdString());
  ASSERT_TRUE(widget.isVisible());
  const Shown shown = ShownBy(widget);
  // Darker than a mid grey (#595959): the dark field, window or tab page, never the light ones.
  EXPECT_LT(RelativeLuminance(shown.Background), 0.1) << shown.Background.name().toStdString();
  // Text as the guidelines ask; greyed text of a disabled field still reads at 3:1.
  if (holdsText) {
    EXPECT_GE(shown.Strongest, widget.isEnabled() ? 4.5 : 3.0);
  }
}

// Every field, list and the log are drawn in the dark palette's colours once it is set while the
// window is open, with their text readable on them.
TEST_F(DarkWindow, TheFieldsListsAndLogFollowAPaletteChangedWhileOpen) {
  TfmMain& main = Connect(false);
  SetPalette(DarkPalette(), main);
  TNewsPage& news = *main.NewsPage;
  main.PageControl->setCurrentWidget(main.tsNews);
  for (QWidget* field :
       std::vector<QWidget*>{news.edDate, news.edTime, news.edName, news.edTitle, news.meText, news.edSubline})
    ExpectDrawnDark(*field, true);
  // The link pages are not connected: the list and the fields are empty and disabled.
  main.PageControl->setCurrentWidget(main.tsLinks);
  ExpectDrawnDark(*main.LinksPage->lvFileItems, false);
  ExpectDrawnDark(*main.LinksPage->edLinkTitle, false);
  main.PageControl->setCurrentWidget(main.tsLogfile);
  ExpectDrawnDark(*main.lbLogfile, true);
}

// The Properties dialog, open as the palette turns dark.
TEST_F(DarkWindow, ThePropertiesDialogFollowsAPaletteChangedWhileOpen) {
  TfmMain& main = Open();
  bool answered = false;
  QTimer::singleShot(0, &main, [&] {
    auto* dialog = qobject_cast<TfmWebProperties*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    answered = true;
    SetPalette(DarkPalette(), *dialog->edHost);
    for (QWidget* field : std::vector<QWidget*>{dialog->edHost, dialog->edUsername, dialog->edFTPTimeout})
      ExpectDrawnDark(*field, true);
    ExpectDrawnDark(*dialog, true);
    dialog->PageControl->setCurrentWidget(dialog->tsNews);
    ExpectDrawnDark(*dialog->edDatafile, true);
    ExpectDrawnDark(*dialog->btSelectFile, false);
    dialog->reject();
  });
  main.miWebProperties->trigger();
  EXPECT_TRUE(answered);
}

}  // namespace
