// The flat edit, memo and rich edit and the flat button on real widgets: what their borders,
// colours and captions look like in each state, how the edit's height follows its font, and which
// input clicks the button.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

#include "QtPrinters.h"
#include "lxButton.h"
#include "lxDBData.h"
#include "lxDBSour.h"
#include "lxEdit97.h"
#include "lxMemo97.h"
#include "lxRiEd97.h"
#include "WindowWait.h"

namespace {

// System colours that all differ, so that every ring of a border can be told apart.
const QColor kFace(200, 200, 190);    // the form, the flat frame and disabled controls
const QColor kWindow(255, 255, 255);  // enabled controls and the innermost ring
const QColor kDark(128, 128, 128);    // top and left of a sunken edge
const QColor kLight(245, 245, 235);   // bottom and right of a sunken edge
const QColor kButtonText(0, 0, 0);
const QColor kGrayText(100, 100, 110);  // a disabled caption
const QColor kYellow(255, 255, 0);      // a colour the form gives a control

// The widgets under test get fixed colours from here, so the pixel checks below compare against
// known values and not against the desktop theme. Button is set apart from Window on purpose: a
// face painted from the Button role would come out as (180, 190, 200) and fail each comparison
// with kFace.
QPalette TestPalette() {
  QPalette palette;
  palette.setColor(QPalette::Window, kFace);
  palette.setColor(QPalette::Base, kWindow);
  palette.setColor(QPalette::Dark, kDark);
  palette.setColor(QPalette::Light, kLight);
  palette.setColor(QPalette::Midlight, QColor(225, 225, 225));
  palette.setColor(QPalette::Shadow, QColor(30, 30, 30));
  palette.setColor(QPalette::Button, QColor(180, 190, 200));  // no face of ours shows it
  palette.setColor(QPalette::ButtonText, kButtonText);
  palette.setColor(QPalette::WindowText, QColor(10, 10, 10));
  palette.setColor(QPalette::Highlight, QColor(0, 0, 220));
  // This has to come after the general ButtonText entry above. setColor without a colour group
  // writes all groups, so in the opposite order the disabled caption would turn black again.
  palette.setColor(QPalette::Disabled, QPalette::ButtonText, kGrayText);
  return palette;
}

std::string Name(const QColor& color) { return color.name().toStdString(); }

// How the control's 3-pixel border reads: "flat", "sunken", or the colours found.
std::string Border(QWidget* control) {
  // Renders the control into an image and reads single pixels from it. The outer ring is sampled
  // in the middle of each side, away from the corners where dark and light edges meet; the second
  // and third rings are sampled on the left side only, at x = 1 and x = 2.
  const QImage image = control->grab().toImage();
  const int w = image.width();
  const int h = image.height();
  const QColor top = image.pixelColor(w / 2, 0), left = image.pixelColor(0, h / 2);
  const QColor bottom = image.pixelColor(w / 2, h - 1), right = image.pixelColor(w - 1, h / 2);
  const QColor middle = image.pixelColor(1, h / 2), inner = image.pixelColor(2, h / 2);
  if (middle == kFace && inner == kWindow) {
    if (top == kFace && left == kFace && bottom == kFace && right == kFace) return "flat";
    if (top == kDark && left == kDark && bottom == kLight && right == kLight) return "sunken";
  }
  // Any other mix is returned as text with its colours, so a failed comparison with "flat" or
  // "sunken" prints which ring was wrong.
  return "top " + Name(top) + " left " + Name(left) + " bottom " + Name(bottom) + " right " + Name(right) + " middle " +
         Name(middle) + " inner " + Name(inner);
}

// The background well inside the control, clear of its text.
QColor Interior(QWidget* control) {
  // Eight pixels from the right and six from the bottom lies past the 3-pixel border and away from
  // the short texts, which start at the left. Longer test texts could run into this point.
  return control->grab().toImage().pixelColor(control->width() - 8, control->height() - 6);
}

// Moves the pointer over `control` and waits until the control has seen it come in: a window
// system reports a pointer move a moment later, not within the call.
void Hover(QWidget* control, QPoint pos = {}) {
  // A null point stands for the centre. QPoint(0, 0) is null too, so the top left pixel cannot be
  // asked for; pass a neighbouring point such as (1, 1) instead.
  QTest::mouseMove(control, pos.isNull() ? control->rect().center() : pos);
  EXPECT_TRUE(QTest::qWaitFor([control] { return control->underMouse(); }))
      << control->metaObject()->className() << " never saw the pointer come in";
}

// Passes the mouse over each control and leaves it on `rest`, so that no control stays hot from
// where the pointer happened to be when the form appeared.
void RestMouse(std::initializer_list<QWidget*> controls, QWidget* rest) {
  // Each control gets both an enter and a leave, because the pointer goes straight on to the next
  // one. The last move to `rest` takes it off the final control in the list.
  for (QWidget* control : controls) Hover(control);
  Hover(rest);
}

// Changes one role in a copy of the control's current palette. Setting it on the control marks
// Base as the control's own choice, which a palette set on the parent later does not override;
// FollowsAPaletteTheFormTakesLater relies on that.
void GiveBase(QWidget* control, const QColor& color) {
  QPalette palette = control->palette();
  palette.setColor(QPalette::Base, color);
  control->setPalette(palette);
}

// A shown, active form with the three flat controls and a plain edit that takes the focus away.
class FlatForm : public ::testing::Test {
 protected:
  void SetUp() override {
    form.setPalette(TestPalette());
    auto* layout = new QVBoxLayout(&form);
    for (QWidget* control : Controls()) layout->addWidget(control);
    layout->addWidget(elsewhere);
    edit->setText("Edit");
    memo->setPlainText("Memo");
    rich->setPlainText("Rich");
    form.show();
    form.activateWindow();
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on to check
    // focus looks in a window that never became active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form, kWindowWaitMs));
    // The tests start from controls that are neither focused nor hot, since either state alone
    // sinks the border.
    elsewhere->setFocus();
    RestMouse({edit, memo, rich}, elsewhere);
  }

