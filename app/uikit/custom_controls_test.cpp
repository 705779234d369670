/*
 * Drives small custom controls with synthetic mouse, key and enter events and checks what comes
 * out: the objects an action target received, the tracking area's tag and rectangle, the
 * notifications posted, or the pixels painted. Most controls are children of a window on the
 * test's stack, which deletes them at the end of the test. The action target, the observers and
 * the recording hosts are set up before the events that need them. Several tests run one body over
 * a table of cases and print the case with a failure.
 */
#include "app/uikit/custom_controls.h"

#include "app/uikit/uikit_test_support.h"
#include "host/notify/notification_center.h"

#include <QApplication>
#include <QEnterEvent>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// The receiver of the controls' actions. A send appends the object it carried, so the list shows
// both how often the action ran and with what. The action is bound by member pointer, so no
// Q_OBJECT or slot is needed.
class ActionTarget : public QObject {
 public:
  void clicked(const QVariant& object) { objects.push_back(object); }
  std::vector<QVariant> objects;
};

void Enter(QWidget* widget) { SendPointerEnter(widget); }
void Leave(QWidget* widget) { SendPointerLeave(widget); }

// The two tracking controls with an action set, in a shown window.
struct TrackingCase {
  const char* name;
  // Returns a control that belongs to `window`; `target` has to outlive the last event sent to it.
  std::function<QWidget*(QWidget* window, ActionTarget* target)> make;
};

const TrackingCase kTrackingControls[] = {
    {"ClickableTextField",
     [](QWidget* window, ActionTarget* target) -> QWidget* {
       auto* field = new ClickableTextField(window);
       field->setText("Update");
       field->setGeometry(10, 10, 120, 20);
       field->setTargetActionObject(ControlAction::make(target, &ActionTarget::clicked), QVariant("object"));
       return field;
     }},
    {"TrackingButton",
     [](QWidget* window, ActionTarget* target) -> QWidget* {
       auto* button = new TrackingButton(window);
       button->setGeometry(10, 10, 40, 20);
       button->initTargetSelectorAndObject(ControlAction::make(target, &ActionTarget::clicked), QVariant("object"));
       return button;
     }},
};

// An action needs the press and the release both inside. The second, complete click shows that the
// abandoned one neither sent late nor left the control stuck: the list then holds exactly one
// object.
TEST(CustomControls, ReleasingOutsideAfterPressingInsideSendsNoAction) {
  for (const TrackingCase& c : kTrackingControls) {
    QWidget window;
    window.resize(300, 200);
    ActionTarget target;
    QWidget* control = c.make(&window, &target);
    window.show();
    const QPoint inside = control->rect().center();
    QTest::mousePress(control, Qt::LeftButton, {}, inside);
    // 30 points past the right edge: x = 150 for the 120 wide field and x = 70 for the 40 wide
    // button. The event goes straight to the control, as Qt does for the widget that took the
    // press.
    QTest::mouseRelease(control, Qt::LeftButton, {}, QPoint(control->width() + 30, inside.y()));
    EXPECT_TRUE(target.objects.empty()) << c.name;
    QTest::mousePress(control, Qt::LeftButton, {}, inside);
    QTest::mouseRelease(control, Qt::LeftButton, {}, inside);
    // ASSERT, because the next line indexes the list.
    ASSERT_EQ(target.objects.size(), 1u) << c.name;
    EXPECT_EQ(target.objects[0].toString(), "object") << c.name;
  }
}

// Counts redraw requests. The override does not call the base, so `redraws` is the number of
// requests and not of paints.
class CountingField : public ClickableTextField {
 public:
  using ClickableTextField::ClickableTextField;
  int redraws = 0;

 protected:
  void setNeedsDisplay() override { ++redraws; }
};

