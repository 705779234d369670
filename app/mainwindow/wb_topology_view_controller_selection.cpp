// Selection and popovers of the topology view controller: the mouse-down
// rules (Alt and Ctrl), the refresh key, the rule that picks the popover of
// a selected layer, and how popovers are shown, deferred while a device is
// read, closed and cleaned up.
#include "app/mainwindow/waveboxutility_deskel_app_delegate.h"
#include "app/mainwindow/wb_document_services.h"
#include "app/mainwindow/wb_device_popover_services.h"
#include "app/mainwindow/wb_small_summary_popover_services.h"
#include "app/mainwindow/wb_unsupported_popover_view_controller.h"
#include "app/mainwindow/wb_topology_view_controller.h"
#include "app/topoview/net_topo_device_layers.h"
#include "app/uikit/bottom_left_geometry.h"
#include "app/uikit/desktop_seams.h"
#include "app/uikit/toolkit_categories.h"
#include "core/log/log.h"
#include "core/platform/localized_strings.h"
#include "device/bsref/bs_settings.h"
#include "device/discovery/bs_utilities.h"
#include "setup/controllers/wb_setup_controller.h"
#include "topology/engine/topo_discovery.h"
#include "topology/nodes/topo_wavebox_device_node.h"

#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>

#include <cmath>

// Turns clicks, key presses and discovery events on the topology into a selected layer and at most
// one popover. A mouse-down sets the visual selection and two settings flags, then
// selectedObjectChanged clears the old controllers and displayInfoForNode picks what to show. A
// device that is not ready yet is remembered in m_deferredDisplayDevice, and
// deviceDiscoveryComplete picks it up again. The steps share m_selectedTopologyObject, m_popover
// and m_ssvc, and the summary has to be dropped while m_popover still points at the popover that
// shows it.
WB_LOG_CATEGORY_EXTERN(topo_controller);

namespace {

constexpr QSize kReadingViewSize(300, 117);
// Near the vertical middle of the view: 51 + 16 / 2 = 59, against 117 / 2 = 58.5.
constexpr QRect kReadingSpinnerFrame(10, 51, 16, 16);  // bottom-left origin
// The text starts 10 past the spinner's right edge (10 + 16 + 10 = 36) and, at 36 + 254 = 290,
// keeps the same 10 free on the right of the 300 wide view.
constexpr int kReadingTextX = 36;
constexpr int kReadingTextWidth = 254;
constexpr qreal kReadingFontPoints = 11;

// Whole numbers and numeric texts; 0 otherwise.
int32_t ProductIDOf(const wb::Dictionary* info) {
  const wb::Value* value = info != nullptr ? info->get("syWV") : nullptr;
  if (value == nullptr) return 0;
  if (const wb::Number* number = value->asNumber()) return static_cast<int32_t>(number->int64Value());
  // strtol stops at the first character that is not a digit, so "120x" gives 120 and a text with
  // no leading number gives 0.
  if (const wb::String* text = value->asString()) return static_cast<int32_t>(std::strtol(text->str().c_str(), nullptr, 10));
  return 0;
}

// Returns null for a missing dictionary, a missing key or a value that is not a string. The result
// is a plain pointer that owns nothing, so callers hold their own reference to the dictionary
// while they use it.
const wb::String* StringOf(const wb::Dictionary* info, std::string_view key) {
  const wb::Value* value = info != nullptr ? info->get(key) : nullptr;
  return value != nullptr ? value->asString() : nullptr;
}

QString NameOf(const wb::Dictionary* info) {
  const wb::String* name = StringOf(info, "name");
  return name != nullptr ? QString::fromStdString(name->str()) : QString();
}

// A paused read counts as good enough for the summary; any other status leads to the reading view
// instead.
bool ReadForSummary(int32_t readStatus) {
  return readStatus == kTopoConfigRead_OK || readStatus == kTopoConfigRead_Paused;
}

}  // namespace

// The m_setupControllerOfNode hook, when set, replaces the node's own controller altogether. The
// result can be null, and callers have to check it.
std::shared_ptr<WBSetupController> WBTopologyViewController::setupControllerOf(const TopoWaveboxDeviceNode& node) const {
  return m_setupControllerOfNode ? m_setupControllerOfNode(node) : node.config();
}

