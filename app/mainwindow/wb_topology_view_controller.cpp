/*
 * Fits the topology picture to the visible area and answers the layer manager's events.
 * setupWithManager has to come first: it loads the view, becomes the delegate of view and manager,
 * resets the display, then starts discovery and the autostart timer unless the assistant runs.
 * Added or deleted devices and viewport resizes lead to syncTopoContentSize, which measures the
 * picture, chooses a scale and applies it. m_doingProgrammaticBoundsChange marks scroll changes
 * made here, so that the rest count as the user's and end the automatic scrolling for that
 * topology.
 */
#include "app/mainwindow/wb_topology_view_controller.h"

#include "app/mainwindow/topology_view_controller_common.h"
#include "app/mainwindow/wb_problem_more_info_view_controller.h"
#include "app/mainwindow/waveboxutility_deskel_app_delegate.h"
#include "app/mainwindow/wb_document_services.h"
#include "app/topoview/net_topo_device_layers.h"
#include "core/log/log.h"
#include "core/platform/localized_strings.h"
#include "host/runtime/executor.h"
#include "host/runtime/main_loop.h"
#include "setup/controllers/wb_setup_controller.h"
#include "update/data_cache_install.h"
#include "topology/nodes/topo_tree.h"
#include "ui_WBTopologyViewController.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPropertyAnimation>
#include <QScrollBar>

#include <algorithm>

WB_LOG_CATEGORY_DEFINE(topo_controller, "topo_controller", kLogLevelNotice, 0);

namespace {

// The time discovery gets to find devices before checkAutostartAssistant judges the topology
// empty.
constexpr auto kAutostartDelay = std::chrono::seconds(10);

// A null record, a missing key and a value that is not a string all give an empty string, so
// callers need to test only for that.
std::string TextOf(const wb::Dictionary* record, std::string_view key) {
  const wb::Value* value = record != nullptr ? record->get(key) : nullptr;
  const wb::String* text = value != nullptr ? value->asString() : nullptr;
  return text != nullptr ? std::string(text->view()) : std::string();
}

// Without an entry in the table the key itself is shown, so a label is not left blank.
QString Localized(const char* key) {
  wb::Ref<wb::String> text = LocString_FromTable(key, "WaveboxUtilityDeskel");
  return text ? QString::fromUtf8(text->view().data(), static_cast<qsizetype>(text->view().size())) : QString(key);
}

}  // namespace

WBTopologyViewController::WBTopologyViewController(QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::WBTopologyViewController>()) {
  m_ui->setupUi(this);
  m_topoView = m_ui->topoView;
  m_ui->noFoundDevicesLabel->hide();
  auto* menu = new QMenu(m_ui->newDevicesPopUp);
  m_ui->newDevicesPopUp->setMenu(menu);
  // Hidden until the first setupDevicesAndNetworksMenu.
  m_ui->newDevicesPopUp->hide();
  // Told synchronously, while the popover still shows.
  m_popoverCloseObserver = wb::NotificationCenter::Default().addObserver(
      kWBPopoverWillCloseNotification, nullptr, Executor(),
      [self = QPointer<WBTopologyViewController>(this)](const wb::Notification& note) {
        // The observer is registered for all senders, so the sender is compared to leave out the
        // popovers of others.
        if (self && self->m_popover != nullptr && note.sender == static_cast<const void*>(self->m_popover.data())) {
          self->popoverWillClose(self->m_popover);
        }
      });
}

