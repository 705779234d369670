// Documents and passwords of the topology view controller: one settings
// document per device (found again by the device's Ethernet address or its
// identifier), the device password sheet of a device the topology cannot
// read, and the answers to a setup controller's password questions.
#include "app/mainwindow/wb_document_services.h"
#include "app/mainwindow/wb_topology_view_controller.h"
#include "app/topoview/net_topo_device_layers.h"
#include "app/uikit/desktop_seams.h"
#include "core/log/log.h"
#include "core/values/preferences_boolean.h"
#include "device/mxp/mxp_types.h"
#include "settings/settings_context.h"
#include "setup/controllers/wb_setup_controller.h"
#include "topology/engine/topo_discovery.h"
#include "topology/nodes/topo_wavebox_device_node.h"

#include <QGuiApplication>
#include <QMetaObject>
#include <QScreen>

// Opens a device's settings document and runs password sheets, either for the user or for a
// callback controller that asked. Opening prefers a document found by address, then one found by
// identifier, and otherwise makes a new one. Both ways to a password go through runPasswordSheet,
// which records in member fields whether a question waits for its answer.
// passwordSheetControllerDidEnd reads those fields to choose between handing the password to the
// deferred device's setup controller and answering the asker, then resets them for the next sheet.
WB_LOG_CATEGORY_EXTERN(topo_controller);

namespace {

constexpr uint32_t kTaskState_DiskTask = 6;
constexpr int32_t kReadWriteState_Reading = 2;
// How a password sheet ended.
constexpr int kSheetReturn_OK = 1;
// This code alone does not silence the answer: m_passwordQuestionWithdrawn must be set too,
// otherwise the asker is still answered as cancelled.
constexpr int kSheetReturn_Withdrawn = -6723;
constexpr char kDontAddToKeychain[] = "dontAddToKeychain";

// A null record, a missing key and a value that is not a string all give an empty string, so
// callers need a single empty() test.
std::string TextOf(const wb::Dictionary* record, std::string_view key) {
  const wb::Value* value = record != nullptr ? record->get(key) : nullptr;
  const wb::String* text = value != nullptr ? value->asString() : nullptr;
  return text != nullptr ? std::string(text->view()) : std::string();
}

// The preference states a refusal, hence the negation: a value of true means the password is not
// remembered.
bool RememberTypedPasswords() { return !Preferences_GetBoolean(kDontAddToKeychain, nullptr, nullptr); }

void BringToFront(QWidget* window) {
  if (window == nullptr) return;
  window->show();
  window->raise();
  window->activateWindow();
}

// The open document of the device whose Ethernet address is `mac`: the one
// whose setup controller belongs to the node, or targets a record with it.
WBDocumentInterface* DocumentWithEthernetAddress(const WBDocumentServices& documents, const std::string& mac,
                                                 const TopoWaveboxDeviceNode& node) {
  // The document services are optional callbacks, so an unset one counts as "no document open".
  if (!documents.documents) return nullptr;
  const wb::Ref<wb::Dictionary> info = node.info();
  for (WBDocumentInterface* document : documents.documents()) {
    const std::shared_ptr<WBSetupController> controller = document->setupController();
    if (!controller) continue;
    // A controller working on this very node is compared through the node's own info; another one
    // through the record it targets.
    const wb::Dictionary* record = controller->context() == &node ? info.get() : controller->hailnetRecord();
    // The caller must pass a non-empty address, since a record without "waMA" reads as empty and
    // would match an empty one.
    if (TextOf(record, "waMA") == mac) return document;
  }
  return nullptr;
}

}  // namespace

// ---- opening the settings

