/*
 * Drives a timed access sheet, attached to a shown host window, through its form controls and
 * public calls, and checks what reaches the entries and which code ends the sheet. The fixture
 * loads two entries from a fake setup controller, one for the default address and one for a tablet
 * on weekdays, then begins the sheet with a recorder as its end target. Sheet tests select an
 * entry first, because the detail fields show the selected one. The transformer test stands apart
 * and needs no sheet.
 */
#include "document/sheets/wb_access_control_view_controller.h"

#include "app/uikit/uikit_test_support.h"
#include "document/models/model_values.h"
#include "document/models/wb_access_control_model.h"
#include "document/records/wb_access_control_entry.h"
#include "document/records/wb_wireless_access_time.h"
#include "document/transformers/wb_access_control_transformers.h"
#include "testing/document_setup/fake_setup_controller.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTimeEdit>
#include <QDialog>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

// Hears how the sheet ended.
class SheetEndRecorder : public QObject {
  Q_OBJECT
 public:
  void ended(QWidget*, int returnCode, void*) { codes.push_back(returnCode); }
  // Stays empty while the sheet is up and gains one code per end, so comparing it with a
  // one-element vector also shows that the sheet ended exactly once.
  std::vector<int> codes;
};

namespace {

// Builds an entry in the form the setting holds. A rule is text such as days=mtwtf--;t=9-17,
// Monday to Friday from 9:00 to 17:00, with a dash for a day left out; t=0-0 means all day.
QVariantMap Entry(const char* mac, const char* name, QStringList rules) {
  return {{"macAddress", mac}, {"description", name}, {"wirelessAccessTimes", QVariant(rules)}};
}

class AccessControlSheetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const QVariantList entries = {Entry(kAccessControlDefaultEntryMACAddress, "Guests", {"t=0-0"}),
                                  Entry("00:11:22:33:44:55", "Tablet", {"days=mtwtf--;t=9-17"})};
    // The entries must be in the controller, and the controller in the model, before loadData
    // reads them.
    controller->setValueForCode(kAccessControlSetting, ModelValue_FromVariant(QVariantMap{{"entries", entries}}));
    sheet.accessControlModel()->setSetupController(controller);
    sheet.accessControlModel()->loadData();
    ASSERT_TRUE(ShowActive(&host));
    sheet.setHostingWindow(&host);
    NSWindowModalSheetCompat::beginSheetModalForSheetWindowDidEndTargetDidEndSelectorContextInfo(
        &host, sheet.window(), SheetDidEnd::make(&recorder, &SheetEndRecorder::ended), nullptr);
  }
  // The form's controls by name.
  struct Controls {
    const WBAccessControlViewController& sheet;
    // Both object name and widget class must match, or the result is null. ASSERT cannot be used
    // in a function that returns a value, so a miss is recorded by name and the null goes back to
    // the caller.
    template <class T>
    T* get(const char* name) const {
      T* found = sheet.view()->findChild<T*>(name);
      EXPECT_NE(found, nullptr) << name;
      return found;
    }
// One token names the accessor and, through #name, the object to look up, so it must spell the
// form's object name exactly.
#define WB_CONTROL(type, name) \
  type* name() const { return get<type>(#name); }
    WB_CONTROL(QListWidget, accessControlEntryTable)
    WB_CONTROL(QLineEdit, accessControlEntryMACAddress)
    WB_CONTROL(QLineEdit, accessControlEntryDescription)
    WB_CONTROL(QLabel, accessControlEntryExplanation)
    WB_CONTROL(QTableWidget, accessControlEntryAccessTimesTable)
    WB_CONTROL(QPushButton, accessControlEntryDoneButton)
    WB_CONTROL(QPushButton, accessControlEntryCancelButton)
    WB_CONTROL(QPushButton, accessControlEntryAddButton)
#undef WB_CONTROL
  };
  Controls ui() const { return Controls{sheet}; }
  bool Up() const { return NSWindowModalSheetCompat::attachedSheet(&host) == sheet.window(); }
  // Sends key events, so the text meets the field's validator, which setText would bypass.
  // Keyboard focus needs an active window, hence the activation first. Backspace over the
  // selection clears the field, and an empty text leaves it so.
  void Type(QLineEdit* field, const QString& text) {
    if (!sheet.window()->isActiveWindow()) ASSERT_TRUE(ShowActive(sheet.window()));
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
  }

  // Members are destroyed in reverse order: the sheet goes first, while its host and the recorder
  // it reports to still exist.
  std::shared_ptr<FakeSetupController> controller = FakeSetupController::create();
  QWidget host;
  SheetEndRecorder recorder;
  WBAccessControlViewController sheet;
};

TEST_F(AccessControlSheetTest, TheDefaultEntryHidesTheAddressField) {
  ASSERT_EQ(ui().accessControlEntryTable()->count(), 2);
  EXPECT_EQ(ui().accessControlEntryTable()->item(0)->text(), "Guests Everyone else");
  sheet.selectEntry(0);
  EXPECT_TRUE(ui().accessControlEntryMACAddress()->isHidden());
  EXPECT_EQ(ui().accessControlEntryExplanation()->text(), "Everyone else");
  sheet.selectEntry(1);
  EXPECT_FALSE(ui().accessControlEntryMACAddress()->isHidden());
  EXPECT_EQ(ui().accessControlEntryMACAddress()->text(), "00:11:22:33:44:55");
  EXPECT_EQ(ui().accessControlEntryDescription()->text(), "Tablet");
  EXPECT_EQ(ui().accessControlEntryAccessTimesTable()->rowCount(), 1);
}

TEST_F(AccessControlSheetTest, DoneIsDisabledWhileAnyEntryIsInvalid) {
  sheet.selectEntry(1);
  WBAccessControlEntry* entry = sheet.selectedEntry();
  ASSERT_NE(entry, nullptr);
  ASSERT_TRUE(ui().accessControlEntryDoneButton()->isEnabled());
  // Every case starts from a valid list, breaks one rule and repairs it, so a mend that fell short
  // would spoil the cases after it. The first case calls finishSheet to hand the emptied name to
  // the entry, and that call must not end the sheet.
  struct {
    const char* what;
    std::function<void()> spoil;
    std::function<void()> mend;
  } cases[] = {
      {"no name", [&] { Type(ui().accessControlEntryDescription(), ""); sheet.finishSheet(); },
       [&] { entry->setDescription("Tablet"); }},
      {"address too short", [&] { entry->setMacAddress("00:11:22:33:44:5"); },
       [&] { entry->setMacAddress("00:11:22:33:44:55"); }},
      {"no rule", [&] { sheet.removeAccessTime(); }, [&] { sheet.addAccessTime(); }},
      {"start not before end",
       [&] {
         // Looked up when the case runs, because the case before removed the only rule and added
         // another, so an earlier row pointer could be stale. An end of 9:00 is not after the new
         // rule's start; mend sets 17:00.
         auto* end = ui().accessControlEntryAccessTimesTable()->cellWidget(0, 0)->findChild<QTimeEdit*>("endTime");
         ASSERT_NE(end, nullptr);
         end->setTime(QTime(9, 0));
       },
       [&] { entry->accessTimes().first()->setEndTime(WBWirelessAccessTime::dateWithDailyHourMinuteSecond(17, 0, 0)); }},
  };
  for (const auto& c : cases) {
    // removeAccessTime acts on the selected rule, so row 0 has to be current first.
    if (std::string(c.what) == "no rule") ui().accessControlEntryAccessTimesTable()->setCurrentCell(0, 0);
    c.spoil();
    EXPECT_FALSE(ui().accessControlEntryDoneButton()->isEnabled()) << c.what;
    EXPECT_TRUE(Up()) << c.what;
    c.mend();
    EXPECT_TRUE(ui().accessControlEntryDoneButton()->isEnabled()) << c.what;
  }
  // A new entry has neither name nor address yet.
  QTest::mouseClick(ui().accessControlEntryAddButton(), Qt::LeftButton);
  EXPECT_EQ(sheet.selectedEntry(), sheet.accessControlModel()->entries().value(2));
  EXPECT_FALSE(ui().accessControlEntryDoneButton()->isEnabled());
  Type(ui().accessControlEntryDescription(), "Phone");
  Type(ui().accessControlEntryMACAddress(), "001122334466");
  sheet.finishSheet();
  EXPECT_EQ(sheet.selectedEntry()->macAddress(), "00:11:22:33:44:66");
  EXPECT_EQ(recorder.codes, std::vector<int>{kAccessControlSheetReturn_Done});
}

TEST_F(AccessControlSheetTest, DoneWithARefusedAddressKeepsTheSheetAndCancelAlwaysEndsIt) {
  sheet.selectEntry(1);
  Type(ui().accessControlEntryMACAddress(), "");
  ui().accessControlEntryMACAddress()->setText("00:00:00:00:00:00");  // as pasted past the field's check
  // Without the focus here, the later check that finishSheet takes it away from the field would
  // pass for nothing.
  ASSERT_EQ(sheet.window()->focusWidget(), ui().accessControlEntryMACAddress());
  sheet.finishSheet();
  EXPECT_TRUE(Up());
  EXPECT_TRUE(recorder.codes.empty());
  EXPECT_NE(sheet.window()->focusWidget(), ui().accessControlEntryMACAddress());
  EXPECT_EQ(sheet.selectedEntry()->macAddress(), "00:11:22:33:44:55");

  // Makes the list invalid, to show that Cancel does not depend on validity as Done does.
  sheet.selectedEntry()->setDescription("");
  QTest::mouseClick(ui().accessControlEntryCancelButton(), Qt::LeftButton);
  EXPECT_FALSE(Up());
  EXPECT_EQ(recorder.codes, std::vector<int>{kAccessControlSheetReturn_Cancel});
}

TEST_F(AccessControlSheetTest, TheRuleControlsEditTheRule) {
  sheet.selectEntry(1);
  QWidget* row = ui().accessControlEntryAccessTimesTable()->cellWidget(0, 0);
  ASSERT_NE(row, nullptr);
  auto* days = row->findChild<QComboBox*>("daySelection");
  auto* coarse = row->findChild<QComboBox*>("coarseTimeSelection");
  ASSERT_TRUE(days && coarse);
  EXPECT_EQ(days->currentText(), "Weekdays");
  EXPECT_EQ(row->findChild<QLabel*>("daySelectionDescription")->text(), "Monday to Friday");
  days->setCurrentIndex(WBWirelessAccessTime::kWeekendIndex);
  // Index 0 is the all-day choice: the rule's time goes from t=9-17 to t=0-0 and the time fields
  // hide, while the weekend pick turned mtwtf-- into -----ss. The row is read again below, so
  // neither edit may destroy that widget.
  coarse->setCurrentIndex(0);
  EXPECT_TRUE(row->findChild<QTimeEdit*>("beginTime")->isHidden());
  EXPECT_EQ(sheet.selectedEntry()->accessTimes().first()->description(), "days=-----ss;t=0-0");
  SaveScreenshot("timed_access_sheet", sheet.window()->grab().toImage());
}

// Registration comes first, since the transformers are found by name. Null input is a case of its
// own: an expiry date is then not hidden, while the all-day state is true, as for index 0.
TEST(AccessControlTransformers, AnswerTheHiddenAndChoiceStates) {
  WBAccessControlTransformers_Register();
  struct {
    const char* name;
    QVariant input;
    bool output;
  } cases[] = {
      {"WBAccessControlExpiryDateHiddenTransformer", qlonglong(-1), true},
      {"WBAccessControlExpiryDateHiddenTransformer", qlonglong(1893456000), false},
      {"WBAccessControlExpiryDateHiddenTransformer", QVariant(), false},
      {"WBAccessControlClientHideMACAddressTransformer", "00:00:00:00:00:00", true},
      {"WBAccessControlClientHideMACAddressTransformer", "00:11:22:33:44:55", false},
      {"WBIsAllDayValueTransformer", 0, true},
      {"WBIsAllDayValueTransformer", 1, false},
      {"WBIsAllDayValueTransformer", QVariant(), true},
      {"WBIsNoAccessValueTransformer", 10, false},
      {"WBIsNoAccessValueTransformer", 0, true},
  };
  for (const auto& c : cases) {
    WBValueTransformerRef transformer = ValueTransformer_ForName(c.name);
    ASSERT_NE(transformer, nullptr) << c.name;
    EXPECT_EQ(transformer->transformedValue(c.input), QVariant(c.output)) << c.name << " " << c.input.toString().toStdString();
    EXPECT_FALSE(transformer->allowsReverseTransformation()) << c.name;
  }
}

}  // namespace

#include "wb_access_control_view_controller_test.moc"