  std::vector<QWidget*> Controls() const { return {edit, memo, rich}; }

  // The form must stay declared before the controls: members are initialised in this order and
  // each control takes &form as its parent. The form also owns them and deletes them in its
  // destructor, so the fixture has no clean-up of its own.
  QWidget form;
  TlxEdit97* edit = new TlxEdit97(&form);
  TlxMemo97* memo = new TlxMemo97(&form);
  TlxRichEdit97* rich = new TlxRichEdit97(&form);
  QLineEdit* elsewhere = new QLineEdit(&form);
};

TEST_F(FlatForm, TheBorderSinksWhileHotOrFocused) {
  for (QWidget* control : Controls()) {
    SCOPED_TRACE(control->metaObject()->className());
    EXPECT_EQ(Border(control), "flat");
    Hover(control);
    EXPECT_EQ(Border(control), "sunken");
    Hover(elsewhere);
    EXPECT_EQ(Border(control), "flat");

    // From here the focus alone holds the border down, as the pointer was moved to `elsewhere`
    // just before. The hot and the focused state are thus shown to work separately, then together.
    control->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(Border(control), "sunken");
    // The mouse passing over and away again leaves the focused control sunken.
    Hover(control);
    Hover(elsewhere);
    EXPECT_EQ(Border(control), "sunken");
    elsewhere->setFocus();
    EXPECT_EQ(Border(control), "flat");
  }
}

TEST_F(FlatForm, DisablingShowsTheButtonFaceAndEnablingTheWindowColour) {
  for (QWidget* control : Controls()) {
    SCOPED_TRACE(control->metaObject()->className());
    GiveBase(control, kYellow);
    EXPECT_EQ(Interior(control), kYellow);
    // The innermost ring keeps the window colour whatever the control's own colour.
    EXPECT_EQ(Border(control), "flat");

    control->setEnabled(false);
    EXPECT_EQ(Interior(control), kFace);
    EXPECT_EQ(Border(control), "flat");
    control->setEnabled(true);
    // The yellow from GiveBase does not come back. Disabling and enabling replaces the control's
    // own colour with the window colour, so code that wants a special colour has to set it again
    // after enabling.
    EXPECT_EQ(Interior(control), kWindow);
  }
}

TEST_F(FlatForm, BoundControlsTakeTheirColourFromTheirRecordAlsoWhileTheFormIsDisabled) {
  TlxDBData data;
  TlxDBSource source;
  source.SetDBData(&data);
  source.DBFields().Add("Title");
  source.DBFields().Add("Text");
  source.Loaded();
  auto* designedDisabled = new TlxEdit97(&form);
  form.layout()->addWidget(designedDisabled);
  // Disabled by its own flag, unlike the others, which later lose their enabled state only through
  // the form. Qt keeps the two apart: enabling the form again does not enable a control that was
  // disabled explicitly.
  designedDisabled->setEnabled(false);
  edit->SetDBField("Title");
  designedDisabled->SetDBField("Title");
  memo->SetDBField("Text");
  for (TlxEdit97* bound : {edit, designedDisabled}) bound->SetDBSource(&source);
  memo->SetDBSource(&source);
  // A child created after its parent was shown does not appear by itself, so it is shown here
  // before its pixels are read.
  designedDisabled->show();
  const std::vector<QWidget*> bound = {edit, memo, designedDisabled};
  // The source has fields but no record yet, so even the enabled controls show the button face: a
  // bound control has nothing to edit at this point.
  for (QWidget* control : bound) EXPECT_EQ(Interior(control), kFace) << control->metaObject()->className();

  // The new record gives the two enabled controls the window colour. The control with its own
  // disabled flag stays at the face colour, so a record alone is not enough.
  source.Append();
  EXPECT_EQ(Interior(edit), kWindow);
  EXPECT_EQ(Interior(memo), kWindow);
  EXPECT_EQ(Interior(designedDisabled), kFace);

  // A transfer disables the whole form; its controls keep their colour meanwhile, and a record
  // lost meanwhile shows once the form is enabled again.
  form.setEnabled(false);
  // The edit is disabled here through its parent, yet keeps its colour. That differs from calling
  // setEnabled(false) on the control itself, which shows the face at once in the test above.
  EXPECT_EQ(Interior(edit), kWindow);
  // Removes the only record while the form is disabled. The colours are compared only after the
  // form is enabled again, when all three controls must have caught up with the missing record.
  source.Delete();
  form.setEnabled(true);
  for (QWidget* control : bound) EXPECT_EQ(Interior(control), kFace) << control->metaObject()->className();
}

// Each control reaches its expected colour by a different way: the enabled edit takes the new Base
// (30, 30, 30), the disabled memo the new Window (53, 53, 53), and the rich edit keeps the yellow
// set on it beforehand. The edit's outer and innermost rings must follow the new palette as well,
// not only its interior.
TEST_F(FlatForm, FollowsAPaletteTheFormTakesLater) {
  GiveBase(rich, kYellow);
  memo->setEnabled(false);
  QPalette dark;
  dark.setColor(QPalette::Window, QColor(53, 53, 53));
  dark.setColor(QPalette::Base, QColor(30, 30, 30));
  form.setPalette(dark);
  QApplication::processEvents();

  EXPECT_EQ(Interior(edit), QColor(30, 30, 30));
  EXPECT_EQ(Interior(memo), QColor(53, 53, 53));
  EXPECT_EQ(Interior(rich), kYellow);  // the form's own choice stays
  const QImage border = edit->grab().toImage();
  EXPECT_EQ(border.pixelColor(0, 0), QColor(53, 53, 53));
  EXPECT_EQ(border.pixelColor(2, edit->height() / 2), QColor(30, 30, 30));
}

TEST(FlatEdit, HeightFollowsTheFont) {
  QWidget host;
  auto* placed = new TlxEdit97(&host);  // placed by hand
  auto* laidOut = new TlxEdit97(&host);
  auto* layout = new QVBoxLayout;
  layout->addWidget(laidOut);
  layout->addStretch();
  host.setLayout(layout);
  // Both fonts come from the same system font and differ only in point size, so a change in height
  // can come only from the size. The expected heights are computed from font metrics because the
  // pixel values vary between systems.
  QFont small = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  small.setPointSize(8);
  QFont large = small;
  large.setPointSize(12);

  for (TlxEdit97* edit : {placed, laidOut}) edit->setFont(small);
  host.show();
  const int smallText = QFontMetrics(small).height();
  // The 6 is the 3-pixel border counted at the top and at the bottom. A font whose text is 13
  // pixels high would give an edit of 13 + 6 = 19 pixels.
  EXPECT_EQ(FlatEditHeight(small), smallText + 6);
  EXPECT_EQ(placed->height(), smallText + 6);
  EXPECT_EQ(laidOut->height(), smallText + 6);

  for (TlxEdit97* edit : {placed, laidOut}) edit->setFont(large);
  // A layout applies changed size hints later, through the event loop. Activating it by hand
  // settles the geometry now; without this laidOut could still have its old height in the checks
  // below.
  layout->activate();
  const int growth = QFontMetrics(large).height() - smallText;
  EXPECT_GT(growth, 0);
  EXPECT_EQ(placed->height(), smallText + 6 + growth);
  EXPECT_EQ(laidOut->height(), smallText + 6 + growth);

  // Loaded() must leave a height that already fits the font as it is, and not add the border or
  // the growth a second time.
  placed->Loaded();
  EXPECT_EQ(placed->height(), smallText + 6 + growth);
}

TEST(FlatEdit, OtherBorderStylesGiveQtsOwnFrameAndTheHeightFromCreation) {
  QWidget host;
  host.setPalette(TestPalette());
  auto* edit = new TlxEdit97(&host);
  auto* plain = new QLineEdit(&host);
  plain->move(0, 40);
  host.resize(200, 100);
  host.show();
  ASSERT_EQ(edit->BorderStyle(), lxbsWin97);
  EXPECT_FALSE(edit->hasFrame());
  EXPECT_EQ(Border(edit), "flat");

  edit->SetBorderStyle(lxbsSingle);
  EXPECT_TRUE(edit->hasFrame());
  EXPECT_EQ(edit->height(), plain->sizeHint().height());
  EXPECT_EQ(edit->height(), edit->SavedHeight());
  // Images are equal only if their sizes are, so the plain edit takes the flat edit's size before
  // the two are compared pixel by pixel.
  plain->resize(edit->size());
  EXPECT_EQ(edit->grab().toImage(), plain->grab().toImage());

  edit->SetBorderStyle(lxbsNone);
  EXPECT_FALSE(edit->hasFrame());
  EXPECT_EQ(edit->grab().toImage().pixelColor(0, edit->height() / 2), kWindow);  // no ring at all

  // Going back to the flat style computes the height from the font again; the height used for the
  // single border is not kept.
  edit->SetBorderStyle(lxbsWin97);
  EXPECT_EQ(edit->height(), FlatEditHeight(edit->font()));
  EXPECT_EQ(Border(edit), "flat");
}

// A shown, active dialog with an edit, a check box and the OK and Cancel buttons; every click is
// written down by the button's caption.
class ButtonForm : public ::testing::Test {
 protected:
  void SetUp() override {
    form.setPalette(TestPalette());
    auto* layout = new QVBoxLayout(&form);
    for (QWidget* control : std::initializer_list<QWidget*>{edit, check, ok, cancel}) layout->addWidget(control);
    ok->SetCaption("&OK");
    cancel->SetCaption("&Cancel");
    // Both buttons share one handler, which tells them apart by the sender. The captions are
    // appended with their ampersand, so one click on each in turn reads "&OK&Cancel", and an empty
    // string means that nothing was clicked.
    for (TlxButton* button : {ok, cancel})
      button->OnClick = [this](QObject* sender) {
        clicks += static_cast<TlxButton*>(sender)->Caption().toStdString();
        ++clickCount;
      };
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form, kWindowWaitMs));
    edit->setFocus();
    RestMouse({ok, cancel}, edit);
  }

  QWidget form;
  // The children are created in the order in which Tab visits them, as Qt's default tab order
  // follows creation. The tests that press Tab on the check box count on `ok` being next.
  TlxEdit97* edit = new TlxEdit97(&form);
  QCheckBox* check = new QCheckBox(QStringLiteral("Check"), &form);
  TlxButton* ok = new TlxButton(&form);
  TlxButton* cancel = new TlxButton(&form);
  std::string clicks;
  int clickCount = 0;
};

