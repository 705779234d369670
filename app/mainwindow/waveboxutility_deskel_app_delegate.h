#pragma once
// What the main window asks of the application delegate: whether the setup
// assistant runs, whether the user has touched the program since launch,
// whether base stations may be written, and the assistant's start. The
// application shell owns the one instance; the main window reads it through
// WaveboxUtilityDeskelAppDelegate_Shared(). Main thread only.
#include <QObject>

#include <functional>
#include <string>
#include <vector>

class TopoDiscovery;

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

  // Interim until the assistant's start and end and the new-devices menu
  // land with the commands, addresses and preferences work: logs one line,
  // records the address and starts nothing.
  void startAssistantWithMAC_interim(const std::string& mac);
  const std::vector<std::string>& assistantStartsRequested_interim() const { return m_assistantStarts; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool m_runningAssistant = false;
  bool m_userInteractedWithApp = false;
  std::function<int()> m_pausedNodeCount;
  std::vector<std::string> m_assistantStarts;
};

// The program's delegate (made on first use), or the one installed.
WaveboxUtilityDeskelAppDelegate& WaveboxUtilityDeskelAppDelegate_Shared();
// `delegate` must live until replaced; null returns to the program's own.
void WaveboxUtilityDeskelAppDelegate_Install(WaveboxUtilityDeskelAppDelegate* delegate);
