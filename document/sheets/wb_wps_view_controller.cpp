/*
 * Puts a form of three steps into a modal sheet and drives a WPS run on the base station from it.
 * Clicks move between the steps and queue the start, the admission of the PIN's client and the
 * stop on the setup controller. The answers and the device's status reports come back through the
 * delegate methods, which set m_wpsStarted, m_success and m_done. On a Cancel or an outcome, a
 * started run is stopped first; the answer to that stop then closes the sheet or unlocks a button.
 * m_self keeps the object alive while the sheet is up.
 */
#include "document/sheets/wb_wps_view_controller.h"

#include "app/mainwindow/wb_document_command_services.h"
#include "app/mainwindow/wb_document_services.h"
#include "app/uikit/sheets.h"
#include "core/log/log.h"
#include "core/platform/localized_strings.h"
#include "device/bsref/bsref_radios.h"
#include "document/formatters/formatter_validator.h"
#include "document/sheets/sheet_document.h"
#include "document/sheets/sheet_window.h"
#include "engines/assistant/assistant_redaction.h"
#include "engines/assistant/bs_assistant_progress.h"
#include "engines/configuration/bs_configuration_monitor.h"
#include "engines/configuration/bs_configuration_rpc.h"
#include "setup/controllers/wb_setup_controller.h"
#include "ui_WBWPSViewController.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

WB_LOG_CATEGORY_DEFINE(wps_ui, "wps_ui", kLogLevelNotice, 0);

namespace {

// Lets go of `hold` on a later pass of the main loop, once the current call
// is over; a pass that never comes (the program ends first) still frees it
// with the application's pending events.
void ReleaseLater(std::shared_ptr<WBWPSViewController> hold) {
  // Queued to the application object and not to the sheet, so the pending event does not hang on
  // the object whose release it carries. The empty lambda does its work by being destroyed.
  QMetaObject::invokeMethod(QCoreApplication::instance(), [keep = std::move(hold)] {}, Qt::QueuedConnection);
}

// These must match the "identifier" property of the form's pages, since steps are found and
// compared by that text and not by index.
constexpr char kTab_Mode[] = "Mode";
constexpr char kTab_PIN[] = "PIN";
constexpr char kTab_Status[] = "Status";
constexpr char kTab_Canceling[] = "Canceling";
constexpr int kReturn_Done = 1;
constexpr int kReturn_Cancelled = 0;

constexpr int64_t kJoinerFailed = 2;
constexpr int64_t kJoinerJoined = 3;
constexpr int64_t kJoinerFailedOther = 4;

QString Text(const char* key, const char* table) {
  return QString::fromStdString(LocString_FromTable(key, table)->str());
}
QString SettingsText(const char* key) { return Text(key, kStringTable_WaveboxSettings); }

const char* ModeName(uint32_t mode) {
  switch (mode) {
    case 0:
      return "off";
    case 1:
      return "on, normal";
    case 2:
      return "on, automated";
    case 3:
      return "on, semi-automated";
    default:
      return "<unknown>";
  }
}

// A missing value and one that is not a number both give the fallback, so a status without "mode"
// reads as 0, the same as WPS being off.
int64_t IntegerOf(const wb::Value* value, int64_t fallback) {
  return value != nullptr && value->asNumber() != nullptr ? value->asNumber()->int64Value() : fallback;
}

QString TextOf(const wb::Value* value) {
  return value != nullptr && value->asString() != nullptr ? QString::fromStdString(value->asString()->str())
                                                          : QString();
}

// The setting a change report names: its code as text (or as a number).
std::string SettingNameOf(const wb::Value* value) {
  if (value == nullptr) return {};
  if (value->asString() != nullptr) return value->asString()->str();
  if (value->asNumber() != nullptr) return FourCCToNSString(static_cast<uint32_t>(value->asNumber()->int64Value()))->str();
  return {};
}

// What the application delegate keeps of the last sheet: the sheet holds
// itself while it is up, this only as long as the delegate keeps it.
class WPSSheetHold final : public QObject {
 public:
  explicit WPSSheetHold(std::shared_ptr<WBWPSViewController> sheet) : m_sheet(std::move(sheet)) {}

