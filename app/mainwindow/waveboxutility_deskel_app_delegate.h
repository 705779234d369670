#pragma once
// What the main window asks of the application delegate: whether the setup
// assistant runs, whether the user has touched the program since launch,
// whether base stations may be written, and the assistant's start; the
// main menu's pruning at launch and the Wi-Fi scanning that follows the
// program's activation. The application shell owns the one instance; the
// main window reads it through WaveboxUtilityDeskelAppDelegate_Shared().
// Main thread only.
#include "app/mainwindow/wb_configure_session.h"

#include <QObject>

#include <functional>
#include <string>
#include <vector>

class QGuiApplication;
class TopoDiscovery;
class WBTopoWindow;
class WiFiUtils;
namespace wb {
class Preferences;
}

class WaveboxUtilityDeskelAppDelegate : public QObject {
  Q_OBJECT

 public:
  WaveboxUtilityDeskelAppDelegate();
  ~WaveboxUtilityDeskelAppDelegate() override;

  bool runningAssistant() const { return m_runningAssistant; }
  void setRunningAssistant(bool running) { m_runningAssistant = running; }

  // Any click, menu choice or key press anywhere in the program sets it
  // (watchUserInteraction installs the watch on the application object).
  bool userInteractedWithApp() const { return m_userInteractedWithApp; }
  void setUserInteractedWithApp(bool interacted) { m_userInteractedWithApp = interacted; }
  void watchUserInteraction();

  // Base stations may be written while the engine has no paused node.
  // Without an engine there is nothing to write to.
  bool canWriteToBaseStation() const;
  // The engine whose paused nodes count (not owned; null: none).
  void setTopoDiscovery(const TopoDiscovery* discovery);
  // Where the paused nodes are counted (the engine's count by default).
  void setPausedNodeCount(std::function<int()> count) { m_pausedNodeCount = std::move(count); }

  // The main menu at launch: "supportFullScreen" adds the full-screen item;
  // the application menu (tag 1000) loses its item tagged 1005 when it has one.
  void awakeFromNib(WBTopoWindow* window, wb::Preferences& prefs);

  // Wi-Fi scanning follows the program's activation: on the first activation
  // periodic scans are limited to the active time; resigning turns scanning
  // off (cancelling a scan in progress) and a later activation turns it on
  // again when it was on.
  void applicationDidBecomeActive();
  void applicationDidResignActive();
  // The WiFiUtils those steps drive; null: the shared one (made on first use).
  void setWiFiUtils(WiFiUtils* wifi) { m_wifi = wifi; }
  // Calls applicationDidBecomeActive and applicationDidResignActive as
  // `app`'s state changes, and tells WiFiUtils
  // whether the program is active. Before the first window shows, while the
  // program is not active yet.
  void watchApplicationState(QGuiApplication* app);

  // Interim until the assistant's start and end and the new-devices menu
  // land with the commands, addresses and preferences work: logs one line,
  // records the address and starts nothing.
  void startAssistantWithMAC_interim(const std::string& mac);
  const std::vector<std::string>& assistantStartsRequested_interim() const { return m_assistantStarts; }

  // --- configure sessions ---
  // The open configure sessions (app/mainwindow/wb_configure_session.h); the
  // list is each one's delegate, and a session leaves it when it ends.
  WBConfigureSessionList& configSessions() { return m_configSessions; }
  const WBConfigureSessionList& configSessions() const { return m_configSessions; }
  // --- end configure sessions ---

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  WiFiUtils* wifi() const;
  void applicationStateChanged(Qt::ApplicationState state);

  bool m_runningAssistant = false;
  bool m_userInteractedWithApp = false;
  std::function<int()> m_pausedNodeCount;
  WiFiUtils* m_wifi = nullptr;
  bool m_scanningWasActive = false;
  bool m_didPreviouslyBecomeActive = false;
  bool m_didPreviouslyResignActive = false;
  bool m_applicationActive = false;
  std::vector<std::string> m_assistantStarts;
  // --- configure sessions ---
  WBConfigureSessionList m_configSessions;
  // --- end configure sessions ---
};

// The program's delegate (made on first use), or the one installed.
WaveboxUtilityDeskelAppDelegate& WaveboxUtilityDeskelAppDelegate_Shared();
// `delegate` must live until replaced; null returns to the program's own.
void WaveboxUtilityDeskelAppDelegate_Install(WaveboxUtilityDeskelAppDelegate* delegate);
