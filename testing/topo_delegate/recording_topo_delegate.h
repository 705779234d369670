#pragma once
// A delegate of the discovery engine for tests: it implements every
// operation, records each call as one line ("added <id>", "changed <id>",
// "missing <id>", "willDelete <id>", "destroyTree", "interfaceAdded <name>
// <display name>", "interfaceRemoved <name>", "noDevicesFoundYet",
// "okToRun", ...) with the thread it came on, and answers
// topologyOkToRunDiscovery as scripted. Test code only; any thread may read.
#include "topology/engine/topo_discovery.h"

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class RecordingTopoDelegate : public TopoDiscoveryDelegate {
 public:
  // The answers to the next ok-to-run questions, in order; once they are
  // used up the answer is `okToRunOtherwise`.
  void scriptOkToRun(std::vector<bool> answers, bool okToRunOtherwise = true);
  // Called on the main thread inside every recorded call, with its line.
  void setOnEvent(std::function<void(const std::string& line)> onEvent);

  std::vector<std::string> events() const;
  // The lines that begin with `prefix`.
  std::vector<std::string> eventsStartingWith(const std::string& prefix) const;
  size_t count(const std::string& line) const;
  void clear();
  // Whether every call came on the main thread.
  bool allOnMainThread() const;
  // The nodes reported added, in order (the Internet node included).
  std::vector<TopoNodePtr> addedNodes() const;

  bool implements(Operation) const override { return true; }
  void topologyNodeWasAddedTreeRoot(const TopoNodePtr& node, const TopoNodePtr& treeRoot) override;
  void topologyNodeDiscoveryComplete(const TopoNodePtr& node) override;
  bool topologyOkToRunDiscovery() override;
  void topologyNodeHadTaskErrorTaskCodeStatus(const TopoNodePtr& node, uint32_t taskCode, int32_t status) override;
  void topologyNodeHadWriteErrorStatus(const TopoNodePtr& node, int32_t status) override;
  void topologyNodeHadReadErrorStatus(const TopoNodePtr& node, int32_t status) override;
  void topologyNodeWasChangedTreeRoot(const TopoNodePtr& node, const TopoNodePtr& treeRoot) override;
  void topologyNodeHasGoneMissingTreeRoot(const TopoNodePtr& node, const TopoNodePtr& treeRoot) override;
  void topologyNodeWillBeDeletedTreeRoot(const TopoNodePtr& node, const TopoNodePtr& treeRoot) override;
  void topologyDestroyEntireTree() override;
  void topologyNetworkInterfaceAddedDisplayName(const std::string& interfaceName,
                                                const std::string& displayName) override;
  void topologyNetworkInterfaceRemoved(const std::string& interfaceName) override;
  void topologyNoDevicesFoundYet() override;
  void topologyUnconfiguredWaveboxNodeWasAddedUnconfiguredNodes(const TopoNodePtr& node,
                                                                const Stations& unconfiguredNodes) override;
  void topologyUnconfiguredWaveboxNodeWasRemovedUnconfiguredNodes(const TopoNodePtr& node,
                                                                  const Stations& unconfiguredNodes) override;
  void topologyRemoteWaveboxNodeWasAddedFromConfigureOther(const TopoNodePtr& node, bool fromConfigureOther) override;
  void topologyRemoteWaveboxNodeWasRemovedFromConfigureOther(const TopoNodePtr& node, bool fromConfigureOther) override;
  void requiredFirmwareUpdateAvailabilityChanged(TopoNodeContext* layer) override;

 private:
  void record(std::string line, const TopoNodePtr& added = nullptr);

  mutable std::mutex m_lock;
  std::vector<std::string> m_events;    // guarded by m_lock
  std::vector<TopoNodePtr> m_added;     // guarded by m_lock
  std::deque<bool> m_okToRunAnswers;    // guarded by m_lock
  bool m_okToRunOtherwise = true;       // guarded by m_lock
  bool m_allOnMainThread = true;        // guarded by m_lock
  std::function<void(const std::string&)> m_onEvent;  // guarded by m_lock
};
