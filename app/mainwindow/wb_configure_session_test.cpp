// Configure sessions against a simulated base station on loopback: by
// address, as a remote device (with and without its password in the
// keychain) and as an unconfigured device; the busy state and quitting; the
// join-only session.
#include "app/mainwindow/wb_configure_session.h"

#include "app/mainwindow/wb_configure_other_sheet_controller.h"
#include "app/mainwindow/wb_configure_session_sheets.h"
#include "app/shell/wb_application.h"
#include "app/uikit/uikit_test_support.h"
#include "core/platform/localized_strings.h"
#include "device/discovery/bs_utilities.h"
#include "document/window/wb_document.h"
#include "document/window/wb_document_controller.h"
#include "host/prefs/preferences.h"
#include "setup/controllers/wb_setup_controller_test_support.h"

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

#include <chrono>

namespace {

using wb::testing::StationConfig;

// Preference that keeps typed device passwords out of the keychain when true. SetUp and TearDown
// both clear it with a null value, so a test that sets it cannot change the outcome of the next
// one.
constexpr char kDontAddToKeychain[] = "dontAddToKeychain";

// Gives back an owning reference. Where a caller writes Record(...).get() inside a call, the
// temporary keeps the dictionary alive only until that full expression ends, so the pointer must
// not be kept.
wb::Ref<wb::Dictionary> Record(std::initializer_list<std::pair<const char*, wb::ValuePtr>> entries) {
  wb::Ref<wb::Dictionary> record = wb::Dictionary::create();
  for (const auto& [key, value] : entries) record->set(key, value);
  return record;
}

std::string TextAt(const wb::Dictionary* record, const char* key) {
  const wb::Value* value = record ? record->get(key) : nullptr;
  return value && value->asString() ? value->asString()->str() : std::string("<none>");
}

// Fixture with one simulated station, a main window and a session list as the application delegate
// would hold it. Sheets are not watched on screen: m_presenter records each one with its host, and
// m_host supplies the modifier keys. A test starts a session, answers its sheet, then drives the
// simulated clock until the document has its data.
class ConfigureSessionTest : public SetupControllerTest {
 protected:
  // Limit of 60 seconds for the waits in which the keychain look-up decides whether a document
  // opens or the password sheet comes up.
  static constexpr std::chrono::milliseconds kDeviceBound{60000};

  // The base class goes first because the station is added to its m_world. A failed assertion in
  // here keeps the test body from running.
  void SetUp() override {
    SetupControllerTest::SetUp();
    LocString_SetResourceFolder(WB_SOURCE_DIR "/resources");
    // Documents and both session sheets are made by the document layer. Without this registration
    // a session gets no sheet, and the tests that answer one would find null.
    WBDocumentServices_RegisterDocumentLayer();
    wb::Preferences::Standard().setValue(kDontAddToKeychain, nullptr);
    StationConfig config;
    config.fixture = "basestation_dualband";
    config.features = {MXPCode("minr"), MXPCode("AMon")};
    config.reach = StationConfig::Reach::WideArea;
    m_station = &m_world.addStation(config);
    // The tests type or store config.adminPassword and look up keychain items under config.wanMAC,
    // so the simulated device must report the same two values as the configuration.
    ASSERT_EQ(m_station->sim->setProperty(MXPCode("syPW"), *wb::MakeString(config.adminPassword)), 0);
    ASSERT_EQ(m_station->sim->setProperty(MXPCode("waMA"), *wb::MakeString(config.wanMAC)), 0);
  }
  // Order matters. The sessions go first, so they have left their controllers and documents before
  // the documents close; the drain then runs what was put off to the main loop while the simulated
  // world still exists. The base class comes last.
  void TearDown() override {
    m_sessions.reset();
    WBDocumentController::sharedDocumentController().closeAll();
    DrainMainLoop();
    wb::Preferences::Standard().setValue(kDontAddToKeychain, nullptr);
    SetupControllerTest::TearDown();
  }