// ---- gestures

void WBTopologyViewController::mouseDownInTopoView(NetTopoView*, const NetTopoMouseEvent& event,
                                                   TopoLayer* touchedLayer) {
  if (m_appDelegate != nullptr) m_appDelegate->setUserInteractedWithApp(true);
  m_userInteractedWithThisTopology = true;
  auto* target = qobject_cast<NetTopoObjectLayer*>(touchedLayer);
  // Done before the modifiers are looked at, so a click that returns early below still moves the
  // highlight while the popover on display stays untouched.
  m_selectionHandler.handleObjectVisualSelection(target);
  // Both flags outlive this call: displayInfoForNode and deviceDiscoveryComplete read them later.
  // Resetting them on each mouse-down keeps an earlier Alt-double-click from deciding what a plain
  // click opens.
  m_showSettingsInNewWindow = false;
  m_openSettingsImmediately = false;
  const UIModifiers& keys = event.modifiers;
  if (keys.option || keys.command) {
    // Only an Alt-double-click goes on; other modified clicks select visually.
    if (!keys.option || event.clickCount != 2) return;
    // Stays true for a target that is not a Wavebox device. A device has to pass every test below:
    // a node, a supported product and firmware, a controller that has settings level 3, and task
    // state 0.
    bool mayOpen = true;
    if (auto* device = qobject_cast<NetTopoWaveboxDeviceLayer*>(target)) {
      const auto node = device->waveboxNode();
      const wb::Ref<wb::Dictionary> info = node != nullptr ? node->info() : nullptr;
      const std::shared_ptr<WBSetupController> controller = node != nullptr ? setupControllerOf(*node) : nullptr;
      mayOpen = node != nullptr && !IsUnsupportedProductID(ProductIDOf(info.get())) &&
                IsSupportedFirmwareVersion(StringOf(info.get(), "syVs")) && controller &&
                (m_hasSettingsLevel ? m_hasSettingsLevel(*controller, 3) : controller->hasSettingsLevel(3)) &&
                controller->taskState() == 0;
    }
    if (mayOpen) {
      m_openSettingsImmediately = true;
      // Alt alone asks for a window, Alt with Ctrl does not. The difference counts only when the
      // display is deferred, in deviceDiscoveryComplete; displayInfoForNode looks at
      // m_openSettingsImmediately alone.
      m_showSettingsInNewWindow = !keys.command;
    }
  }
  selectedObjectChanged(m_selectionHandler.selectedUIObject());
}

bool WBTopologyViewController::handleKeyEquivalent(NetTopoView*, const QKeyEvent& event) {
  if (m_appDelegate != nullptr) m_appDelegate->setUserInteractedWithApp(true);
  // The mask drops the other modifier bits, such as the keypad one, so they cannot spoil the exact
  // comparison. Ctrl+R matches, Ctrl+Shift+R does not.
  const Qt::KeyboardModifiers held =
      event.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  if (event.key() != Qt::Key_R || held != Qt::ControlModifier) return false;
  TopoDiscovery* discovery = m_topoManager != nullptr ? m_topoManager->topoDiscoverer() : nullptr;
  if (discovery != nullptr && discovery->numNodesTooBusyToCancel() > 0) {
    UI_Beep();
  } else if (discovery != nullptr) {
    discovery->refreshCurrentTopoForNoGoodReasonBecauseIWasToldToDoThis();
  }
  // The key counts as handled even when the refresh was refused with a beep or there is no
  // discoverer.
  return true;
}

// ---- selection

void WBTopologyViewController::handleObjectVisualSelectionAndDisplayInfoForLayer(NetTopoObjectLayer* layer) {
  if (m_selectionHandler.handleObjectVisualSelection(layer)) selectedObjectChanged(m_selectionHandler.selectedUIObject());
}