 private:
  std::shared_ptr<WBWPSViewController> m_sheet;
};

}  // namespace

void WBWPSViewController_Register() {
  WBDocumentCommandServices_Shared().addWiFiPrinter =
      [](WBDocumentInterface* document, std::shared_ptr<WBSetupController> controller,
         QWidget* mainWindow) -> std::shared_ptr<QObject> {
    // A document of another kind casts to null, and the sheet then goes on the main window.
    auto* sheetDocument = dynamic_cast<WBSheetDocument*>(document);
    return std::make_shared<WPSSheetHold>(
        WBWPSViewController::addWiFiPrinter(sheetDocument, std::move(controller), mainWindow));
  };
}

// The object must be owned by a shared_ptr: awakeFromNib() and startWPSMode() call
// shared_from_this(), which throws on an object without such an owner.
std::shared_ptr<WBWPSViewController> WBWPSViewController::create() { return std::make_shared<WBWPSViewController>(); }

std::shared_ptr<WBWPSViewController> WBWPSViewController::addWiFiPrinter(WBSheetDocument* document,
                                                                         std::shared_ptr<WBSetupController> controller,
                                                                         QWidget* mainWindow) {
  std::shared_ptr<WBWPSViewController> sheet = create();
  sheet->setContainerDocument(document);
  sheet->setSetupController(std::move(controller));
  sheet->setMainWindow(mainWindow);
  // Comes last because it already picks the host window and presents the sheet; a document or main
  // window set afterwards would not move it.
  sheet->view();
  return sheet;
}

WBWPSViewController::WBWPSViewController() = default;

WBWPSViewController::~WBWPSViewController() {
  if (m_setupController) m_setupController->setupDelegates().remove(this);
  // The window is merely hidden when the sheet ends, so it is freed here with the form inside it.
  // Its destroyed handler still runs, as the connections are cut later, but m_sheetUp is false by
  // then and it returns at once.
  delete m_sheetWindow.data();
}

void WBWPSViewController::setContainerDocument(WBSheetDocument* document) {
  m_containerDocument = document;
  m_containerDocumentObject = dynamic_cast<QObject*>(document);
}

// Not a plain getter: the first call builds the form, wires it and presents the sheet through
// awakeFromNib(). Later calls return the same widget while it exists.
QWidget* WBWPSViewController::view() {
  if (m_view) return m_view;
  m_ui = std::make_unique<Ui::WBWPSViewController>();
  auto* view = new QWidget;
  m_ui->setupUi(view);
  WVFormatter_AttachNamedFormatters(view);
  m_view = view;
  connect(m_ui->wpsContinue, &QPushButton::clicked, this, [this] { continueSheet(); });
  connect(m_ui->wpsCancel, &QPushButton::clicked, this, [this] { cancelSheet(); });
  connect(m_ui->wpsModePIN, &QRadioButton::toggled, this, [this](bool on) { if (on) setWpsMode(1); });
  connect(m_ui->wpsModeButton, &QRadioButton::toggled, this, [this](bool on) { if (on) setWpsMode(0); });
  connect(m_ui->wpsPINTextField, &QLineEdit::textChanged, this, [this](const QString& text) { setPinValue(text); });
  // Continue follows "valid" wherever it is announced.
  connect(this, &WBWPSViewController::validChanged, this, [this] {
    if (m_ui) m_ui->wpsContinue->setEnabled(isValid());
  });
  awakeFromNib();
  return m_view;
}

