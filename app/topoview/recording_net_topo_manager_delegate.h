#pragma once
// A delegate of the topology layer manager for tests: it implements every
// operation but those a test turns off, and records each call as one line
// ("added", "changed", "missing", "deleted", "discoveryComplete",
// "taskError <code> <status>", "writeError <status>", "readError <status>",
// "okToRun", "noDevicesFoundYet", "willDestroy", "wasDestroyed",
// "interfaceAdded <name> <display name>", "interfaceRemoved <name>",
// "unconfiguredAdded <raMA>", "unconfiguredRemoved <raMA>", "remoteAdded
// <raMA>", "remoteRemoved <raMA>", "firmware") with the layer it carried,
// that layer's label read during the call and the animation duration in
// force. Test code only; main thread.
#include "app/topoview/net_topo_manager.h"
#include "app/topoview/topo_layer.h"

#include <QPointer>

#include <set>
#include <string>
#include <vector>

class RecordingNetTopoManagerDelegate : public NetTopoManagerDelegate, public SettingsFunctionDelegate {
 public:
  struct Call {
    std::string line;
    NetTopoObjectLayer* layer = nullptr;  // as given; may be gone by now
    QString label;                        // read during the call
    double transactionDuration = 0;
  };

  bool implements(Operation operation) const override { return !m_off.count(operation); }
  void turnOff(Operation operation) { m_off.insert(operation); }

  std::vector<Call> calls;
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    for (const Call& call : calls) out.push_back(call.line);
    return out;
  }
  const Call* last(const std::string& line) const {
    for (auto it = calls.rbegin(); it != calls.rend(); ++it) {
      if (it->line == line) return &*it;
    }
    return nullptr;
  }
  bool okToRunAnswer = true;
  MXPStatus functionAnswer = 0;
  int functionCalls = 0;

  void unconfiguredWaveboxNetworkAdded(const wb::Dictionary* info) override { record("unconfiguredAdded " + mac(info)); }
  void unconfiguredWaveboxNetworkRemoved(const wb::Dictionary* info) override {
    record("unconfiguredRemoved " + mac(info));
  }
  void remoteWaveboxBaseStationAdded(const wb::Dictionary* info) override { record("remoteAdded " + mac(info)); }
  void remoteWaveboxBaseStationRemoved(const wb::Dictionary* info) override { record("remoteRemoved " + mac(info)); }
  void deviceWasAdded(NetTopoObjectLayer* layer) override { record("added", layer); }
  void deviceDiscoveryComplete(NetTopoObjectLayer* layer) override { record("discoveryComplete", layer); }
  bool okToRunDiscovery() override {
    record("okToRun");
    return okToRunAnswer;
  }
  void deviceHadTaskErrorTaskCodeStatus(NetTopoObjectLayer* layer, uint32_t taskCode, int32_t status) override {
    record("taskError " + std::to_string(taskCode) + " " + std::to_string(status), layer);
  }
  void deviceHadWriteErrorStatus(NetTopoObjectLayer* layer, int32_t status) override {
    record("writeError " + std::to_string(status), layer);
  }
  void deviceHadReadErrorStatus(NetTopoObjectLayer* layer, int32_t status) override {
    record("readError " + std::to_string(status), layer);
  }
  void deviceWasChanged(NetTopoObjectLayer* layer) override { record("changed", layer); }
  void deviceHasGoneMissing(NetTopoObjectLayer* layer) override { record("missing", layer); }
  void deviceWasDeleted(NetTopoObjectLayer* layer) override { record("deleted", layer); }
  void noDevicesFoundYet() override { record("noDevicesFoundYet"); }
  void topologyWillBeDestroyed() override { record("willDestroy"); }
  void topologyWasDestroyed() override { record("wasDestroyed"); }
  void networkInterfaceAddedDisplayName(const std::string& interfaceName, const std::string& displayName) override {
    record("interfaceAdded " + interfaceName + " " + displayName);
  }
  void networkInterfaceRemoved(const std::string& interfaceName) override {
    record("interfaceRemoved " + interfaceName);
  }
  void requiredFirmwareUpdateAvailabilityChanged(TopoNodeContext* layer) override {
    record("firmware", dynamic_cast<NetTopoObjectLayer*>(layer));
  }
  MXPStatus callbackFunctionWithParamDict(const wb::Dictionary*) override {
    ++functionCalls;
    return functionAnswer;
  }

 private:
  static std::string mac(const wb::Dictionary* info) {
    const wb::Value* value = info != nullptr ? info->get("raMA") : nullptr;
    return value != nullptr && value->asString() != nullptr ? value->asString()->str() : std::string("<none>");
  }
  void record(std::string line, NetTopoObjectLayer* layer = nullptr) {
    calls.push_back({std::move(line), layer, layer != nullptr ? layer->label() : QString(),
                     TopoTransaction::currentDuration()});
  }
  std::set<Operation> m_off;
};