void WBTopologyViewController::showBaseStationInfoInSeparateWindowWithDevice(NetTopoWaveboxDeviceLayer* layer) {
  const auto node = layer != nullptr ? layer->waveboxNode() : nullptr;
  const WBDocumentServices& documents = WBDocumentServices_Shared();
  if (node == nullptr) return;
  const wb::Ref<wb::Dictionary> info = node->info();
  const std::string identifier = TextOf(info.get(), "deviceID");
  const std::shared_ptr<WBSetupController> controller = setupControllerOf(*node);
  // Checked before the document lookups, so a disk task also keeps an already open document from
  // being brought forward. The beep and the cleared selection are the user's feedback.
  if (controller && controller->taskState() == kTaskState_DiskTask) {
    WB_LOG(topo_controller, kLogLevelNotice, "### '%s' runs a disk task: its settings do not open\n",
           TextOf(info.get(), "name").c_str());
    UI_Beep();
    handleObjectVisualSelectionAndDisplayInfoForLayer(nullptr);
    return;
  }
  const std::string mac = TextOf(info.get(), "waMA");
  if (!mac.empty()) {
    if (WBDocumentInterface* open = DocumentWithEthernetAddress(documents, mac, *node)) {
      // The document may have been shown as a sheet before; it is switched to a window of its own
      // before being raised.
      open->setDisplayedAsASheet(false);
      BringToFront(open->windowForSheet());
      return;
    }
  }
  // An empty identifier skips the lookup and goes straight to a new document.
  WBDocumentInterface* document =
      identifier.empty() || !documents.openDocumentWithIdentifier ? nullptr : documents.openDocumentWithIdentifier(identifier);
  if (document == nullptr) {
    if (!documents.makeDocument || !documents.addDocument) {
      WB_LOG(topo_controller, kLogLevelError, "### no document layer: the settings of '%s' do not open\n",
             TextOf(info.get(), "name").c_str());
      return;
    }
    // The document is filled in before addDocument takes ownership of it; from then on the code
    // uses just the pointer that addDocument returns, which may be null.
    std::unique_ptr<WBDocumentInterface> made = documents.makeDocument();
    made->setSetupController(controller);
    made->setDisplayedAsASheet(false);
    made->setTopoViewController(this);
    made->setTopoObjectLayer(layer);
    made->setIdentifier(identifier);
    document = documents.addDocument(std::move(made));
    if (document == nullptr) return;
    document->showDocument(nullptr);
    if (QWidget* window = document->windowForSheet()) {
      // A window without a screen falls back to the primary one. For a 1000x800 frame on an
      // available area of 1920x1080 at the origin, the centre is (959, 539) and the frame's top
      // left becomes (460, 140).
      const QScreen* screen = window->screen() != nullptr ? window->screen() : QGuiApplication::primaryScreen();
      if (screen != nullptr) {
        QRect frame = window->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
      }
    }
  }
  // Asks the document for its controller instead of using the one looked up above, because a
  // document opened by identifier may hold a different one. A controller that already has an edit
  // mode keeps its document's state.
  const std::shared_ptr<WBSetupController> documentController = document->setupController();
  if (!documentController || !documentController->hasEditMode()) {
    document->setReadWriteStateWithName(kReadWriteState_Reading, QString::fromStdString(TextOf(info.get(), "name")));
  }
  BringToFront(document->windowForSheet());
  handleObjectVisualSelectionAndDisplayInfoForLayer(nullptr);
}

// ---- the device password

void WBTopologyViewController::enterPassword() {
  // A request by the user does not replace a running sheet, whereas a controller's question does,
  // through runPasswordSheet.
  if (m_askingForPassword) return;
  runPasswordSheet(nullptr);
  cleanupPopover(true);
}

