#pragma once
// Test code only: the shipped settings table loaded for a test, browse
// records, and recording stand-ins for what a node calls: the layer that
// draws it, the engine that owns it and a settings delegate.
#include "core/platform/localized_strings.h"
#include "host/keychain/keychain_fake.h"
#include "host/runtime/bounded_test_wait.h"
#include "host/runtime/dispatch_queue.h"
#include "settings/settings_table.h"
#include "setup/controllers/wb_setup_controller.h"
#include "topology/nodes/topo_connection_node.h"
#include "topology/nodes/topo_internet_node.h"
#include "topology/nodes/topo_wavebox_device_node.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace topo_testing {

using wb::Dictionary;
using wb::MakeNumber;
using wb::MakeString;
using wb::Ref;
using wb::ValuePtr;

// The in-memory keychain for the setup controllers that base-station nodes
// make, while it lives; its end waits for what they queued on the keychain.
class FakeKeychain {
 public:
  FakeKeychain() { wb::KeychainBackend_Install(&m_keychain); }
  ~FakeKeychain() {
    std::atomic<bool> done{false};
    DispatchQueue_Async(WBSetupController::keychainQueue(), [&] { done.store(true); });
    EXPECT_TRUE(SpinMainLoopPollingUntil([&] { return done.load(); }));
    QCoreApplication::processEvents();
    wb::KeychainBackend_Install(nullptr);
  }
  FakeKeychain(const FakeKeychain&) = delete;
  FakeKeychain& operator=(const FakeKeychain&) = delete;

 private:
  wb::KeychainFake m_keychain;
};

// The program's own resources and settings table and the in-memory
// keychain for each test.
class NodesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LocString_SetResourceFolder(WB_SOURCE_DIR "/resources");
    SettingsProtocol_Finalize();
    SettingsProtocol_Initialize();
    m_keychain = std::make_unique<FakeKeychain>();
  }
  // What a test posted to the main loop is delivered within the test.
  void TearDown() override {
    QCoreApplication::processEvents();
    m_keychain.reset();
    SettingsProtocol_Finalize();
  }

 private:
  std::unique_ptr<FakeKeychain> m_keychain;
};

// A browse record as discovery makes it (TXT values also at the top level).
inline Ref<Dictionary> BrowseRecord(const char* name, const char* mac, int64_t productID = 120) {
  Ref<Dictionary> txt = Dictionary::create();
  txt->set("syWV", MakeNumber(productID));
  txt->set("syVs", MakeString("7.9.1"));
  txt->set("raMA", MakeString(mac));
  txt->set("waMA", MakeString(mac));
  Ref<Dictionary> record = Dictionary::create();
  for (const auto& entry : *txt) record->set(entry.key, entry.value);
  record->set("txt", txt);
  record->set("name", MakeString(name));
  return record;
}

inline std::shared_ptr<TopoWaveboxDeviceNode> StationNode(const char* name, const char* mac, int64_t productID = 120) {
  auto node = TopoWaveboxDeviceNode::create();
  node->setInfo(BrowseRecord(name, mac, productID).get());
  return node;
}

inline std::string Text(const wb::Value* value) {
  return value && value->asString() ? value->asString()->str() : std::string("<none>");
}

class RecordingLayer : public TopoNodeContext {
 public:
  bool isWaveboxDeviceLayer() const override { return true; }
  int32_t statusLightMode() const override { return mode; }
  void setStatusLightMode(int32_t newMode) override {
    mode = newMode;
    ++sets;
  }
  int32_t mode = kTopoStatusLight_Grey;
  int sets = 0;
};

class RecordingOwner : public TopoNodeOwner {
 public:
  void removeDeviceFromTreeAndRebuild(const std::shared_ptr<TopoWaveboxDeviceNode>& node) override {
    removed.push_back(node.get());
  }
  bool implementsFunctionDelegate() const override { return performsFunctions; }
  MXPStatus callbackFunctionWithParamDict(const wb::Dictionary* params) override {
    functions.push_back(Text(params->get(kSettingsCallbackParamKey_FunctionSelector)));
    return kMXPStatus_NoError;
  }
  bool performsFunctions = true;
  std::vector<const TopoWaveboxDeviceNode*> removed;
  std::vector<std::string> functions;
};

class RecordingSettingsDelegate : public SettingsUIDelegate {
 public:
  bool implements(Operation operation) const override { return operation == Operation::SettingsChanged; }
  void settingsChangedStatus(const wb::Dictionary* settings, MXPStatus status) override {
    statuses.push_back(status);
    last = Ref<Dictionary>::retain(const_cast<wb::Dictionary*>(settings));
  }
  std::vector<MXPStatus> statuses;
  Ref<Dictionary> last;
};

}  // namespace topo_testing