void WBWPSViewController::awakeFromNib() {
  selectTab(m_ui->wpsTabView, kTab_Mode);
  selectTab(m_ui->wpsPINCancelingTabView, kTab_PIN);
  setProgressRunning(m_ui->wpsPINCancelingProgress, false);
  setProgressRunning(m_ui->wpsStatusProgress, false);
  m_ui->wpsCancel->setEnabled(true);
  m_ui->wpsContinue->setEnabled(true);
  m_ui->wpsContinue->setText(Text("kContinue", "WaveboxUtilityDeskel"));
  m_ui->wpsModePIN->setChecked(m_wpsMode == 1);
  m_ui->wpsModeButton->setChecked(m_wpsMode != 1);

  QWidget* documentWindow = nullptr;
  const bool documentGone = m_containerDocumentObject.isNull() && dynamic_cast<QObject*>(m_containerDocument);
  if (m_containerDocument != nullptr && !documentGone) documentWindow = m_containerDocument->windowForSheet();
  // The choice is kept because endSheet() has to name the same host again.
  m_hostWindow = documentWindow != nullptr ? documentWindow : m_mainWindow.data();
  auto* window = new SheetWindow([this] { cancelSheet(); });  // Escape and the close box are Cancel
  window->setObjectName(QStringLiteral("WBWPSSheetWindow"));
  auto* layout = new QVBoxLayout(window);
  layout->setContentsMargins(0, 0, 0, 0);
  // Adding the form to the layout makes it a child of the window, so destroying the window
  // destroys the form and clears m_view.
  layout->addWidget(m_view);
  window->resize(m_view->size());
  m_sheetWindow = window;
  // A host window closed under the sheet takes the sheet with it: that end is
  // a Cancel, and a running WPS window of the device is closed.
  connect(window, &QObject::destroyed, this, [this] {
    // An ordinary end clears m_sheetUp first, so a window destroyed after that is not taken as a
    // second end.
    if (!m_sheetUp) return;
    WB_LOG(wps_ui, kLogLevelNotice, "### printer sheet closed with its window; taken as Cancel\n");
    m_sheetUp = false;
    m_cancel = true;
    m_ui.reset();  // the form went with the window
    // No form is left to show an answer, so the stop is sent without waiting and the delegate is
    // taken off right after it.
    if (m_wpsStarted && m_setupController) m_setupController->rpcWPSStopAsync();
    if (m_setupController) m_setupController->setupDelegates().remove(this);
    emit sheetEnded(kReturn_Cancelled);
    // This runs inside the controller's own handler; dropping the last reference directly could
    // destroy the object while its code still runs.
    ReleaseLater(std::move(m_self));
  });
  // The hold and m_sheetUp are set before presenting, so that an end reported from within that
  // call would find both in place.
  m_self = shared_from_this();
  m_sheetUp = true;
  NSWindowModalSheetCompat::beginSheetModalForSheetWindowDidEndTargetDidEndSelectorContextInfo(
      m_hostWindow, window, SheetDidEnd::make(this, &WBWPSViewController::sheetDidEndReturnCodeContextInfo), nullptr);
}

void WBWPSViewController::sheetDidEndReturnCodeContextInfo(QWidget* sheet, int returnCode, void*) {
  WB_LOG(wps_ui, kLogLevelTrace, "%s: %d\n", __PRETTY_FUNCTION__, returnCode);
  // Cleared first, so that the window's later destruction does not count as a Cancel. Listeners of
  // sheetEnded() still meet a live object, since m_self is given up after the signal.
  m_sheetUp = false;
  if (sheet != nullptr) sheet->hide();
  emit sheetEnded(returnCode);
  // The hold goes once this call is over.
  ReleaseLater(std::move(m_self));
}

void WBWPSViewController::endSheet(int returnCode) {
  if (!m_sheetUp) return;
  NSWindowModalSheetCompat::endSheetModalForSheetWindowReturnCode(m_hostWindow, m_sheetWindow, returnCode);
}

// ---- state

void WBWPSViewController::setWpsMode(int64_t mode) {
  if (m_wpsMode == mode) return;
  m_wpsMode = mode;
  emit validChanged();
}

// The value is stored before the field is written. setText() fires textChanged, which calls back
// in here; the inner call finds the PIN unchanged and returns, so both signals go out once per
// change.
void WBWPSViewController::setPinValue(const QString& pin) {
  if (m_pinValue == pin) return;
  m_pinValue = pin;
  if (m_ui && m_ui->wpsPINTextField->text() != pin) m_ui->wpsPINTextField->setText(pin);
  emit pinValueChanged();
  emit validChanged();
}