TEST_F(ButtonForm, KeepsThePushButtonSizeAndTakesPartInTabbing) {
  EXPECT_EQ(ok->size(), QSize(75, 25));
  ok->SetAutoSize(true);
  // The request for automatic sizing is refused, so the button stays at 75 by 25 pixels whatever
  // its caption. The picture tests below calculate with these numbers.
  EXPECT_FALSE(ok->AutoSize());
  EXPECT_EQ(ok->size(), QSize(75, 25));
  check->setFocus();
  QTest::keyClick(check, Qt::Key_Tab);
  EXPECT_TRUE(ok->hasFocus());
}

struct MouseCase {
  const char* name;
  std::function<void(TlxButton*)> input;
  int clicks;
};

TEST_F(ButtonForm, TheMouseClicksOnlyWithALeftPressAndReleaseInside) {
  // Both points are in the button's own coordinates, so negative values lie above and to the left
  // of it.
  const QPoint inside(10, 10), outside(-30, -30);
  const std::vector<MouseCase> cases = {
      {"press and release inside", [&](TlxButton* b) { QTest::mouseClick(b, Qt::LeftButton, {}, inside); }, 1},
      {"press, move out, release",
       [&](TlxButton* b) {
         QTest::mousePress(b, Qt::LeftButton, {}, inside);
         QTest::mouseMove(b, outside);
         QTest::mouseRelease(b, Qt::LeftButton, {}, outside);
       },
       0},
      {"press, move out and back, release",
       [&](TlxButton* b) {
         QTest::mousePress(b, Qt::LeftButton, {}, inside);
         QTest::mouseMove(b, outside);
         QTest::mouseMove(b, inside);
         QTest::mouseRelease(b, Qt::LeftButton, {}, inside);
       },
       1},
      {"right button", [&](TlxButton* b) { QTest::mouseClick(b, Qt::RightButton, {}, inside); }, 0},
      // What a double click delivers: press, release, double click, release.
      {"double click",
       [&](TlxButton* b) {
         QTest::mouseClick(b, Qt::LeftButton, {}, inside);
         QTest::mouseDClick(b, Qt::LeftButton, {}, inside);
         QTest::mouseRelease(b, Qt::LeftButton, {}, inside);
       },
       2},
      {"disabled",
       [&](TlxButton* b) {
         b->setEnabled(false);
         QTest::mouseClick(b, Qt::LeftButton, {}, inside);
         b->setEnabled(true);
       },
       0},
  };
  for (const MouseCase& c : cases) {
    SCOPED_TRACE(c.name);
    clickCount = 0;
    c.input(ok);
    EXPECT_EQ(clickCount, c.clicks);
    // The cases run on the same button one after another. A press or an inside flag left over from
    // one would change the outcome of the next, so both must be cleared after each, also after a
    // release outside and after the disabled case.
    EXPECT_FALSE(ok->MouseHeld());
    EXPECT_FALSE(ok->MouseInside());
  }
}

