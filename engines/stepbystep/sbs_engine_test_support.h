#pragma once
// Fixtures of the step-by-step engine's tests: a context whose assistant is
// answered by a scripted interface, a target browse record, and the run's
// reports.
#include "engines/assistant/assistant_test_support.h"
#include "engines/assistant/bs_assistant_callback.h"
#include "engines/assistant/bs_assistant_progress.h"
#include "engines/stepbystep/sbs_engine.h"
#include "engines/stepbystep/sbs_engine_internal.h"
#include "engines/stepbystep/sbs_keys.h"
#include "testing/assistant_script/scripted_assistant.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>

namespace sbs_test {

using wb::Array;
using wb::Dictionary;
using wb::Ref;
using wb::String;
using wb::Value;
using wb::ValuePtr;

inline Ref<Dictionary> Dict(std::initializer_list<std::pair<const char*, ValuePtr>> entries) {
  auto dictionary = Dictionary::create();
  for (const auto& [key, value] : entries) dictionary->set(key, value);
  return dictionary;
}

inline Ref<Array> List(std::initializer_list<ValuePtr> items) {
  auto array = Array::create();
  for (const auto& item : items) array->append(item);
  return array;
}

// A browse record with its TXT values; `extra` are added to "txt".
inline Ref<Dictionary> BrowseRecord(const std::string& name, const std::string& radioMAC,
                                    std::initializer_list<std::pair<const char*, std::string>> extra = {},
                                    int product = 120) {
  auto txt = Dict({{"syWV", wb::MakeString(std::to_string(product))},
                   {"syVs", wb::MakeString("7.9.1")},
                   {"raMA", wb::MakeString(radioMAC)}});
  for (const auto& [key, value] : extra) txt->set(key, wb::MakeString(value));
  return Dict({{"name", wb::MakeString(name)},
               {"raMA", wb::MakeString(radioMAC)},
               {"syWV", wb::MakeNumber(product)},
               {"syVs", wb::MakeString("7.9.1")},
               {"txt", txt}});
}

// The host's current network, as question 9 answers it.
inline ScriptedAssistant::Answer OnNetwork(const std::string& name) {
  return ScriptedAssistant::Reply(
      0, Dict({{kBSAssistantCallback_AssociationInfo,
                Dict({{"SSID_STR", wb::MakeString(name)}, {"BSSID", wb::MakeString("02:99:00:00:00:01")}})}}));
}
inline ScriptedAssistant::Answer OnNoNetwork() { return ScriptedAssistant::Reply(kMXPStatus_NotFound); }

inline int64_t IntAt(const Dictionary* dictionary, const char* key) {
  const Value* value = dictionary ? dictionary->get(key) : nullptr;
  const wb::Number* number = value ? value->asNumber() : nullptr;
  return number ? number->int64Value() : -1;
}

class SBSEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SBSEngine_Create(&m_context), kMXPStatus_NoError);
    ASSERT_EQ(m_script.attach(m_context->assistant), kMXPStatus_NoError);
    m_target = BrowseRecord("New Box", "02:20:00:00:00:01", {{"waMA", "02:20:00:00:00:00"}});
  }
  void TearDown() override {
    if (m_context) { EXPECT_EQ(SBSEngine_Release(m_context), kMXPStatus_NoError); }
    _SBSEngine_SetStepRunnerForTesting(nullptr);
  }
  void setTarget() { ASSERT_EQ(SBSEngine_SetTargetBaseAndSettings(m_context, m_target.get(), nullptr), 0); }

  // The reports with this selector so far.
  std::vector<ScriptedAssistant::Report> reports(uint32_t selector) {
    std::vector<ScriptedAssistant::Report> found;
    for (const auto& report : m_script.reports()) {
      if (report.selector == selector) found.push_back(report);
    }
    return found;
  }
  // Runs the main loop until the `count`th report 13 has arrived.
  bool waitForCompletion(size_t count = 1) {
    return SpinMainLoopPollingUntil(
        [&] { return reports(eBSConfigurationProgressSelector_Complete).size() >= count; });
  }
  // Runs the main loop until a question of `step` is held.
  AssistantCallbackContextRef waitForHeldStep(int32_t step) {
    AssistantCallbackContextRef found;
    SpinMainLoopPollingUntil([&] {
      for (AssistantCallbackContextRef question : m_script.held()) {
        int32_t shown = 0;
        if (BSAssistant_CallbackGetParamInt(question, kBSAssistantCallbackKey_SBS_SBSStep, &shown) == 0 &&
            shown == step) {
          found = question;
          return true;
        }
      }
      return false;
    });
    return found;
  }

  // Declared before the context: it outlives it.
  ScriptedAssistant m_script;
  StepByStepContextRef m_context = nullptr;
  Ref<Dictionary> m_target;
};

}  // namespace sbs_test