// Takes the number apart with % and /, so missing leading digits count as zeros. 12345670 adds up
// to 0+21+6+15+4+9+2+3 = 60 and passes; with 8 as its last digit the sum is 68 and it fails.
// Digits beyond the eighth are not looked at, so the caller has to check the length, as isValid()
// does.
bool WBWPSViewController::WPSPINChecksum(uint32_t pin) {
  uint32_t accumulated = 0;
  // From the last digit leftwards: the 8th, 6th, 4th and 2nd count once, the others three times.
  for (int position = 8; position >= 1; --position) {
    const uint32_t digit = pin % 10;
    pin /= 10;
    accumulated += position % 2 == 0 ? digit : 3 * digit;
  }
  return accumulated % 10 == 0;
}

bool WBWPSViewController::isValid() const {
  const QString tab = selectedTab();
  if (tab == kTab_Mode) return true;
  if (tab == kTab_PIN) {
    // The length is taken from the text because the number loses leading zeros: "1234565" and
    // "01234565" give the same value, but the first has seven characters and is refused.
    if (!m_wpsStarted || m_pinValue.size() != 8) return false;
    bool digits = false;
    const uint32_t pin = m_pinValue.toUInt(&digits, 10);
    return digits && WPSPINChecksum(pin);
  }
  if (tab == kTab_Status) return m_success;
  return false;
}

QString WBWPSViewController::selectedTab() const {
  // Without a form the sheet counts as being at its first step, which makes isValid() true.
  if (!m_ui) return kTab_Mode;
  QWidget* page = m_ui->wpsTabView->currentWidget();
  return page != nullptr ? page->property("identifier").toString() : QString();
}

QString WBWPSViewController::selectedPINCancelingTab() const {
  QWidget* page = m_ui ? m_ui->wpsPINCancelingTabView->currentWidget() : nullptr;
  return page != nullptr ? page->property("identifier").toString() : QString();
}

// A name that no page carries leaves the current page in place. Changing the page does not emit
// validChanged, so a caller must set Continue itself or emit the signal afterwards.
void WBWPSViewController::selectTab(QStackedWidget* tabs, const char* identifier) {
  for (int i = 0; i < tabs->count(); ++i) {
    if (tabs->widget(i)->property("identifier").toString() == QLatin1String(identifier)) tabs->setCurrentIndex(i);
  }
}

// A join can be reported while the PIN step still shows, so this serves success as well as
// failure. It uses m_ui unchecked; the caller has tested it.
void WBWPSViewController::selectStatusTab() {
  if (selectedTab() == kTab_Status) return;
  WB_LOG(wps_ui, kLogLevelTrace, "%s: Switching to Status Tab to display an error\n", __PRETTY_FUNCTION__);
  selectTab(m_ui->wpsTabView, kTab_Status);
}

void WBWPSViewController::setProgressRunning(QProgressBar* progress, bool running) {
  // A range of 0 to 0 makes Qt show a busy bar without a percentage.
  progress->setRange(0, running ? 0 : 1);
  progress->setVisible(running);
}

void WBWPSViewController::setStatusTexts(const char* statusKey, const char* descriptionKey) {
  // The two nulls differ: a null status key clears the status line, a null description key keeps
  // the old description, which cancelSheet() relies on.
  m_wpsStatusString = statusKey != nullptr ? SettingsText(statusKey) : QString();
  if (descriptionKey != nullptr) m_wpsStatusDescString = SettingsText(descriptionKey);
  showStatus();
}

void WBWPSViewController::showStatus() {
  if (!m_ui) return;
  m_ui->wpsStatusText->setText(m_wpsStatusString);
  m_ui->wpsStatusDescription->setText(m_wpsStatusDescString);
  m_ui->wpsStatusClientDescription->setText(m_wpsClientName);
  m_ui->wpsStatusClientMACAddress->setText(m_wpsClientMAC);
  // The client's lines only once a client took part.
  const bool client = !m_wpsClientName.isEmpty() || !m_wpsClientMAC.isEmpty();
  for (QWidget* line : {static_cast<QWidget*>(m_ui->wpsStatusClientDescLabel), static_cast<QWidget*>(m_ui->wpsStatusClientDescription),
                        static_cast<QWidget*>(m_ui->wpsStatusClientMACLabel), static_cast<QWidget*>(m_ui->wpsStatusClientMACAddress)}) {
    line->setVisible(client);
  }
}

