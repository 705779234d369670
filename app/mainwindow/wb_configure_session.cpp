/*
 * Carries a configure session from the user's choice to an open document. A list starts a session
 * and holds it; the session makes a setup controller, registers for its reports, and opens a
 * document at once, after a join, or once a password or address has been obtained. Progress
 * reports drive the join, the progress sheet and the step to the document. When the document
 * closes or a sheet is cancelled, the session tells the list, which lets it go on a later main
 * loop pass. Sessions hand out shared_from_this(), so a shared_ptr must own them.
 */
#include "app/mainwindow/wb_configure_session.h"

#include "app/mainwindow/wb_configure_session_sheets.h"
#include "app/uikit/desktop_seams.h"
#include "core/log/log.h"
#include "core/platform/localized_strings.h"
#include "core/values/cf_build_format.h"
#include "device/discovery/bs_utilities.h"
#include "device/mxp/mxp_header.h"
#include "device/mxp/mxp_types.h"
#include "engines/assistant/bs_assistant_progress.h"
#include "host/keychain/keychain.h"
#include "host/prefs/preferences.h"
#include "host/runtime/main_loop.h"
#include "setup/controllers/wb_setup_controller.h"

#include <QDialog>
#include <QLineEdit>

#include <algorithm>

WB_LOG_CATEGORY_DEFINE(configure_session, "configure_session", kLogLevelNotice, 0);

namespace {

constexpr char kSetupRecommendationsTable[] = "SetupRecommendations";
constexpr int32_t kReadWriteState_Reading = 2;
constexpr uint32_t kBusyState_TooBusyToCancel = 2;

// Only the presence of the key counts; its value is not looked at.
bool _HasJoinEntry(const wb::Dictionary* record) {
  return record != nullptr && record->get(kWBConfigureSession_RequiresJoinKey) != nullptr;
}

// A null record, a missing key and a value that is not a string all give an empty text, so callers
// need no checks of their own.
std::string _Text(const wb::Dictionary* record, const char* key) {
  const wb::Value* value = record ? record->get(key) : nullptr;
  return value && value->asString() ? value->asString()->str() : std::string();
}

// Lets the last reference go on a later pass of the main loop, so that an
// object reporting to us is never destroyed inside its own report.
template <class T>
void _ReleaseLater(std::shared_ptr<T> object) {
  // The closure's copy is the reference that is kept; it goes when the posted call is done with. A
  // null pointer posts nothing.
  if (object) MainLoop_Post([object] {});
}

}  // namespace

// Builds a record for a device known by address alone, so that it can go through the same setup
// path as a browsed one. The address becomes the host name of its single service, and the MAC
// address is a placeholder until adoptReadValues() replaces it after a read. An empty address
// gives null.
wb::Ref<wb::Dictionary> WBConfigureSession_CopySyntheticBrowseRecord(const std::string& address) {
  if (address.empty()) return nullptr;
  const wb::Ref<wb::String> mac = wb::MakeString(kBSUtilities_PlaceholderMACAddress);
  const wb::Ref<wb::String> version = wb::MakeString("1.0");
  const wb::Ref<wb::String> name = wb::MakeString("Other or Remote Config");
  const wb::Ref<wb::String> dnsName = wb::MakeString(address);
  const wb::Ref<wb::String> domain = wb::MakeString("");
  constexpr int kSystemFlags = 0x82C;
  wb::ValuePtr record;
  // Format and arguments are matched by position: %ks takes a key, %O an object and %i an integer.
  // The four keys raMA, syWV, syVs and syFl come twice, at the top level and inside txt, so a
  // change to one group usually needs the same change in the other.
  const MXPStatus status = CFCreateWithFormat(
      &record, "{%ks=%O%ks=%i%ks=%O%ks=%i%ks=%O%ks=[{%ks=%O%ks=%O}]%ks={%ks=%O%ks=%i%ks=%O%ks=%i}}",
      "raMA", mac.get(), "syWV", 0, "syVs", version.get(), "syFl", kSystemFlags, "name", name.get(),
      "services", "dnsName", dnsName.get(), "domain", domain.get(),
      "txt", "raMA", mac.get(), "syWV", 0, "syVs", version.get(), "syFl", kSystemFlags);
  if (status != kMXPStatus_NoError || !record || !record->asDictionary()) {
    WB_LOG(configure_session, kLogLevelNotice, "### browse record for an address not built: %#m\n", status);
    return nullptr;
  }
  // Takes a reference of its own, since the local value that holds the dictionary goes at the
  // return.
  return wb::Ref<wb::Dictionary>::retain(record->asDictionary());
}