TEST_F(ButtonForm, APressTakesTheFocusAndShowsPressedOnlyWhileThePointerIsInside) {
  QTest::mousePress(ok, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_TRUE(ok->hasFocus());
  EXPECT_TRUE(ok->MouseInside());
  const QImage pressed = ok->grab().toImage();
  QTest::mouseMove(ok, QPoint(-30, -30));
  EXPECT_FALSE(ok->MouseInside());
  EXPECT_NE(ok->grab().toImage(), pressed);
  QTest::mouseMove(ok, QPoint(12, 12));
  // Coming back at another point gives exactly the same picture as the first press: the look
  // depends on whether the pointer is inside, not on where.
  EXPECT_EQ(ok->grab().toImage(), pressed);
  QTest::mouseRelease(ok, Qt::LeftButton, {}, QPoint(12, 12));
  EXPECT_EQ(clicks, "&OK");
}

TEST_F(ButtonForm, SpaceClicksOnReleaseAndEnterAtOnce) {
  ok->setFocus();
  QTest::keyPress(ok, Qt::Key_Space);
  EXPECT_TRUE(ok->SpaceDown());
  // A held key repeats as press and release pairs; only the real release clicks.
  QKeyEvent repeatedRelease(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), true);
  QApplication::sendEvent(ok, &repeatedRelease);
  // A second press while the space is already down, as a held key sends it. Together with the
  // repeated release before it, it must neither click nor end the press, so the real release gives
  // a single "&OK".
  QTest::keyPress(ok, Qt::Key_Space);
  EXPECT_EQ(clicks, "");
  QTest::keyRelease(ok, Qt::Key_Space);
  EXPECT_FALSE(ok->SpaceDown());
  EXPECT_EQ(clicks, "&OK");

  clicks.clear();
  QTest::keyPress(ok, Qt::Key_Space);
  cancel->setFocus();  // losing the focus lets go of the space
  EXPECT_FALSE(ok->SpaceDown());
  // The release still reaches the button that had the focus, but the press was dropped with the
  // focus, so there is nothing left to complete.
  QTest::keyRelease(ok, Qt::Key_Space);
  EXPECT_EQ(clicks, "");

  QTest::keyClick(cancel, Qt::Key_Return);
  EXPECT_EQ(clicks, "&Cancel");
}