// ---- buttons

void WBWPSViewController::continueSheet() {
  if (!m_ui) return;
  const QString tab = selectedTab();
  if (tab == kTab_Mode) {
    // The bar belongs to the outcome step, which both ways lead to, so it is started here even
    // when the PIN step comes first.
    setProgressRunning(m_ui->wpsStatusProgress, true);
    startWPSMode();
    if (m_wpsMode != 1) {
      setStatusTexts("WPS.Panel.2.WaitingForLabel.Printer", "WPS.Panel.2.Description.Printer");
      m_ui->wpsContinue->setText(Text("kDone", "SetupRecommendations"));
      selectTab(m_ui->wpsTabView, kTab_Status);
      // Set by hand because no signal follows the change of page here; the answer to the stop
      // turns it on again after a join.
      m_ui->wpsContinue->setEnabled(false);
    } else {
      selectTab(m_ui->wpsTabView, kTab_PIN);
      selectTab(m_ui->wpsPINCancelingTabView, kTab_PIN);
      m_ui->wpsPINTextField->setFocus();
      emit validChanged();  // Continue waits for the start's confirmation and a valid PIN
    }
  } else if (tab == kTab_PIN) {
    // Checked again because continueSheet() is public and can be called while the button is off.
    if (!isValid()) return;
    setStatusTexts("WPS.Panel.2.WaitingForLabel.Printer", "WPS.Panel.2.Description.Printer");
    m_ui->wpsContinue->setText(Text("kDone", "SetupRecommendations"));
    selectTab(m_ui->wpsTabView, kTab_Status);
    m_ui->wpsContinue->setEnabled(false);
    allowPINClient();
  } else if (tab == kTab_Status) {
    if (m_success) endSheet(kReturn_Done);
  }
}

void WBWPSViewController::cancelSheet() {
  if (!m_ui) return;
  // No run is confirmed, or its stop has been answered, so there is nothing to wait for and the
  // sheet closes at once. After a failed join this is the way out.
  if (!m_wpsStarted) {
    endSheet(kReturn_Cancelled);
    return;
  }
  m_ui->wpsCancel->setEnabled(false);
  if (selectedTab() == kTab_PIN) {
    selectTab(m_ui->wpsPINCancelingTabView, kTab_Canceling);
    setProgressRunning(m_ui->wpsPINCancelingProgress, true);
  } else {
    setStatusTexts("WPS.Canceling", nullptr);
  }
  // Tells the handler of the stop's answer to end the sheet; until that answer the sheet stays up.
  m_cancel = true;
  WB_LOG(wps_ui, kLogLevelTrace, "%s: Stopping WPS Mode\n", __PRETTY_FUNCTION__);
  stopWPSMode();
}

// ---- WPS requests

void WBWPSViewController::startWPSMode() {
  if (!m_setupController) return;
  // Added before the request goes out, so that the answer finds the sheet among the delegates.
  m_setupController->setupDelegates().add(shared_from_this());
  const MXPStatus status = m_setupController->rpcWPSStartAsyncDayPassTimeout(m_wpsMode == 1, false, kWBWPS_WindowSeconds);
  if (status != kMXPStatus_NoError) WB_LOG(wps_ui, kLogLevelNotice, "### WPS start not queued: %d\n", status);
}

void WBWPSViewController::allowPINClient() {
  if (!m_setupController) return;
  // The PIN goes to the device only, never to a log line.
  const MXPStatus status = m_setupController->rpcWPSAllowClientAsync(m_pinValue.toStdString().c_str());
  // This status covers the queuing alone. The device's answer is merely traced, and whether the
  // printer joined is learned from a later status report.
  if (status != kMXPStatus_NoError) WB_LOG(wps_ui, kLogLevelNotice, "### WPS admit-client not queued: %d\n", status);
}