// Takes the controller that waits for the answer, or null when the user wants to unlock the device
// on display. The fields set below belong to the new sheet, so the end of the previous one has to
// come first: it reads and clears the same fields.
void WBTopologyViewController::runPasswordSheet(AssistantCallbackController* asker) {
  const WBDocumentServices& services = WBDocumentServices_Shared();
  // One sheet at a time: the one up now ends first, answering its own asker.
  if (m_passwordSheetController && m_passwordSheetController->isRunning()) m_passwordSheetController->forceCancelSheet();
  if (!services.makePasswordSheet) {
    WB_LOG(topo_controller, kLogLevelError, "### no document layer: no password sheet\n");
    // Without a sheet nothing would ever end and answer, so the asker gets its cancellation right
    // here.
    if (asker != nullptr) asker->callbackAskUserForPasswordResultPasswordRemember(kMXPStatus_Cancelled, nullptr, 0);
    return;
  }
  m_passwordSheetController = services.makePasswordSheet();
  // Held weakly: an asker that goes away while the sheet is up is not kept alive, and its answer
  // is dropped.
  m_passwordAsker = asker != nullptr ? asker->weak_from_this() : std::weak_ptr<AssistantCallbackController>();
  // Kept apart from the weak pointer, because an expired asker would otherwise look like a sheet
  // opened by the user and its password would go to the device.
  m_passwordSheetAnswersQuestion = asker != nullptr;
  m_passwordQuestionWithdrawn = false;
  // Set before runSheet, so that a sheet ending inside that call leaves the flag cleared.
  m_askingForPassword = true;
  // The sheet's callback can outlive this controller; the guarded pointer turns null then and the
  // end is ignored.
  const QPointer<WBTopologyViewController> self(this);
  m_passwordSheetController->runSheet(window(), [self](int returnCode, const QString& password) {
    if (self) self->passwordSheetControllerDidEnd(returnCode, password);
  });
}

// Handles the end of both kinds of sheet. The password of a user's sheet is set on the controller
// of the deferred device; that of a question's sheet is passed to the asker with its remember
// flag.
void WBTopologyViewController::passwordSheetControllerDidEnd(int returnCode, const QString& password) {
  WB_LOG(topo_controller, kLogLevelTrace, "%s %d\n", __func__, returnCode);
  const bool remember = RememberTypedPasswords();
  if (!m_passwordSheetAnswersQuestion) {
    // The cast gives null when no device waits or the waiting object is no device layer; node and
    // controller then stay null too.
    auto* device = qobject_cast<NetTopoWaveboxDeviceLayer*>(m_deferredDisplayDevice);
    const auto node = device != nullptr ? device->waveboxNode() : nullptr;
    const std::shared_ptr<WBSetupController> controller = node != nullptr ? setupControllerOf(*node) : nullptr;
    if (returnCode == kSheetReturn_OK && !controller) {
      WB_LOG(topo_controller, kLogLevelNotice, "### a device password without a device to read: %s\n",
             device == nullptr ? "no device waits" : "its setup controller is gone");
    }
    if (returnCode == kSheetReturn_OK && controller) {
      wb::Ref<wb::String> typed = wb::MakeString(password.toStdString());
      // The password must be accepted before discovery is completed and the settings open, as
      // those steps rely on the controller having it.
      const MXPStatus status = controller->setValueForBSSetting(typed.get(), MXPCode("bsDP"));
      if (status == kMXPStatus_NoError) {
        // The user's default decides both ways, so that a password given
        // with "dontAddToKeychain" set never reaches the keychain.
        controller->setRememberBasePassword(remember);
        // The engine that owns the node is the picture's.
        TopoDiscovery* engine = m_topoManager != nullptr ? m_topoManager->topoDiscoverer() : nullptr;
        // A node without an owner is no longer completed, though its settings are still handled
        // below.
        if (engine != nullptr && node->owner() != nullptr) engine->completeDiscoveryForBaseStation(node);
        if (m_showSettingsInNewWindow) {
          showBaseStationInfoInSeparateWindowWithDevice(device);
        } else {
          // As the delegate, this object now receives the controller's own password questions.
          controller->setUiDelegate(this);
        }
      } else {
        WB_LOG(topo_controller, kLogLevelError, "### the device password was not taken: %#m\n", status);
      }
    } else {
      // Reached on cancel, and on OK when no controller is left to take the password.
      handleObjectVisualSelectionAndDisplayInfoForLayer(nullptr);
    }
  } else if (returnCode != kSheetReturn_Withdrawn || !m_passwordQuestionWithdrawn) {
    // A sheet that a cleared selection ended answers as cancelled, so that
    // the waiting worker goes on.
    if (const std::shared_ptr<AssistantCallbackController> asker = m_passwordAsker.lock()) {
      // The typed text is passed along on a cancel as well; the status tells the asker whether to
      // use it.
      wb::Ref<wb::String> typed = wb::MakeString(password.toStdString());
      asker->callbackAskUserForPasswordResultPasswordRemember(
          returnCode == kSheetReturn_OK ? kMXPStatus_NoError : kMXPStatus_Cancelled, typed.get(),
          remember ? kAssistantCallbackRemember_Yes : kAssistantCallbackRemember_No);
    }
  }
  // The sheet may still be on the stack of its own end: it goes once the loop is back.
  if (std::shared_ptr<WBPasswordSheetInterface> ended = std::move(m_passwordSheetController)) {
    // The move has emptied the member, so a new sheet can be made at once, while the queued lambda
    // holds the old one until the event loop handles or discards it.
    QMetaObject::invokeMethod(this, [ended] {}, Qt::QueuedConnection);
  }
  m_passwordAsker.reset();
  m_passwordSheetAnswersQuestion = false;
  m_passwordQuestionWithdrawn = false;
  m_askingForPassword = false;
}