struct WindowKeyCase {
  const char* name;
  // Serves as the index into the `targets` array of the test, so the two must keep the same order.
  int focus;  // 0 the edit, 1 the check box, 2 the Cancel button
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
  std::function<void(TlxButton* ok, TlxButton* cancel)> setup;
  const char* clicks;
};

// A key goes to the focused widget first, and only one that the widget ignores travels up to the
// window, where it can click a button. That is why a plain C clicks Cancel from the check box but
// is just text in the edit, while Alt+O, which the edit does not use, works from there too.
TEST_F(ButtonForm, KeysLeftToTheWindowClickByAcceleratorDefaultAndCancel) {
  const auto none = [](TlxButton*, TlxButton*) {};
  const auto defaults = [](TlxButton* ok, TlxButton* cancel) {
    ok->SetDefault(true);
    cancel->SetCancel(true);
  };
  const std::vector<WindowKeyCase> cases = {
      {"Alt and the accelerator from an edit", 0, Qt::Key_O, Qt::AltModifier, none, "&OK"},
      {"the accelerator alone, left by a check box", 1, Qt::Key_C, Qt::NoModifier, none, "&Cancel"},
      {"the accelerator alone, typed into an edit", 0, Qt::Key_C, Qt::NoModifier, none, ""},
      {"Ctrl and the accelerator", 1, Qt::Key_O, Qt::ControlModifier, none, ""},
      {"Return left by a check box", 1, Qt::Key_Return, Qt::NoModifier, defaults, "&OK"},
      {"Return taken by the edit", 0, Qt::Key_Return, Qt::NoModifier, defaults, ""},
      {"Return on a focused button clicks that one", 2, Qt::Key_Return, Qt::NoModifier, defaults, "&Cancel"},
      {"Escape left by an edit", 0, Qt::Key_Escape, Qt::NoModifier, defaults, "&Cancel"},
      {"Return without a Default button", 1, Qt::Key_Return, Qt::NoModifier, none, ""},
      {"Return to a disabled Default button", 1, Qt::Key_Return, Qt::NoModifier,
       [](TlxButton* ok, TlxButton*) {
         ok->SetDefault(true);
         ok->setEnabled(false);
       },
       ""},
      {"the accelerator of a disabled button", 1, Qt::Key_O, Qt::NoModifier,
       [](TlxButton* ok, TlxButton*) { ok->setEnabled(false); }, ""},
  };
  QWidget* const targets[] = {edit, check, cancel};
  for (const WindowKeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Puts both buttons back to neutral before the case's own setup runs. After the setup it would
    // wipe out what the case needs, and without it a Default or disabled button from one case
    // would carry over to the next.
    for (TlxButton* button : {ok, cancel}) {
      button->SetDefault(false);
      button->SetCancel(false);
      button->setEnabled(true);
    }
    edit->clear();
    clicks.clear();
    c.setup(ok, cancel);
    targets[c.focus]->setFocus();
    QTest::keyClick(targets[c.focus], c.key, c.modifiers);
    EXPECT_EQ(clicks, c.clicks);
  }
  // Each round clears the edit first, so the C typed in the third case is gone by the fourth. What
  // is left to check here is that the last case, with the focus on the check box, put nothing into
  // the edit.
  EXPECT_EQ(edit->text(), "");
}