WBTopologyViewController::~WBTopologyViewController() {
  // A question on display is answered (as cancelled) before the sheet goes.
  if (m_passwordSheetController && m_passwordSheetController->isRunning()) m_passwordSheetController->forceCancelSheet();
  wb::NotificationCenter::Default().removeObserver(m_popoverCloseObserver);
  // Comes after the observer is removed, so a close notification during the delete cannot call
  // popoverWillClose on a controller being destroyed.
  delete m_popover.data();
  // A problem sheet still up goes with the window, after this controller.
  if (m_problemSheetWindow) disconnect(m_problemSheetWindow, nullptr, this, nullptr);
  delete m_problemMoreInfo.data();
  if (m_autostartAssistantTimer) DispatchTimer_Cancel(m_autostartAssistantTimer);
  // The assets observer is added in setupWithManager, so the token is valid only once
  // m_topoViewDidLoad is set.
  if (m_topoViewDidLoad) wb::NotificationCenter::Default().removeObserver(m_assetsObserver);
  // A manager made by the caller may have been given another delegate since; that one is left in
  // place.
  if (m_topoManager != nullptr && m_topoManager->delegate() == this) m_topoManager->setDelegate(nullptr);
  // The discovery object handed over came from m_ownManager, which goes with this controller, so
  // the app delegate must not keep it.
  if (m_appDelegate != nullptr && m_ownManager) m_appDelegate->setTopoDiscovery(nullptr);
  m_topoView->setDelegate(nullptr);
}

QPushButton* WBTopologyViewController::newDevicesPopUp() const { return m_ui->newDevicesPopUp; }
QLabel* WBTopologyViewController::noFoundDevicesLabel() const { return m_ui->noFoundDevicesLabel; }
QProgressBar* WBTopologyViewController::activityIndicator() const { return m_ui->activityIndicator; }

void WBTopologyViewController::setup(WaveboxUtilityDeskelAppDelegate* appDelegate, SetupOptions options) {
  setupWithManager(appDelegate, nullptr, std::move(options));
}

// With a null manager the controller makes and owns one over the view's root layer; a manager
// passed in stays the caller's.
void WBTopologyViewController::setupWithManager(WaveboxUtilityDeskelAppDelegate* appDelegate, NetTopoManager* manager,
                                                SetupOptions options) {
  // A second call does nothing, so observers, connections and the timer are not set up twice.
  if (m_topoViewDidLoad) return;
  m_appDelegate = appDelegate;
  // Alt held at launch starts from an empty topology: the saved ones go aside first.
  if (UIModifiers_AtLaunch().option || UIModifiers_Current().option) TopoDiscovery::moveSavedTopos();
  m_topoView->topoViewDidLoad();
  m_topoViewDidLoad = true;
  m_topoView->setDelegate(this);
  m_rootLayer = m_topoView->topoRootLayer();

  m_topoView->viewport()->installEventFilter(this);
  // A scroll bar's change counts as the user's unless m_doingProgrammaticBoundsChange is set while
  // it happens.
  connect(m_topoView->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { topoBoundsWasChanged(); });
  connect(m_topoView->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { topoBoundsWasChanged(); });
  m_refreshBaseStationNodes = options.refreshBaseStationNodes;
  m_setupControllerOfNode = options.setupControllerOfNode;
  m_hasSettingsLevel = options.hasSettingsLevel;
  m_assetsObserver = wb::NotificationCenter::Default().addObserver(
      kDataCache_AssetsRefreshNotification, nullptr, MainThreadExecutor(),
      [self = QPointer<WBTopologyViewController>(this)](const wb::Notification& note) {
        if (self) self->deviceAssetsUpdated(note);
      });

  if (manager == nullptr) {
    m_ownManager = std::make_unique<NetTopoManager>(m_rootLayer, nullptr, nullptr, 0, options.prefs);
    manager = m_ownManager.get();
  }
  m_topoManager = manager;
  m_topoManager->setDelegate(this);
  if (m_appDelegate != nullptr) m_appDelegate->setTopoDiscovery(m_topoManager->topoDiscoverer());

  // Must come before discovery starts: it clears m_deviceHasBeenSeen and shows the activity
  // indicator, which would undo what deviceWasAdded did for a device already reported.
  setupForCleanTopo();

  if (m_appDelegate == nullptr || !m_appDelegate->runningAssistant()) {
    if (options.startDiscovery && m_topoManager->topoDiscoverer() != nullptr) {
      options.startDiscovery(m_topoManager->topoDiscoverer());
    }
    QPointer<WBTopologyViewController> self(this);
    // The timer may outlive the controller's interest in it, so the callback goes through a
    // QPointer and does nothing once the controller is gone.
    m_autostartAssistantTimer = MainLoop_CreateTimer(kAutostartDelay, ClockDuration::zero(), [self] {
      if (self) self->checkAutostartAssistant();
    });
  }
}

