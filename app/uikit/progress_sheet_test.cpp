/*
 * Exercises the sheet through its public calls and reads the results from the form's own widgets.
 * One test covers the bar's two modes and the way back from busy, the other the Cancel button's
 * visibility and its single send.
 */
#include "app/uikit/progress_sheet.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

class CancelTarget : public QObject {
 public:
  void cancel(const QVariant&) { ++cancels; }
  int cancels = 0;
};

// The form's outlets, found by their object names.
struct Outlets {
  // A renamed object in the form gives a null pointer here, so a test should assert on the
  // pointers before using them.
  explicit Outlets(WBProgressSheet& sheet)
      : bar(sheet.findChild<QProgressBar*>("progressBar")),
        status(sheet.findChild<QLabel*>("statusText")),
        cancel(sheet.findChild<QPushButton*>("cancelButton")) {}
  QProgressBar* bar;
  QLabel* status;
  QPushButton* cancel;
};

TEST(ProgressSheet, FractionsMoveTheBarAndAnUnknownSizeShowsBusy) {
  WBProgressSheet sheet;
  Outlets outlets(sheet);
  ASSERT_TRUE(outlets.bar && outlets.status && outlets.cancel);
  sheet.setStatusText("Uploading firmware");
  EXPECT_EQ(outlets.status->text(), "Uploading firmware");
  struct {
    double fraction;
    // The expected bar position in thousandths; the last two rows lie outside 0 to 1 and land on
    // the ends.
    int value;
  } cases[] = {{0.0, 0}, {0.25, 250}, {1.0, 1000}, {1.7, 1000}, {-0.2, 0}};
  for (const auto& c : cases) {
    sheet.setFraction(c.fraction);
    EXPECT_FALSE(sheet.isIndeterminate());
    EXPECT_EQ(outlets.bar->value(), c.value) << c.fraction;
  }
  sheet.setIndeterminate();
  EXPECT_TRUE(sheet.isIndeterminate());
  EXPECT_EQ(outlets.bar->minimum(), 0);
  EXPECT_EQ(outlets.bar->maximum(), 0);
  sheet.setFraction(0.5);  // a known size again
  EXPECT_FALSE(sheet.isIndeterminate());
  EXPECT_EQ(outlets.bar->value(), 500);
}

TEST(ProgressSheet, CancelExistsOnlyWhenAskedForAndSendsItsActionOnce) {
  WBProgressSheet sheet;
  Outlets outlets(sheet);
  // Shown first, because isVisible() is false for any child of a hidden window and would prove
  // nothing.
  sheet.show();
  EXPECT_FALSE(outlets.cancel->isVisible());
  CancelTarget target;
  sheet.setCancelAction(ControlAction::make(&target, &CancelTarget::cancel));
  EXPECT_TRUE(outlets.cancel->isVisible());
  outlets.cancel->click();
  // The first click disabled the button, and click() on a disabled button does nothing, so the
  // count stays at 1.
  outlets.cancel->click();
  EXPECT_EQ(target.cancels, 1);
  EXPECT_FALSE(outlets.cancel->isEnabled());
}

}  // namespace