// ---- WBConfigureSession

std::shared_ptr<WBConfigureSession> WBConfigureSession::configureSessionWithInfo(QWidget* window,
                                                                               const wb::Dictionary* info) {
  return std::make_shared<WBConfigureSession>(window, info);
}

WBConfigureSession::WBConfigureSession(QWidget* window, const wb::Dictionary* info) : m_window(window) {
  setInfo(info);
}

// The document can outlive the session, so its delegate pointer is cleared here. The controller is
// let go later because the session may be ending inside one of that controller's reports.
WBConfigureSession::~WBConfigureSession() {
  leaveSetupDelegates();
  if (WBDocumentInterface* open = document()) open->setDelegate(nullptr);
  endModalSheet();
  _ReleaseLater(std::move(m_setupController));
}

void WBConfigureSession::setInfo(const wb::Dictionary* info) {
  m_info = wb::Ref<wb::Dictionary>::retain(const_cast<wb::Dictionary*>(info));
}

void WBConfigureSession::setSetupController(std::shared_ptr<WBSetupController> controller) {
  m_setupController = std::move(controller);
}

// The document is owned elsewhere and may have closed meanwhile. The stored pointer is therefore
// only compared with the open documents and handed out if it is among them; otherwise the answer
// is null.
WBDocumentInterface* WBConfigureSession::document() const {
  const WBDocumentServices& documents = WBDocumentServices_Shared();
  if (m_document == nullptr || !documents.documents) return nullptr;
  const std::vector<WBDocumentInterface*> open = documents.documents();
  return std::find(open.begin(), open.end(), m_document) != open.end() ? m_document : nullptr;
}

// A session with a record shows the record's name; one started from a typed address shows that
// address.
QString WBConfigureSession::displayName() const {
  return QString::fromStdString(m_info ? _Text(m_info.get(), "name") : m_baseAddress);
}

// Looks for an open document with the identifier made from the record and the address. True means
// that one exists, even if it has no window to raise, and the callers then open nothing.
bool WBConfigureSession::bringOpenDocumentForward() const {
  const WBDocumentServices& documents = WBDocumentServices_Shared();
  if (!documents.openDocumentWithIdentifier) return false;
  const std::string identifier = documents.documentIdentifierFromBaseStation(
      m_info.get(), m_baseAddress.empty() ? nullptr : m_baseAddress.c_str());
  WBDocumentInterface* open = documents.openDocumentWithIdentifier(identifier);
  if (open == nullptr) return false;
  if (QWidget* window = open->windowForSheet()) {
    window->raise();
    window->activateWindow();
  }
  return true;
}

void WBConfigureSession::configureUnconfiguredDevice() {
  m_wasUnconfigured = true;
  // The keys are read now, while the user's action is current, because after a join the document
  // opens much later. Control and Option together ask for a separate window instead of a sheet.
  const UIModifiers keys = UIModifiers_Current();
  m_separateWindow = keys.control && keys.option;
  // A device that needs no join gets its document at once. Otherwise the join runs first, and the
  // document opens when the wait for the device is reported complete.
  if (!_HasJoinEntry(m_info.get())) {
    doOpenBaseStationRememberDisplayAsASheet(false, false, !m_separateWindow);
    return;
  }
  m_setupController = createSetupController();
  if (!m_setupController) return;
  m_setupController->setupDelegates().add(shared_from_this());
  m_setupController->joinAndBrowseAsync();
}

