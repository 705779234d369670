/*
 * Tests the number badge and the progress bar: the sizes they ask for, the clamped value and the
 * fill rectangle, blank results when the images are missing, and pictures that really show
 * something. The image slices, the default locale and the bundle folder are shared by the whole
 * process, so the fixture sets or restores them around each test to keep one test from changing
 * the next.
 */
#include "app/topoview/topo_badges.h"
#include "app/topoview/topoview_test_support.h"

#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class TopoBadgesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The expected text "1,000" needs a locale that groups thousands with a comma.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    TopoNumberBadge::resetImageCacheForTesting();
    TopoProgressBar::resetImageCacheForTesting();
  }
  void TearDown() override {
    QLocale::setDefault(QLocale::system());
    // The folder goes back before the caches are reset, so that the next load reads the real
    // images.
    ImageStore::setMainBundleFolder(m_folder.resourceFolder);
    TopoNumberBadge::resetImageCacheForTesting();
    TopoProgressBar::resetImageCacheForTesting();
  }
  // Read when the fixture is constructed, before a test body can point the store elsewhere.
  ImageBundle m_folder = ImageStore::mainBundle();
};

TEST_F(TopoBadgesTest, BadgeWidthFollowsTheGroupedCountWithTheOpticalCorrection) {
  FixedTextMetrics metrics;
  struct Case {
    int64_t count;
    QString text;
    QSizeF size;
  };
  // "1": 10 + 1 − 1 → max(23, 30); "11": 20 → 40; "1,000": 50 + 1 → 71; "2": 10 → 30.
  for (const Case& c : {Case{1, "1", {30, 31}}, Case{11, "11", {40, 31}}, Case{1000, "1,000", {71, 31}},
                        Case{2, "2", {30, 31}}, Case{0, "", {0, 0}}, Case{-4, "", {0, 0}}}) {
    TopoNumberBadge badge;
    badge.setCount(c.count);
    EXPECT_EQ(badge.countText(), c.text) << c.count;
    EXPECT_EQ(badge.preferredFrameSize(), c.size) << c.count;
    badge.setFrame(QRectF(QPointF(0, 0), badge.preferredFrameSize()));
    // A count below 1 has the size 0 × 0, and empty bounds give a null image.
    EXPECT_EQ(badge.newNumberBadge().isNull(), c.count < 1) << c.count;
  }
}

TEST_F(TopoBadgesTest, ProgressIsClampedAndAHalfBarFillsHalfTheInside) {
  TopoProgressBar bar;
  EXPECT_EQ(bar.preferredFrameSize(), QSizeF(0, 0));
  struct Case {
    float value;
    float stored;
  };
  // One bar takes the values in turn, so the last case sets 1 on a bar that already holds 1.
  for (const Case& c : {Case{-0.5f, 0}, Case{0.25f, 0.25f}, Case{1.5f, 1}, Case{1.0f, 1}}) {
    bar.setProgressValue(c.value);
    EXPECT_EQ(bar.progressValue(), c.stored) << c.value;
  }
  EXPECT_EQ(bar.preferredFrameSize(), QSizeF(100, 12));
  bar.setFrame(QRectF(0, 0, 102, 12));
  bar.setProgressValue(0.5f);
  // The inside is 102 − 2 = 100 wide, and half of it is 50. Counted from the bottom, 2 points stay
  // free below the fill and 12 − 2 − 9 = 1 above.
  EXPECT_EQ(bar.fillFrame(), QRectF(1, 2, 50, 9));
  bar.setIndeterminate(true);
  // The stored 0.5 no longer matters: the fill takes the full 100.
  EXPECT_EQ(bar.fillFrame(), QRectF(1, 2, 100, 9));
}

TEST_F(TopoBadgesTest, MissingImagesLeaveTheBadgeAndBarBlank) {
  QTemporaryDir empty;
  ImageStore::setMainBundleFolder(empty.path().toStdString());
  EXPECT_EQ(TopoNumberBadge::initImageCache(), -6729);
  EXPECT_EQ(TopoProgressBar::initImageCache(), -6729);
  TopoNumberBadge badge;
  badge.setCount(5);
  badge.setFrame(QRectF(QPointF(0, 0), badge.preferredFrameSize()));
  EXPECT_TRUE(badge.newNumberBadge().isNull());
  TopoProgressBar bar;
  bar.setProgressValue(0.5f);
  bar.setFrame(QRectF(0, 0, 100, 12));
  EXPECT_TRUE(bar.composeProgressBar().isNull());
  EXPECT_FALSE(DrewSomething(TopoLayer_RenderToImage(&bar)));
  // Found again once the images are back.
  ImageStore::setMainBundleFolder(m_folder.resourceFolder);
  // No reset comes before this call, so a failed load must not be remembered.
  EXPECT_EQ(TopoNumberBadge::initImageCache(), 0);
}

TEST_F(TopoBadgesTest, BadgeAndBarAreDrawn) {
  TopoNumberBadge badge;
  badge.setCount(12);
  badge.setFrame(QRectF(QPointF(0, 0), badge.preferredFrameSize()));
  const QImage badgeImage = TopoLayer_RenderToImage(&badge, 2.0);
  EXPECT_TRUE(DrewSomething(badgeImage));
  SaveTopoScreenshot("badge", badgeImage);
  TopoProgressBar bar;
  bar.setProgressValue(0.5f);
  bar.setFrame(QRectF(QPointF(0, 0), bar.preferredFrameSize()));
  // At scale 2 the 100 × 12 bar is 200 × 24 pixels, so the pixels compared below lie at points 20
  // and 80 of its width.
  const QImage barImage = TopoLayer_RenderToImage(&bar, 2.0);
  EXPECT_TRUE(DrewSomething(barImage));
  // The fill covers the left half only: its colour differs from the track's at mid-height.
  EXPECT_NE(barImage.pixelColor(40, 12), barImage.pixelColor(160, 12));
  SaveTopoScreenshot("progress-bar", barImage);
}

}  // namespace