  // Moves the simulated clock in steps of one second, at most 600 of them, and only once the main
  // loop has nothing left but to wait for that clock. A condition met early returns without using
  // up the remaining steps. After the last step it polls once more without advancing, and that
  // result is the answer.
  bool advanceUntil(const std::function<bool()>& done) {
    for (int seconds = 0; seconds < 600; ++seconds) {
      if (SpinMainLoopUntilDoneOrClockWait(done)) return true;
      m_world.advance(std::chrono::seconds(1));
    }
    return SpinMainLoopPollingUntil(done);
  }
  // Adds the session to the list before anything is started, so the list is already its delegate
  // if it ends at once. Unlike startRemoteSession it starts nothing, which leaves the test free to
  // set an address first and to pick the entry point.
  std::shared_ptr<WBConfigureRemoteSession> remoteSession(const wb::Dictionary* info) {
    std::shared_ptr<WBConfigureRemoteSession> session = WBConfigureRemoteSession::configureSessionWithInfo(&m_mainWindow, info);
    m_sessions->add(session);
    return session;
  }
  // The configure-other sheet's answer, as OK gives it.
  static void answerConfigureOther(WBConfigureRemoteSession& session, const std::string& address,
                                   const std::string& password) {
    // Status 0 is the sheet's OK. Calling the delegate method directly skips the sheet and its
    // wait for the next pass of the main loop, so the document can be checked as soon as this
    // returns.
    session.configureOtherSheetEndedWithStatusResultDict(
        0, Record({{"Address", wb::MakeString(address)}, {"Password", wb::MakeString(password)}}).get());
  }
  // Null when the session has no open document, since the session looks its document up among the
  // open ones before giving it out.
  static WBDocument* documentOf(const WBConfigureSession& session) {
    return dynamic_cast<WBDocument*>(session.document());
  }
  static size_t openDocuments() { return WBDocumentController::sharedDocumentController().documents().size(); }
  // The null check comes first because the condition dereferences the document on every round. A
  // fatal assertion leaves only this helper, not the test that called it.
  void waitForData(WBDocument* document) {
    ASSERT_NE(document, nullptr);
    ASSERT_TRUE(advanceUntil([&] { return document->dataIsLoaded(); }));
  }
  // Types into the password sheet and presses OK or Cancel.
  static void answerPasswordSheet(WBConfigureRemoteSession& session, const QString& password, bool ok) {
    ASSERT_NE(session.passwordSheetController(), nullptr);
    QDialog* sheet = session.passwordSheetController()->window();
    ASSERT_NE(sheet, nullptr);
    // The password goes in before the click because the sheet reports the typed text as it ends.
    // The drain afterwards runs whatever the click left queued, so callers can check the document
    // or the ended session directly.
    sheet->findChild<QLineEdit*>(QStringLiteral("passwordField"))->setText(password);
    sheet->findChild<QPushButton*>(ok ? QStringLiteral("okButton") : QStringLiteral("cancelButton"))->click();
    DrainMainLoop();
  }
  // The station as a wide-area browse record finds it: its identity, and a
  // service outside "local." that reaches its loopback port.
  wb::Ref<wb::Dictionary> remoteRecord() {
    // Starts from the station's ordinary browse record to keep its identity and replaces only the
    // services. The single new service lies in a domain other than "local.", which makes the
    // device count as remote, while its name is still the loopback address.
    wb::Ref<wb::Dictionary> record = m_world.browseRecord(*m_station);
    wb::Ref<wb::Array> services = wb::Array::create();
    services->append(Record({{"dnsName", wb::MakeString(m_station->sim->address())},
                             {"domain", wb::MakeString("remote.example.")}}));
    record->set("services", services);
    return record;
  }
  void storeDevicePassword(const std::string& mac, const std::string& password) {
    // Runs on the controller's keychain queue and waits for it, so the item is in place before a
    // session looks it up. An assertion that fails inside the lambda leaves only the lambda; the
    // test using this reads the item back for that reason.
    DispatchQueue_Sync(WBSetupController::keychainQueue(), [&] {
      auto wrapper = KeychainWrapper::keychainWrapperWithMACAddress(mac.c_str());
      ASSERT_TRUE(wrapper);
      ASSERT_EQ(wrapper->addGenericPasswordWithLabelAndDescription(password, "Box", "device password"), 0);
    });
  }
  // Matches on the account, which holds the MAC address the item was stored under. Gives 0 when
  // nothing was stored for it.
  size_t keychainItemsFor(const char* mac) {
    size_t count = 0;
    for (const wb::KeychainFake::Item& item : m_world.keychain().copyItems()) {
      if (item.attributes.account == mac) ++count;
    }
    return count;
  }

