/*
 * Drives the firmware line through direct handler calls and synthetic mouse events, with a
 * recording host supplying the Option key and a map supplying the delegate's texts. The fixture
 * builds a line of fixed geometry, so the expected positions can be worked out by hand. The tests
 * cover toggling by click, opening the menu, fitting the text in both writing directions, and the
 * roll-over's look.
 */
#include "app/mainwindow/wb_firmware_version_view.h"

#include "app/mainwindow/wb_popup_menu.h"
#include "app/mainwindow/wb_rollover_bubble.h"
#include "app/uikit/toolkit_categories.h"
#include "app/uikit/uikit_test_support.h"

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <map>

namespace {

// Answers from a map, so that a test can remove an entry and make the delegate return no text for
// that state.
class VersionTexts final : public WBFirmwareVersionViewDelegate {
 public:
  std::map<int32_t, QString> texts;
  std::optional<QString> wbFirmwareVersionViewStringForState(WBFirmwareVersionView*, int32_t state) override {
    auto found = texts.find(state);
    if (found == texts.end()) return std::nullopt;
    return found->second;
  }
};

// The firmware line as the popover's form lays it out: the text at the
// left, the Update button at x 150 of a 240-point line.
class FirmwareLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Fixes the writing direction to left-to-right, whatever the machine's language; TearDown
    // withdraws the setting because it outlasts the fixture.
    UILayout_SetPreferredLanguages(QStringList{QStringLiteral("en")});
    line.resize(240, 22);
    text = new QLabel(QStringLiteral("7.9.1"), &line);
    text->setGeometry(0, 4, 120, 14);
    arrow = new QLabel(&line);
    // The arrow's width of 7 enters the expected numbers: 7 + 1 + 5 = 13 points of room beside the
    // text.
    arrow->setGeometry(0, 6, 7, 5);
    button = new QPushButton(QStringLiteral("Update"), &line);
    button->setGeometry(150, 0, 80, 22);
    texts.texts = {{0, QStringLiteral("7.9.1")}, {1, QStringLiteral("79100.1")}};
    line.setDelegate(&texts);
    line.awakeFromNib(text, arrow, button);
    line.firmwareMenu()->addAction(QStringLiteral("7.9.2"));
    line.firmwareMenu()->addAction(QStringLiteral("7.9.1"));
    line.firmwareMenu()->addAction(QStringLiteral("7.8"));
  }
  void TearDown() override {
    line.firmwareMenu()->hide();
    UILayout_SetPreferredLanguages(std::nullopt);
  }
  // A click with the pointer resting on the text (whatever moves the test ran before).
  void click() {
    // mouseUp toggles only while the pointer counts as inside, and a press alone does not set
    // that.
    if (!line.mouseInView()) line.mouseEntered();
    QTest::mouseClick(&line, Qt::LeftButton, Qt::NoModifier, text->geometry().center());
  }

  // Members are destroyed in reverse order, so the line goes before the delegate it points to and
  // before the host. The labels and the button are children of the line and are deleted with it.
  RecordingUIHost host;
  VersionTexts texts;
  WBFirmwareVersionView line;
  QLabel* text = nullptr;
  QLabel* arrow = nullptr;
  QPushButton* button = nullptr;
};

TEST_F(FirmwareLineTest, PlainClicksToggleTheTextAndANullTextKeepsIt) {
  line.show();
  click();
  EXPECT_TRUE(line.mouseInView());
  EXPECT_EQ(text->text(), "79100.1");
  EXPECT_FALSE(line.firmwareMenu()->isVisible());
  click();
  EXPECT_EQ(text->text(), "7.9.1");
  // With state 1 gone, the third click still moves the state from 0 to 1, but the label keeps the
  // text of state 0.
  texts.texts.erase(1);
  click();
  EXPECT_EQ(line.textState(), 1);
  EXPECT_EQ(text->text(), "7.9.1");
}