// ---- AssistantCallbackUIDelegate and settings functions

bool WBTopologyViewController::implements(AssistantCallbackUIDelegate::Operation operation) const {
  // The password question is the one operation announced here.
  return operation == AssistantCallbackUIDelegate::Operation::AskUserForPassword;
}

MXPStatus WBTopologyViewController::callbackAskUserForPasswordParamForController(int32_t, const wb::String*,
                                                                                 AssistantCallbackController* controller) {
  WB_LOG(topo_controller, kLogLevelTrace, "%s\n", __func__);
  // The return value says that the question was accepted, not how it ended; without a sheet
  // service the cancellation has already been delivered by the time this returns.
  runPasswordSheet(controller);
  return kMXPStatus_NoError;  // the answer follows when the sheet ends
}

MXPStatus WBTopologyViewController::callbackAskCancel() {
  if (m_passwordSheetController && m_passwordSheetController->isRunning()) {
    // Set before the sheet is forced to end, because the end handler reads it to leave the
    // withdrawn question unanswered. A sheet opened by the user is ended too, but without the
    // flag.
    if (m_passwordSheetAnswersQuestion) m_passwordQuestionWithdrawn = true;
    m_passwordSheetController->forceCancelSheet();
  }
  return kMXPStatus_NoError;
}

// Runs a function chosen by name from the settings. A missing selector is a bad argument, an
// unknown one is unsupported.
MXPStatus WBTopologyViewController::callbackFunctionWithParamDict(const wb::Dictionary* params) {
  const std::string selector = TextOf(params, kSettingsCallbackParamKey_FunctionSelector);
  if (selector.empty()) return kMXPStatus_BadArgument;
  if (selector != "enterBasePassword") return kMXPStatus_Unsupported;
  // The password goes to the device on display, as through the password popover.
  if (m_deferredDisplayDevice == nullptr) m_deferredDisplayDevice = m_selectedTopologyObject;
  // The device has to be noted before this call, since the sheet's end looks for it in
  // m_deferredDisplayDevice.
  enterPassword();
  return kMXPStatus_NoError;
}

void WBTopologyViewController::deviceHadReadErrorStatus(NetTopoObjectLayer* layer, int32_t status) {
  // After an authentication error the delegate stays, so that the controller can still ask for the
  // password here.
  if (status == kMXPStatus_AuthRequired) return;
  auto* device = qobject_cast<NetTopoWaveboxDeviceLayer*>(layer);
  const auto node = device != nullptr ? device->waveboxNode() : nullptr;
  const std::shared_ptr<WBSetupController> controller = node != nullptr ? setupControllerOf(*node) : nullptr;
  // A delegate that somebody else has set in the meantime is left alone.
  if (controller && controller->uiDelegate() == this) controller->setUiDelegate(nullptr);
}
