#pragma once
// The node tree of the topology: what every node shares (TopoNode: the tree
// links, identity and ordering, its archived keys), the settings adapter
// that lets a node answer the settings calls a setup controller answers
// (TopoNode_SettingsProtocol), and the device node with its read and
// discovery statuses and the passwords still to try (TopoDeviceNode).
//
// Nodes are shared (make them with each class's create()); a node owns its
// children, and its parent link is weak, so a dropped tree frees itself.
//
// Threads: the discovery engine changes nodes on its queue while the
// interface reads them on the main thread and a settings copy reads them on
// its own thread. Scalars are atomic; the links, names and dictionaries are
// replaced whole under the node's lock, and a dictionary is never changed
// once a node holds it. Settings delegates are told on the main thread.
#include "host/status.h"
#include "host/values/keyed_archive.h"
#include "host/values/value.h"
#include "settings/settings_context.h"
#include "setup/controllers/wb_setup_controller_delegates.h"
#include "topology/nodes/topo_node_links.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class TopoNode;
using TopoNodePtr = std::shared_ptr<TopoNode>;

// State of reading a device's configuration.
enum TopoConfigReadStatus : int32_t {
  kTopoConfigRead_OK = 0,
  kTopoConfigRead_Paused = 1,
  kTopoConfigRead_NotAttempted = 2,
  kTopoConfigRead_InProgress = 3,
  kTopoConfigRead_NoStoredPassword = 4,
  kTopoConfigRead_Failed = 5,
  kTopoConfigRead_NotFound = 6,
  kTopoConfigRead_Unarchived = 7,
};

// State of a node's discovery.
enum TopoDiscoveryStatus : int32_t {
  kTopoDiscovery_New = 0,
  kTopoDiscovery_Processing = 1,
  kTopoDiscovery_Updating = 2,
  kTopoDiscovery_Complete = 3,
  kTopoDiscovery_Failed = 4,
};

// Names under which the node classes are archived.
inline constexpr char kTopoNodeClass[] = "TopoNode";
inline constexpr char kTopoNodeSettingsProtocolClass[] = "TopoNode_SettingsProtocol";
inline constexpr char kTopoDeviceNodeClass[] = "TopoDeviceNode";
inline constexpr char kTopoWaveboxDeviceNodeClass[] = "TopoWaveboxDeviceNode";
inline constexpr char kTopoInternetNodeClass[] = "TopoInternetNode";
inline constexpr char kTopoDeviceConnectionNodeClass[] = "TopoDeviceConnectionNode";

class TopoNode : public wb::KeyedCodable, public std::enable_shared_from_this<TopoNode> {
 public:
  ~TopoNode() override;
  TopoNode(const TopoNode&) = delete;
  TopoNode& operator=(const TopoNode&) = delete;

  // The class name, as archived and described.
  virtual const char* className() const { return kTopoNodeClass; }
  const char* archiveClassName() const override { return className(); }

  // --- Tree links ---
  TopoNodePtr parent() const;
  void setParent(const TopoNodePtr& parent);
  // A snapshot of the children, in insertion order.
  std::vector<TopoNodePtr> children() const;
  size_t numberOfChildren() const;
  // Null past the end.
  TopoNodePtr childAtIndex(size_t index) const;
  // Appends and makes the receiver the child's parent; the child stays among
  // the children of an earlier parent (callers detach first).
  void addChild(const TopoNodePtr& child);
  // Nothing for null or a node that is no child; otherwise clears the
  // child's parent, then removes it.
  void removeChild(const TopoNodePtr& child);
  // Replaces the children in place with the same nodes in another order.
  void setChildrenOrder(std::vector<TopoNodePtr> children);
  // Whether `node` is the receiver or lies above it.
  bool hasAncestorOrSelf(const TopoNode* node) const;

  // --- Identity and ordering ---
  virtual std::string deviceIdentifier() const { return std::string(); }
  virtual std::string comparisonKey() const { return std::string(); }
  // Negative, 0 or positive; the base class answers "same".
  virtual int localizedCompareDeviceNode(const TopoNode& other) const { return 0; }

  // --- Plain fields ---
  TopoNodeContext* context() const { return m_context.load(std::memory_order_acquire); }
  void setContext(TopoNodeContext* context) { m_context.store(context, std::memory_order_release); }
  TopoNodeOwner* owner() const { return m_owner.load(std::memory_order_acquire); }
  void setOwner(TopoNodeOwner* owner) { m_owner.store(owner, std::memory_order_release); }
  uint32_t lastArchiveFileHash() const { return m_lastArchiveFileHash.load(std::memory_order_relaxed); }
  void setLastArchiveFileHash(uint32_t hash) { m_lastArchiveFileHash.store(hash, std::memory_order_relaxed); }
  uint32_t topoSequenceNumber() const { return m_topoSequenceNumber.load(std::memory_order_relaxed); }
  void setTopoSequenceNumber(uint32_t number) { m_topoSequenceNumber.store(number, std::memory_order_relaxed); }
  std::string interface() const;
  void setInterface(std::string interface);

  // --- Debug description ---
  // Appends the node's line and, indented, its children's.
  std::string& describeOne(std::string& out, const TopoNode& node, unsigned indent) const;
  std::string debugDescription() const;
  // The node's own first line.
  virtual std::string debugLine() const;

  // --- Archiving ---
  void encodeWithCoder(wb::KeyedArchiver& coder) const override;
  MXPStatus initWithCoder(wb::KeyedUnarchiver& coder) override;

 protected:
  TopoNode() = default;
  // "<%s: %p retains %d>" of this node.
  std::string debugPrefix() const;
  // The node's lock, for the fields of subclasses that it guards.
  std::mutex& nodeLock() const { return m_lock; }

