#pragma once
// The shared state of the NetworkManager back end: its bus, what its signals
// told (last-scan times, active-connection states), its Wi-Fi devices, the
// connections to delete once deactivated, and the change handler. Shared
// only with the back end's files.
#include "host/wifi/nm_bus_internal.h"
#include "host/wifi/wifi_service_nm.h"

#include <QDBusObjectPath>
#include <QString>

#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

namespace wb {

// NetworkManager's device and active-connection states.
inline constexpr uint32_t kNMDeviceTypeWiFi = 2;
inline constexpr uint32_t kNMDeviceStateUnavailable = 20;
inline constexpr uint32_t kNMDeviceStateIPConfig = 70;
inline constexpr uint32_t kNMDeviceStateActivated = 100;
inline constexpr uint32_t kNMActiveStateActivated = 2;
inline constexpr uint32_t kNMActiveStateDeactivated = 4;

struct NMDevice {
  QString path;
  std::string name;
  uint32_t state = 0;
};

struct NetworkManagerWiFiService::State : std::enable_shared_from_this<State> {
  std::shared_ptr<NMBus> bus;  // set before any other thread sees the state

  struct LastScan {
    std::optional<int64_t> value;
    uint64_t changes = 0;
  };
  struct ActiveState {
    uint32_t state = 0;
    std::optional<uint32_t> reason;
  };
  struct PendingDelete {
    QString settingsPath;
    QString devicePath;
  };

  std::mutex lock;
  ClockCondition changed;                           // notified when a field below changes
  bool closing = false;                             // guarded by lock
  std::map<QString, std::string> deviceNames;       // guarded by lock; Wi-Fi device path -> name
  std::map<QString, LastScan> lastScans;            // guarded by lock; by device path
  int joinsInProgress = 0;                          // guarded by lock
  std::map<QString, ActiveState> activeStates;      // guarded by lock; by path, while joins run
  std::map<QString, PendingDelete> pendingDeletes;  // guarded by lock; by active-connection path
  Executor changeExecutor;                          // guarded by lock
  ChangeHandler changeHandler;                      // guarded by lock
  std::set<std::string> changesPosted;              // guarded by lock; interfaces whose change is on its way

  // The object paths a method of type "ao" answers; nothing (logged) on an
  // error or a reply of another type.
  std::optional<std::vector<QString>> objectList(const QString& path, const QString& interface,
                                                 const QString& member, size_t limit);
  std::optional<std::vector<QString>> savedConnectionPaths();
  // The Wi-Fi devices, in NetworkManager's order; remembers their names.
  std::vector<NMDevice> wifiDevices();
  // The saved connection whose wireless settings name `ssid`, with them.
  std::optional<std::pair<QString, NMSettings>> savedConnection(const QByteArray& ssid);
  std::optional<NMSettings> connectionSettings(const QString& path);
  // Deletes the connection added for the active connection `activePath`, if one is pending.
  void deletePending(const QString& activePath);
  // Marks a join running from before its request until its wait ends, so
  // that active-connection states are kept for it meanwhile (and only then).
  void beginJoin();
  void endJoin();
  // Runs on the bus thread for each signal.
  void onSignal(const QDBusMessage& message);

 private:
  void deviceChanged(const QString& path);
  void activeStateChanged(const QString& path, uint32_t state, std::optional<uint32_t> reason);
  void propertiesChanged(const QString& path, const QString& interface, const QVariantMap& changed);
  std::optional<std::string> wifiDeviceName(const QString& path);
};

// The object path of a reply argument of type "o"; nothing for another type.
std::optional<QString> NMReply_ObjectPath(const QVariant& value);
// The paths of a reply argument of type "ao", at most `limit` (the rest
// logged and left out).
std::optional<std::vector<QString>> NMReply_ObjectPaths(const QVariant& value, size_t limit);

}  // namespace wb