void WBWPSViewController::stopWPSMode() {
  // Also keeps a second stop from going out when a status report comes after the first stop was
  // answered.
  if (!m_wpsStarted) {
    WB_LOG(wps_ui, kLogLevelTrace, "%s: wpsStarted is NO\n", __PRETTY_FUNCTION__);
    return;
  }
  // A missing controller is treated like a stop that could not be queued, so it too leaves a log
  // line.
  const MXPStatus status = m_setupController ? m_setupController->rpcWPSStopAsync() : kMXPStatus_NotInitialized;
  if (status != kMXPStatus_NoError) WB_LOG(wps_ui, kLogLevelNotice, "### WPS stop not queued: %d\n", status);
}

// ---- the setup controller's reports

bool WBWPSViewController::implements(Operation operation) const {
  return operation == Operation::ProgressUpdated || operation == Operation::RPCResponse;
}

// Moves the sheet on when a queued request is answered. The result matters for the start, while a
// stop counts as done whatever its result.
void WBWPSViewController::setupRPCResponseWithResultRpcSelectorResponseDictForController(MXPStatus result,
                                                                                        int64_t selector,
                                                                                        const wb::Dictionary*,
                                                                                        WBSetupController*) {
  if (selector == eBSConfigurationRPC_WPSStart) {
    if (result != kMXPStatus_NoError) {
      // After a refusal m_wpsStarted stays false, so the PIN step does not let Continue through
      // and Cancel closes the sheet at once.
      WB_LOG(wps_ui, kLogLevelNotice, "### WPS start refused: %d\n", result);
      return;
    }
    WB_LOG(wps_ui, kLogLevelTrace, "%s: Setting wpsStarted to YES\n", __PRETTY_FUNCTION__);
    m_wpsStarted = true;
    // A PIN typed before the confirmation counts now.
    emit validChanged();
  } else if (selector == eBSConfigurationRPC_WPSStop) {
    WB_LOG(wps_ui, kLogLevelTrace, "%s: Setting wpsStarted to NO\n", __PRETTY_FUNCTION__);
    m_wpsStarted = false;
    if (m_setupController) m_setupController->setupDelegates().remove(this);
    // A Cancel was waiting for this answer. Otherwise the run had an outcome, and the sheet stays
    // up to show it.
    if (m_cancel) {
      endSheet(kReturn_Cancelled);
      return;
    }
    if (!m_ui) return;
    setProgressRunning(m_ui->wpsStatusProgress, false);
    m_wpsStatusString = QString();
    showStatus();
    // Both buttons were locked when the outcome was reported. One comes back: Done after a join,
    // Cancel after a failure.
    if (m_success) {
      m_ui->wpsContinue->setEnabled(true);
    } else {
      m_ui->wpsCancel->setEnabled(true);
    }
  } else if (selector == eBSConfigurationRPC_WPSAllowClient) {
    WB_LOG(wps_ui, kLogLevelTrace, "%s: WPS Allow client status: %d\n", __PRETTY_FUNCTION__, result);
  }
}

void WBWPSViewController::setupProgressUpdatedStatusParamDictForController(uint32_t selector, MXPStatus status,
                                                                          const wb::Dictionary* params,
                                                                          WBSetupController*) {
  // Monitored settings can carry secrets: the trace shows them masked.
  const wb::ValuePtr shown = AssistantRedaction_CopyForLog(params, kAssistantRedaction_Default);
  WB_LOG(wps_ui, kLogLevelTrace, "%s: selector: %u, status: %d, paramDict:%@\n", __PRETTY_FUNCTION__, selector, status,
         shown.get());
  if (selector != eBSConfigurationProgressSelector_SettingChanged || params == nullptr) return;
  // The change sits one level down: the report's dictionary parameter holds the setting's name and
  // its value, and for "wsci" that value is a dictionary again.
  const wb::Value* inner = params->get(kBSAssistantProgressKey_DictionaryParameter);
  const wb::Dictionary* change = inner != nullptr ? inner->asDictionary() : nullptr;
  if (change == nullptr || SettingNameOf(change->get(kBSConfigurationRefreshBSSettingKey_BSSetting)) != "wsci") return;
  const wb::Value* value = change->get(kBSConfigurationRefreshBSSettingKey_Value);
  // A value that is missing or not a dictionary goes on as null, which processWPSInfo() reads as
  // mode 0 without a joiner.
  processWPSInfo(value != nullptr ? value->asDictionary() : nullptr);
}

