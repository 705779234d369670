#pragma once
// The setup assistant's window run through whole setups by a scripted user
// on the simulated network world: the real window, its view controller, the
// real engine controllers and the host's Wi-Fi over the simulated radio, on
// the test clock. A click-through opens the assistant for a new base
// station, waits (moving the clock) for what the window shows, presses its
// buttons and types into its fields as a person would, and saves a
// screenshot of every state and page into one folder for review. Used by
// the offscreen tests and by the demo under Xvfb. Main thread only.
#include "setup/assistant/assistant_window_controller.h"
#include "testing/basestation_sim/sim_scenario.h"
#include "host/syslog/system_log.h"
#include "testing/network_world/network_world.h"

#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QPushButton;

class AssistantClickThrough : public WaveboxAssistantControllerDelegate {
 public:
  // Screenshots go to `folder` (none when empty), named "<prefix>-NN-<what>.png".
  AssistantClickThrough(QString folder, QString prefix);
  ~AssistantClickThrough() override;

  wb::testing::NetworkWorld& world() { return m_world; }
  // A new base station out of its box: unconfigured, its own open network,
  // the factory password, its WAN port as `wanFlags` says ("syFl" bits), a
  // guest network behind its NAT, and (`diagnostics`) the question whether
  // to send diagnostics.
  wb::testing::NetworkWorld::Station& addNewBase(uint32_t wanFlags, bool diagnostics = true);
  // Its device's scenario, its times from now, run as the clock moves.
  wb::testing::SimScenario& scenario(wb::testing::NetworkWorld::Station& station);
  // Opens the assistant for the station (its scan record and radio MAC address).
  bool open(const wb::testing::NetworkWorld::Station& station);

  AssistantNSViewController* view() const;
  WaveboxAssistantController* window() const { return m_window.get(); }
  // Moves the clock a second at a time until `done` (at most `limit` seconds of the clock).
  bool runUntil(const std::function<bool()>& done, int limit = 600);
  // Waits until the right-hand button has the title of `key`, is enabled and shown.
  bool waitForButton(QPushButton* button, const char* key, int limit = 600);
  // Clicks the button (which must be enabled and visible) and lets the click's work run.
  bool click(QPushButton* button);
  void shot(const QString& what);
  // A screenshot of another window of the assistant (the password window).
  void shotOf(QWidget* window, const QString& what);
  std::string state() const;  // the machine's state and headline, for failure messages
  // The last lines the program logged, for failure messages.
  std::string logTail(size_t lines = 100000) const;
  const std::vector<MXPStatus>& completions() const { return m_completions; }

  void waveboxAssistantCompleteResult(WaveboxAssistantController* controller, MXPStatus status) override;

 private:
  SystemLogCapture m_log;
  QString m_folder;
  QString m_prefix;
  int m_shots = 0;
  wb::testing::NetworkWorld m_world;  // installs the manual clock
  std::vector<std::unique_ptr<wb::testing::SimScenario>> m_scenarios;
  std::unique_ptr<WaveboxAssistantController> m_window;
  std::vector<MXPStatus> m_completions;
  int m_networks = 0;
};

// The click-throughs; each answers an empty text when it went as it
// should, else what went wrong.
std::string ClickThrough_CreateWithUnpluggedWAN(AssistantClickThrough& run);
std::string ClickThrough_CancelDuringSetup(AssistantClickThrough& run);
std::string ClickThrough_JoinWithWrongStoredPassword(AssistantClickThrough& run);
std::string ClickThrough_PPPoEOffer(AssistantClickThrough& run);
std::string ClickThrough_ExtendWirelesslyStepByStep(AssistantClickThrough& run);
std::string ClickThrough_BackFromTheSetupResumesTheManualPath(AssistantClickThrough& run);

struct ClickThrough {
  const char* name;
  std::string (*run)(AssistantClickThrough&);
};
// Every click-through, in the order the demo runs them.
const std::vector<ClickThrough>& ClickThrough_All();