void WBTopologyViewController::selectedObjectChanged(NetTopoObjectLayer* layer) {
  // The visual selection follows (the accessibility press selects through here).
  m_selectionHandler.handleObjectVisualSelection(layer);
  if (layer != nullptr) {
    // The layer on display keeps its popover as it is, its controllers
    // loaded: dropping them would leave the popover showing data that no
    // longer follows the device.
    if (layer == m_selectedTopologyObject && !m_openSettingsImmediately) return;
    // The popover itself stays up here, because the show that follows replaces it; only the
    // controllers behind it are let go.
    cleanupPopover(false);
    displayInfoForNode(layer);
    return;
  }
  if (m_passwordSheetController && m_passwordSheetController->isRunning()) m_passwordSheetController->forceCancelSheet();
  // Must be cleared, or displayInfoForNode would take a later click on the same layer for one
  // already on display and return.
  m_selectedTopologyObject = nullptr;
  m_deferredDisplayDevice = nullptr;
  // popoverWillClose gets here while the popover is already closing, and does the cleanup itself
  // once this returns.
  if (!m_popoverWillClose) cleanupPopover(true);
}

// ---- the popover of a layer

void WBTopologyViewController::displayInfoForNode(NetTopoObjectLayer* layer) {
  if (auto* device = qobject_cast<NetTopoWaveboxDeviceLayer*>(layer)) {
    const auto node = device->waveboxNode();
    if (node == nullptr) return;
    const int32_t readStatus = node->configReadStatus();
    const bool needsPassword =
        readStatus == kTopoConfigRead_NoStoredPassword || readStatus == kTopoConfigRead_Failed;
    // This branch returns before m_selectedTopologyObject is set, so opening settings directly
    // does not mark the layer as having its popover on display.
    if (m_openSettingsImmediately) {
      if (needsPassword) {
        m_deferredDisplayDevice = device;
        enterPassword();
      } else {
        m_deferredDisplayDevice = nullptr;
        showBaseStationInfoInSeparateWindowWithDevice(device);
      }
      return;
    }
    if (m_selectedTopologyObject == layer) return;
    // Held aside so that the cases below start with nothing deferred. Only the summary case puts
    // it back, since showBaseStationInfoPopoverWithDevice compares it with the layer to tell
    // whether the reading view is already up.
    const QPointer<NetTopoObjectLayer> remembered = m_deferredDisplayDevice;
    m_deferredDisplayDevice = nullptr;
    m_selectedTopologyObject = layer;
    const wb::Ref<wb::Dictionary> info = node->info();
    // The order decides which popover wins. A device with an unsupported product and no stored
    // password gets the unsupported popover, as asking for a password would lead nowhere.
    if (readStatus == kTopoConfigRead_NotFound) {
      showMIAPopoverWithDevice(device);
    } else if (IsUnsupportedProductID(ProductIDOf(info.get()))) {
      showUnsupportedPopoverWithDeviceReason(device, kUnsupportedReason_Product);
    } else if (!IsSupportedFirmwareVersion(StringOf(info.get(), "syVs"))) {
      showUnsupportedPopoverWithDeviceReason(device, kUnsupportedReason_OldFirmware);
    } else if (needsPassword) {
      showEnterPasswordPopoverWithDevice(device);
    } else {
      m_deferredDisplayDevice = remembered;
      showBaseStationInfoPopoverWithDevice(device);
    }
    return;
  }
  if (qobject_cast<NetTopoInternetLayer*>(layer) != nullptr && m_selectedTopologyObject != layer) {
    m_deferredDisplayDevice = nullptr;
    m_selectedTopologyObject = layer;
    const WBDevicePopoverServices& popovers = WBDevicePopoverServices_Shared();
    showMadePopover(layer, popovers.makeInternetPopover ? popovers.makeInternetPopover(layer) : nullptr, "Internet",
                    &m_sivc);
  }
}