  RecordingSheetPresenter m_presenter;
  RecordingUIHost m_host;
  QWidget m_mainWindow;
  QWidget m_topology;  // stands for the topology view controller
  // Declared after the two widgets, so it would be destroyed before them. It is a pointer so that
  // TearDown, and a test that loops over cases, can drop all sessions at a chosen moment.
  std::unique_ptr<WBConfigureSessionList> m_sessions = std::make_unique<WBConfigureSessionList>();
  // Not owned: it points at the station held by m_world.
  wb::testing::NetworkWorld::Station* m_station = nullptr;
};

// Goes the whole way through the real sheet, from the null record that selects configure other to
// the loaded document. The synthetic record's placeholders must then have given way to what the
// device reported.
TEST_F(ConfigureSessionTest, ByAddressReadsTheDeviceAndTheRecordTakesItsOwnValues) {
  std::shared_ptr<WBConfigureRemoteSession> session = m_sessions->startRemoteSession(&m_mainWindow, &m_topology, nullptr);
  EXPECT_TRUE(m_presenter.presented.empty()) << "the sheet runs on the next pass of the main loop";
  DrainMainLoop();
  // The session holds the sheet only weakly. This shared pointer keeps it valid for the checks and
  // while okPressed runs.
  const std::shared_ptr<WBConfigureOtherSheetController> sheet = session->configureOtherSheetController();
  ASSERT_NE(sheet, nullptr);
  ASSERT_FALSE(m_presenter.presented.empty());
  EXPECT_EQ(m_presenter.presented.back().host, &m_mainWindow);
  EXPECT_EQ(m_presenter.presented.back().sheet, sheet->window());
  sheet->address()->setText(QString::fromStdString(m_station->sim->address()));
  sheet->password()->setText(QString::fromStdString(m_station->config.adminPassword));
  // Counted before OK, so that a document put up as a sheet on the main window would show as one
  // more presentation.
  const size_t sheetsBefore = m_presenter.presented.size();
  sheet->okPressed();
  WBDocument* document = documentOf(*session);
  ASSERT_NE(document, nullptr);
  EXPECT_FALSE(document->displayedAsASheet());
  EXPECT_TRUE(document->isRemoteOrConfigOther());
  EXPECT_EQ(document->topoViewController(), &m_topology);
  EXPECT_FALSE(document->showRememberPasswordUI());
  // The address identifies the document here, because at this point the record has only a
  // placeholder MAC address.
  EXPECT_EQ(document->identifier(), m_station->sim->address());
  EXPECT_EQ(m_presenter.presented.size(), sheetsBefore) << "a window of its own, no sheet";
  waitForData(document);
  EXPECT_EQ(document->passwordSheetController(), nullptr) << "the typed password logged in";

  const wb::Dictionary* record = session->setupController()->hailnetRecord();
  ASSERT_NE(record, nullptr);
  // The expected values are read from the controller's settings, so the test compares the record
  // with what was read and not with constants of the fixture.
  wb::ValuePtr mac, version, product;
  ASSERT_EQ(session->setupController()->copyValueForBSSetting(&mac, MXPCode("bs2M")), 0);
  ASSERT_EQ(session->setupController()->copyValueForBSSetting(&version, MXPCode("syVs")), 0);
  ASSERT_EQ(session->setupController()->copyValueForBSSetting(&product, MXPCode("syWV")), 0);
  EXPECT_EQ(TextAt(record, "name"), m_station->config.name);
  EXPECT_EQ(TextAt(record, "syVs"), version->asString()->str());
  EXPECT_EQ(TextAt(record, "raMA"), mac->asString()->str());
  EXPECT_NE(TextAt(record, "raMA"), kBSUtilities_PlaceholderMACAddress);
  // The MAC address stands in the record twice, at the top level and inside "txt". Both copies
  // have to be replaced, or code reading the other one would still see the placeholder.
  const wb::Value* txt = record->get("txt");
  ASSERT_TRUE(txt && txt->asDictionary());
  EXPECT_EQ(TextAt(txt->asDictionary(), "raMA"), mac->asString()->str());
  EXPECT_TRUE(wb::ValueEquals(record->get("syWV"), product.get()));
  // Without this, two zero values would pass the comparison above although no product had been
  // read.
  EXPECT_NE(product->asNumber()->int64Value(), 0);
  // Keychain work runs on its own queue. It has to finish before the count, or an item written
  // late under the placeholder would be missed.
  drainKeychain();
  EXPECT_EQ(keychainItemsFor(kBSUtilities_PlaceholderMACAddress), 0u);
}

TEST_F(ConfigureSessionTest, TheConfigureOtherSheetShowsAKnownAddressAndCancelEndsTheSession) {
  std::shared_ptr<WBConfigureRemoteSession> session = remoteSession(nullptr);
  // Must be set before doConfigureOther, which puts a known address into the sheet. With the
  // address filled in, OK is enabled even though no password has been typed.
  session->setBaseAddress("base.example.net");
  session->doConfigureOther();
  DrainMainLoop();
  std::shared_ptr<WBConfigureOtherSheetController> sheet = session->configureOtherSheetController();
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->address()->text(), QStringLiteral("base.example.net"));
  EXPECT_TRUE(sheet->okButton()->isEnabled());
  sheet->cancelPressed();
  // The test's own reference would keep the sheet alive, and the session's weak pointer would then
  // still lock in the last check.
  sheet.reset();
  DrainMainLoop();
  EXPECT_TRUE(m_sessions->sessions().empty());
  EXPECT_EQ(openDocuments(), 0u);
  EXPECT_EQ(session->configureOtherSheetController(), nullptr) << "the sheet let itself go";
}