// Follows one field through its tracking states. The tag identifies the current tracking area: it
// stays while the area stays, changes when the area is set up again, and is 0 when there is none.
TEST(CustomControls, TrackingFollowsTheFrameAndEntryRedrawsOnlyWithoutASheet) {
  RecordingSheetPresenter presenter;
  QWidget window;
  window.resize(300, 200);
  auto* field = new CountingField(&window);
  field->setGeometry(10, 10, 100, 20);
  window.show();
  const qint64 first = field->tracking().tag();
  ASSERT_NE(first, 0);
  EXPECT_EQ(field->tracking().rect(), QRect(0, 0, 100, 20));
  field->resize(150, 20);  // frame changes are followed only once an action is set
  EXPECT_EQ(field->tracking().tag(), first);

  ActionTarget target;
  field->setTargetActionObject(ControlAction::make(&target, &ActionTarget::clicked), QVariant());
  field->resize(200, 24);
  // A new tag shows that the area was replaced; the rectangle below shows that it took the new
  // size.
  EXPECT_NE(field->tracking().tag(), first);
  EXPECT_NE(field->tracking().tag(), 0);
  EXPECT_EQ(field->tracking().rect(), QRect(0, 0, 200, 24));

  Enter(field);
  EXPECT_EQ(field->redraws, 1);
  Leave(field);
  EXPECT_EQ(field->redraws, 2);
  auto* sheet = new QDialog(&window);
  NSWindowModalSheetCompat::beginSheetModalForSheetWindow(&window, sheet);
  Enter(field);
  EXPECT_EQ(field->redraws, 2);  // the window shows a sheet
  // The sheet suppresses the redraw but not the bookkeeping: the entry is still recorded.
  EXPECT_TRUE(field->tracking().isEntered());
  NSWindowModalSheetCompat::endSheetModalForSheetWindow(&window, sheet);
  // Hiding the field drops its tracking area.
  field->hide();
  EXPECT_EQ(field->tracking().tag(), 0);
}

// Entering and leaving must post one notification each, in that order and with the button as
// sender, while clicks count only over the image part at the right.
TEST(CustomControls, TrackingButtonPostsItsEntriesAndTracksOnlyItsImagePart) {
  std::vector<std::pair<std::string, const void*>> seen;
  std::vector<wb::NotificationObserverToken> tokens;
  for (const char* name : {kTrackingButtonMouseEnteredNotification, kTrackingButtonMouseExitedNotification}) {
    tokens.push_back(wb::NotificationCenter::Default().addObserver(
        name, nullptr, {}, [&](const wb::Notification& n) { seen.emplace_back(n.name, n.sender); }));
  }
  QWidget window;
  auto* button = new TrackingButton(&window);
  // A 16 wide icon gives a cell 20 wide, so the image part of the 60 wide button runs from x = 40
  // to 59. In height it is 4 + 20 + 4 = 28, starting at -4.
  button->setIconSize(QSize(16, 16));
  button->setGeometry(0, 0, 60, 20);
  ActionTarget target;
  button->initTrackingRectTargetSelectorAndObject(ControlAction::make(&target, &ActionTarget::clicked), QVariant(3));
  // The image part: the cell's width at the right, 4 points beyond the top and bottom.
  EXPECT_EQ(button->tracking().rect(), QRect(60 - 20, -4, 20, 28));
  window.show();
  Enter(button);
  EXPECT_TRUE(button->isMouseEntered());
  Leave(button);
  EXPECT_FALSE(button->isMouseEntered());
  const std::vector<std::pair<std::string, const void*>> expected = {
      {kTrackingButtonMouseEnteredNotification, button}, {kTrackingButtonMouseExitedNotification, button}};
  // Compares the whole list, so an extra, missing or swapped notification fails too.
  EXPECT_EQ(seen, expected);
  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(10, 10));  // left of the image part
  EXPECT_TRUE(target.objects.empty());
  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(50, 10));
  EXPECT_EQ(target.objects.size(), 1u);
  // The observers hold references to `seen`, a local, so they must go before the test returns. The
  // checks above are EXPECTs for that reason: a failing ASSERT would leave the function before
  // this line.
  for (auto token : tokens) wb::NotificationCenter::Default().removeObserver(token);
}

