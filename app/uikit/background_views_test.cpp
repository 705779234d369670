/*
 * Checks the painted backgrounds by their pixels: a view is resized, drawn into an image through
 * the test support and compared with expected colours at chosen points. Separate tests cover what
 * fixed samples can't show, namely that the linen tile repeats and that painting the dark linen
 * view changes its window's opacity.
 */
#include "app/uikit/background_views.h"

#include "app/uikit/uikit_test_support.h"

#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

::testing::AssertionResult Near(QColor actual, QColor expected, int tolerance = 3) {
  // The tolerance covers the colour channels only, since a row near the end of a gradient is
  // slightly off the end colour. Alpha must match exactly, so a transparent pixel can't pass for
  // an opaque one.
  if (std::abs(actual.red() - expected.red()) <= tolerance && std::abs(actual.green() - expected.green()) <= tolerance &&
      std::abs(actual.blue() - expected.blue()) <= tolerance && actual.alpha() == expected.alpha()) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "(" << actual.red() << ", " << actual.green() << ", " << actual.blue() << ", "
                                       << actual.alpha() << ") is not near (" << expected.red() << ", "
                                       << expected.green() << ", " << expected.blue() << ", " << expected.alpha() << ")";
}

QImage Render(QWidget* view, int width, int height) {
  // The size has to be set before drawing, because the views compute their shapes from it while
  // painting.
  view->resize(width, height);
  return RenderOnTransparency(view);
}

const QColor kTransparent(0, 0, 0, 0);

TEST(BackgroundViews, GradientsAndLinesSitOnTheirRows) {
  struct Sample {
    // In the toolbar, 30 high, y 29 is Qt's row 0, where the line lies, and y 28 is the first row
    // that shows the gradient.
    int x, y;  // from the bottom left
    QColor colour;
  };
  struct {
    const char* name;
    std::shared_ptr<QWidget> view;
    int width, height;
    // The card's samples straddle its edges: in 300 columns it covers x 18 to 281, so 17 and 282
    // must be transparent.
    std::vector<Sample> samples;
  } cases[] = {
      {"toolbar", std::make_shared<WBToolbarGradientView>(), 100, 30,
       {{50, 29, QColor(121, 121, 121)}, {50, 28, QColor(201, 201, 201)}, {50, 0, QColor(167, 167, 167)}}},
      {"gradient", std::make_shared<WBGradientView>(), 100, 40,
       {{10, 0, QColor(121, 127, 143)}, {10, 1, QColor(168, 172, 184)}, {10, 39, QColor(255, 255, 255)}}},
      {"footer", std::make_shared<WBFooterGradientView>(), 100, 40,
       {{10, 39, QColor(121, 127, 143)}, {10, 38, QColor(255, 255, 255)}, {10, 0, QColor(168, 172, 184)}}},
      {"source list", std::make_shared<WBSourceListBackgroundView>(), 100, 200,
       {{10, 199, QColor(233, 238, 242)}, {10, 0, QColor(209, 216, 223)}}},
      {"coloured", std::make_shared<WBColoredBackgroundView>(), 50, 50,
       {{0, 0, QColor(202, 202, 202)}, {49, 49, QColor(202, 202, 202)}}},
      {"dark linen", std::make_shared<WBDarkLinenView>(), 100, 300,
       {{10, 299, QColor(44, 51, 60)}, {10, 0, QColor(105, 112, 121)}}},
      {"white card", std::make_shared<WBWhiteRoundRectView>(), 300, 200,
       {{10, 10, kTransparent},           {17, 100, kTransparent},          {18, 100, QColor(255, 255, 255)},
        {281, 100, QColor(255, 255, 255)}, {282, 100, kTransparent},         {150, 17, kTransparent},
        {150, 18, QColor(255, 255, 255)},  {150, 141, QColor(255, 255, 255)}, {150, 142, QColor(158, 158, 158)},
        {150, 143, QColor(213, 216, 220)}, {150, 181, QColor(239, 237, 241)}, {150, 182, kTransparent},
        {18, 181, kTransparent}}},  // the band's rounded corner
  };
  for (auto& c : cases) {
    const QImage image = Render(c.view.get(), c.width, c.height);
    for (const Sample& s : c.samples) {
      // Transparent samples get no tolerance: a pixel outside the card must be exactly empty.
      EXPECT_TRUE(Near(PixelFromBottom(image, s.x, s.y), s.colour, s.colour.alpha() ? 3 : 0))
          << c.name << " at (" << s.x << ", " << s.y << ")";
    }
  }
}

TEST(BackgroundViews, LinenTilesItsPattern) {
  WBLinenView linen;
  const QImage image = Render(&linen, 80, 80);
  EXPECT_EQ(image.pixelColor(5, 5).alpha(), 255);
  EXPECT_EQ(image.pixelColor(5, 5), image.pixelColor(5 + 32, 5 + 32));  // a 32-point tile repeats
  // A flat fill would also pass the comparison one tile apart, so some pixel of the first row has
  // to differ from its first pixel.
  bool varies = false;
  for (int x = 0; x < 8; ++x) varies = varies || image.pixelColor(x, 0) != image.pixelColor(0, 0);
  EXPECT_TRUE(varies);
}

TEST(BackgroundViews, DarkLinenMakesAnInvisibleWindowOpaqueOnly) {
  // The window at 0.5 is the control case: it shows that only full transparency is replaced.
  for (double opacity : {0.0, 0.5}) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* dark = new WBDarkLinenView(&window);
    layout->addWidget(dark);
    window.resize(200, 150);
    window.setWindowOpacity(opacity);
    window.show();
    // show() need not have painted the view yet, so a drawing is forced before the opacity is
    // read.
    RenderOnTransparency(dark);  // a drawing of the view
    EXPECT_NEAR(window.windowOpacity(), opacity == 0.0 ? 1.0 : 0.5, 0.01) << opacity;
  }
}

}  // namespace