void WBConfigureSession::joinUnconfiguredDevice() {
  if (!_HasJoinEntry(m_info.get())) return;
  m_setupController = createSetupController();
  if (!m_setupController) return;
  m_setupController->setupDelegates().add(shared_from_this());
  // Set before the join starts, so that its completion is taken as the end of the session and not
  // as a step towards a document.
  m_justJoining = true;
  m_setupController->joinAsync();
}

// Makes a controller aimed at the network to join if the target record has a join entry, and at
// the device itself otherwise. Null comes back when there is no target or no controller could be
// made; a refused target is logged and the controller is still returned.
std::shared_ptr<WBSetupController> WBConfigureSession::createSetupController() {
  if (m_baseAddress.empty() && !m_info) {
    WB_LOG(configure_session, kLogLevelNotice, "### no controller: the session has neither an address nor a record\n");
    return nullptr;
  }
  // The session's record wins; a record is built from the typed address only when there is none.
  const wb::Ref<wb::Dictionary> target = m_info ? m_info : WBConfigureSession_CopySyntheticBrowseRecord(m_baseAddress);
  if (!target) return nullptr;
  std::shared_ptr<WBSetupController> controller = WBSetupController::setupController();
  if (!controller) {
    WB_LOG(configure_session, kLogLevelNotice, "### no controller could be made\n");
    return nullptr;
  }
  if (_HasJoinEntry(target.get())) {
    const MXPStatus status = controller->setupWithTargetNetwork(target.get());
    if (status != kMXPStatus_NoError) {
      WB_LOG(configure_session, kLogLevelNotice, "### the network to join was refused: %#m\n", status);
    }
    return controller;
  }
  MXPStatus status = controller->setupWithTargetBaseStationAndSettings(target.get(), nullptr);
  if (status != kMXPStatus_NoError) {
    // The read still starts; its error reaches the document.
    WB_LOG(configure_session, kLogLevelNotice, "### the device's record was refused: %#m\n", status);
    return controller;
  }
  // The default goes into the session's own field, so a later controller made by this session logs
  // in with the same password.
  if (m_basePassword.isEmpty()) m_basePassword = QString::fromStdString(MXPDefaultDevicePassword());
  const wb::Ref<wb::String> password = wb::MakeString(m_basePassword.toStdString());
  status = controller->setValueForBSSetting(password.get(), MXPCode("bsDP"));
  if (status == kMXPStatus_NoError) {
    // Monitoring starts once the login password is in place, and stays off if the password was not
    // taken.
    controller->setMonitorForChanges(true);
  } else {
    WB_LOG(configure_session, kLogLevelNotice, "### the login password was not taken: %#m\n", status);
  }
  return controller;
}

// Opens the document first and starts the device's read last, so that the document is already
// there to show the read's progress or its error. The new controller is registered with the
// session and given to the document before any request starts.
void WBConfigureSession::doOpenBaseStationRememberDisplayAsASheet(bool showRememberPasswordUI, bool remember,
                                                                  bool displayAsASheet) {
  if (bringOpenDocumentForward()) return;  // one document per device
  const WBDocumentServices& documents = WBDocumentServices_Shared();
  if (!documents.makeDocument) {
    WB_LOG(configure_session, kLogLevelNotice, "### no document layer: the device is not opened\n");
    return;
  }
  // Made from the same inputs as in bringOpenDocumentForward(), which is how a later attempt to
  // open this device finds the document.
  const std::string identifier = documents.documentIdentifierFromBaseStation(
      m_info.get(), m_baseAddress.empty() ? nullptr : m_baseAddress.c_str());
  std::unique_ptr<WBDocumentInterface> made = documents.makeDocument();
  made->setDisplayedAsASheet(displayAsASheet);
  made->setIsRemoteOrConfigOther(true);
  made->setIdentifier(identifier);
  made->setShowRememberPasswordUI(showRememberPasswordUI);
  made->setTopoViewController(m_topoViewController);
  made->setDelegate(this);
  made->setReadWriteStateWithName(kReadWriteState_Reading, displayName());
  made->setIsUnconfigured(m_wasUnconfigured);
  // Ownership moves to the document layer here. From this point only the returned pointer may be
  // used, and null means that the document was not kept.
  WBDocumentInterface* document = documents.addDocument(std::move(made));
  if (document == nullptr) {
    WB_LOG(configure_session, kLogLevelNotice, "### the document was not kept\n");
    return;
  }
  document->showDocument(displayAsASheet ? m_window.data() : nullptr);

  _ReleaseLater(std::move(m_setupController));  // a join's controller, reporting right now
  // After a join, the old controller was aimed at the network. The new one is built from the
  // current record, which the finished browse may have replaced.
  m_setupController = createSetupController();
  // Stored before the controller is checked, so that the destructor can detach from the document
  // even when no controller was made.
  m_document = document;
  if (!m_setupController) return;
  // The password of a device that was unconfigured is remembered whatever the caller passed; for
  // others the caller's choice holds.
  m_setupController->setRememberBasePassword(m_wasUnconfigured || remember);
  m_setupController->setupDelegates().add(shared_from_this());
  document->setSetupController(m_setupController);
  // The record can still have its join entry, for instance when the browse brought no new record.
  // The device is then joined again before it is read.
  const MXPStatus status = _HasJoinEntry(m_info.get()) ? m_setupController->joinAndBrowseAsync()
                                                       : m_setupController->readAllPropertiesFromBaseAsync();
  if (status != kMXPStatus_NoError) {
    WB_LOG(configure_session, kLogLevelNotice, "### the device's read did not start: %#m\n", status);
  }
}