// The open device is found by its address alone: the second answer has a different password and
// still opens nothing. The look-up comes before a controller is made, so the second session has
// none, and as it opened no document and was not cancelled it has not ended either.
TEST_F(ConfigureSessionTest, AnAddressAlreadyOpenIsOnlyBroughtForward) {
  std::shared_ptr<WBConfigureRemoteSession> first = remoteSession(nullptr);
  answerConfigureOther(*first, m_station->sim->address(), m_station->config.adminPassword);
  ASSERT_NE(documentOf(*first), nullptr);
  std::shared_ptr<WBConfigureRemoteSession> second = remoteSession(nullptr);
  answerConfigureOther(*second, m_station->sim->address(), "another");
  EXPECT_EQ(openDocuments(), 1u);
  EXPECT_EQ(second->setupController(), nullptr) << "no second controller";
  EXPECT_EQ(m_sessions->sessions().size(), 2u) << "the second session stays in the list";
}

// The default is put in place of the empty password in the session itself and handed on to the
// controller as its login, so both are checked. A device opened by address gets no offer to
// remember the password.
TEST_F(ConfigureSessionTest, AnEmptyPasswordBecomesTheDefaultDevicePassword) {
  std::shared_ptr<WBConfigureRemoteSession> session = remoteSession(nullptr);
  answerConfigureOther(*session, m_station->sim->address(), "");
  EXPECT_EQ(session->basePassword().toStdString(), MXPDefaultDevicePassword());
  ASSERT_NE(session->setupController(), nullptr);
  wb::ValuePtr login;
  ASSERT_EQ(session->setupController()->copyValueForBSSetting(&login, MXPCode("bsDP")), 0);
  EXPECT_EQ(login->asString()->str(), MXPDefaultDevicePassword());
  EXPECT_FALSE(documentOf(*session)->showRememberPasswordUI());
}