std::vector<NetTopoObjectLayer*> WBTopologyViewController::selectedTopologyNodes() const {
  NetTopoObjectLayer* selected = m_selectionHandler.selectedUIObject();
  if (selected == nullptr) return {};
  return {selected};
}

// ---- autostart

std::vector<wb::Ref<wb::Dictionary>> WBTopologyViewController::uniquedUnconfiguredWaveboxNetwork() const {
  // Each record is compared only with the one before, so equal names must be neighbours in
  // m_unconfiguredNetworks. Names A, A, B give two records: the first A and B.
  std::vector<wb::Ref<wb::Dictionary>> unique;
  std::string previous;
  for (const auto& record : m_unconfiguredNetworks) {
    const std::string name = TextOf(record.get(), "KEY_DEFAULT_BASE_NAME");
    // The empty() test lets in a first record without a name, which would otherwise equal the
    // initial `previous`.
    if (unique.empty() || name != previous) unique.push_back(record);
    previous = name;
  }
  return unique;
}

void WBTopologyViewController::checkAutostartAssistant() {
  // Cancelled before the checks, so the early returns below also leave no timer armed.
  if (m_autostartAssistantTimer) DispatchTimer_Cancel(m_autostartAssistantTimer);
  if (m_appDelegate == nullptr || m_appDelegate->runningAssistant()) return;
  const auto unique = uniquedUnconfiguredWaveboxNetwork();
  const TopoNodePtr& topology = m_topoManager != nullptr ? m_topoManager->curTopology() : TopoNodePtr();
  const bool emptyTopology = topology == nullptr || topology->children().empty();
  // The assistant starts by itself only when the choice is plain: no device in the topology,
  // exactly one new device by name, and a user who has not yet done anything in the app.
  if (!emptyTopology || unique.size() != 1 || m_appDelegate->userInteractedWithApp()) {
    WB_LOG(topo_controller, kLogLevelInfo, "no assistant autostart (%zu unconfigured networks)\n", unique.size());
    return;
  }
  // A scan record carries its address under "BSSID"; a record without one is tried under "raMA".
  std::string mac = TextOf(unique.front().get(), "BSSID");
  if (mac.empty()) mac = TextOf(unique.front().get(), "raMA");
  m_appDelegate->startAssistantWithMAC(mac);
}

void WBTopologyViewController::deviceAssetsUpdated(const wb::Notification& note) {
  const wb::Value* value = note.userInfo ? note.userInfo->get("productID") : nullptr;
  const wb::Number* number = value != nullptr ? value->asNumber() : nullptr;
  // 0 stands for a missing or non-numeric "productID", and the test below drops it.
  const uint32_t productID = number != nullptr ? static_cast<uint32_t>(number->int64Value()) : 0;
  TopoDiscovery* discovery = m_topoManager != nullptr ? m_topoManager->topoDiscoverer() : nullptr;
  if (productID == 0 || discovery == nullptr || !m_refreshBaseStationNodes) return;
  m_refreshBaseStationNodes(discovery, productID);
}

// ---- fitting and zoom

bool WBTopologyViewController::eventFilter(QObject* watched, QEvent* event) {
  // The viewport's own resize: the view's comes before the viewport takes
  // its new size, and scroll bars coming or going resize only the viewport.
  if (watched == m_topoView->viewport() && event->type() == QEvent::Resize) frameWasResized();
  // The resize is only observed; it is passed on so that the viewport still handles it.
  return QWidget::eventFilter(watched, event);
}