TEST(Button, DefaultAndCancelExcludeEachOther) {
  TlxButton button;
  button.SetDefault(true);
  button.SetCancel(true);
  EXPECT_FALSE(button.Default());
  EXPECT_TRUE(button.Cancel());
  button.SetDefault(true);
  EXPECT_FALSE(button.Cancel());
}

TEST(Button, AnAcceleratorIsTheCharacterAfterASingleAmpersand) {
  QWidget form;
  auto* layout = new QVBoxLayout(&form);
  auto* check = new QCheckBox(QStringLiteral("Check"), &form);
  auto* button = new TlxButton(&form);
  layout->addWidget(check);
  layout->addWidget(button);
  int clicks = 0;
  button->OnClick = [&clicks](QObject*) { ++clicks; };
  form.show();
  form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form, kWindowWaitMs));
  check->setFocus();
  // The double ampersand stands for a literal one and marks no accelerator; the single one marks
  // the x. So S and E do nothing, and X clicks even with Shift held, while Ctrl with an
  // accelerator does not click in the test above.
  button->SetCaption(QStringLiteral("Save && E&xit"));
  QTest::keyClick(check, Qt::Key_S);
  QTest::keyClick(check, Qt::Key_E);
  EXPECT_EQ(clicks, 0);
  QTest::keyClick(check, Qt::Key_X, Qt::ShiftModifier);
  EXPECT_EQ(clicks, 1);
}

// Whether the button shows a frame or edge along its top.
bool Framed(TlxButton* button) {
  // Reads only the outermost pixels, in the middle of the top and left sides. A focus rectangle
  // drawn further inside does not count as a frame.
  const QImage image = button->grab().toImage();
  return image.pixelColor(button->width() / 2, 0) != kFace || image.pixelColor(0, button->height() / 2) != kFace;
}

TEST_F(ButtonForm, EachStyleShowsItsFrameAtRestHotOrFocused) {
  struct Row {
    TlxButtonStyle style;
    bool rest, hot, focused;
  };
  // bsFlat2 is the one style that ignores the focus: its frame shows only under the pointer.
  // bsNormal has its frame in all three states.
  const Row rows[] = {
      {bsNormal, true, true, true},
      {bsFlat, false, true, true},
      {bsFlat2, false, true, false},
      {bsSBFlat, false, true, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.style);
    ok->SetStyle(row.style);
    EXPECT_EQ(Framed(ok), row.rest);
    Hover(ok);
    EXPECT_TRUE(ok->Hot());
    EXPECT_EQ(Framed(ok), row.hot);
    Hover(edit);
    EXPECT_FALSE(ok->Hot());
    ok->setFocus();
    EXPECT_EQ(Framed(ok), row.focused);
    // Gives the focus back so that the next style is first seen at rest, with neither focus nor
    // pointer on the button.
    edit->setFocus();
  }
}

// The bounding box of the pixels inside the button's edge that differ from its face.
QRect Ink(TlxButton* button) {
  // Two pixels are left out on every side so that the edge does not count. The result is a null
  // rectangle when there is nothing but face inside.
  const QImage image = button->grab().toImage();
  QRect ink;
  for (int y = 2; y < image.height() - 2; ++y)
    for (int x = 2; x < image.width() - 2; ++x)
      if (image.pixelColor(x, y) != kFace) ink |= QRect(x, y, 1, 1);
  return ink;
}