TEST_F(ConfigureSessionTest, ARemoteDeviceWithItsPasswordInTheKeychainOpensWithoutASheet) {
  storeDevicePassword(m_station->config.wanMAC, m_station->config.adminPassword);
  ASSERT_EQ(storedDevicePassword(m_station->config.wanMAC.c_str()), m_station->config.adminPassword);
  const wb::Ref<wb::Dictionary> record = remoteRecord();
  std::shared_ptr<WBConfigureRemoteSession> session = remoteSession(record.get());
  session->doConfigureRemote();
  // Waits for either outcome, so a password sheet that should not appear ends the wait at once
  // instead of running into the 60 second limit. The assertion below then tells which of the two
  // happened.
  ASSERT_TRUE(SpinMainLoopPollingUntil(
      [&] { return documentOf(*session) != nullptr || session->passwordSheetController() != nullptr; }, kDeviceBound));
  ASSERT_EQ(session->passwordSheetController(), nullptr);
  WBDocument* document = documentOf(*session);
  EXPECT_TRUE(document->showRememberPasswordUI());
  EXPECT_TRUE(session->setupController()->rememberBasePassword());
  waitForData(document);
  EXPECT_EQ(document->passwordSheetController(), nullptr);
}

TEST_F(ConfigureSessionTest, ARemoteDeviceWithoutAKnownPasswordAsksForIt) {
  // One row per way the password question can go. The rows share one keychain, so their order
  // counts: "cancelled" must leave nothing behind, or the row after it would find a password and
  // get no sheet.
  struct Case {
    const char* what;
    bool withMAC;
    bool dontAddToKeychain;
    bool ok;
  };
  // Once remembered, the keychain has the password: only a record without
  // a MAC address still gets the sheet after that.
  const Case cases[] = {
      {"not remembered", true, true, true},
      {"cancelled", true, false, false},
      {"remembered", true, false, true},
      {"a record without a MAC address", false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    wb::Preferences::Standard().setValue(kDontAddToKeychain, wb::MakeBoolean(c.dontAddToKeychain).get());
    wb::Ref<wb::Dictionary> record = remoteRecord();
    if (!c.withMAC) {
      // These are the record's top-level address entries. With them gone the look-up has no
      // account to search under, so the sheet comes up even though the previous row stored the
      // password.
      for (const char* code : {"waMA", "raMA", "laMA", "raM2"}) record->remove(code);
    }
    std::shared_ptr<WBConfigureRemoteSession> session = remoteSession(record.get());
    session->doConfigureRemote();
    ASSERT_TRUE(SpinMainLoopPollingUntil([&] { return session->passwordSheetController() != nullptr; }, kDeviceBound));
    EXPECT_EQ(documentOf(*session), nullptr) << "no document before the password";
    answerPasswordSheet(*session, QString::fromStdString(m_station->config.adminPassword), c.ok);
    // Cancel ends the session without a document, and the list lets go of it, so there is nothing
    // to load or close in this row.
    if (!c.ok) {
      EXPECT_EQ(documentOf(*session), nullptr);
      EXPECT_TRUE(m_sessions->sessions().empty()) << "the session ended";
      continue;
    }
    WBDocument* document = documentOf(*session);
    ASSERT_NE(document, nullptr);
    EXPECT_TRUE(document->showRememberPasswordUI());
    EXPECT_EQ(session->setupController()->rememberBasePassword(), !c.dontAddToKeychain);
    waitForData(document);
    drainKeychain();
    EXPECT_EQ(storedDevicePassword(m_station->config.wanMAC.c_str()),
              c.dontAddToKeychain ? "<none>" : m_station->config.adminPassword);
    // The document has to be closed before the next row. Otherwise that row's session would find
    // the device already open, bring it forward and never ask for a password.
    document->returnToTopo(false);
    DrainMainLoop();
    EXPECT_TRUE(m_sessions->sessions().empty()) << "the document's close ends the session";
  }
}

TEST_F(ConfigureSessionTest, AnUnconfiguredDeviceGetsAWindowOfItsOwnOnlyWithControlAndOption) {
  struct Case {
    bool control;
    bool option;
    bool sheet;
  };
  // All four combinations of the two keys. Only both together give a separate window; either one
  // alone still gives the sheet on the main window.
  const Case cases[] = {{true, true, false}, {true, false, true}, {false, true, true}, {false, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "control " << c.control << ", option " << c.option);
    m_host.modifiers = {};
    m_host.modifiers.control = c.control;
    m_host.modifiers.option = c.option;
    const size_t sheetsBefore = m_presenter.presented.size();
    const wb::Ref<wb::Dictionary> record = remoteRecord();
    std::shared_ptr<WBConfigureSession> session = WBConfigureSession::configureSessionWithInfo(&m_mainWindow, record.get());
    m_sessions->add(session);
    // The station's own password stands for an unconfigured device's default one.
    session->setBasePassword(QString::fromStdString(m_station->config.adminPassword));
    session->configureUnconfiguredDevice();
    WBDocument* document = documentOf(*session);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->displayedAsASheet(), c.sheet);
    EXPECT_TRUE(document->isUnconfigured());
    // The count grows only if a sheet was presented, so this checks both directions: one more in
    // the three sheet rows and none in the window row.
    EXPECT_EQ(m_presenter.presented.size() > sheetsBefore, c.sheet);
    if (c.sheet) EXPECT_EQ(m_presenter.presented.back().host, &m_mainWindow);
    EXPECT_TRUE(session->setupController()->rememberBasePassword()) << "an unconfigured device's password is kept";
    waitForData(document);
    // Each row opens the same station, so its document must be gone before the next one starts, or
    // that document would be brought forward instead. The new list drops the old sessions, and the
    // drain runs what they put off.
    WBDocumentController::sharedDocumentController().closeAll();
    m_sessions = std::make_unique<WBConfigureSessionList>();
    DrainMainLoop();
  }
}