// Stops listening before the list is told, so no further report reaches a session that is on its
// way out. A repeated call does no harm, because the list ignores a session it no longer holds.
void WBConfigureSession::endSession() {
  leaveSetupDelegates();
  if (m_delegate) m_delegate->configureSessionEnded(this);
}

void WBConfigureSession::documentWillCloseOrDismiss(WBDocumentInterface*) { endSession(); }

void WBConfigureSession::leaveSetupDelegates() {
  if (m_setupController) m_setupController->setupDelegates().remove(this);
}

void WBConfigureSession::endModalSheet() {
  if (!m_modalSheet) return;
  m_modalSheet->end();
  m_modalSheet.reset();
}

void WBConfigureSession::setModalSheetText(const char* key, const wb::Dictionary* params) {
  // Without a sheet there is nothing to update, which also covers a session for which no progress
  // sheet could be made.
  if (!m_modalSheet) return;
  // The device's name is an argument of the table's format, never a format itself.
  const wb::Ref<wb::String> format = LocString_FromTable(key, kSetupRecommendationsTable);
  const wb::Ref<wb::String> text =
      LocString_FillFormat(format->view(), {_Text(params, kBSAssistantProgressKey_StringParameter)});
  m_modalSheet->setText(QString::fromStdString(text->str()));
}

bool WBConfigureSession::implements(SetupUIDelegate::Operation operation) const {
  // Progress is the one operation that this class handles.
  return operation == SetupUIDelegate::Operation::ProgressUpdated;
}