TEST_F(FirmwareLineTest, OnlyAltOpensTheMenuWithItsFirstItemBelowTheText) {
  line.show();
  click();
  EXPECT_FALSE(line.firmwareMenu()->isVisible());
  EXPECT_EQ(text->text(), "79100.1");
  // The view asks the host for Option and does not read the event's modifiers, so the AltModifier
  // passed below would not open the menu by itself.
  host.modifiers.option = true;
  QTest::mousePress(&line, Qt::LeftButton, Qt::AltModifier, text->geometry().center());
  EXPECT_TRUE(line.firmwareMenu()->isVisible());
  const WBPopUpMenuPlacement& placed = WBPopUpMenu_LastPlacement();
  EXPECT_EQ(placed.menu, line.firmwareMenu());
  // showMenu passes no item, and the placement then names the first one.
  EXPECT_EQ(placed.item, line.firmwareMenu()->actions().first());
  EXPECT_EQ(placed.location, QPoint(3, -1));
  // The release after a menu opened does not toggle the text.
  QTest::mouseRelease(&line, Qt::LeftButton, Qt::AltModifier, text->geometry().center());
  EXPECT_EQ(text->text(), "79100.1");

  // Activating an action makes QMenu emit hovered, which is how the view learns the index; hiding
  // the menu must not reset it.
  line.firmwareMenu()->setActiveAction(line.firmwareMenu()->actions().at(2));
  EXPECT_EQ(line.itemIndex(), 2u);
  line.firmwareMenu()->hide();
  EXPECT_EQ(line.itemIndex(), 2u);
}

TEST_F(FirmwareLineTest, TheTextIsCutAtTheRoomLeftOfTheUpdateButton) {
  struct Case {
    const char* version;
    bool rightToLeft;
    int expectedX;
    bool cut;
  };
  // Room: the button's x less the arrow's space (7 + 1 + 5) and 5; mirrored,
  // the line's width less the button's width, that space, 5 and 8.
  for (const Case& c : {Case{"7.9.1", false, 0, false}, Case{"7.9.1 (build 79100.1, beta channel, signed)", false, 0, true},
                        Case{"7.9.1 (build 79100.1, beta channel, signed)", true, 150 + 80 + 13 + 5, true}}) {
    UILayout_SetPreferredLanguages(QStringList{QString::fromLatin1(c.rightToLeft ? "he" : "en")});
    text->setText(QString::fromLatin1(c.version));
    line.adjustTextFieldWidth();
    const QFont font = text->font();
    // The expected width comes from the same measuring helper as the view's, so the test does not
    // depend on the platform's font.
    const int needed = static_cast<int>(std::ceil(
        NSStringUTF8CountConvenience::sizeForWidthHeightUsingFont(text->text(), 1e9f, 14, &font).width()));
    // The limits come to 134 mirrored and 132 otherwise; a long text must fill them exactly, while
    // the short one keeps its natural width.
    const int room = c.rightToLeft ? 240 - 80 - 13 - 5 - 8 : 150 - 13 - 5;
    SCOPED_TRACE(c.version);
    EXPECT_EQ(text->width(), c.cut ? room : needed);
    if (c.rightToLeft) {
      EXPECT_EQ(text->x(), c.expectedX);  // no room at the right: after the button
      // The tracking rectangle reaches 13 + 5 = 18 beyond the text, on the arrow's side.
      EXPECT_EQ(line.trackingRect().left(), text->x() - 18);
    } else {
      EXPECT_EQ(text->x(), 0);
      EXPECT_EQ(line.trackingRect().width(), text->width() + 18);
    }
  }
}

TEST_F(FirmwareLineTest, TheRolloverFollowsAltWhileThePointerRestsOnTheText) {
  // Children of a hidden widget never report isVisible, so the line is shown before the arrow is
  // checked.
  line.show();
  line.mouseEntered();
  EXPECT_FALSE(arrow->isVisible());
  EXPECT_FALSE(WBRolloverBubble_IsTextHighlighted(text));
  host.modifiers.option = true;
  // Changing the host's modifier sends no event; the view notices it only through this call.
  line.flagsChanged();
  EXPECT_TRUE(arrow->isVisible());
  EXPECT_TRUE(WBRolloverBubble_IsTextHighlighted(text));
  EXPECT_EQ(arrow->x(), text->x() + text->width() + 1);
  EXPECT_EQ(arrow->y(), line.height() - 6 - arrow->height());
  const QImage drawn = line.grab().toImage();
  // The sampled pixel is 10 up from the bottom, inside the bubble's span of 4 to 18, and so has to
  // be darker than the window's background.
  EXPECT_LT(drawn.pixelColor(2, line.height() - 10).lightness(), line.palette().window().color().lightness());
  host.modifiers.option = false;
  line.flagsChanged();
  EXPECT_FALSE(arrow->isVisible());
  EXPECT_FALSE(WBRolloverBubble_IsTextHighlighted(text));
  // Option stays down here, so it must be the pointer's leaving that hides the arrow.
  host.modifiers.option = true;
  line.mouseExited();
  EXPECT_FALSE(arrow->isVisible());
}

}  // namespace