void WBTopologyViewController::frameWasResized() {
  // Fitting can show or hide scroll bars, which resizes the viewport and leads back here. The flag
  // stops that recursion.
  if (m_handlingFrameResize) return;
  m_handlingFrameResize = true;
  handleFrameResize();
  m_handlingFrameResize = false;
}

void WBTopologyViewController::handleFrameResize() {
  syncTopoContentSize();
  // The first call reveals the pull-down that the constructor hid; later ones refresh its title.
  setupDevicesAndNetworksMenu();
}

void WBTopologyViewController::topoBoundsWasChanged() {
  if (!m_doingProgrammaticBoundsChange) m_userInteractedWithThisTopology = true;
}

double WBTopologyViewController::getBestTopoContentScaleForLayoutBounds(const QRectF& topoBounds) const {
  // Empty bounds, as with no picture yet, would divide by zero below.
  if (m_rootLayer == nullptr || topoBounds.width() <= 0 || topoBounds.height() <= 0) return 1.0;
  const QSizeF content = m_topoView->visibleContentSize();
  // The tighter direction decides. A visible area of 800 x 600 and bounds of 1000 x 1200 give 0.8
  // and 0.5, so 0.5 is used. The result can exceed 1 for a small picture;
  // zoomTopoToNewAbsoluteScale caps it.
  const double scale = std::min(content.width() / topoBounds.width(), content.height() / topoBounds.height());
  return std::max(scale, m_rootLayer->minimumLayoutScale());
}

void WBTopologyViewController::syncTopoContentSize() {
  if (m_rootLayer == nullptr) return;
  const QRectF layoutBounds(QPointF(0, 0), m_topoView->visibleContentSize());
  const QRectF topoBounds = m_rootLayer->calculateContentBoundsRectForLayoutBounds(layoutBounds);
  const double scale = getBestTopoContentScaleForLayoutBounds(topoBounds);
  // Has to be stored before the zoom, which computes the root's new size from it.
  m_unscaledRootSize = topoBounds.size();
  zoomTopoToNewAbsoluteScale(scale);
  const double anchorX = m_rootLayer->anchorNodeCenterPosition().x();
  // Brings the anchor node to the middle, but only for a picture that was shrunk and that the user
  // has not scrolled. With the anchor at 1000, a scale of 0.5 and a centre of 300, the scroll
  // value is 200; zero or less needs no scrolling.
  if (!m_userInteractedWithThisTopology && m_rootLayer->layoutScale() < 1.0) {
    const double x = anchorX * m_rootLayer->layoutScale() - m_topoView->frameGeometry().center().x();
    if (x > 0) scrollTopoTo(x);
  }
}

void WBTopologyViewController::scrollTopoTo(double x) {
  // setValue emits valueChanged before it returns, so the flag must be up around it, or this
  // scroll would pass for the user's.
  m_doingProgrammaticBoundsChange = true;
  m_topoView->horizontalScrollBar()->setValue(static_cast<int>(x));
  m_doingProgrammaticBoundsChange = false;
}

void WBTopologyViewController::zoomTopoToNewAbsoluteScale(double scale) {
  if (m_rootLayer == nullptr) return;
  m_doingProgrammaticBoundsChange = true;
  // The picture is never enlarged past its natural size. std::clamp needs the minimum scale to be
  // at most 1.0.
  scale = std::clamp(scale, m_rootLayer->minimumLayoutScale(), 1.0);
  const QSizeF content = m_topoView->visibleContentSize();
  // The root fills at least the visible area. A 1000 x 400 picture at 0.5 needs 500 x 200, but in
  // an 800 x 600 area the root becomes 800 x 600.
  const QSizeF newSize(std::max(m_unscaledRootSize.width() * scale, content.width()),
                       std::max(m_unscaledRootSize.height() * scale, content.height()));
  // Through the view even when the size stays: it places the root in the
  // visible area as it is now.
  m_topoView->setTopoRootSize(newSize);
  m_rootLayer->setScale(scale);
  m_rootLayer->setLayoutScale(scale);
  m_doingProgrammaticBoundsChange = false;
}