void WBConfigureSession::setupProgressUpdatedStatusParamDictForController(uint32_t progress, MXPStatus status,
                                                                          const wb::Dictionary* params,
                                                                          WBSetupController* controller) {
  // The session may end inside one of the steps below.
  std::shared_ptr<WBConfigureSession> self = shared_from_this();
  switch (progress) {
    case eBSConfigurationProgressSelector_JoinStart:
      // A repeated start reuses the sheet that is up. If no sheet can be made, the join goes on
      // without one.
      if (!m_modalSheet) {
        const WBConfigureSessionSheets& sheets = WBConfigureSessionSheets_Shared();
        if (sheets.makeProgressSheet) {
          m_modalSheet = sheets.makeProgressSheet();
          m_modalSheet->begin(m_window);
        }
      }
      setModalSheetText("kProgress_NetworkJoin", params);
      break;
    case eBSConfigurationProgressSelector_JoinComplete:
      // When the device is to be configured too, the join is just the first half, and the wait for
      // the device follows.
      if (!m_justJoining) break;
      endModalSheet();
      leaveSetupDelegates();
      // This leaves the member null, so the endSession() below has no controller left to leave.
      _ReleaseLater(std::move(m_setupController));
      // A session that only joins is done once it has joined.
      endSession();
      break;
    case eBSConfigurationProgressSelector_WaitForBaseStart:
      setModalSheetText("kProgress_WaitingForBase", params);
      break;
    case eBSConfigurationProgressSelector_WaitForBaseComplete:
      // Comes before the document is opened, because the identifier, the shown name and the new
      // controller's target are all taken from the record. Without parameters the earlier record
      // stays.
      if (params != nullptr) setInfo(params);
      endModalSheet();
      // Leaves the join's controller first; opening the document then registers the session with
      // the new one.
      leaveSetupDelegates();
      // A failed browse opens a document whose read reports the failure.
      doOpenBaseStationRememberDisplayAsASheet(false, false, !m_separateWindow);
      break;
    case eBSConfigurationProgressSelector_BusyStateChanged: {
      const wb::Value* state = params ? params->get(kBSAssistantProgressKey_NumberParameter) : nullptr;
      const wb::Number* number = state ? state->asNumber() : nullptr;
      // A number of 2 sets the flag; another number, or a report without one, clears it.
      m_tooBusyToCancel = number != nullptr && number->int64Value() == kBusyState_TooBusyToCancel;
      break;
    }
    case eBSConfigurationProgressSelector_ReadStart:
      setModalSheetText("kProgress_ReadSettings", params);
      break;
    case eBSConfigurationProgressSelector_ReadComplete:
      // Applies to a session opened by address, which has no record of its own. A failed read
      // changes nothing, and neither does a report from a controller that the session has since
      // replaced.
      if (status == kMXPStatus_NoError && !m_info && controller == m_setupController.get()) adoptReadValues();
      break;
    case eBSConfigurationProgressSelector_WriteComplete:
      if (!m_wasUnconfigured) break;
      leaveSetupDelegates();
      m_wasUnconfigured = false;
      break;
    default: break;
  }
}

// Puts the values just read in place of the placeholders in the controller's record. The work is
// done on a deep copy, and the controller sees the result only when it is handed back whole at the
// end.
void WBConfigureSession::adoptReadValues() {
  const wb::Dictionary* current = m_setupController->hailnetRecord();
  if (current == nullptr) return;
  wb::ValuePtr copied = wb::ValueDeepCopy(current, wb::Mutability::MutableContainers);
  wb::Dictionary* record = copied ? copied->asDictionary() : nullptr;
  if (record == nullptr) return;
  wb::Ref<wb::Dictionary> txt;
  if (wb::Value* found = record->get("txt"); found && found->asDictionary()) {
    txt = wb::Ref<wb::Dictionary>::retain(found->asDictionary());
  } else {
    txt = wb::Dictionary::create();
    record->set("txt", txt);
  }
  // A setting without a value after the read keeps the placeholder, which
  // keys no keychain item.
  const struct {
    const char* key;
    MXPPropertyCode code;
  } kAdopted[] = {{"name", MXPCode("syNm")}, {"syVs", MXPCode("syVs")}, {"syWV", MXPCode("syWV")},
                  {"raMA", MXPCode("bs2M")}};
  // The settings are taken one by one, so one without a value does not hold up the rest. The name
  // is read from syNm and the MAC address from bs2M, and the MAC address alone is also written
  // into txt, as the built record carries it in both places.
  for (const auto& [key, code] : kAdopted) {
    wb::ValuePtr value;
    if (m_setupController->copyValueForBSSetting(&value, code) != kMXPStatus_NoError || !value) continue;
    // An address of zeros is no address: the placeholder stays.
    if (code == MXPCode("bs2M") && (!value->asString() || value->asString()->view() == "00:00:00:00:00:00")) continue;
    record->set(key, value);
    if (code == MXPCode("bs2M")) txt->set("raMA", value);
  }
  m_setupController->setHailnetRecord(record);
}

// ---- WBConfigureRemoteSession

std::shared_ptr<WBConfigureRemoteSession> WBConfigureRemoteSession::configureSessionWithInfo(
    QWidget* window, const wb::Dictionary* info) {
  return std::make_shared<WBConfigureRemoteSession>(window, info);
}