 private:
  std::atomic<TopoNodeContext*> m_context{nullptr};  // not owned; the layer manager sets and clears it
  std::atomic<TopoNodeOwner*> m_owner{nullptr};      // not owned; the engine outlives its nodes
  std::atomic<uint32_t> m_lastArchiveFileHash{0};
  std::atomic<uint32_t> m_topoSequenceNumber{0};
  mutable std::mutex m_lock;
  std::weak_ptr<TopoNode> m_parent;       // guarded by m_lock
  std::vector<TopoNodePtr> m_children;    // guarded by m_lock
  std::string m_interface;                // guarded by m_lock
};

// The settings adapter. A concrete node names its device kind in
// settingsDevice(); initTopoNodeSettingsProtocolCommon then makes its
// settings context and makes the node its context's value delegate.
class TopoNode_SettingsProtocol : public TopoNode, public SettingsValueDelegate {
 public:
  ~TopoNode_SettingsProtocol() override;
  const char* className() const override { return kTopoNodeSettingsProtocolClass; }

  // The device kind of the node's settings context; 0 for a node without one.
  virtual int32_t settingsDevice() const { return 0; }

  // 0; the settings delegates are told on the main thread, later.
  MXPStatus refreshSettings();
  // The context's status; -6705 without a context.
  MXPStatus setSettingsLevel(int32_t level);
  bool hasSettingsLevel(int32_t level) const;
  int32_t settingsLevel() const;
  bool hasEditMode() const;
  // -6705 for a missing argument or no context; the context's failure; -6728
  // for success without a value; else 0 and the value.
  MXPStatus getValueForSettingKey(wb::ValuePtr* outValue, const char* key) const;
  DelegateSet<SettingsUIDelegate>& settingsDelegates() { return m_settingsDelegates; }
  // Registers the node's callback with `delegate` (not owned; null removes
  // it) as the context's value delegate.
  void setSettingsValueDelegate(SettingsValueDelegate* delegate);
  SettingsValueDelegate* settingsValueDelegate() const { return nullptr; }
  // Builds the current level and tells each settings delegate. Main thread.
  void handleSettingsUpdate();
  SettingsContextRef settingsContext() const { return m_settingsContext; }

  // Without an answer of its own a node has no value for any key.
  MXPStatus copyValueForSettingKey(wb::ValuePtr* outValue, const char* key) override;
  // Whether the node answers its context's value requests itself.
  virtual bool adoptsSettingsValueDelegate() const { return false; }

  // What the callback is registered with: the delegate, and the same
  // object when it also performs settings functions.
  struct Binding {
    SettingsValueDelegate* value = nullptr;        // not owned
    SettingsFunctionDelegate* function = nullptr;  // not owned
  };
  // The callback registered with the settings context; refcon is a Binding.
  static MXPStatus topoNodeSettingsCallback(void* refcon, uint32_t selector, const wb::Dictionary* params,
                                            wb::ValuePtr* outValue);

 protected:
  TopoNode_SettingsProtocol() = default;
  // Makes the settings context of settingsDevice() (a failure leaves none)
  // and registers the node as its value delegate when it answers values.
  void initTopoNodeSettingsProtocolCommon();

 private:
  SettingsContextRef m_settingsContext = nullptr;  // owned; made once, before the node is shared
  DelegateSet<SettingsUIDelegate> m_settingsDelegates;  // main thread
  std::unique_ptr<Binding> m_binding;
};

class TopoDeviceNode : public TopoNode_SettingsProtocol {
 public:
  const char* className() const override { return kTopoDeviceNodeClass; }

  int32_t configReadStatus() const { return m_configReadStatus.load(std::memory_order_acquire); }
  // Changes only the field; the engine keeps its paused list beside it.
  void setConfigReadStatus(int32_t status) { m_configReadStatus.store(status, std::memory_order_release); }
  int32_t discoveryStatus() const { return m_discoveryStatus.load(std::memory_order_acquire); }
  void setDiscoveryStatus(int32_t status) { m_discoveryStatus.store(status, std::memory_order_release); }
  // First octet in the most significant byte; 0 when none is known.
  uint32_t ipv4Address() const { return m_ipv4Address.load(std::memory_order_relaxed); }
  void setIpv4Address(uint32_t address) { m_ipv4Address.store(address, std::memory_order_relaxed); }
  uint32_t ipv4Mask() const { return m_ipv4Mask.load(std::memory_order_relaxed); }
  void setIpv4Mask(uint32_t mask) { m_ipv4Mask.store(mask, std::memory_order_relaxed); }
  bool isMissing() const { return configReadStatus() == kTopoConfigRead_NotFound; }

  // Nothing while the configuration is read or being read; otherwise the
  // password joins the end of the list unless it is there already.
  void recordPossiblePasswordIfUnconnected(const wb::String* password);
  // The oldest password, taken off the list; null when none is left.
  wb::Ref<wb::String> getNextPossiblePassword();
  size_t possiblePasswordCount() const;

  // " [cfg read ok - disc new]" and the like.
  std::string statusDescription() const;

  void encodeWithCoder(wb::KeyedArchiver& coder) const override;
  MXPStatus initWithCoder(wb::KeyedUnarchiver& coder) override;

 protected:
  TopoDeviceNode() = default;

 private:
  std::atomic<int32_t> m_configReadStatus{kTopoConfigRead_OK};
  std::atomic<int32_t> m_discoveryStatus{kTopoDiscovery_New};
  std::atomic<uint32_t> m_ipv4Address{0};
  std::atomic<uint32_t> m_ipv4Mask{0};
  std::vector<wb::Ref<wb::String>> m_passwordAttemptList;  // guarded by nodeLock(); never logged
};

// Localized, case-insensitive order of two node names.
int TopoNode_LocalizedCompare(const std::string& a, const std::string& b);