// The button keeps the origin of the rectangle it is given but not its size: 40 x 40 at (7, 9)
// becomes 18 x 18 at (7, 9). The rest samples single pixels, counted from the bottom left, to tell
// circle, sign and background apart.
TEST(CustomControls, TinyRoundButtonIsEighteenSquareAndDarkerUnderTheMouse) {
  QWidget window;
  window.resize(100, 100);
  auto* button = new TinyRoundButton(QRect(7, 9, 40, 40), &window);
  window.show();
  EXPECT_EQ(button->geometry(), QRect(7, 9, 18, 18));
  EXPECT_EQ(button->graphicType(), TinyRoundButton::kCross);
  // The circle: centre (10, 10) from the bottom left, radius 6; the cross
  // runs along its diagonals, so (10, 14) is circle only.
  const QImage idle = RenderOnTransparency(button);
  Enter(button);
  const QImage hovered = RenderOnTransparency(button);
  // Alpha is the opacity times 255: 0.3 gives 76.5 and 0.6 gives 153. The tolerance of 2 takes up
  // rounding.
  EXPECT_NEAR(PixelFromBottom(idle, 10, 14).alpha(), 77, 2);     // black at 0.3
  EXPECT_NEAR(PixelFromBottom(hovered, 10, 14).alpha(), 153, 2); // black at 0.6
  EXPECT_EQ(PixelFromBottom(idle, 10, 14).red(), 0);
  // (1, 1) lies 9 left of and 9 below the centre, about 12.7 away, well beyond the radius of 6.
  EXPECT_EQ(PixelFromBottom(idle, 1, 1).alpha(), 0);  // outside the circle
  EXPECT_GT(PixelFromBottom(idle, 10, 10).red(), 200); // the white cross at the centre
  button->setGraphicType(2);
  EXPECT_GT(PixelFromBottom(RenderOnTransparency(button), 11, 10).red(), 200);  // the arrow's shaft
  // A type without a sign leaves the centre black, where the cross gave a red value above 200.
  button->setGraphicType(7);
  EXPECT_EQ(PixelFromBottom(RenderOnTransparency(button), 10, 10).red(), 0);    // the circle only
}

// Whether a removal is allowed depends on the controller's rule and the whole selection. With the
// first row kept, selecting rows 2 and 0 refuses everything: row 2 stays as well.
TEST(CustomControls, ArrayControllersRefuseTheirRemovals) {
  struct {
    const char* what;
    std::shared_ptr<WBArrayController> controller;
    int rows;
    QList<int> selection;
    bool canRemove;
  } cases[] = {
      {"plain, nothing selected", std::make_shared<WBArrayController>(), 3, {}, false},
      {"plain, a row", std::make_shared<WBArrayController>(), 1, {0}, true},
      {"non-empty, the only row", std::make_shared<WBNonEmptyArrayController>(), 1, {0}, false},
      {"non-empty, one of two", std::make_shared<WBNonEmptyArrayController>(), 2, {1}, true},
      {"keeps first, the first row", std::make_shared<WBKeepsFirstEntryArrayController>(), 3, {0}, false},
      {"keeps first, with the first row", std::make_shared<WBKeepsFirstEntryArrayController>(), 3, {2, 0}, false},
      {"keeps first, another row", std::make_shared<WBKeepsFirstEntryArrayController>(), 3, {1, 2}, true},
  };
  for (auto& c : cases) {
    QVariantList objects;
    for (int i = 0; i < c.rows; ++i) objects << i;
    // The rows go in first, since the selection consists of indexes into them.
    c.controller->setArrangedObjects(objects);
    c.controller->setSelectionIndexes(c.selection);
    EXPECT_EQ(c.controller->canRemove(), c.canRemove) << c.what;
    EXPECT_EQ(c.controller->remove(), c.canRemove) << c.what;
    // A permitted removal takes out all selected rows, so 3 rows with {1, 2} selected leave 1; a
    // refused one leaves the count as it was.
    EXPECT_EQ(c.controller->arrangedObjects().size(), c.canRemove ? c.rows - c.selection.size() : c.rows) << c.what;
  }
}