WBConfigureRemoteSession::~WBConfigureRemoteSession() {
  // The sheet holds itself and has a plain pointer to this session, so a sheet that is still up is
  // told to forget it. If the sheet is already gone, the lock gives null.
  if (std::shared_ptr<WBConfigureOtherSheetController> sheet = m_configureOtherSheet.lock()) sheet->setDelegate(nullptr);
}

// Tries the least intrusive way first: a document already open, then a password from the keychain,
// then the password sheet. The keychain's answer comes back through
// assistantCallbackKeychainPasswordForBaseStation().
void WBConfigureRemoteSession::doConfigureRemote() {
  if (bringOpenDocumentForward()) return;
  // A record without a MAC address gets no answer from the keychain: it gets the sheet.
  wb::Ref<wb::Array> accounts;
  if (BSUtilities_CopyAllKeychainAccountKeysFromBaseStation(m_info.get(), &accounts) != kMXPStatus_NoError) {
    runPasswordSheet();
    return;
  }
  AssistantCallbackController::keychainPasswordForBaseStationDelegate(
      m_info.get(), std::static_pointer_cast<AssistantCallbackKeychainResponse>(shared_from_this()));
}

void WBConfigureRemoteSession::assistantCallbackKeychainPasswordForBaseStation(const wb::KeychainSecret* password,
                                                                              const wb::Dictionary*) {
  // A stored password opens the document straight away with remembering switched on. Null means
  // that none was obtained, and the user is asked.
  if (password != nullptr) {
    m_basePassword = QString::fromUtf8(password->text().data(), static_cast<qsizetype>(password->text().size()));
    doOpenBaseStationRememberDisplayAsASheet(true, true, false);
    return;
  }
  runPasswordSheet();
}

void WBConfigureRemoteSession::runPasswordSheet() {
  const WBConfigureSessionSheets& sheets = WBConfigureSessionSheets_Shared();
  if (!sheets.makePasswordSheet) {
    WB_LOG(configure_session, kLogLevelNotice, "### no password sheet: the remote device is not opened\n");
    endSession();
    return;
  }
  m_passwordSheetController = sheets.makePasswordSheet();
  // The session owns the sheet's controller, so a strong reference in the callback would keep both
  // alive. With the weak one, an answer that comes after the session has gone is dropped.
  std::weak_ptr<WBConfigureSession> weak = weak_from_this();
  m_passwordSheetController->run(m_window, [weak](int returnCode, const QString& password, bool remember) {
    std::shared_ptr<WBConfigureSession> self = weak.lock();
    if (self) static_cast<WBConfigureRemoteSession*>(self.get())->passwordSheetDidEnd(returnCode, password, remember);
  });
}

void WBConfigureRemoteSession::passwordSheetDidEnd(int returnCode, const QString& password, bool remember) {
  // The sheet's controller goes after its callback has returned.
  _ReleaseLater(std::shared_ptr<WBConfigureSessionPasswordSheet>(std::move(m_passwordSheetController)));
  // A return code of 1 is the only one that goes on with the password; the others end the session.
  if (returnCode != 1) {
    endSession();
    return;
  }
  m_basePassword = password;
  doOpenBaseStationRememberDisplayAsASheet(true, remember, false);
}

void WBConfigureRemoteSession::doConfigureOther() {
  std::shared_ptr<WBConfigureOtherSheetController> sheet = WBConfigureOtherSheetController::configureOtherSheetController();
  sheet->setSheetWindow(m_window);
  sheet->setDelegate(this);
  if (!m_baseAddress.empty()) {
    // The fields exist before the sheet is shown, so a known address is filled in and the typing
    // starts at the password.
    sheet->address()->setText(QString::fromStdString(m_baseAddress));
    sheet->password()->setFocus();
  }
  // A weak link is enough here, because the sheet keeps itself alive until OK or Cancel.
  m_configureOtherSheet = sheet;
  std::weak_ptr<WBConfigureOtherSheetController> weak = sheet;
  MainLoop_Post([weak] {
    if (std::shared_ptr<WBConfigureOtherSheetController> up = weak.lock()) up->runSheet();
  });
}

