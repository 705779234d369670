/*
 * Turns every delegate callback into a text line, so that a test can check which calls the
 * discovery engine made and in what order. Each callback formats its line and passes it to
 * record(), which stores it under m_lock and then calls the test's hook with the lock released.
 * The tree root, node lists and flags passed along do not appear in the lines. Readers get copies
 * taken under the same lock, so they can look on while calls still arrive. The ok-to-run question
 * also takes its answer from the script before it is recorded.
 */
#include "testing/topo_delegate/recording_topo_delegate.h"

#include "host/runtime/main_loop.h"

#include <algorithm>

namespace {

// A null node still gives a readable line, such as "changed (null)", instead of a crash.
std::string IdOf(const TopoNodePtr& node) { return node ? node->deviceIdentifier() : std::string("(null)"); }

}  // namespace

void RecordingTopoDelegate::scriptOkToRun(std::vector<bool> answers, bool okToRunOtherwise) {
  std::lock_guard<std::mutex> lock(m_lock);
  // Replaces whatever is left of an earlier script; answers are not added to it.
  m_okToRunAnswers.assign(answers.begin(), answers.end());
  m_okToRunOtherwise = okToRunOtherwise;
}

void RecordingTopoDelegate::setOnEvent(std::function<void(const std::string& line)> onEvent) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_onEvent = std::move(onEvent);
}

std::vector<std::string> RecordingTopoDelegate::events() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_events;
}

std::vector<std::string> RecordingTopoDelegate::eventsStartingWith(const std::string& prefix) const {
  std::vector<std::string> found;
  // events() returns a copy, so the search runs without the lock. Taking m_lock here as well would
  // deadlock, since events() locks it itself.
  for (const std::string& line : events()) {
    if (line.rfind(prefix, 0) == 0) found.push_back(line);
  }
  return found;
}

size_t RecordingTopoDelegate::count(const std::string& line) const {
  const std::vector<std::string> all = events();
  // Counts whole lines only: "changed a" does not match "changed ab", which eventsStartingWith()
  // would find.
  return static_cast<size_t>(std::count(all.begin(), all.end(), line));
}

// Forgets lines and added nodes only. The scripted answers, the hook and the result of
// allOnMainThread() carry on.
void RecordingTopoDelegate::clear() {
  std::lock_guard<std::mutex> lock(m_lock);
  m_events.clear();
  m_added.clear();
}

bool RecordingTopoDelegate::allOnMainThread() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_allOnMainThread;
}

std::vector<TopoNodePtr> RecordingTopoDelegate::addedNodes() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_added;
}

void RecordingTopoDelegate::record(std::string line, const TopoNodePtr& added) {
  std::function<void(const std::string&)> onEvent;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    // Once false it stays false, so one call on another thread is remembered for the object's
    // whole life.
    m_allOnMainThread = m_allOnMainThread && MainLoop_IsMainThread();
    m_events.push_back(line);
    if (added) m_added.push_back(added);
    // The hook is copied under the lock and called after it is released, so it may itself call
    // events(), clear() or setOnEvent(); the mutex is not recursive. Its own line is already
    // stored by then.
    onEvent = m_onEvent;
  }
  if (onEvent) onEvent(line);
}

void RecordingTopoDelegate::topologyNodeWasAddedTreeRoot(const TopoNodePtr& node, const TopoNodePtr&) {
  // A null node leaves its line but no entry in addedNodes(), so the two can differ in length.
  record("added " + IdOf(node), node);
}

void RecordingTopoDelegate::topologyNodeDiscoveryComplete(const TopoNodePtr& node) {
  record("discoveryComplete " + IdOf(node));
}

bool RecordingTopoDelegate::topologyOkToRunDiscovery() {
  bool answer = true;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    // With answers {false, true} and `okToRunOtherwise` true, the calls return no, yes, then yes
    // from there on.
    if (m_okToRunAnswers.empty()) {
      answer = m_okToRunOtherwise;
    } else {
      answer = m_okToRunAnswers.front();
      m_okToRunAnswers.pop_front();
    }
  }
  // Must stay outside the block above, because record() takes m_lock again.
  record(answer ? "okToRun yes" : "okToRun no");
  return answer;
}

void RecordingTopoDelegate::topologyNodeHadTaskErrorTaskCodeStatus(const TopoNodePtr& node, uint32_t taskCode,
                                                                   int32_t status) {
  record("taskError " + IdOf(node) + " " + std::to_string(taskCode) + " " + std::to_string(status));
}

void RecordingTopoDelegate::topologyNodeHadWriteErrorStatus(const TopoNodePtr& node, int32_t status) {
  record("writeError " + IdOf(node) + " " + std::to_string(status));
}

void RecordingTopoDelegate::topologyNodeHadReadErrorStatus(const TopoNodePtr& node, int32_t status) {
  record("readError " + IdOf(node) + " " + std::to_string(status));
}

void RecordingTopoDelegate::topologyNodeWasChangedTreeRoot(const TopoNodePtr& node, const TopoNodePtr&) {
  record("changed " + IdOf(node));
}

void RecordingTopoDelegate::topologyNodeHasGoneMissingTreeRoot(const TopoNodePtr& node, const TopoNodePtr&) {
  record("missing " + IdOf(node));
}

void RecordingTopoDelegate::topologyNodeWillBeDeletedTreeRoot(const TopoNodePtr& node, const TopoNodePtr&) {
  record("willDelete " + IdOf(node));
}

void RecordingTopoDelegate::topologyDestroyEntireTree() { record("destroyTree"); }

void RecordingTopoDelegate::topologyNetworkInterfaceAddedDisplayName(const std::string& interfaceName,
                                                                     const std::string& displayName) {
  record("interfaceAdded " + interfaceName + " " + displayName);
}

void RecordingTopoDelegate::topologyNetworkInterfaceRemoved(const std::string& interfaceName) {
  record("interfaceRemoved " + interfaceName);
}

void RecordingTopoDelegate::topologyNoDevicesFoundYet() { record("noDevicesFoundYet"); }

void RecordingTopoDelegate::topologyUnconfiguredWaveboxNodeWasAddedUnconfiguredNodes(const TopoNodePtr& node,
                                                                                     const Stations&) {
  record("unconfiguredAdded " + IdOf(node));
}

void RecordingTopoDelegate::topologyUnconfiguredWaveboxNodeWasRemovedUnconfiguredNodes(const TopoNodePtr& node,
                                                                                       const Stations&) {
  record("unconfiguredRemoved " + IdOf(node));
}

void RecordingTopoDelegate::topologyRemoteWaveboxNodeWasAddedFromConfigureOther(const TopoNodePtr& node, bool) {
  record("remoteAdded " + IdOf(node));
}

void RecordingTopoDelegate::topologyRemoteWaveboxNodeWasRemovedFromConfigureOther(const TopoNodePtr& node, bool) {
  record("remoteRemoved " + IdOf(node));
}

void RecordingTopoDelegate::requiredFirmwareUpdateAvailabilityChanged(TopoNodeContext*) {
  record("requiredFirmwareUpdate");
}