void WBTopologyViewController::showBaseStationInfoPopoverWithDevice(NetTopoWaveboxDeviceLayer* layer) {
  const auto node = layer != nullptr ? layer->waveboxNode() : nullptr;
  if (node == nullptr) return;
  const int32_t discovery = node->discoveryStatus();
  const std::shared_ptr<WBSetupController> controller = setupControllerOf(*node);
  // All three parts are needed: a discovery status from the list, a usable read and a controller.
  // Complete and OK with a null controller still shows the reading view.
  const bool ready = (discovery == kTopoDiscovery_Updating || discovery == kTopoDiscovery_Complete ||
                      discovery == kTopoDiscovery_Failed) &&
                     ReadForSummary(node->configReadStatus()) && controller != nullptr;
  const wb::Ref<wb::Dictionary> info = node->info();
  if (ready) {
    m_deferredDisplayDevice = nullptr;
    if (m_ssvc && m_ssvc->topoObjectLayer() == layer) return;  // it refreshes itself
    if (m_ssvc) {
      m_ssvc->unloadData();
      dropSummaryController();
    }
    const WBSmallSummaryPopoverServices& summaries = WBSmallSummaryPopoverServices_Shared();
    m_ssvc = summaries.make ? summaries.make(layer, this) : nullptr;
    if (!m_ssvc) {
      WB_LOG(topo_controller, kLogLevelError, "### no summary popover for '%s'\n", NameOf(info.get()).toUtf8().constData());
      return;
    }
    // Has to be set before the popover is shown: the show drops any summary whose view is not the
    // content it is given, and would throw away the one just made.
    m_ssvcView = m_ssvc->view();
    showPopoverAttachedToDeviceWithContentViewControllerAnimated(layer, m_ssvcView, true);
    return;
  }
  if (m_deferredDisplayDevice == layer) return;
  // deviceDiscoveryComplete compares its layer with this and calls this method again, which then
  // swaps the reading view for the summary.
  m_deferredDisplayDevice = layer;
  QWidget* reading = newReadingSettingsView(NameOf(info.get()));
  m_statusController = reading;
  showPopoverAttachedToDeviceWithContentViewControllerAnimated(layer, reading, true);
}

QWidget* WBTopologyViewController::newReadingSettingsView(const QString& name) {
  auto* view = new QWidget;
  view->setObjectName(QStringLiteral("readingSettingsView"));
  view->setFixedSize(kReadingViewSize);
  auto* spinner = new QProgressBar(view);
  spinner->setObjectName(QStringLiteral("readingSpinner"));
  spinner->setRange(0, 0);  // indeterminate: it spins
  spinner->setTextVisible(false);
  BottomLeftGeometry_SetFrame(spinner, kReadingSpinnerFrame);
  auto* field = new QLabel(view);
  field->setObjectName(QStringLiteral("readingText"));
  field->setWordWrap(true);
  field->setTextInteractionFlags(Qt::NoTextInteraction);
  field->setFrameShape(QFrame::NoFrame);
  field->setAutoFillBackground(false);
  QFont font = field->font();
  font.setPointSizeF(kReadingFontPoints);
  field->setFont(font);
  // The name is the format's argument, never a format of its own.
  const wb::Ref<wb::String> format = LocString_FromTable("kProgress_ReadSettings", "SetupRecommendations");
  const std::string nameText = name.toStdString();
  const wb::Ref<wb::String> text = LocString_FillFormat(format ? format->view() : std::string_view(), {nameText});
  // Without a filled text the bare name is shown, so the view still tells which device is meant.
  field->setText(text ? QString::fromStdString(text->str()) : name);
  const QSizeF measured = NSStringUTF8CountConvenience::sizeForWidthHeightUsingFont(
      field->text(), kReadingTextWidth, kReadingViewSize.height(), &font);
  const int height = static_cast<int>(std::ceil(measured.height()));
  // Rounded up so the last glyph is not cut, then capped: a measured 120.3 gives 121, while 300
  // gives 254.
  const int width = std::min(kReadingTextWidth, static_cast<int>(std::ceil(measured.width())));
  // Centres the text from the bottom edge: a height of 28 gives (117 - 28) / 2 = 44.5, rounded up
  // to 45.
  const int y = static_cast<int>(std::ceil((kReadingViewSize.height() - height) / 2.0));
  BottomLeftGeometry_SetFrame(field, QRect(kReadingTextX, y, width, height));
  return view;
}