// Cancel ends the session. OK stores the address and the password, which createSetupController()
// then uses to build a record and log in; an empty password is replaced by the default one.
void WBConfigureRemoteSession::configureOtherSheetEndedWithStatusResultDict(int32_t status,
                                                                           const wb::Dictionary* result) {
  if (status != kConfigureOtherSheetStatus_OK) {
    endSession();
    return;
  }
  m_baseAddress = _Text(result, kConfigureOtherSheetKey_Address);
  m_basePassword = QString::fromStdString(_Text(result, kConfigureOtherSheetKey_Password));
  if (m_basePassword.isEmpty()) m_basePassword = QString::fromStdString(MXPDefaultDevicePassword());
  doOpenBaseStationRememberDisplayAsASheet(false, false, false);
}

// ---- WBConfigureSessionList

WBConfigureSessionList::~WBConfigureSessionList() {
  // Others may still hold a session when the list goes, so the sessions must not keep a pointer to
  // it.
  for (const std::shared_ptr<WBConfigureSession>& session : m_sessions) session->setDelegate(nullptr);
}

void WBConfigureSessionList::add(std::shared_ptr<WBConfigureSession> session) {
  if (!session) return;
  // The session must be in the list and know it before it is started, since starting can already
  // end it, for instance when there is no password sheet to show.
  session->setDelegate(this);
  m_sessions.push_back(std::move(session));
}

std::shared_ptr<WBConfigureSession> WBConfigureSessionList::startUnconfiguredDeviceSession(QWidget* window,
                                                                                         const wb::Dictionary* record,
                                                                                         bool edit) {
  if (record == nullptr) return nullptr;
  std::shared_ptr<WBConfigureSession> session = WBConfigureSession::configureSessionWithInfo(window, record);
  add(session);
  // A record with a join entry and no wish to edit is joined and nothing more. With edit set, or
  // without a join entry, the session goes on to a document.
  if (edit || !_HasJoinEntry(record)) {
    session->configureUnconfiguredDevice();
  } else {
    session->joinUnconfiguredDevice();
  }
  return session;
}

std::shared_ptr<WBConfigureRemoteSession> WBConfigureSessionList::startRemoteSession(QWidget* window,
                                                                                   QWidget* topoViewController,
                                                                                   const wb::Dictionary* info) {
  std::shared_ptr<WBConfigureRemoteSession> session = WBConfigureRemoteSession::configureSessionWithInfo(window, info);
  session->setTopoViewController(topoViewController);
  add(session);
  // With a record the device is known and only its password may be missing; without one the user
  // is asked for the address as well.
  if (info != nullptr) {
    session->doConfigureRemote();
  } else {
    session->doConfigureOther();
  }
  return session;
}

bool WBConfigureSessionList::anyTooBusyToCancel() const {
  return std::any_of(m_sessions.begin(), m_sessions.end(),
                     [](const std::shared_ptr<WBConfigureSession>& session) { return session->tooBusyToCancel(); });
}

// Called from inside the ending session's own method. The reference is moved out before the entry
// is erased and released on a later pass, so the session is not destroyed while its code is still
// running. A session not in the list is ignored.
void WBConfigureSessionList::configureSessionEnded(WBConfigureSession* session) {
  const auto found = std::find_if(m_sessions.begin(), m_sessions.end(),
                                  [session](const std::shared_ptr<WBConfigureSession>& kept) { return kept.get() == session; });
  if (found == m_sessions.end()) return;
  std::shared_ptr<WBConfigureSession> ended = std::move(*found);
  m_sessions.erase(found);
  ended->setDelegate(nullptr);
  _ReleaseLater(std::move(ended));
}

WBConfigureSessionSheets& WBConfigureSessionSheets_Shared() {
  // Made on the first call and shared from then on, so a sheet factory set through the returned
  // reference is used by every session that asks afterwards.
  static WBConfigureSessionSheets sheets;
  return sheets;
}