TEST_F(ConfigureSessionTest, BusyStateTwoRefusesQuitting) {
  std::shared_ptr<WBConfigureRemoteSession> session = remoteSession(nullptr);
  answerConfigureOther(*session, m_station->sim->address(), m_station->config.adminPassword);
  ASSERT_NE(session->setupController(), nullptr);
  // The states run 2, 1, 2, 0. State 2 comes back before 0 so that both 1 and 0 are shown to clear
  // a refusal that was in force; after 2, 1, 0 the last step would prove nothing.
  for (const auto& [state, mayQuit] : {std::pair{2, false}, std::pair{1, true}, std::pair{2, false}, std::pair{0, true}}) {
    SCOPED_TRACE(state);
    const wb::Ref<wb::Dictionary> report = Record({{kBSAssistantProgressKey_NumberParameter, wb::MakeNumber(state)}});
    // The report is handed straight to the session as its controller would do it, so the simulated
    // device need not be brought into a busy state.
    session->setupProgressUpdatedStatusParamDictForController(eBSConfigurationProgressSelector_BusyStateChanged, 0,
                                                              report.get(), session->setupController().get());
    EXPECT_EQ(WBApplication_CanQuit(nullptr, m_sessions.get()), mayQuit);
  }
}

TEST_F(ConfigureSessionTest, AJoinOnlySessionShowsItsProgressAndEndsAfterTheJoin) {
  const wb::Ref<wb::Dictionary> record = Record({{kWBConfigureSession_RequiresJoinKey, wb::MakeBoolean(true)},
                                                 {"name", wb::MakeString("Box")}});
  // Not to be edited, and asking for a join: only the join.
  std::shared_ptr<WBConfigureSession> session = m_sessions->startUnconfiguredDeviceSession(&m_mainWindow, record.get(), false);
  ASSERT_NE(session, nullptr);
  ASSERT_TRUE(session->justJoining());
  ASSERT_NE(session->setupController(), nullptr);
  // A plain pointer, so the test does not keep the controller alive when the session lets go of it
  // at the end of the join.
  WBSetupController* controller = session->setupController().get();
  // A name with format characters is shown as it stands.
  const wb::Ref<wb::Dictionary> report =
      Record({{kBSAssistantProgressKey_StringParameter, wb::MakeString("50%d off %@")}});
  session->setupProgressUpdatedStatusParamDictForController(eBSConfigurationProgressSelector_JoinStart, 0, report.get(),
                                                            controller);
  ASSERT_NE(session->modalSheet(), nullptr);
  EXPECT_EQ(session->modalSheet()->text().toStdString(), "Joining the network \u201c50%d off %@\u201d\u2026");
  ASSERT_FALSE(m_presenter.presented.empty());
  EXPECT_EQ(m_presenter.presented.back().host, &m_mainWindow);
  // This one report ends everything: sheet and controller are let go and the session leaves the
  // list before the call returns, so no drain is needed. The local shared pointer keeps the
  // session itself valid for the checks.
  session->setupProgressUpdatedStatusParamDictForController(eBSConfigurationProgressSelector_JoinComplete, 0,
                                                            report.get(), controller);
  EXPECT_EQ(session->modalSheet(), nullptr);
  EXPECT_EQ(session->setupController(), nullptr);
  EXPECT_TRUE(m_sessions->sessions().empty());
  EXPECT_EQ(openDocuments(), 0u);
}

