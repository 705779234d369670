/*
 * Tracks user input and application activation, and prunes and binds the main menu at launch. As
 * an event filter on the application object it notes clicks and keys and refreshes menu items
 * before shortcuts are matched. State changes are reduced to active or not and drive Wi-Fi
 * scanning through flags that remember the last resignation. Questions to the engine go through
 * stored functions, so the counts can be replaced.
 */
#include "app/mainwindow/waveboxutility_deskel_app_delegate.h"

#include "app/mainwindow/wb_topo_window.h"
#include "core/log/log.h"
#include "core/wifi/wifi_utils.h"
#include "host/prefs/preferences.h"
#include "topology/engine/topo_discovery.h"

#include <QAction>
#include <QGuiApplication>
#include <QEvent>
#include <QMenu>

WB_LOG_CATEGORY_DEFINE(app_delegate, "app_delegate", kLogLevelNotice, 0);

WaveboxUtilityDeskelAppDelegate::WaveboxUtilityDeskelAppDelegate() = default;
WaveboxUtilityDeskelAppDelegate::~WaveboxUtilityDeskelAppDelegate() = default;

void WaveboxUtilityDeskelAppDelegate::watchUserInteraction() {
  if (QCoreApplication::instance() != nullptr) QCoreApplication::instance()->installEventFilter(this);
}

bool WaveboxUtilityDeskelAppDelegate::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::KeyPress:
    case QEvent::Shortcut: m_userInteractedWithApp = true; break;
    // Before a key equivalent is matched, its item takes its enabled state.
    case QEvent::ShortcutOverride: validateMenuItems(); break;
    default: break;
  }
  // The base class returns false, so watched events still go on to their receivers.
  return QObject::eventFilter(watched, event);
}

bool WaveboxUtilityDeskelAppDelegate::canWriteToBaseStation() const {
  // An unset count function answers false, just as a paused node does.
  return m_pausedNodeCount && m_pausedNodeCount() == 0;
}

// Replaces both counts, so custom ones must be set after this call. The functions keep the raw
// pointer: pass null before the engine goes away.
void WaveboxUtilityDeskelAppDelegate::setTopoDiscovery(const TopoDiscovery* discovery) {
  m_pausedNodeCount = nullptr;
  m_waitingRemovalCount = nullptr;
  if (discovery == nullptr) return;
  m_pausedNodeCount = [discovery] { return discovery->numPausedNodes(); };
  m_waitingRemovalCount = [discovery] { return discovery->numNodesWaitingForRemoval(); };
}

void WaveboxUtilityDeskelAppDelegate::awakeFromNib(WBTopoWindow* window, wb::Preferences& prefs) {
  // A missing or non-boolean value counts as off.
  wb::ValuePtr fullScreen = prefs.copyValue("supportFullScreen");
  if (fullScreen && fullScreen->isBoolean() && fullScreen->asBoolean()->value()) window->addFullScreenItem();
  // The form carries no View menu, so there is no View item to take out.
  if (QMenu* application = window->menuWithTag(1000)) {
    for (QAction* item : application->actions()) {
      if (item->property("tag").toInt() == 1005) {
        application->removeAction(item);
        break;
      }
    }
  }
  bindMainMenu(window);
}

WiFiUtils* WaveboxUtilityDeskelAppDelegate::wifi() const {
  return m_wifi != nullptr ? m_wifi : WiFiUtils::sharedInstance();
}

void WaveboxUtilityDeskelAppDelegate::applicationDidBecomeActive() {
  if (!m_didPreviouslyBecomeActive) {
    m_didPreviouslyBecomeActive = true;
    wifi()->setScanOnlyWhenAppActive(true);
  } else if (m_didPreviouslyResignActive && m_scanningWasActive) {
    wifi()->activateScanning(true);
  }
}

void WaveboxUtilityDeskelAppDelegate::applicationDidResignActive() {
  WiFiUtils* utils = wifi();
  // Read before scanning is switched off, since the next activation relies on it to decide whether
  // to resume.
  m_scanningWasActive = utils->isScanningActive();
  if (m_scanningWasActive) {
    if (utils->isScanInProgress()) utils->cancelAsync();
    utils->activateScanning(false);
  }
  m_didPreviouslyResignActive = true;
}

void WaveboxUtilityDeskelAppDelegate::watchApplicationState(QGuiApplication* app) {
  WiFiUtils::setApplicationActiveQuery(
      [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; });
  connect(app, &QGuiApplication::applicationStateChanged, this, &WaveboxUtilityDeskelAppDelegate::applicationStateChanged);
}

void WaveboxUtilityDeskelAppDelegate::applicationStateChanged(Qt::ApplicationState state) {
  // Inactive, hidden and suspended all count as not active. Going from inactive to hidden must not
  // resign twice: the second pass could find scanning already off and overwrite
  // m_scanningWasActive, and scanning would not resume on return.
  const bool active = state == Qt::ApplicationActive;
  if (active == m_applicationActive) return;
  m_applicationActive = active;
  active ? applicationDidBecomeActive() : applicationDidResignActive();
}

namespace {
WaveboxUtilityDeskelAppDelegate* g_installed = nullptr;
}

WaveboxUtilityDeskelAppDelegate& WaveboxUtilityDeskelAppDelegate_Shared() {
  if (g_installed != nullptr) return *g_installed;
  // Allocated once and never deleted, so its destructor does not run at program exit.
  static WaveboxUtilityDeskelAppDelegate* own = new WaveboxUtilityDeskelAppDelegate();
  return *own;
}

void WaveboxUtilityDeskelAppDelegate_Install(WaveboxUtilityDeskelAppDelegate* delegate) { g_installed = delegate; }
