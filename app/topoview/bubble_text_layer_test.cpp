/*
 * Checks how the bubble cuts, measures, places and paints its text. Tests that hold a
 * FixedTextMetrics can expect exact numbers, because a character then counts 10 points and a line
 * is 16 high with an ascent of 12. The tests without it compare pixels or check limits that hold
 * for the real font. Layout is driven by hand, through setBoundsSizeConstraint or layoutSublayers,
 * and the frame has to be set first because a zero frame skips it.
 */
#include "app/topoview/bubble_text_layer.h"
#include "app/topoview/topo_badges.h"
#include "app/topoview/topoview_test_support.h"

#include <gtest/gtest.h>

namespace {

const QString kLongName = QString(30, QLatin1Char('W'));  // 300 points in the fixed metrics

TEST(BubbleTextLayer, TruncatesToTheRoomLessThePillAndNeverWithoutAConstraint) {
  FixedTextMetrics metrics;
  BubbleTextLayer bubble;
  bubble.setString(kLongName);
  bubble.setFrame(QRectF(0, 0, 200, 40));
  bubble.setBoundsSizeConstraint(QSizeF(200, 40));
  // Room 200 − 16 = 184: 17 characters and the ellipsis (180 points).
  EXPECT_EQ(bubble.line().text, kLongName.left(17));
  EXPECT_EQ(bubble.line().token, kTopoEllipsis);
  EXPECT_EQ(bubble.textSize(), QSizeF(180, 16));
  EXPECT_LE(bubble.preferredFrameSize().width(), 202);
  // 180 + 16 for the pill + 2 is 198, and 16 + 12 + 4 is 32. Without a constraint the whole 300
  // points give 318 in the same way.
  EXPECT_EQ(bubble.preferredFrameSize(), QSizeF(198, 32));

  bubble.setBoundsSizeConstraint(QSizeF(0, 0));
  EXPECT_FALSE(bubble.line().truncated);
  EXPECT_EQ(bubble.preferredFrameSize(), QSizeF(318, 32));
  // A short text within the room stays whole.
  bubble.setString(QStringLiteral("Hub"));
  // Setting the string only asks for a redraw; it is this call that lays out and measures "Hub".
  bubble.setBoundsSizeConstraint(QSizeF(200, 40));
  EXPECT_EQ(bubble.line().text, QStringLiteral("Hub"));
  EXPECT_TRUE(bubble.line().token.isEmpty());
}

// The ellipsis alone needs 10 points, so a room of 4 drops it along with the text. The width of 16
// is the delicate case: its room is exactly 0, which would mean "no limit" and bring back the
// whole name if it were passed on unchanged.
TEST(BubbleTextLayer, ARoomNarrowerThanTheEllipsisDrawsAnEmptyText) {
  FixedTextMetrics metrics;
  for (double width : {20.0, 16.0, 5.0}) {  // rooms of 4, 0 and −11 points
    BubbleTextLayer bubble;
    bubble.setString(kLongName);
    bubble.setFrame(QRectF(0, 0, 60, 40));
    bubble.setBoundsSizeConstraint(QSizeF(width, 40));
    EXPECT_TRUE(bubble.line().text.isEmpty()) << width;
    EXPECT_TRUE(bubble.line().token.isEmpty()) << width;
    EXPECT_EQ(bubble.textSize().width(), 0) << width;
    TopoLayer_RenderToImage(&bubble);  // drawing an empty line does not fail
  }
}

TEST(BubbleTextLayer, AZeroFrameSkipsLayoutAndTheBaselineFollowsTheMeasurement) {
  FixedTextMetrics metrics;
  BubbleTextLayer bubble;
  bubble.setString(QStringLiteral("Office"));
  bubble.setBoundsSizeConstraint(QSizeF(200, 40));  // lays out at once, but the frame is (0, 0)
  EXPECT_EQ(bubble.textSize(), QSizeF(0, 0));
  EXPECT_EQ(bubble.textFrame(), QRectF());
  EXPECT_EQ(bubble.textBaselineOffset(), 0);
  bubble.setFrame(QRectF(0, 0, 100, 32));
  // Uses the constraint stored while the frame was still zero: the room is 200 − 16 = 184, so
  // "Office" with its 60 points stays whole. The pill is 60 + 16 = 76 wide and starts at (100 −
  // 76) / 2 = 12, the text at (100 − 60) / 2 = 20.
  bubble.layoutSublayers();
  EXPECT_EQ(bubble.textBaselineOffset(), 12);
  // The pill is centred at the top; the text centred in the bounds.
  EXPECT_EQ(bubble.bubbleFrame(), QRectF(12, 0, 76, 28));
  EXPECT_EQ(bubble.textFrame(), QRectF(20, 12, 60, 16));  // y = ceil((32 − 12) − (32 − 16) / 2)
}

TEST(BubbleTextLayer, GapsOfAnImageLayerAndOfAZeroBadge) {
  FixedTextMetrics metrics;
  BubbleTextLayer bubble;
  bubble.setString(QStringLiteral("Hub"));  // 30 points
  const double plain = bubble.preferredFrameSize().width();
  // 30 for the text, 16 for the pill and 2 around it; the steps below add to this base.
  EXPECT_EQ(plain, 48);
  QImage icon(20, 10, QImage::Format_ARGB32_Premultiplied);
  icon.fill(Qt::red);
  bubble.setImage(icon);
  EXPECT_EQ(bubble.preferredFrameSize().width(), plain + 20 + 7);
  bubble.setImage(QImage());  // the image layer stays, and with it the gap
  EXPECT_EQ(bubble.preferredFrameSize().width(), plain + 7);
  auto* badge = new TopoNumberBadge;
  bubble.setRightAccessoryLayer(badge);  // count 0: no size, but its gap
  EXPECT_EQ(bubble.preferredFrameSize().width(), plain + 7 + 7);
  badge->setCount(3);
  EXPECT_EQ(bubble.preferredFrameSize().width(), plain + 7 + 7 + 30);
  bubble.setFrame(QRectF(0, 0, 130, 40));
  bubble.layoutSublayers();
  // The badge is 30 by 31 here, and its bottom edge lies on the bubble's at 40.
  EXPECT_EQ(badge->frame(), QRectF(bubble.textFrame().right() + 7, 40 - 31, 30, 31));
  // Replacing the accessory removes the old one from the bubble.
  auto* other = new TopoNumberBadge;
  bubble.setRightAccessoryLayer(other);
  EXPECT_EQ(badge->superlayer(), nullptr);
  EXPECT_EQ(other->superlayer(), &bubble);
  // The bubble only detaches a replaced accessory, so the test frees it.
  delete badge;
}

TEST(BubbleTextLayer, AnAttributedStringKeepsItsFontAndColourAndTheEllipsisUsesTheBubbles) {
  FixedTextMetrics metrics;
  BubbleTextLayer bubble;
  // Size 11 in italics differs from the bubble's upright 17, so the two fonts cannot be mistaken
  // for each other. The 300-point name exceeds the room of 84, which forces an ellipsis to
  // compare.
  QFont own = TopoFont_System(11);
  own.setItalic(true);
  bubble.setString(TopoAttributedString{kLongName, own, Qt::blue});
  bubble.setForegroundColor(QColor(Qt::darkGreen));
  bubble.setFrame(QRectF(0, 0, 100, 40));
  bubble.setBoundsSizeConstraint(QSizeF(100, 40));
  EXPECT_EQ(bubble.line().font, own);
  EXPECT_EQ(bubble.line().colour, QColor(Qt::blue));
  EXPECT_EQ(bubble.line().tokenFont, bubble.font());
  EXPECT_EQ(bubble.line().tokenColour, QColor(Qt::darkGreen));
}

TEST(BubbleTextLayer, OneFillColourIsFlatAndTwoMakeATopToBottomGradient) {
  BubbleTextLayer bubble;
  bubble.setString(QStringLiteral("Hub"));
  // Text in the colour of the fill cannot disturb the flat comparison, even if a glyph reached a
  // sampled pixel.
  bubble.setForegroundColor(QColor(Qt::red));
  bubble.setFrame(QRectF(0, 0, 120, 40));
  bubble.setFillColor(QColor(Qt::red));
  bubble.layoutSublayers();
  const QRectF pill = bubble.bubbleFrame();
  const int midX = static_cast<int>(pill.center().x());  // above and below the text
  QImage flat = TopoLayer_RenderToImage(&bubble);
  EXPECT_EQ(flat.pixelColor(midX, 3), flat.pixelColor(midX, static_cast<int>(pill.bottom()) - 3));
  EXPECT_EQ(flat.pixelColor(midX, 3), QColor(Qt::red));
  bubble.setFillColor2(QColor(Qt::blue));
  // No new layout is needed, as a colour changes neither the line nor the frames.
  QImage gradient = TopoLayer_RenderToImage(&bubble);
  const QColor top = gradient.pixelColor(midX, 3), bottom = gradient.pixelColor(midX, static_cast<int>(pill.bottom()) - 3);
  EXPECT_GT(top.red(), top.blue());
  EXPECT_GT(bottom.blue(), bottom.red());
}

TEST(BubbleTextLayer, ALabelIsDrawnInTheGoldenFont) {
  BubbleTextLayer bubble;
  bubble.setString(QStringLiteral("Living Room"));
  bubble.setForegroundColor(QColor(Qt::white));
  bubble.setFillColor(QColor(40, 90, 200));
  // With no constraint set, the preferred size is that of the uncut text, so the label is drawn
  // whole.
  bubble.setFrame(QRectF(QPointF(0, 0), bubble.preferredFrameSize()));
  bubble.layoutSublayers();
  const QImage image = TopoLayer_RenderToImage(&bubble, 2.0);
  EXPECT_TRUE(DrewSomething(image));
  SaveTopoScreenshot("bubble", image);
}

}  // namespace

namespace {

TEST(BubbleTextLayer, TheFontsOwnMeasurerCutsToTheRoom) {
  BubbleTextLayer bubble;
  bubble.setString(QStringLiteral("Living Room Wavebox Hub in the attic"));
  bubble.setFrame(QRectF(0, 0, 120, 40));
  bubble.setBoundsSizeConstraint(QSizeF(120, 40));
  const TopoTextLine& line = bubble.line();
  EXPECT_TRUE(line.truncated);
  EXPECT_FALSE(line.text.isEmpty());
  EXPECT_TRUE(QStringLiteral("Living Room Wavebox Hub in the attic").startsWith(line.text));
  EXPECT_LE(line.width, 120 - 16);
  // One more character would not have fitted.
  const QString longer = QStringLiteral("Living Room Wavebox Hub in the attic").left(line.text.size() + 1);
  // Together with the upper limit above, this shows that the cut is the longest possible: one more
  // character plus the ellipsis would exceed the 104 points left by the pill.
  EXPECT_GT(TopoText_Measurer().advance(longer, bubble.font()) + TopoText_Measurer().advance(kTopoEllipsis, bubble.font()),
            120 - 16);
}

}  // namespace
