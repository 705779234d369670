#pragma once
// The preferences window (form "WBPreferences"): whether the program checks
// for its own updates at launch (the application's default
// "dontCheckForUpdates", inverted), and what the separate monitoring agent
// watches, kept in the agent's preference domain "com.vanto.wavebox.agent".
// Each write to that domain is followed, once it is stored, by the
// distributed notification "com.vanto.wavebox.agent" (the agent rereads);
// when neither problems nor updates are monitored the marker file goes and
// "com.vanto.wavebox.agent.quit" tells the agent to end, otherwise the
// marker file is there. The marker lives in the program's preferences
// folder: nothing here writes outside the user's own folders.
// Main thread only.
#include "host/values/value.h"

#include <QWidget>

#include <memory>
#include <string>
#include <string_view>

class QCheckBox;
class QComboBox;
namespace Ui {
class WBPreferences;
}
namespace wb {
class DistributedNotificationCenter;
class Preferences;
}

// The domain and the reload notification are those of the configured
// devices' record (document/records/monitoring_prefs_record.h).
inline constexpr char kMonitoringAgent_QuitNotification[] = "com.vanto.wavebox.agent.quit";
inline constexpr char kMonitoringAgent_MarkerFileName[] = "com.vanto.WaveboxBaseStationAgent.launchd";
// The interval item chosen when the stored one matches none: one week.
inline constexpr int kWBPreferences_DefaultIntervalTag = 604800;

// The marker and quit step: reads "monitorProblems" and "monitorUpdates";
// both off removes the marker file at `markerPath` and posts the quit
// notification, else the marker file is made (empty) when missing. A
// marker that cannot be made is ignored.
void MonitoringAgent_UpdateMarkerFile(wb::Preferences& prefs, wb::DistributedNotificationCenter& center,
                                      const std::string& markerPath);
// The marker's path in the preferences folder of `prefs`.
std::string MonitoringAgent_MarkerPath(const wb::Preferences& prefs);

class WBPreferencesController : public QWidget {
  Q_OBJECT

 public:
  // Over the program's preferences and the session's notifications.
  WBPreferencesController();
  // `prefs` and `center` (not owned) must outlive the controller.
  WBPreferencesController(wb::Preferences& prefs, wb::DistributedNotificationCenter& center);
  ~WBPreferencesController() override;

  // Fills the controls from the stored settings.
  void awakeFromNib();

  // The controls' actions (each control sends its own).
  void onCheckForUpdatesOnLaunch();
  void onCheckForUpdatesAutomatically();
  void onCheckForUpdatesPopUp();
  void onMonitorDevices();
  void onMonitorDevicesConfigured();
  void onMonitorDevicesHailnet();

  // The agent's value of `key` (read after the domain is synchronised), or null.
  wb::ValuePtr getAgentPreferenceForKey(std::string_view key);
  // Stores `value` (null removes the key); once the domain synchronised,
  // posts the reload notification.
  void setAgentPreferenceForKey(const wb::Value* value, std::string_view key);

  QCheckBox* checkForUpdatesOnLaunchCheckbox() const;
  QCheckBox* checkForUpdatesAutomaticallyCheckbox() const;
  QComboBox* checkForUpdatesPopupbox() const;
  QCheckBox* monitorDevicesCheckbox() const;
  QCheckBox* monitorDevicesConfiguredCheckbox() const;
  QCheckBox* monitorDevicesHailnetCheckbox() const;

 private:
  bool agentBoolean(std::string_view key);
  void updateMarkerFile();

  std::unique_ptr<Ui::WBPreferences> m_ui;
  wb::Preferences& m_prefs;
  wb::DistributedNotificationCenter& m_center;
};

// The entry point of the Preferences command: makes the window once (over
// the program's preferences), centres it over `over` (null: the screen)
// and brings it to the front. The window lives until the program ends.
WBPreferencesController* WBPreferencesController_Show(QWidget* over);
