#pragma once
// TopoWaveboxDeviceNode: one base station of the topology. It owns the base
// station's setup controller (made for its browse record), keeps the
// record, the answer of its system-interfaces call, its clients and its
// roles, answers the node-level settings the popovers show (password
// notices, missing-device actions, the link above it, unsupported models)
// and performs the settings functions of those notices.
//
// Threads as every node (topo_node.h). The setup controller is made, given
// its record and closed on the main thread, where it also reports: called on
// another thread, those calls wait for the main thread. The clients-changed
// notification is posted there.
#include "topology/nodes/topo_node.h"

#include <memory>
#include <string>

class WBSetupController;

// Posted on the main thread when a base station's clients change; sender the
// node, user info the new clients.
inline constexpr char kTopoWaveboxDeviceClientsChangedNotification[] =
    "com.vanto.wavebox.mobilewaveboxutility.waveboxdevice.clientschanged";

class TopoWaveboxDeviceNode final : public TopoDeviceNode,
                                    public SettingsFunctionDelegate,
                                    public SetupUIDelegate {
 public:
  // Read status 2, no record and no setup controller.
  static std::shared_ptr<TopoWaveboxDeviceNode> create();
  ~TopoWaveboxDeviceNode() override;

  const char* className() const override { return kTopoWaveboxDeviceNodeClass; }
  // The record's "raMA", or empty without a record.
  std::string deviceIdentifier() const override;
  // The record's "name", or empty.
  std::string comparisonKey() const override;
  int localizedCompareDeviceNode(const TopoNode& other) const override;
  int32_t settingsDevice() const override { return 1; }
  bool adoptsSettingsValueDelegate() const override { return true; }
  std::string debugLine() const override;
  // "<%s: %p> ('%@')" with the record's name.
  std::string description() const;

  // --- Record and setup controller ---
  wb::Ref<wb::Dictionary> info() const;
  // Keeps the record, makes the controller for it (live) and lets the
  // controller set up its keychain flags.
  void setInfo(const wb::Dictionary* record);
  // Makes the controller when there is none and the record is a browse
  // record; live: the controller targets the record, follows the device's
  // changes and tells the node; else no target and no monitoring.
  void createSetupControllerIfNecessary(bool live);
  // Leaves no link between node and controller, and closes its connections.
  void closeSetupController();
  std::shared_ptr<WBSetupController> config() const;

  // --- Fields the engine fills ---
  wb::Ref<wb::Dictionary> systemInterfaces() const;
  void setSystemInterfaces(const wb::Dictionary* interfaces);
  wb::Ref<wb::Dictionary> connectedClients() const;
  // A dictionary other than the stored one is stored and announced.
  void setConnectedClients(const wb::Dictionary* clients);
  std::shared_ptr<TopoDiskTask> diskTask() const;
  void setDiskTask(std::shared_ptr<TopoDiskTask> task);

  bool isPrimary() const { return m_isPrimary.load(); }
  void setIsPrimary(bool value) { m_isPrimary.store(value); }
  bool isNATRouter() const { return m_isNATRouter.load(); }
  void setIsNATRouter(bool value) { m_isNATRouter.store(value); }
  bool isPrimaryNATRouter() const { return m_isPrimaryNATRouter.load(); }
  void setIsPrimaryNATRouter(bool value) { m_isPrimaryNATRouter.store(value); }
  bool isDHCPServer() const { return m_isDHCPServer.load(); }
  void setIsDHCPServer(bool value) { m_isDHCPServer.store(value); }
  bool hasEthernetConnection() const { return m_hasEthernetConnection.load(); }
  void setHasEthernetConnection(bool value) { m_hasEthernetConnection.store(value); }
  int32_t wifiRole() const { return m_wifiRole.load(); }
  void setWifiRole(int32_t role) { m_wifiRole.store(role); }
  bool removeOnTaskComplete() const { return m_removeOnTaskComplete.load(); }
  void setRemoveOnTaskComplete(bool value) { m_removeOnTaskComplete.store(value); }
  bool okToEditWithOldSoftware() const { return m_okToEditWithOldSoftware.load(); }
  void setOkToEditWithOldSoftware(bool value) { m_okToEditWithOldSoftware.store(value); }
  // The port probe in flight (not owned) and the status of the last one.
  void* connectivityCheck() const { return m_connectivityCheck.load(); }
  void setConnectivityCheck(void* check) { m_connectivityCheck.store(check); }
  int32_t connectivityCheckResult() const { return m_connectivityCheckResult.load(); }
  void setConnectivityCheckResult(int32_t result) { m_connectivityCheckResult.store(result); }
  // The parent is a Wi-Fi connection.
  bool hasWirelessConnection() const;

  // --- Settings ---
  // A base station's node holds no settings dictionary of its own.
  wb::Ref<wb::Dictionary> settingsDictForCurrentContext() const { return nullptr; }
  // The node-level keys; -6705 without key or out, -6727 without a value.
  MXPStatus copyValueForSettingKey(wb::ValuePtr* outValue, const char* key) override;
  // The selectors of the node's notices; others go to the owner.
  MXPStatus callbackFunctionWithParamDict(const wb::Dictionary* params) override;

  // --- Setup delegate ---
  bool implements(Operation operation) const override { return operation == Operation::MonitoredSettingChanged; }
  // A change of "sySt" sets the layer's status light.
  void setupMonitoredSettingChangedParamDictForController(MXPStatus status, const wb::Dictionary* params,
                                                          WBSetupController* controller) override;

  void encodeWithCoder(wb::KeyedArchiver& coder) const override;
  MXPStatus initWithCoder(wb::KeyedUnarchiver& coder) override;

  TopoWaveboxDeviceNode() = default;  // use create(); public for make_shared

 private:
  uint32_t productID() const;
  // The node as the controller's setup delegate, sharing the node's life.
  std::shared_ptr<SetupUIDelegate> asSetupDelegate();

  wb::Ref<wb::Dictionary> m_info;                 // guarded by nodeLock()
  wb::Ref<wb::Dictionary> m_systemInterfaces;     // guarded by nodeLock()
  wb::Ref<wb::Dictionary> m_connectedClients;     // guarded by nodeLock()
  wb::Ref<wb::Dictionary> m_connectedClientsGiven;  // guarded by nodeLock(); identity only
  std::shared_ptr<TopoDiskTask> m_diskTask;       // guarded by nodeLock()
  std::shared_ptr<WBSetupController> m_config;    // guarded by nodeLock()
  std::atomic<bool> m_isPrimary{false};
  std::atomic<bool> m_isNATRouter{false};
  std::atomic<bool> m_isPrimaryNATRouter{false};
  std::atomic<bool> m_isDHCPServer{false};
  std::atomic<bool> m_hasEthernetConnection{false};
  std::atomic<int32_t> m_wifiRole{0};
  std::atomic<bool> m_removeOnTaskComplete{false};
  std::atomic<bool> m_okToEditWithOldSoftware{false};
  std::atomic<void*> m_connectivityCheck{nullptr};  // not owned
  std::atomic<int32_t> m_connectivityCheckResult{0};
};

// The models this program does not configure (products 3 and 102).
bool IsUnsupportedProductID(int32_t productID);
// Version 7.3.1 or later, its pre-release builds included; false for no or
// unparsable text.
bool IsSupportedFirmwareVersion(const wb::String* version);