// Needs no fixture, as the record is built from the address alone. An empty address cannot go into
// a record and gives null.
TEST(ConfigureSessionRecord, TheAddressRecordCarriesPlaceholdersThatKeyNoKeychainItem) {
  EXPECT_EQ(WBConfigureSession_CopySyntheticBrowseRecord(""), nullptr);
  const wb::Ref<wb::Dictionary> record = WBConfigureSession_CopySyntheticBrowseRecord("base.example.net");
  ASSERT_TRUE(record);
  EXPECT_EQ(TextAt(record.get(), "name"), "Other or Remote Config");
  EXPECT_EQ(TextAt(record.get(), "raMA"), kBSUtilities_PlaceholderMACAddress);
  const wb::String* dnsName = nullptr;
  ASSERT_EQ(BSUtilities_GetWideAreaServiceDNSName(record.get(), &dnsName), 0);
  EXPECT_EQ(dnsName->str(), "base.example.net");
  const wb::Value* txt = record->get("txt");
  ASSERT_TRUE(txt && txt->asDictionary());
  EXPECT_EQ(TextAt(txt->asDictionary(), "raMA"), kBSUtilities_PlaceholderMACAddress);
  const wb::Value* flags = txt->asDictionary()->get("syFl");
  ASSERT_TRUE(flags && flags->asNumber());
  EXPECT_EQ(flags->asNumber()->int64Value(), 0x82C);
  wb::Ref<wb::Array> accounts;
  // The placeholder is the record's only MAC address and is not taken as an account, so the result
  // is "not found" rather than an item shared by every device opened by address.
  EXPECT_EQ(BSUtilities_CopyAllKeychainAccountKeysFromBaseStation(record.get(), &accounts), kMXPStatus_NotFound);
  // A real address next to it stays.
  record->set("waMA", wb::MakeString("02:10:00:00:00:00"));
  // The record now has the placeholder under "raMA" and a real address under "waMA". One account
  // comes back, not two: the placeholder is passed over without hiding the real address.
  ASSERT_EQ(BSUtilities_CopyAllKeychainAccountKeysFromBaseStation(record.get(), &accounts), 0);
  ASSERT_EQ(accounts->count(), 1u);
  EXPECT_EQ(accounts->at(0)->asString()->str(), "02:10:00:00:00:00");
}

}  // namespace
