// Screenshots for review: every control and background view, drawn
// offscreen into the build's screenshots folder. The test checks only that
// each drew something.
#include "app/uikit/background_views.h"
#include "app/uikit/custom_controls.h"
#include "app/uikit/field_editors.h"
#include "app/uikit/progress_sheet.h"
#include "app/uikit/sheets.h"
#include "app/uikit/uikit_test_support.h"

#include <QGridLayout>
#include <QLabel>
#include <gtest/gtest.h>

namespace {

// Some pixel is not transparent when the widget draws onto transparency.
bool DrewSomething(QWidget* widget) {
  // Drawing onto transparency makes a single pixel with non-zero alpha enough proof; the scan
  // stops at the first one and answers false for an empty image.
  const QImage pixels = RenderOnTransparency(widget);
  for (int y = 0; y < pixels.height(); ++y) {
    for (int x = 0; x < pixels.width(); ++x) {
      if (qAlpha(pixels.pixel(x, y)) != 0) return true;
    }
  }
  return false;
}

TEST(Screenshots, EveryControlAndBackgroundView) {
  // One picture: `name` is both the caption in the sheet and part of the file name, and `size` is
  // the fixed size the widget is drawn at.
  struct Shot {
    QString name;
    QWidget* widget;
    QSize size;
  };
  // The widgets are created without a parent and are owned by nobody until the loop below puts
  // each into its cell.
  auto* clickable = new ClickableTextField;
  clickable->setText("<u>Open in its own window</u>");
  auto* popUp = new PopUpMenuClickableTextField;
  popUp->setText("7.9.1 ▾");
  auto* tiny = new TinyRoundButton;
  auto* arrow = new TinyRoundButton;
  arrow->setGraphicType(TinyRoundButton::kArrow);
  auto* badged = new BadgedImageView;
  QImage base(64, 64, QImage::Format_ARGB32);
  base.fill(QColor(90, 140, 220));
  QImage badge(48, 48, QImage::Format_ARGB32);
  badge.fill(QColor(220, 60, 40));
  badged->resize(10, 64);
  badged->setBadgeImage(badge);
  badged->setImage(base);
  auto* tint = new TintView;
  tint->setTintColor(QColor(40, 120, 240, 120));
  auto* link = new HyperlinkTextField;
  link->substituteHyperlinkWithURLDescriptionInFormatString("https://support.example.invalid", "the support pages",
                                                            "For help, see %@.");
  auto* cancel = new WBCancelReturnButton;
  cancel->setText("Cancel");
  auto* spinner = new WBProgressIndicator;
  auto* scroller = new WBTransparentScroller(Qt::Vertical);
  auto* prefix = new WBLPrefixFieldEditor;
  prefix->setText("192.168.1.25");
  prefix->setPrefixString("192.168.1.");
  auto* suffix = new WBLSuffixFieldEditor;
  suffix->setText("50 %");
  suffix->setSuffixString(" %");
  auto* progress = new WBProgressSheet;
  progress->setStatusText("Restarting the base station");
  progress->setFraction(0.4);
  // An empty action keeps the Cancel button hidden, so this picture shows the sheet with its text
  // and bar alone, at 400 of 1000.
  progress->setCancelAction(ControlAction());
  auto* alert = new WBAlert;
  alert->setMessageText("Restart the base station?");
  alert->setInformativeText("Devices on its network lose their connection for a minute.");
  // The first button added becomes the default one and stands at the far right; the one titled
  // "Cancel" goes to its left and answers to Escape.
  alert->addButtonWithTitle("Restart");
  alert->addButtonWithTitle("Cancel");
  const std::vector<Shot> shots = {
      {"ClickableTextField", clickable, {200, 20}},
      {"PopUpMenuClickableTextField", popUp, {120, 20}},
      {"TinyRoundButton-cross", tiny, {18, 18}},
      {"TinyRoundButton-arrow", arrow, {18, 18}},
      {"BadgedImageView", badged, {10, 64}},
      {"TintView", tint, {60, 40}},
      {"HyperlinkTextField", link, {260, 20}},
      {"WBCancelReturnButton", cancel, {90, 30}},
      {"WBProgressIndicator", spinner, {9, 9}},
      {"WBTransparentScroller", scroller, {14, 120}},
      {"WBLPrefixFieldEditor", prefix, {160, 24}},
      {"WBLSuffixFieldEditor", suffix, {80, 24}},
      {"WBProgressSheet", progress, {420, 110}},
      {"WBAlert", alert, {380, 140}},
      {"WBGradientView", new WBGradientView, {200, 60}},
      {"WBFooterGradientView", new WBFooterGradientView, {200, 30}},
      {"WBToolbarGradientView", new WBToolbarGradientView, {200, 30}},
      {"WBSourceListBackgroundView", new WBSourceListBackgroundView, {160, 200}},
      {"WBColoredBackgroundView", new WBColoredBackgroundView, {100, 60}},
      {"WBLinenView", new WBLinenView, {200, 120}},
      {"WBDarkLinenView", new WBDarkLinenView, {200, 120}},
      {"WBWhiteRoundRectView", new WBWhiteRoundRectView, {300, 200}},
  };
  // Lives on the stack and owns the cells, which own the widgets, so everything is deleted when
  // the test returns.
  QWidget sheet;
  auto* grid = new QGridLayout(&sheet);
  int index = 0;
  for (const Shot& shot : shots) {
    auto* cell = new QWidget(&sheet);
    auto* cellLayout = new QGridLayout(cell);
    // setParent() also drops the window flag, so the progress sheet and the alert, which are
    // dialogs, are drawn inside their cells instead of opening as windows.
    shot.widget->setParent(cell);
    // Overrides any size set earlier, and keeps the layout from stretching the widget to the width
    // of its column.
    shot.widget->setFixedSize(shot.size);
    cellLayout->addWidget(shot.widget, 0, 0, Qt::AlignCenter);
    cellLayout->addWidget(new QLabel(shot.name, cell), 1, 0, Qt::AlignCenter);
    // Four cells to a row: index 5 goes to row 1, column 1.
    grid->addWidget(cell, index / 4, index % 4);
    ++index;
  }
  // Drawing waits for this, so that the layouts have placed the cells and the widgets are visible.
  sheet.show();
  for (const Shot& shot : shots) {
    // EXPECT instead of ASSERT: a widget that draws nothing is reported by name, and its picture
    // and the remaining ones are still saved.
    EXPECT_TRUE(DrewSomething(shot.widget)) << shot.name.toStdString();
    SaveScreenshot("uikit-" + shot.name, shot.widget->grab().toImage());
  }
  // The last picture holds all cells with their captions, for comparing the controls side by side.
  SaveScreenshot("uikit-all", sheet.grab().toImage());
}

}  // namespace