// Turns a status report into an outcome, or leaves the form alone while the run goes on. A usable
// joiner entry decides by its status; without one the mode decides. An outcome locks both buttons
// and asks for the stop.
void WBWPSViewController::processWPSInfo(const wb::Dictionary* info) {
  if (!m_ui) return;
  const wb::Value* joinersValue = info != nullptr ? info->get("joiners") : nullptr;
  const wb::Array* joiners = joinersValue != nullptr ? joinersValue->asArray() : nullptr;
  // The second entry is the one read, so a list with a single entry falls through to the mode: one
  // joiner of status 3 together with mode 3 ends nothing.
  const wb::Dictionary* joiner =
      joiners != nullptr && joiners->count() >= 2 && joiners->at(1) != nullptr ? joiners->at(1)->asDictionary() : nullptr;
  if (joiner != nullptr) {
    const QString name = TextOf(joiner->get("name"));
    const int64_t status = IntegerOf(joiner->get("status"), 0);
    const wb::Ref<wb::String> mac = BSSettings_CreateMACStringFromData(joiner->get("mac"));
    WB_LOG(wps_ui, kLogLevelTrace, "%s: joiner status: %d\n", __PRETTY_FUNCTION__, static_cast<int>(status));
    // A status such as 1, or a missing one read as 0, returns before any state is changed.
    if (status != kJoinerFailed && status != kJoinerJoined && status != kJoinerFailedOther) return;
    selectStatusTab();
    m_success = status == kJoinerJoined;
    m_wpsStatusDescString = SettingsText(m_success ? "WPS.Done.Success.Printer" : "WPS.Done.Failed.Printer");
    m_wpsStatusString = SettingsText("WPS.CleaningUp");
    m_wpsClientMAC = mac ? QString::fromStdString(mac->str()) : QString();
    m_wpsClientName = name;
  } else {
    const uint32_t mode = static_cast<uint32_t>(IntegerOf(info != nullptr ? info->get("mode") : nullptr, 0));
    m_lastWPSMode = mode;
    WB_LOG(wps_ui, kLogLevelTrace, "%s: WPS Mode is: %s\n", __PRETTY_FUNCTION__, ModeName(mode));
    // The stop after a join closes the WPS window, which can itself be reported as mode 0. Without
    // the m_done test that report would turn the join into a failure.
    if (mode != 0 || m_done) return;
    // The window closed without a client.
    selectStatusTab();
    m_success = false;
    m_wpsStatusDescString = SettingsText("WPS.Done.Failed.Printer");
    m_wpsStatusString = SettingsText("WPS.CleaningUp");
    m_wpsClientMAC = QString();
    m_wpsClientName = QString();
  }
  showStatus();
  m_done = true;
  // An outcome overrides a Cancel still waiting for its stop, so the answer then leaves the sheet
  // up with the outcome shown.
  m_cancel = false;
  m_ui->wpsCancel->setEnabled(false);
  m_ui->wpsContinue->setEnabled(false);
  WB_LOG(wps_ui, kLogLevelTrace, "%s: Stopping WPS Mode\n", __PRETTY_FUNCTION__);
  stopWPSMode();
}

// These give null before view() and again once the window was destroyed under the sheet.
QPushButton* WBWPSViewController::continueButton() const { return m_ui ? m_ui->wpsContinue : nullptr; }
QPushButton* WBWPSViewController::cancelButton() const { return m_ui ? m_ui->wpsCancel : nullptr; }
QLineEdit* WBWPSViewController::pinTextField() const { return m_ui ? m_ui->wpsPINTextField : nullptr; }
QRadioButton* WBWPSViewController::pinModeButton() const { return m_ui ? m_ui->wpsModePIN : nullptr; }
QRadioButton* WBWPSViewController::buttonModeButton() const { return m_ui ? m_ui->wpsModeButton : nullptr; }
QProgressBar* WBWPSViewController::statusProgress() const { return m_ui ? m_ui->wpsStatusProgress : nullptr; }
QProgressBar* WBWPSViewController::cancelingProgress() const { return m_ui ? m_ui->wpsPINCancelingProgress : nullptr; }
