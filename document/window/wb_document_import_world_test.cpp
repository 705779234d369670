// A configuration import from end to end in the simulated network world:
// the document reads the simulated base station, exports its settings, the
// file's reservations are changed, and the file is imported with only its
// reservations row; the document's update then writes them to the station.
#include "document/window/document_world_test_support.h"

#include "core/values/cfl_binary.h"
#include "document/window/network_settings_fixtures.h"
#include "document/window/wb_config_import_export_session.h"
#include "host/values/xml_plist.h"

#include <QLineEdit>
#include <QTableWidget>
#include <QTemporaryDir>

#include <fstream>


class ImportWorldTest : public DocumentWorldTest {
 protected:
  ImportWorldTest() { m_extraFeatures = {MXPCode("DRes")}; }
};

TEST_F(ImportWorldTest, OnlyTheReservationsOfAnExportedFileReachTheStation) {
  ASSERT_EQ(m_station->sim->setProperty(MXPCode("DRes"), *NetworkFixture_Reservations({{"printer", "10.0.1.30"}})), 0);
  WBDocument* document = openAndRead();
  ASSERT_NO_FATAL_FAILURE(answerPasswordAndWaitForData(document));

  QTemporaryDir folder;
  const std::string file = folder.filePath("station.baseconfig").toStdString();
  ASSERT_EQ(document->exportConfigurationToPath(QString::fromStdString(file), false), kMXPStatus_NoError);
  // The file's reservation and name differ from the station's.
  std::ifstream in(file, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  wb::ValuePtr parsed;
  ASSERT_EQ(wb::PropertyList_ReadXML(bytes, wb::Mutability::MutableContainers, &parsed), 0);
  parsed->asDictionary()->set("DRes", NetworkFixture_Reservations({{"camera", "10.0.1.77"}}));
  parsed->asDictionary()->set("syNm", wb::MakeString("Name From File"));
  ASSERT_EQ(wb::PropertyList_WriteXML(*parsed, &bytes), 0);
  std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());

  document->importConfigurationFileAtPath(QString::fromStdString(file));
  DrainMainLoop();
  WBSelectiveImportController* sheet = document->selectiveImportController();
  ASSERT_NE(sheet, nullptr);
  for (int row = 0; row < sheet->numberOfRows(); ++row) {
    const bool reservations = sheet->checkboxes()[row].tag == MXPCode("DRes");
    sheet->checkboxTable()->item(row, 0)->setCheckState(reservations ? Qt::Checked : Qt::Unchecked);
  }
  sheet->okButton()->click();
  DrainMainLoop();
  ASSERT_TRUE(document->isDocumentEdited());

  // As the station has no Wi-Fi password of its own, its network is made
  // open, which the device reports as an ignorable problem.
  ASSERT_EQ(m_controller->setValueForSettingPath(wb::MakeNumber(0).get(), "WiFi.radios.[*].raWM"), 0);
  ASSERT_NO_FATAL_FAILURE(updateIgnoringProblems(document));
  EXPECT_EQ(document->readWriteState(), kReadWriteState_Idle);

  const std::vector<uint8_t> written = m_station->sim->propertyBytes(MXPCode("DRes"));
  wb::ValuePtr reservations;
  ASSERT_EQ(CFLBinary_CreateObject(written.data(), written.size(), &reservations), 0);
  const wb::Value* list = reservations->asDictionary()->get("dhcpReservations");
  ASSERT_TRUE(list && list->asArray() && list->asArray()->count() == 1);
  EXPECT_EQ(list->asArray()->at(0)->asDictionary()->get("ipv4Address")->asString()->str(), "10.0.1.77");
  // The name row was off: the station keeps its own.
  const std::vector<uint8_t> name = m_station->sim->propertyBytes(MXPCode("syNm"));
  EXPECT_NE(std::string(name.begin(), name.end()), "Name From File");
}
