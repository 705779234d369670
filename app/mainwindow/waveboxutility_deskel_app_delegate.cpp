#include "app/mainwindow/waveboxutility_deskel_app_delegate.h"

#include "core/log/log.h"
#include "topology/engine/topo_discovery.h"

#include <QCoreApplication>
#include <QEvent>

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
    default: break;
  }
  return QObject::eventFilter(watched, event);
}

bool WaveboxUtilityDeskelAppDelegate::canWriteToBaseStation() const {
  return m_pausedNodeCount && m_pausedNodeCount() == 0;
}

void WaveboxUtilityDeskelAppDelegate::setTopoDiscovery(const TopoDiscovery* discovery) {
  m_pausedNodeCount = nullptr;
  if (discovery != nullptr) m_pausedNodeCount = [discovery] { return discovery->numPausedNodes(); };
}

void WaveboxUtilityDeskelAppDelegate::startAssistantWithMAC_interim(const std::string& mac) {
  WB_LOG(app_delegate, kLogLevelNotice, "setup assistant for %s not started: the assistant is not built yet\n",
         mac.c_str());
  m_assistantStarts.push_back(mac);
}

namespace {
WaveboxUtilityDeskelAppDelegate* g_installed = nullptr;
}

WaveboxUtilityDeskelAppDelegate& WaveboxUtilityDeskelAppDelegate_Shared() {
  if (g_installed != nullptr) return *g_installed;
  static WaveboxUtilityDeskelAppDelegate* own = new WaveboxUtilityDeskelAppDelegate();
  return *own;
}

void WaveboxUtilityDeskelAppDelegate_Install(WaveboxUtilityDeskelAppDelegate* delegate) { g_installed = delegate; }