// ---- the no-devices message

void WBTopologyViewController::initializeNoFoundDevicesMessage() {
  m_deviceHasBeenSeen = false;
  m_ui->noFoundDevicesLabel->hide();
  m_ui->noFoundDevicesLabel->setText(Localized("NoFoundDevices"));
}

void WBTopologyViewController::showNoFoundDevicesMessage() {
  // The manager may report no devices after a base station was found; the message then stays away.
  if (m_deviceHasBeenSeen) return;
  // The first match wins: new devices, then remote ones, then fewer than two network interfaces.
  // This initial key remains when there are two or more interfaces and nothing else to offer.
  const char* key = "NoFoundDevices.OtherDevicesInMenu";
  if (!m_unconfiguredNetworks.empty()) {
    key = "NoFoundDevices.NewDevicesInMenu";
  } else if (!m_remoteBaseStations.empty()) {
    key = "NoFoundDevices.RemoteDevicesInMenu";
  } else if (m_networkInterfaces.size() < 2) {
    key = "NoFoundDevices";
  }
  QLabel* label = m_ui->noFoundDevicesLabel;
  label->setText(Localized(key));
  auto* fade = new QGraphicsOpacityEffect(label);
  fade->setOpacity(0);
  // The label takes ownership of the effect and deletes the one from an earlier showing.
  label->setGraphicsEffect(fade);
  label->show();
  auto* animation = new QPropertyAnimation(fade, "opacity", label);
  // No start value is set, so the fade begins at the effect's current opacity, 0.
  animation->setEndValue(1.0);
  animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void WBTopologyViewController::cancelNoFoundDevicesMessage() {
  // Stays set until initializeNoFoundDevicesMessage, so later reports of no devices are ignored
  // for this topology.
  m_deviceHasBeenSeen = true;
  m_ui->noFoundDevicesLabel->hide();
}

// Runs at setup and again after a topology was destroyed, so both begin with the same display.
void WBTopologyViewController::setupForCleanTopo() {
  syncTopoContentSize();
  initializeNoFoundDevicesMessage();
  m_ui->activityIndicator->show();
}

// ---- manager events

void WBTopologyViewController::deviceWasAdded(NetTopoObjectLayer* layer) {
  TopologyViewControllerCommon::updateDeviceVisualStatus(layer);
  // Only a base station ends the search display; other devices leave the message and the indicator
  // as they are.
  if (qobject_cast<NetTopoWaveboxDeviceLayer*>(layer) != nullptr) {
    cancelNoFoundDevicesMessage();
    m_ui->activityIndicator->hide();
  }
  syncTopoContentSize();
}

void WBTopologyViewController::deviceWasDeleted(NetTopoObjectLayer* layer) {
  // The selection is dropped first when it is the deleted layer, so the refit does not run with
  // that layer still selected.
  if (m_selectionHandler.selectedUIObject() == layer) handleObjectVisualSelectionAndDisplayInfoForLayer(nullptr);
  syncTopoContentSize();
}

bool WBTopologyViewController::okToRunDiscovery() {
  // Without an app delegate there is no assistant to wait for, so discovery may run.
  return m_appDelegate == nullptr || !m_appDelegate->runningAssistant();
}

void WBTopologyViewController::topologyWillBeDestroyed() {
  // The next topology starts unscrolled by the user, so syncTopoContentSize may centre its anchor
  // node again.
  m_userInteractedWithThisTopology = false;
  handleObjectVisualSelectionAndDisplayInfoForLayer(nullptr);
  m_selectedTopologyObject = nullptr;
}
