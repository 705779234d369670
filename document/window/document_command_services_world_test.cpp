// The application delegate's document commands over a settings document
// read from the simulated base station: Show Passwords shows the device's
// password error, else reaches the Base Station pane's passwords sheet;
// Diagnostics and Usage opens the pane's sheet through its general model; a menu opening follows
// the device's capabilities; a document closed under the diagnostics sheet cancels it.
#include "document/window/document_world_test_support.h"

#include "app/mainwindow/wb_document_command_services.h"
#include "app/mainwindow/wb_topo_window.h"
#include "device/mxp/mxp_types.h"
#include "document/models/wb_general_model.h"
#include "document/panes/wb_base_station_view_controller.h"
#include "document/sheets/equivalent_network_password_view_controller.h"
#include "document/window/document_command_services.h"

#include <QAction>
#include <QMenu>
#include <QPointer>

class DocumentCommandsWorldTest : public DocumentWorldTest {
 protected:
  void SetUp() override {
    m_extraFeatures = {MXPCode("AnSt")};
    DocumentWorldTest::SetUp();
    PaneRegistry_Register(kTabBaseStation, [this] {
      auto pane = std::make_unique<WBBaseStationViewController>();
      m_pane = pane.get();
      return pane;
    });
    m_savedDocuments = WBDocumentServices_Shared();
    m_savedCommands = WBDocumentCommandServices_Shared();
    DocumentCommandServices_Register();
  }
  void TearDown() override {
    WBDocumentServices_Shared() = m_savedDocuments;
    WBDocumentCommandServices_Shared() = m_savedCommands;
    DocumentWorldTest::TearDown();
  }
  WBBaseStationViewController* m_pane = nullptr;
  WBDocumentServices m_savedDocuments;
  WBDocumentCommandServices m_savedCommands;
};

TEST_F(DocumentCommandsWorldTest, PasswordsAndDiagnosticsReachTheDocumentsPane) {
  WBDocument* document = openAndRead();
  ASSERT_NO_FATAL_FAILURE(answerPasswordAndWaitForData(document));
  ASSERT_NE(m_pane, nullptr);
  WBDocumentServices_Shared().currentDocument = [document]() -> WBDocumentInterface* { return document; };
  WBDocumentServices_Shared().documents = [document] { return std::vector<WBDocumentInterface*>{document}; };
  SheetDocument_SetCurrentDocumentLookup([document]() -> WBSheetDocument* { return document; });
  WaveboxUtilityDeskelAppDelegate delegate;
  delegate.setPausedNodeCount([] { return 0; });
  delegate.setWaitingRemovalCount([] { return 0; });

  // The read device collects diagnostics: its menu item shows.
  WBTopoWindow window;
  delegate.bindMainMenu(&window);
  QMenu* menu = window.findChild<QMenu*>("menuBaseStation");
  emit menu->aboutToShow();
  EXPECT_TRUE(menu->actions().contains(window.menuItemWithTag(4002)));
  EXPECT_TRUE(window.findChild<QAction*>("actionShowPasswords")->isEnabled());

  ASSERT_EQ(m_pane->passwordsPanel(), nullptr);
  // The fixture's radios carry a pass phrase without its derived key, which
  // the device's checks refuse: the command shows that error and reveals nothing.
  const size_t sheetsBefore = m_presenter.presented.size();
  delegate.showPasswords();
  ASSERT_EQ(m_presenter.presented.size(), sheetsBefore + 1);
  auto* error = qobject_cast<WBAlert*>(m_presenter.presented.back().sheet);
  ASSERT_NE(error, nullptr);
  EXPECT_TRUE(error->informativeText().contains("wireless password")) << error->informativeText().toStdString();
  EXPECT_EQ(m_pane->passwordsPanel(), nullptr);
  error->done(kAlertFirstButtonReturn);
  DrainMainLoop();
  // An open network has no such key: the passwords are revealed.
  ASSERT_EQ(m_controller->setValueForSettingPath(wb::MakeNumber(0).get(), "WiFi.radios.[*].raWM"), 0);
  delegate.showPasswords();
  ASSERT_NE(m_pane->passwordsPanel(), nullptr);
  m_pane->passwordsPanel()->doneButtonClicked();

  auto* general = qobject_cast<WBGeneralModel*>(document->baseModel()->general());
  ASSERT_NE(general, nullptr);
  // The model's request opens the pane's diagnostics sheet, which takes it back.
  const size_t sheets = m_presenter.presented.size();
  delegate.showDiagsAndUsage();
  EXPECT_EQ(m_presenter.presented.size(), sheets + 1);
  EXPECT_FALSE(general->showAnonymousStatsUI());
  // Ended before the document goes: a document closed under this sheet ends
  // it from the window's destruction, after its pane.
  m_presenter.presented.back().sheet->reject();
  DrainMainLoop();
  SheetDocument_SetCurrentDocumentLookup({});
}

TEST_F(DocumentCommandsWorldTest, ClosingTheDocumentUnderTheDiagnosticsSheetCancelsIt) {
  WBDocument* document = openAndRead();
  ASSERT_NO_FATAL_FAILURE(answerPasswordAndWaitForData(document));
  ASSERT_NE(m_pane, nullptr);
  SheetDocument_SetCurrentDocumentLookup([document]() -> WBSheetDocument* { return document; });
  m_pane->showDiagsAndUsage();
  const QPointer<WBSheetViewController> sheet = m_pane->openSheet();
  ASSERT_NE(sheet, nullptr);
  ASSERT_TRUE(sheet->isUp());

  // The pane goes before the window that holds the sheet: the sheet ends
  // as a Cancel while the pane is there to hear it.
  m_document.reset();
  m_pane = nullptr;
  ASSERT_NE(sheet, nullptr);
  EXPECT_FALSE(sheet->isUp());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(sheet, nullptr);
  EXPECT_NE(m_controller->snapshotPop(false), 0) << "the sheet's snapshot was taken back";
  SheetDocument_SetCurrentDocumentLookup({});
}
