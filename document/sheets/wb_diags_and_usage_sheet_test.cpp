/*
 * Drives the sheet through a real general model fed by a fake setup controller, and checks what
 * reaches the model, the delegate and the outline. The fixture puts values into the fake, loads
 * the model from it and opens sheets on that one model. Because the model outlives each sheet, a
 * second sheet starts from whatever the first one left behind.
 */
#include "document/sheets/wb_diags_and_usage_view_controller.h"

#include "app/uikit/custom_controls.h"
#include "app/uikit/uikit_test_support.h"
#include "core/platform/localized_strings.h"
#include "device/bsref/bsref.h"
#include "document/models/model_values.h"
#include "document/models/wb_general_model.h"
#include "document/sheets/sheets_test_support.h"
#include "testing/document_setup/fake_device_handle.h"
#include "testing/document_setup/fake_setup_controller.h"

#include <QCheckBox>
#include <QDialog>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

// Collects the return codes in order: the tests expect 1 from a cancelled sheet and 0 from a
// finished one.
struct Ends : WBSheetViewControllerDelegate {
  void wbSheetViewControllerDidEnd(WBSheetViewController*, int returnCode) override { codes.push_back(returnCode); }
  std::vector<int> codes;
};

// Member order matters here: the device handle is built from the fake, so it must be declared
// after it.
struct DiagsFixture {
  DiagsFixture() : fake(FakeSetupController::create()) {
    // The opt-in starts as off, so the first click in a test turns it on.
    fake->setValueForCode('sttE', wb::MakeBoolean(false));
    auto entries = wb::Array::create();
    for (auto [title, text] : {std::pair<const char*, const char*>{"Uptime", "3 days"},
                               {"Radio usage", "2.4 GHz: 61 %\n5 GHz: 22 %\nguest: 4 %\nretries: 0.3 %"}}) {
      auto entry = wb::Dictionary::create();
      entry->set("title", wb::MakeString(title));
      // The value goes in as bytes, while the titles go in as strings. The second entry has four
      // lines, which the row height test relies on.
      entry->set("data", ModelValue_FromVariant(QByteArray(text)));
      entries->append(entry);
    }
    auto stats = wb::Dictionary::create();
    stats->set("entries", entries);
    stats->set("anonUUID", wb::MakeString("ID-42"));
    fake->setValueForCode('stat', stats);
    // The model reads from its controller, so the controller has to be set before loadData.
    model.setSetupController(fake);
    model.loadData();
    model.setDataLoaded(true);
  }
  ~DiagsFixture() {
    // Members are destroyed only after this body, so pending deferred deletions run while the
    // model, document and delegate still exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  WBDiagsAndUsageViewController* open() {
    auto* sheet = WBSheetViewController::begin<WBDiagsAndUsageViewController>(&model, &document, &ends);
    sheet->setHostingWindow(&document.window);
    return sheet;
  }
  RecordingSheetPresenter presenter;
  RecordingSheetDocument document;
  std::shared_ptr<FakeSetupController> fake;
  FakeDeviceHandle device{fake, {'AnSt'}};
  WBGeneralModel model;
  Ends ends;
};

TEST(DiagsAndUsageSheet, SwitchingBackIsNoChangeAndCancelRestores) {
  DiagsFixture f;
  WBDiagsAndUsageViewController* sheet = f.open();
  EXPECT_FALSE(sheet->settingChanged());
  sheet->sendDataButton()->click();
  EXPECT_TRUE(f.model.sendAnonymousStatsToVanto());
  EXPECT_TRUE(sheet->settingChanged());
  // Two clicks bring the opt-in back to its opening value, so the sheet reports no change although
  // it was edited twice.
  sheet->sendDataButton()->click();
  EXPECT_FALSE(sheet->settingChanged());
  sheet->sendDataButton()->click();
  sheet->cancelSheet();
  EXPECT_FALSE(f.model.sendAnonymousStatsToVanto());
  EXPECT_EQ(f.ends.codes, std::vector<int>{1});

  // OK keeps the choice and marks the model.
  f.model.setModelChanged(false);
  // This sheet opens on the value Cancel restored, so one click turns the opt-in from off to on.
  WBDiagsAndUsageViewController* again = f.open();
  again->sendDataButton()->click();
  again->finishSheet();
  EXPECT_TRUE(f.model.sendAnonymousStatsToVanto());
  EXPECT_TRUE(f.model.modelChanged());
  EXPECT_EQ(f.ends.codes, (std::vector<int>{1, 0}));
}

TEST(DiagsAndUsageSheet, TheOutlineShowsTheStatisticsWithTallValueRowsAndNoSelection) {
  DiagsFixture f;
  RecordingUIHost host;
  WBDiagsAndUsageViewController* sheet = f.open();
  sheet->sheet()->resize(520, 460);
  ASSERT_TRUE(ShowActive(sheet->sheet()));
  QTreeView* outline = sheet->dataOutlineView();
  ASSERT_EQ(outline->model()->rowCount(), 3);
  // A child of a collapsed row has an empty visual rectangle, so the rows are expanded before they
  // are measured.
  outline->expandAll();
  const QModelIndex title = outline->model()->index(2, 0);
  const QModelIndex value = outline->model()->index(0, 0, title);
  EXPECT_EQ(outline->visualRect(title).height(), 17);
  // Four lines of text must take more than three line heights, which a fixed row of 17 would not
  // give.
  EXPECT_GT(outline->visualRect(value).height(), 3 * outline->fontMetrics().height());
  EXPECT_EQ(WBDiagsAndUsageViewController::rowHeight({{"title", "one line"}}, false, outline->font(), 300), 17);

  QTest::mouseClick(outline->viewport(), Qt::LeftButton, {}, outline->visualRect(title).center());
  EXPECT_TRUE(outline->selectionModel()->selectedIndexes().isEmpty());
  SaveScreenshot("sheet-WBDiagsAndUsageViewController", sheet->sheet()->grab().toImage());

  // A rebuilt tree reaches the outline.
  f.fake->setValueForCode('stat', nullptr);
  // The reload alone must empty the outline through the sheet's observation; the test does not
  // touch the sheet.
  f.model.loadData();
  EXPECT_EQ(outline->model()->rowCount(), 0);

  // The help link opens the program's own privacy page.
  emit sheet->urlTextField()->linkActivated(QStringLiteral("help:anchor=privacy"));
  ASSERT_EQ(host.opened.size(), 1u);
  EXPECT_TRUE(host.opened[0].isLocalFile());
  EXPECT_TRUE(host.opened[0].toLocalFile().endsWith("help/diagnostics-and-privacy.html"));
  sheet->cancelSheet();
}

}  // namespace
