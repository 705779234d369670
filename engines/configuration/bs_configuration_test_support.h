#pragma once
// Fixtures of the configuration engine's tests: a context with a scripted
// interface attached, and a simulated base station it targets.
#include "device/bsref/bsref_internal.h"
#include "engines/assistant/assistant_test_support.h"
#include "engines/configuration/bs_configuration.h"
#include "engines/configuration/bs_configuration_internal.h"
#include "testing/assistant_script/scripted_assistant.h"
#include "testing/basestation_sim/basestation_sim.h"

#include <gtest/gtest.h>

#include <string>

// A browse record of a device at `address` (the handle's host address is
// set from it by ConfigurationTest::aimTarget).
inline wb::Ref<wb::Dictionary> ConfigurationTest_BrowseRecord(const std::string& name, const std::string& mac) {
  auto txt = wb::Dictionary::create();
  txt->set("syVs", wb::MakeString("7.9.1"));
  txt->set("syWV", wb::MakeNumber(120));
  txt->set("raMA", wb::MakeString(mac));
  auto record = wb::Dictionary::create();
  for (const auto& entry : *txt) record->set(entry.key, entry.value);
  record->set("txt", txt);
  record->set("name", wb::MakeString(name));
  record->set("services", wb::Array::create());
  return record;
}

class ConfigurationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(BSConfiguration_Create(&m_context), kMXPStatus_NoError);
    ASSERT_EQ(m_script.attach(BSConfiguration_GetAssistantContext(m_context)), kMXPStatus_NoError);
  }
  void TearDown() override {
    if (m_context) { EXPECT_EQ(BSConfiguration_Release(m_context), kMXPStatus_NoError); }
    DrainMainLoop();
  }
  void release() {
    ASSERT_EQ(BSConfiguration_Release(m_context), kMXPStatus_NoError);
    m_context = nullptr;
  }
  // Starts the simulator and makes it the context's target.
  void startTarget() {
    ASSERT_EQ(m_sim.start(), kMXPStatus_NoError);
    ASSERT_EQ(BSConfiguration_SetTargetBase(m_context, ConfigurationTest_BrowseRecord("Box", "02:10:00:00:00:01").get()),
              kMXPStatus_NoError);
    target()->model->SetHostAddress(m_sim.address());
    ASSERT_EQ(BSSetPropertyCFByCode(target(), MXPCode("bsDP"), wb::MakeString("admin-password").get()), 0);
  }
  BSRef target() {
    BSRef ref = nullptr;
    BSConfiguration_GetTargetBSRef(m_context, &ref);
    return ref;
  }
  // The selectors of the reports that reached the interface, in order.
  std::vector<uint32_t> reportSelectors() {
    DrainMainLoop();
    std::vector<uint32_t> selectors;
    for (const auto& report : m_script.reports()) selectors.push_back(report.selector);
    return selectors;
  }

  BSConfigurationContextRef m_context = nullptr;
  ScriptedAssistant m_script;
  wb::testing::BaseStationSim m_sim;
};
