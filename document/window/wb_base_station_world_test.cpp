// The Base Station pane in a settings document over the simulated base
// station: a new name and password typed into the pane reach the station
// through the document's update, and the network passwords sheet shows the
// station's values.
#include "document/window/document_world_test_support.h"

#include "core/platform/localized_strings.h"
#include "device/mxp/mxp_types.h"
#include "document/models/wb_wireless_model.h"
#include "document/panes/wb_base_station_view_controller.h"
#include "document/sheets/equivalent_network_password_view_controller.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace {

// The Wireless tab as far as the passwords sheet needs it: its model, as
// read. Its save writes nothing, so the update carries only this test's edits.
class ReadOnlyWirelessModel final : public WBWirelessModel {
 public:
  bool saveData() override { return true; }
};

class WirelessModelPane final : public WBSettingsViewController {
 public:
  WirelessModelPane() : m_view(new QWidget) {}
  ~WirelessModelPane() override {
    if (m_view && m_view->parent() == nullptr) delete m_view;
  }
  WBDataModel* dataModel() const override { return const_cast<ReadOnlyWirelessModel*>(&m_model); }
  void setDataModel(WBDataModel*) override {}
  QWidget* view() const override { return m_view; }
  QString title() const override { return QStringLiteral("Wireless"); }

 private:
  ReadOnlyWirelessModel m_model;
  QPointer<QWidget> m_view;
};

std::string Text(const std::vector<uint8_t>& bytes) {
  std::string text(bytes.begin(), bytes.end());
  while (!text.empty() && text.back() == '\0') text.pop_back();
  return text;
}

void Type(QLineEdit* field, const char* text) {
  field->selectAll();
  QTest::keyClicks(field, text);
  QTest::keyClick(field, Qt::Key_Return);
}

}  // namespace

class BaseStationWorldTest : public DocumentWorldTest {
 protected:
  void SetUp() override {
    DocumentWorldTest::SetUp();
    PaneRegistry_Register(kTabBaseStation, [this] {
      auto pane = std::make_unique<WBBaseStationViewController>();
      m_pane = pane.get();
      return pane;
    });
    PaneRegistry_Register(kTabWireless, [] { return std::make_unique<WirelessModelPane>(); });
  }
  WBBaseStationViewController* m_pane = nullptr;
};

TEST_F(BaseStationWorldTest, NameAndPasswordReachTheStationAndThePasswordsSheetShowsItsValues) {
  WBDocument* document = openAndRead();
  ASSERT_NO_FATAL_FAILURE(answerPasswordAndWaitForData(document));
  ASSERT_NE(m_pane, nullptr);
  SheetDocument_SetCurrentDocumentLookup([document]() -> WBSheetDocument* { return document; });
  EXPECT_EQ(m_pane->baseStationName()->text().toStdString(), Text(m_station->sim->propertyBytes(MXPCode("syNm"))));

  // The passwords sheet, from the station's values as read.
  m_pane->showPasswords();
  ASSERT_NE(m_pane->passwordsPanel(), nullptr);
  std::vector<QString> texts;
  for (QLabel* label : m_pane->passwordsPanel()->rowsView()->findChildren<QLabel*>()) texts.push_back(label->text());
  const QString adminPassword = QString::fromStdString(m_station->config.adminPassword);
  EXPECT_NE(std::find(texts.begin(), texts.end(), adminPassword), texts.end());
  const QString wifiPassword =
      KeyValue_ValueForKeyPath(document->baseModel(), QStringLiteral("wireless.wirelessPassword")).toString();
  ASSERT_FALSE(wifiPassword.isEmpty());
  EXPECT_NE(std::find(texts.begin(), texts.end(), wifiPassword), texts.end());
  m_pane->passwordsPanel()->doneButtonClicked();

  Type(m_pane->baseStationName(), "Attic");
  Type(m_pane->baseStationPassword(), "new-admin-pw");
  Type(m_pane->baseStationPasswordVerify(), "new-admin-pw");
  ASSERT_TRUE(document->isDocumentEdited());
  // The fixture's radios carry a pass phrase without its derived key, which
  // the device's checks refuse: the network goes open for the write, and the
  // device reports that as an ignorable problem.
  ASSERT_EQ(m_controller->setValueForSettingPath(wb::MakeNumber(0).get(), "WiFi.radios.[*].raWM"), 0);
  ASSERT_NO_FATAL_FAILURE(updateIgnoringProblems(document));
  EXPECT_EQ(document->readWriteState(), kReadWriteState_Idle);
  EXPECT_EQ(Text(m_station->sim->propertyBytes(MXPCode("syNm"))), "Attic");
  EXPECT_EQ(Text(m_station->sim->propertyBytes(MXPCode("syPW"))), "new-admin-pw");
  SheetDocument_SetCurrentDocumentLookup({});
}