// The keys are sent to the line edit, not to the button, to show that the button answers them
// wherever the focus is in its window.
TEST(CustomControls, ReturnEnterAndEscapeAnywhereInTheWindowPressTheCancelReturnButton) {
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* edit = new QLineEdit(&window);
  auto* button = new WBCancelReturnButton(&window);
  button->setText("Cancel");
  layout->addWidget(edit);
  layout->addWidget(button);
  window.show();
  int presses = 0;
  QObject::connect(button, &QPushButton::clicked, [&]() { ++presses; });
  for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
    // Compared with the count before the key, so that a key which presses twice, or not at all,
    // fails by itself and is named.
    const int before = presses;
    QTest::keyClick(edit, key);
    EXPECT_EQ(presses, before + 1) << key;
  }
  // Ordinary keys must not press the button, and the letter must still reach the line edit.
  QTest::keyClick(edit, Qt::Key_A);
  QTest::keyClick(&window, Qt::Key_Space);
  EXPECT_EQ(presses, 3);
  EXPECT_EQ(edit->text(), "a");
}

// A format with the placeholder turns the field into rich text with a link; one without it stays
// plain text. Activating a link goes through the desktop host, where the web address arrives and
// the file address does not.
TEST(CustomControls, HyperlinkFieldShowsItsLinkInPlaceOfThePlaceholderOnly) {
  RecordingUIHost desktop;
  HyperlinkTextField field;
  field.setAlignment(Qt::AlignRight);
  // Just the first %@ is replaced; the second stays as text. The angle brackets and ampersands of
  // the format and the & in the address come out as entities, since the result is read as HTML.
  field.substituteHyperlinkWithURLDescriptionInFormatString("https://help.example.invalid/a?b=1&c=2", "the help",
                                                            "Read <%@> & more %@");
  EXPECT_EQ(field.textFormat(), Qt::RichText);
  EXPECT_EQ(field.text(),
            "Read &lt;<a href=\"https://help.example.invalid/a?b=1&amp;c=2\" style=\"color: blue; "
            "text-decoration: underline;\">the help</a>&gt; &amp; more %@");
  // Without this flag a click on the link would not be reported as linkActivated.
  EXPECT_TRUE(field.textInteractionFlags() & Qt::LinksAccessibleByMouse);
  EXPECT_EQ(field.alignment(), Qt::AlignRight);
  emit field.linkActivated("https://help.example.invalid/a");
  emit field.linkActivated("file:///etc/passwd");
  ASSERT_EQ(desktop.opened.size(), 1u);
  EXPECT_EQ(desktop.opened[0], QUrl("https://help.example.invalid/a"));

  // With no placeholder nothing is escaped, as plain text shows the tags literally.
  field.substituteHyperlinkWithURLDescriptionInFormatString("https://x.invalid", "x", "No <b>link</b> here");
  EXPECT_EQ(field.textFormat(), Qt::PlainText);
  EXPECT_EQ(field.text(), "No <b>link</b> here");
}

// Where the placeholder stands and what the texts hold: the link sits in
// its place at either end, and markup or quotes in the link text, the
// address or the format show as text; they never become markup of their own.
TEST(CustomControls, HyperlinkFieldEscapesWhatItIsGiven) {
  // The style attribute that the expected links share. In the third row the quote in the address
  // must become &quot;, or it would end the href attribute early.
  const char* kLink = "style=\"color: blue; text-decoration: underline;\"";
  const struct {
    const char* address;
    const char* linkText;
    const char* format;
    std::string html;
  } rows[] = {
      {"https://a.invalid", "help", "%@ first", std::string("<a href=\"https://a.invalid\" ") + kLink + ">help</a> first"},
      {"https://a.invalid", "help", "last %@", std::string("last <a href=\"https://a.invalid\" ") + kLink + ">help</a>"},
      {"https://a.invalid/\"><b>x", "<i>help</i>", "%@",
       std::string("<a href=\"https://a.invalid/&quot;&gt;&lt;b&gt;x\" ") + kLink + ">&lt;i&gt;help&lt;/i&gt;</a>"},
      {"https://a.invalid", "", "[%@]", std::string("[<a href=\"https://a.invalid\" ") + kLink + "></a>]"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.format);
    HyperlinkTextField field;
    field.substituteHyperlinkWithURLDescriptionInFormatString(row.address, row.linkText, row.format);
    EXPECT_EQ(field.textFormat(), Qt::RichText);
    EXPECT_EQ(field.text().toStdString(), row.html);
  }
}