TEST_F(ButtonForm, AnSBFlatButtonRaisesItsEdgeWhenHotAndSinksItWithTheCaptionWhenPressed) {
  ok->SetStyle(bsSBFlat);
  const QImage rest = ok->grab().toImage();
  for (int x = 0; x < ok->width(); ++x) {
    ASSERT_EQ(rest.pixelColor(x, 0), kFace) << x;
    ASSERT_EQ(rest.pixelColor(x, ok->height() - 1), kFace) << x;
  }
  Hover(ok, QPoint(10, 10));
  const QImage hot = ok->grab().toImage();
  EXPECT_EQ(hot.pixelColor(ok->width() / 2, 0), kLight);
  EXPECT_EQ(hot.pixelColor(ok->width() / 2, ok->height() - 1), kDark);
  edit->setFocus();  // no focus rectangle in the way of the caption
  const QRect caption = Ink(ok);

  QTest::mousePress(ok, Qt::LeftButton, {}, QPoint(10, 10));
  // The press took the focus, so it is moved away again to keep the focus rectangle out of the
  // measured area. The button stays pressed, because a mouse press, unlike one by the space bar,
  // outlasts the loss of focus.
  edit->setFocus();
  const QImage pressed = ok->grab().toImage();
  // Pressing swaps the edge colours: the top goes from Light to Shadow and the bottom from Dark to
  // Midlight, while the caption moves one pixel right and down.
  EXPECT_EQ(pressed.pixelColor(ok->width() / 2, 0), QColor(30, 30, 30));
  EXPECT_EQ(pressed.pixelColor(ok->width() / 2, ok->height() - 1), QColor(225, 225, 225));
  EXPECT_EQ(Ink(ok), caption.translated(1, 1));
  QTest::mouseRelease(ok, Qt::LeftButton, {}, QPoint(10, 10));
}

TEST_F(ButtonForm, AnSBFlatButtonShowsItsFocusRectangleTwoPixelsInsideUnlessTurnedOff) {
  ok->SetStyle(bsSBFlat);
  for (const bool focusRect : {true, false}) {
    SCOPED_TRACE(focusRect);
    ok->SetFocusRect(focusRect);
    // Going back to the check box in each round makes the focus arrive by Tab again, also in the
    // second round, when the button already had it.
    check->setFocus();
    QTest::keyClick(check, Qt::Key_Tab);  // the focus rectangle is for keyboard users
    ASSERT_TRUE(ok->hasFocus());
    const QImage image = ok->grab().toImage();
    EXPECT_EQ(image.pixelColor(ok->width() / 2, 1), kFace);
    EXPECT_EQ(image.pixelColor(ok->width() / 2, 2) != kFace, focusRect);
  }
}

QIcon Solid(const QColor& color) {
  QPixmap picture(16, 16);
  picture.fill(color);
  return QIcon(picture);
}

// The bounding box of the pixels of exactly that colour.
QRect Where(const QImage& image, const QColor& color) {
  // Only exact matches count, so pixels of a smoothed letter that are blended with the face are
  // left out, and the box covers the fully coloured ones.
  QRect found;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixelColor(x, y) == color) found |= QRect(x, y, 1, 1);
  return found;
}

// Neither colour occurs in the test palette, so a match found by Where can only come from a
// picture or a painted backdrop.
const QColor kGreen(0, 160, 0);
const QColor kRed(220, 0, 0);

