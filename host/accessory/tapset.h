#pragma once
// The accessory-setup framework: a device object made from an accessory's
// scan record is given a configuration (its new name, an optional speaker
// password, the name and password of the Wi-Fi network it is to join) and
// started; it finds and authenticates the accessory, asking for the setup
// code through a handler when it needs one, applies the configuration,
// optionally pauses until resumePostConfig, then checks the accessory on
// the destination network. It reports its phases with progress
// notifications and its end with one stopped notification (with the error,
// or without one on success), both posted to NotificationCenter::Default()
// with the device as sender, on the run's own thread.
//
// No such service exists on this platform: the only back end is the
// simulated one below, whose runs follow a script (TapsetSimulation). It
// talks to nothing but the simulated Wi-Fi service it checks against.
//
// Every member may be called from any thread. The handler is called on the
// run's thread and must not block on the caller's answer.
#include "host/status.h"
#include "host/values/value.h"
#include "host/wifi/wifi_service.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

inline constexpr char kTapsetDeviceProgressNotification[] = "TapsetDeviceProgressNotification";
inline constexpr char kTapsetDeviceStoppedNotification[] = "TapsetDeviceStoppedNotification";
inline constexpr char kTapsetKey_Progress[] = "TapsetKey_Progress";
inline constexpr char kTapsetKey_Response[] = "TapsetKey_Response";
inline constexpr char kTapsetKey_ReasonError[] = "TapsetKey_ReasonError";
inline constexpr char kTapsetKey_WiFiSSID[] = "TapsetKey_WiFiSSID";
inline constexpr char kTapsetKey_WiFiPSK[] = "TapsetKey_WiFiPSK";
inline constexpr char kTapsetKey_Name[] = "TapsetKey_Name";
inline constexpr char kTapsetKey_PlayPassword[] = "TapsetKey_PlayPassword";

// The handler's flag: the code given before was wrong.
inline constexpr uint32_t kTapsetSetupCodeFlag_Retry = 0x10000;

// Progress values.
inline constexpr int64_t kTapsetProgress_Search = 10;
inline constexpr int64_t kTapsetProgress_Authenticate = 20;
inline constexpr int64_t kTapsetProgress_Applying = 30;
inline constexpr int64_t kTapsetProgress_Applied = 40;
inline constexpr int64_t kTapsetProgress_SearchPostConfig = 50;
inline constexpr int64_t kTapsetProgress_PostConfigCheck = 60;
inline constexpr int64_t kTapsetProgress_PostConfigChecked = 70;
inline constexpr int64_t kTapsetProgress_Complete = 100;

// How a simulated run goes. Installed for the whole process; each start
// takes a copy of the one installed then.
struct TapsetScript {
  // The code the accessory accepts; empty: it asks for none.
  std::string setupCode;
  // The destination network the accessory can reach, and its password. An
  // empty name takes the configured one; no password takes the Wi-Fi
  // service's stored one (findPassword), or none for an open network.
  std::string networkName;
  std::optional<std::string> networkPassword;
  // The Wi-Fi service the check asks; null: WiFiService_Shared().
  std::shared_ptr<wb::WiFiService> radio;
  // Delivered with progress 40 (the accessory's response); may be null.
  wb::Ref<wb::Dictionary> response;
  // Progress 40 is posted this many times (a framework may repeat it).
  int appliedRepeats = 1;
  // After 100 the run stops with this (0: without an error).
  MXPStatus finalError = kMXPStatus_NoError;
};
void TapsetSimulation_SetScript(const TapsetScript& script);
TapsetScript TapsetSimulation_Script();

// Errors of a stopped run of the simulation.
inline constexpr MXPStatus kTapsetError_WrongNetwork = kMXPStatus_NotFound;       // destination not reachable
inline constexpr MXPStatus kTapsetError_WrongPassword = kMXPStatus_AuthRequired;  // destination refused the password
inline constexpr MXPStatus kTapsetError_Stopped = kMXPStatus_Cancelled;           // stop() before the end

class TapsetDevice {
 public:
  // Null without a record or a network name in it.
  static std::shared_ptr<TapsetDevice> deviceWithScanRecord(const wb::Dictionary* record);
  // Stops a run still going and waits for its thread.
  ~TapsetDevice();
  TapsetDevice(const TapsetDevice&) = delete;
  TapsetDevice& operator=(const TapsetDevice&) = delete;

  using SetupCodeHandler = std::function<int(uint32_t flags)>;
  void setPromptForSetupCodeHandler(SetupCodeHandler handler);
  // The code as three groups of 3, 2 and 3 digits joined by hyphens.
  void trySetupCode(const std::string& code);
  void setConfiguration(wb::Ref<wb::Dictionary> configuration);
  void setPausesAfterApply(bool pauses);
  // One run per device: a second start does nothing.
  void start();
  void resumePostConfig();
  // Ends a run early (stopped with kTapsetError_Stopped); nothing after its end.
  void stop();

  const wb::Dictionary* scanRecord() const { return m_record.get(); }
  // The configuration as last set (immutable), or null.
  wb::Ref<wb::Dictionary> configuration() const;
  // Whether a run has started, and whether it has ended (its stopped
  // notification posted).
  bool started() const;
  bool ended() const;

  struct Run;

 private:
  explicit TapsetDevice(wb::Ref<wb::Dictionary> record);
  wb::Ref<wb::Dictionary> m_record;
  std::shared_ptr<Run> m_run;
};