// The same field has two answers to the left button: its action on a plain click, its menu when
// Option, which is Alt here, is held.
TEST(CustomControls, PopUpMenuFieldOpensItsMenuOnlyWithOption) {
  QWidget window;
  window.resize(300, 200);
  ActionTarget target;
  auto* field = new PopUpMenuClickableTextField(&window);
  field->setText("7.9.1");
  field->setGeometry(10, 10, 100, 20);
  field->setTargetActionObject(ControlAction::make(&target, &ActionTarget::clicked), QVariant(1));
  field->menu()->addAction("7.9.1");
  window.show();
  EXPECT_FALSE(field->menu()->isEnabled() && field->menu()->isVisible());
  QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_FALSE(field->menu()->isVisible());
  EXPECT_EQ(target.objects.size(), 1u);  // a plain click is the field's action
  // A press without a release, as the menu opens on the press.
  QTest::mousePress(field, Qt::LeftButton, Qt::AltModifier, QPoint(5, 5));
  EXPECT_TRUE(field->menu()->isVisible());
  // 3 points in from the left and 1 below the field: (3, 21) in the coordinates of a field 20
  // high.
  EXPECT_EQ(field->menu()->pos(), field->mapToGlobal(QPoint(3, field->height() + 1)));
  // An open popup holds the mouse and keyboard, so it is closed before the window goes.
  field->menu()->hide();
}

TEST(CustomControls, FixedSizeControlsKeepTheirOrigin) {
  QWidget window;
  auto* indicator = new WBProgressIndicator(&window);
  indicator->setGeometry(30, 40, 50, 50);
  EXPECT_EQ(indicator->geometry(), QRect(30, 40, 9, 9));
  WBTransparentScroller scroller;
  EXPECT_TRUE(scroller.isCompatibleWithOverlayScrollers());
  // Stands for a subclass with its own meta object. A local class cannot have Q_OBJECT, so
  // metaObject() is overridden by hand; returning something other than the scroller's own is
  // enough to make the answer false.
  class Derived : public WBTransparentScroller {
   public:
    const QMetaObject* metaObject() const override { return &QScrollBar::staticMetaObject; }
  } derived;
  EXPECT_FALSE(derived.isCompatibleWithOverlayScrollers());
}

// The badge becomes part of the image that the view returns, so it can be checked by pixel without
// rendering the view.
TEST(CustomControls, BadgedImageAndTintDrawOverWhatIsBelow) {
  BadgedImageView view;
  view.resize(10, 10);
  QImage badge(24, 24, QImage::Format_ARGB32);
  badge.fill(Qt::red);
  view.setBadgeImage(badge);
  QImage image(100, 100, QImage::Format_ARGB32);
  image.fill(Qt::white);
  view.setImage(image);
  // The badge, 48 x 48, at x = 10 + 18 from the image's bottom edge.
  EXPECT_EQ(view.image().pixelColor(28, 99), QColor(Qt::red));
  // 48 columns from x = 28 end at 75, so this is the last red one, and 27 is the last white one
  // before the badge.
  EXPECT_EQ(view.image().pixelColor(75, 99), QColor(Qt::red));
  EXPECT_EQ(view.image().pixelColor(27, 99), QColor(Qt::white));
  // 48 rows up from row 99 end at 52, which makes row 51 the first above the badge.
  EXPECT_EQ(view.image().pixelColor(30, 51), QColor(Qt::white));
  // A null image stays null even though a badge is set.
  view.setImage(QImage());
  EXPECT_TRUE(view.image().isNull());

  TintView tint;
  tint.resize(8, 8);
  // Before a colour is set the view paints nothing.
  EXPECT_EQ(RenderOnTransparency(&tint).pixelColor(4, 4).alpha(), 0);
  tint.setTintColor(QColor(0, 0, 255, 128));
  EXPECT_NEAR(RenderOnTransparency(&tint).pixelColor(4, 4).alpha(), 128, 1);
}

}  // namespace