void WBTopologyViewController::showEnterPasswordPopoverWithDevice(NetTopoWaveboxDeviceLayer* layer) {
  const auto node = layer != nullptr ? layer->waveboxNode() : nullptr;
  if (node == nullptr) return;
  // Deferred, so that the end of the device's discovery can replace the password popover with the
  // summary or the settings window.
  m_deferredDisplayDevice = layer;
  const WBDevicePopoverServices& popovers = WBDevicePopoverServices_Shared();
  showMadePopover(layer, popovers.makeEnterPasswordPopover ? popovers.makeEnterPasswordPopover(layer, this) : nullptr,
                  "password", &m_enterPasswordPopover);
}

void WBTopologyViewController::showMIAPopoverWithDevice(NetTopoWaveboxDeviceLayer* layer) {
  const auto node = layer != nullptr ? layer->waveboxNode() : nullptr;
  if (node == nullptr) return;
  const WBDevicePopoverServices& popovers = WBDevicePopoverServices_Shared();
  showMadePopover(layer, popovers.makeMIAPopover ? popovers.makeMIAPopover(layer, this) : nullptr, "missing-device",
                  &m_ppvc);
}

void WBTopologyViewController::showUnsupportedPopoverWithDeviceReason(NetTopoWaveboxDeviceLayer* layer, uint64_t reason) {
  const auto node = layer != nullptr ? layer->waveboxNode() : nullptr;
  if (node == nullptr) return;
  const wb::Ref<wb::Dictionary> info = node->info();
  auto* content = new WBUnsupportedPopoverViewController;
  content->setDeviceLayer(layer);
  content->setBaseStationName(NameOf(info.get()));
  // An address of 0 means none is known, and the popover then gets an empty text.
  const wb::Ref<wb::String> address = node->ipv4Address() != 0 ? BSSettings_CopyIPv4String(node->ipv4Address()) : nullptr;
  content->setBaseStationIPAddress(address ? QString::fromStdString(address->str()) : QString());
  content->setProductID(BSUtilities_GetProductIDFromBaseStation(info.get()));
  content->setDeviceKind(BSUtilities_GetDeviceKindFromBaseStation(info.get()));
  content->setUnsupportedReason(reason);
  content->setTopoViewController(this);
  m_unvc = content;
  showPopoverAttachedToDeviceWithContentViewControllerAnimated(layer, content->view(), true);
}

// ---- showing and closing

void WBTopologyViewController::showMadePopover(NetTopoObjectLayer* layer, std::unique_ptr<QWidget> made,
                                               const char* what, QPointer<QWidget>* shown) {
  // Null when the service is not installed or its factory made nothing. Returning here leaves the
  // popover on display and the caller's pointer as they were.
  if (!made) {
    WB_LOG(topo_controller, kLogLevelError, "### no %s popover\n", what);
    return;
  }
  QWidget* content = made.release();  // the popover takes it
  *shown = content;
  showPopoverAttachedToDeviceWithContentViewControllerAnimated(layer, content, true);
}

void WBTopologyViewController::showPopoverAttachedToDeviceWithContentViewControllerAnimated(NetTopoObjectLayer* layer,
                                                                                          QWidget* content, bool) {
  // A summary shown in the popover going away goes with it.
  if (m_ssvc && m_ssvcView != content) {
    // Runs while m_popover is still the old popover, because dropSummaryController may have to
    // hand the controller over to it.
    m_ssvc->unloadData();
    dropSummaryController();
  }
  if (WBPopover* old = m_popover) {
    // Replaced, not closed: the selection stays.
    m_popover = nullptr;
    // m_popover is already null, so popoverWillClose would ignore a notice caused by this hide and
    // the selection survives.
    old->hide();
    old->deleteLater();
  }
  auto* popover = new WBPopover(this);
  popover->setObjectName(QStringLiteral("topologyPopover"));
  popover->setContentWidget(content);
  m_popover = popover;
  QRect anchor;
  if (layer != nullptr) {
    const QRectF scene = layer->mapRectToScene(layer->getUserInteractionBounds());
    // The layer's bounds go from item to scene to viewport coordinates, which is why the popover
    // is attached to the viewport. Without a layer the anchor stays an empty rectangle.
    anchor = m_topoView->mapFromScene(scene).boundingRect();
  }
  popover->showRelativeToRectOfViewPreferredEdge(anchor, m_topoView->viewport(), Qt::RightEdge);
}