TEST_F(ButtonForm, APictureWithoutCaptionStandsCentredAndMovesWhilePressed) {
  TlxImageList images;
  images.Add(Solid(kGreen));
  images.Add(Solid(kRed));
  auto* local = new TlxButton(&form);
  local->SetStyle(bsSBFlat);
  local->SetFocusRect(false);
  local->setFixedSize(19, 19);
  local->SetImages(&images);
  local->SetImageIndex(0);
  form.layout()->addWidget(local);
  local->show();
  // With 19 pixels for a 16-pixel picture, (19 - 16) / 2 rounds down to 1. The pressed state adds
  // one pixel each way, which gives the 2 checked below.
  EXPECT_EQ(Where(local->grab().toImage(), kGreen), QRect(1, 1, 16, 16));

  QTest::mousePress(local, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(Where(local->grab().toImage(), kGreen), QRect(2, 2, 16, 16));
  local->SetImageIndexDown(1);
  EXPECT_EQ(Where(local->grab().toImage(), kRed), QRect(2, 2, 16, 16));
  local->SetImageIndexDown(-1);  // nothing while pressed
  const QImage pressed = local->grab().toImage();
  EXPECT_TRUE(Where(pressed, kGreen).isNull());
  EXPECT_TRUE(Where(pressed, kRed).isNull());
  QTest::mouseRelease(local, Qt::LeftButton, {}, QPoint(5, 5));
}

TEST_F(ButtonForm, PictureAndCaptionStandCentredTogetherOnTheLayoutsSide) {
  TlxImageList images;
  images.Add(Solid(kGreen));
  ok->SetImages(&images);
  ok->SetImageIndex(0);
  edit->setFocus();
  // TextShowMnemonic leaves the ampersand out of the measurement, as it is not drawn. Counting it
  // would shift the expected position of the picture.
  const int captionWidth = QFontMetrics(ok->font()).size(Qt::TextShowMnemonic, ok->Caption()).width();
  for (const TlxButtonLayout layout : {blGlyphLeft, blGlyphRight}) {
    SCOPED_TRACE(layout);
    ok->SetLayout(layout);
    const QImage image = ok->grab().toImage();
    const QRect picture = Where(image, kGreen);
    const QRect caption = Where(image, kButtonText);
    // Picture and caption are centred as one block without a gap. With a caption 20 pixels wide
    // the block is 36 wide and starts at (75 - 36) / 2 = 19; on the left the picture stands at 19,
    // on the right at (75 - 16 + 20) / 2 = 39, after the caption.
    const int left = layout == blGlyphLeft ? (75 - 16 - captionWidth) / 2 : (75 - 16 + captionWidth) / 2;
    EXPECT_EQ(picture, QRect(left, (25 - 16) / 2, 16, 16));
    if (layout == blGlyphLeft)
      EXPECT_GT(caption.left(), picture.right());
    else
      EXPECT_LT(caption.right(), picture.left());
  }
}

TEST_F(ButtonForm, ADisabledButtonEngravesItsCaptionAndBlendsItsPicture) {
  TlxImageList images;
  images.Add(Solid(kGreen));
  ok->SetImages(&images);
  ok->SetImageIndex(0);
  ok->setEnabled(false);
  const QImage image = ok->grab().toImage();
  EXPECT_TRUE(Where(image, kButtonText).isNull());
  const QRect gray = Where(image, kGrayText);
  // The copied area leaves out 4 pixels on each side, 75 - 8 = 67 by 25 - 8 = 17, because the
  // button's frame may hold the light colour too. Translating by (4, 4) turns the result back into
  // button coordinates, so it can be compared with the gray text one pixel up and left of it.
  const QRect highlight = Where(image.copy(4, 4, 67, 17), kLight).translated(4, 4);
  ASSERT_FALSE(gray.isNull());
  EXPECT_EQ(highlight.bottomRight(), gray.bottomRight() + QPoint(1, 1));
  EXPECT_TRUE(Where(image, kGreen).isNull());
  const QColor blended = image.pixelColor(ok->width() / 2 - 20, ok->height() / 2);
  EXPECT_GT(blended.blue(), 0);  // drawn towards the highlight colour
}

// A parent that paints a picture of its own behind its children.
class Backdrop : public QWidget {
 protected:
  // Paints green and not a palette colour, so green seen at the button's place can only be the
  // parent showing through.
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), kGreen); }
};

TEST(Button, TransparencyIsForTheSBFlatStyleAlone) {
  Backdrop parent;
  parent.setPalette(TestPalette());
  auto* button = new TlxButton(&parent);
  parent.resize(100, 40);
  parent.show();
  button->SetTransparent(true);
  EXPECT_FALSE(button->Transparent());

  button->SetStyle(bsSBFlat);
  button->SetTransparent(true);
  EXPECT_TRUE(button->Transparent());
  EXPECT_EQ(parent.grab().toImage().pixelColor(5, 12), kGreen);

  // Leaving bsSBFlat also drops the transparency, and the button covers the backdrop with its own
  // face again.
  button->SetStyle(bsFlat);
  EXPECT_FALSE(button->Transparent());
  EXPECT_EQ(parent.grab().toImage().pixelColor(5, 12), kFace);
}

// With three pictures the last index is 2, so 5 and 9 both end at 2. An index of -1 is valid and
// means no picture, while -2 leaves the index as it was. The pressed index follows the normal one
// only as long as the two are equal.
TEST(Button, PictureIndexesAreClampedToTheImageList) {
  TlxImageList images;
  for (int i = 0; i < 3; ++i) images.Add(Solid(kGreen));
  TlxButton button;
  button.SetImageIndex(7);  // no image list yet: taken as it is
  EXPECT_EQ(button.ImageIndex(), 7);
  EXPECT_EQ(button.ImageIndexDown(), 7);  // follows, since it equalled ImageIndex

  button.SetImages(&images);
  button.SetImageIndex(5);
  EXPECT_EQ(button.ImageIndex(), 2);
  EXPECT_EQ(button.ImageIndexDown(), 2);
  button.SetImageIndex(-2);
  EXPECT_EQ(button.ImageIndex(), 2);
  button.SetImageIndexDown(9);
  EXPECT_EQ(button.ImageIndexDown(), 2);
  button.SetImageIndexDown(0);
  button.SetImageIndex(1);
  EXPECT_EQ(button.ImageIndexDown(), 0);  // set apart, it stays
  button.SetImageIndex(-1);
  EXPECT_EQ(button.ImageIndex(), -1);
}

}  // namespace
