// The access-control model in a settings document over the simulated base
// station: what a save of its list, down to the last entry removed, makes
// the station store once the document updates.
#include "document/window/document_world_test_support.h"

#include "core/values/cfl_binary.h"
#include "device/mxp/mxp_types.h"
#include "document/models/model_values.h"
#include "document/models/wb_access_control_model.h"
#include "document/records/wb_access_control_entry.h"

#include <QLineEdit>

class AccessControlWorldTest : public DocumentWorldTest {
 protected:
  // Without it the device model has no timed access list.
  AccessControlWorldTest() { m_extraFeatures = {MXPCode("tACL")}; }
  void SetUp() override {
    DocumentWorldTest::SetUp();
    recordingPanes({"baseStationTab", "wirelessTab", "networkTab"});
    // Timed access is on, with one client listed beside everyone else.
    ASSERT_EQ(m_station->sim->setProperty(MXPCode("mxEn"), *wb::MakeBoolean(true)), 0);
    const QVariantList entries{
        QVariantMap{{"macAddress", kAccessControlDefaultEntryMACAddress},
                    {"description", "FullAccess"},
                    {"expiryTime", -1},
                    {"wirelessAccessTimes", QVariantList{"t=0-0"}}},
        QVariantMap{{"macAddress", "00:11:22:33:44:55"},
                    {"description", "Tablet"},
                    {"expiryTime", -1},
                    {"wirelessAccessTimes", QVariantList{"days=mtwtf--;t=9-17"}}}};
    ASSERT_EQ(m_station->sim->setProperty(MXPCode("tACL"), *ModelValue_FromVariant(QVariantMap{{"entries", entries}})),
              0);
  }

  // The document read with the station's password, idle and loaded.
  WBDocument* readDocument() {
    WBDocument* document = openAndRead();
    EXPECT_TRUE(SpinMainLoopPollingUntil([&] { return document->passwordSheetController() != nullptr; }, kDeviceBound));
    WBPasswordSheetController* sheet = document->passwordSheetController();
    if (!sheet) return nullptr;
    sheet->passwordField()->setText(QString::fromStdString(m_station->config.adminPassword));
    sheet->ok();
    EXPECT_TRUE(advanceUntil([&] { return document->readWriteState() == kReadWriteState_Idle; }));
    EXPECT_TRUE(SpinMainLoopPollingUntil([&] { return document->dataIsLoaded(); }, kDeviceBound));
    DrainMainLoop();
    return document;
  }

  // Update, confirmed, with every ignorable problem ignored, until the write ends.
  void update(WBDocument* document) {
    // The fixture's network has no password yet; open, it is only an ignorable problem.
    ASSERT_EQ(m_controller->setValueForSettingPath(wb::MakeNumber(0).get(), "WiFi.radios.[*].raWM"), 0);
    ASSERT_NO_FATAL_FAILURE(updateIgnoringProblems(document));
    EXPECT_EQ(document->readWriteState(), kReadWriteState_Idle);
  }

  QVariantList storedEntries() {
    const std::vector<uint8_t> bytes = m_station->sim->propertyBytes(MXPCode("tACL"));
    wb::ValuePtr value;
    if (CFLBinary_CreateObject(bytes.data(), bytes.size(), &value) != kMXPStatus_NoError) return {QString("unreadable")};
    return ModelValue_ToVariant(value.get()).toMap().value("entries").toList();
  }
};

TEST_F(AccessControlWorldTest, RemovingTheLastEntryReachesTheStationAsAnEmptyList) {
  WBDocument* document = readDocument();
  ASSERT_NE(document, nullptr);
  WBAccessControlModel model;
  model.setSetupController(m_controller);
  model.setBaseModel(document->baseModel());
  model.loadData();
  ASSERT_EQ(model.entries().size(), 2);
  EXPECT_EQ(model.entries().value(0)->description(), "Always");

  // Everyone else goes too: the last entry.
  ASSERT_TRUE(WBRecordList_Remove(&model, "accessControlEntries", 1));
  ASSERT_TRUE(WBRecordList_Remove(&model, "accessControlEntries", 0));
  EXPECT_TRUE(model.isValid());
  ASSERT_TRUE(model.saveData());
  EXPECT_TRUE(document->isDocumentEdited());
  ASSERT_NO_FATAL_FAILURE(update(document));
  // The device model writes the empty list as it is.
  const QVariantList stored = storedEntries();
  EXPECT_TRUE(stored.isEmpty()) << stored.size() << " " << stored.value(0).toMap().value("macAddress").toString().toStdString();
}