bool WBTopologyViewController::dismissPopoverIfVisible() {
  if (m_popover == nullptr || !m_popover->isShown()) return false;
  m_popover->performClose();
  return true;
}

void WBTopologyViewController::popoverWillClose(WBPopover* popover) {
  // Ignores a popover that has been replaced, and any close while a password is being asked for.
  if (popover == nullptr || popover != m_popover || m_askingForPassword) return;
  // Keeps selectedObjectChanged from running cleanupPopover on the popover that is closing.
  m_popoverWillClose = true;
  handleObjectVisualSelectionAndDisplayInfoForLayer(nullptr);
  m_popoverWillClose = false;
  // The summary's controller, whose view goes with the popover, goes with it
  // (a button of it may be running this).
  if (m_ssvc) {
    m_ssvc->unloadData();
    dropSummaryController();
  }
  // Forgotten; it goes once the loop is back, as it is still closing.
  m_popover = nullptr;
  popover->deleteLater();
}

void WBTopologyViewController::cleanupPopover(bool close) {
  // The summary first, so that a controller whose view the popover shows
  // goes with the popover.
  if (m_ssvc) {
    m_ssvc->unloadData();
    dropSummaryController();
  }
  if (close && m_popover != nullptr) {
    // Closed quietly (no will-close: the selection is the caller's); it and
    // its content go once the loop is back, as a button of it may be
    // running this.
    WBPopover* popover = m_popover;
    m_popover = nullptr;
    popover->hide();
    popover->deleteLater();
  }
  m_sivc = nullptr;
  // The missing popover keeps nothing loaded beyond its own view.
  m_ppvc = nullptr;
  m_unvc = nullptr;
}

// Callers unload the summary's data first. The controller is normally destroyed when this returns;
// if its view is the popover's content, ownership passes to the popover instead.
void WBTopologyViewController::dropSummaryController() {
  std::unique_ptr<WBSmallSummaryPopoverContent> summary = std::move(m_ssvc);
  const QPointer<QWidget> view = m_ssvcView;
  m_ssvcView = nullptr;
  auto* object = dynamic_cast<QObject*>(summary.get());
  WBPopover* popover = m_popover;
  // Its view shows in the popover, and the controller takes its view along
  // when it goes: it stays until the popover goes (which deletes the view
  // first, being the popover's first child).
  if (object != nullptr && popover != nullptr && view != nullptr && view == popover->contentWidget()) {
    // Released before it gets a parent, so the popover is its only owner and it is not deleted
    // twice.
    summary.release();
    object->setParent(popover);
  }
}

void WBTopologyViewController::deviceDiscoveryComplete(NetTopoObjectLayer* layer) {
  // Only the device being waited for matters; other layers finishing their discovery change
  // nothing here.
  if (layer == nullptr || layer != m_deferredDisplayDevice) return;
  auto* device = qobject_cast<NetTopoWaveboxDeviceLayer*>(layer);
  if (device != nullptr) {
    // True after an Alt-double-click that had to ask for the password first, so the window asked
    // for then opens now.
    if (m_showSettingsInNewWindow) {
      showBaseStationInfoInSeparateWindowWithDevice(device);
    } else {
      showBaseStationInfoPopoverWithDevice(device);
    }
  }
  m_deferredDisplayDevice = nullptr;
}

void WBTopologyViewController::okToUseOldSoftwareForNode(NetTopoObjectLayer* layer) {
  auto* device = qobject_cast<NetTopoWaveboxDeviceLayer*>(layer);
  if (device == nullptr || device->waveboxNode() == nullptr) return;
  // The consent is stored on the node, not in this controller.
  device->waveboxNode()->setOkToEditWithOldSoftware(true);
  cleanupPopover(true);
  displayInfoForNode(layer);
}
