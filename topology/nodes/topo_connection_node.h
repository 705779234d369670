#pragma once
// TopoDeviceConnectionNode: the link between a device (its child 0) and the
// device upstream of it (its parent), with the medium and the link data
// each side reported, from which it makes the connection statistics the
// popovers show. Only the keys of TopoNode are archived: a restored
// connection has medium 0, no link data and connection number 0.
// Threads as every node (topo_node.h).
#include "topology/nodes/topo_node.h"

#include <string>

// Media of a connection.
enum : int32_t {
  kTopoConnectionMedium_None = 0,
  kTopoConnectionMedium_WiFi = 1,
  kTopoConnectionMedium_Ethernet = 2,
};

class TopoDeviceConnectionNode final : public TopoNode_SettingsProtocol {
 public:
  // Medium 0 and the next connection number of the process.
  static std::shared_ptr<TopoDeviceConnectionNode> create();
  // Connection number 0, for decoding.
  static std::shared_ptr<TopoDeviceConnectionNode> createRestored();

  const char* className() const override { return kTopoDeviceConnectionNodeClass; }
  // "connection:%u" with the low 32 bits of the connection number.
  std::string deviceIdentifier() const override;
  int32_t settingsDevice() const override { return 5; }
  bool adoptsSettingsValueDelegate() const override { return true; }
  // Orders by the names of the two connections' downstream devices.
  int localizedCompareDeviceNode(const TopoNode& other) const override;
  std::string debugLine() const override;

  uint64_t connectionID() const { return m_connectionID; }
  int32_t medium() const { return m_medium.load(std::memory_order_acquire); }
  void setMedium(int32_t medium) { m_medium.store(medium, std::memory_order_release); }
  wb::Ref<wb::Dictionary> upstreamConnectionInfo() const;
  void setUpstreamConnectionInfo(const wb::Dictionary* info);
  wb::Ref<wb::Dictionary> downstreamConnectionInfo() const;
  void setDownstreamConnectionInfo(const wb::Dictionary* info);
  bool downstreamDeviceMissing() const { return m_downstreamDeviceMissing.load(std::memory_order_relaxed); }
  void setDownstreamDeviceMissing(bool missing) { m_downstreamDeviceMissing.store(missing); }

  // "medium", "quality" and the link figures of the two sides; null for an
  // unknown medium and for Ethernet without upstream data.
  wb::Ref<wb::Dictionary> deviceConnectionStats() const;

  // "connectionType" and "connectionStats" with its fields
  // ("connectionStats.Quality" and the like); -6705 without key or out,
  // -6727 otherwise.
  MXPStatus copyValueForSettingKey(wb::ValuePtr* outValue, const char* key) override;

  MXPStatus initWithCoder(wb::KeyedUnarchiver& coder) override;

  explicit TopoDeviceConnectionNode(uint64_t connectionID) : m_connectionID(connectionID) {}  // use create()

 private:
  const uint64_t m_connectionID;
  std::atomic<int32_t> m_medium{kTopoConnectionMedium_None};
  std::atomic<bool> m_downstreamDeviceMissing{false};
  wb::Ref<wb::Dictionary> m_upstreamInfo;    // guarded by nodeLock(); never changed once stored
  wb::Ref<wb::Dictionary> m_downstreamInfo;  // guarded by nodeLock(); never changed once stored
};

// A dictionary as a node stores it: shared when immutable, else an
// immutable copy, so that no one changes it once the node publishes it.
wb::Ref<wb::Dictionary> TopoNode_PublishedDictionary(const wb::Dictionary* dictionary);
