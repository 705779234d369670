#pragma once
// The fixture of the step machine's tests: a step-by-step context in the
// simulated network world whose pages the scripted interface answers. The
// new base station is a simulated device wired to the host's network; its
// settings as read are its fixture. Pages are scripted per step: each
// answer is built from the parameters the page was given.
#include "core/log/log.h"
#include "device/discovery/bs_utilities.h"
#include "device/mxp/mxp_header.h"
#include "engines/assistant/bs_assistant_requests.h"
#include "engines/configuration/bs_configuration.h"
#include "engines/stepbystep/sbs_engine_test_support.h"
#include "engines/stepbystep/sbs_steps.h"
#include "host/syslog/system_log.h"
#include "testing/basestation_sim/basestation_sim_profiles.h"
#include "testing/network_world/network_world.h"

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace sbs_test {

using wb::testing::NetworkWorld;
using wb::testing::StationConfig;

inline wb::ValuePtr Retained(const Value* value) { return wb::ValuePtr::retain(const_cast<Value*>(value)); }

inline std::optional<int64_t> IntOf(const Dictionary* dictionary, const char* key) {
  const Value* value = dictionary ? dictionary->get(key) : nullptr;
  if (!value || !value->asNumber()) return std::nullopt;
  return value->asNumber()->int64Value();
}

inline const Dictionary* DictOf(const Dictionary* dictionary, const char* key) {
  const Value* value = dictionary ? dictionary->get(key) : nullptr;
  return value ? value->asDictionary() : nullptr;
}

inline const Array* ArrayOf(const Dictionary* dictionary, const char* key) {
  const Value* value = dictionary ? dictionary->get(key) : nullptr;
  return value ? value->asArray() : nullptr;
}

inline std::string NameOf(const Dictionary* record) {
  const Value* name = record ? BSUtilities_GetName(record) : nullptr;
  return name && name->asString() ? name->asString()->str() : std::string();
}

// What a page answers: its status and, for Continue, the answer built from
// the parameters it was shown with (none: no answer dictionary).
using AnswerBuilder = std::function<Ref<Dictionary>(const Dictionary& params)>;

// One page the engine showed: its step and a copy of its parameters as shown.
struct ShownPage {
  int32_t step;
  Ref<Dictionary> params;
};

class StepMachineTest : public ::testing::Test {
 protected:
  static constexpr const char* kTargetFixture = "basestation_dualband";

  void SetUp() override {
    LogUtils_ApplyConfigString(".*:level=notice");
    ASSERT_EQ(m_world.setUp(), kMXPStatus_NoError);
    m_world.act(m_script);
    // The interface acknowledges warnings and drops its page on the reset command.
    m_script.replace(eAssistantCallback_WarnUser, ScriptedAssistant::Reply(kMXPStatus_NoError));
    m_script.scriptStep(eAssistantCallback_EngineSpecific, kSBSQuestionStep_ResetContext,
                        ScriptedAssistant::Reply(kMXPStatus_NoError));
    ASSERT_EQ(SBSEngine_Create(&m_context), kMXPStatus_NoError);
    ASSERT_EQ(m_script.attach(m_context->assistant), kMXPStatus_NoError);
  }
  void TearDown() override {
    if (m_started > completions()) {
      SBSEngine_Cancel(m_context);
      EXPECT_TRUE(advanceUntil([&] { return completions() >= m_started; }));
    }
    EXPECT_EQ(SBSEngine_Release(m_context), kMXPStatus_NoError);
    DrainMainLoop();
    m_world.tearDown();
    LogUtils_ApplyConfigString(".*:level=notice");
  }

  // The new base station: wired to the host's network, answering with the
  // default device password, monitorable, with `flags` as its "syFl".
  NetworkWorld::Station& addTarget(uint32_t flags = 0, std::vector<MXPPropertyCode> extraFeatures = {}) {
    StationConfig config;
    config.name = "New Box";
    config.networkName = "New Box Network";
    config.radioMAC = "02:30:00:00:00:01";
    config.wanMAC = "02:30:00:00:00:00";
    config.reach = StationConfig::Reach::Wired;
    config.adminPassword = MXPDefaultDevicePassword();
    config.fixture = kTargetFixture;
    config.systemFlags = flags;
    config.features = {MXPCode("AMon")};
    config.features.insert(config.features.end(), extraFeatures.begin(), extraFeatures.end());
    return m_world.addStation(std::move(config));
  }
  // A configured base station of the maker: on its own Wi-Fi network, or
  // wired to the host's network.
  NetworkWorld::Station& addBase(const std::string& name, const std::string& network, const std::string& radioMAC,
                                 const std::string& wanMAC, StationConfig::Reach reach = StationConfig::Reach::WiFi,
                                 uint8_t product = 120) {
    StationConfig config;
    config.name = name;
    config.networkName = network;
    config.radioMAC = radioMAC;
    config.wanMAC = wanMAC;
    config.reach = reach;
    config.productID = product;
    config.hostAddress = "10.78.0.20";
    return m_world.addStation(std::move(config));
  }

  // The station's record as a browse on the host's current network finds it.
  Ref<Dictionary> browsed(const NetworkWorld::Station& station) {
    Ref<Array> found;
    Worker browse([&] {
      return _CopyBrowsedDevicesWithTimeout(m_context->assistant, wb::MakeString(station.config.radioMAC).get(),
                                            nullptr, false, 30, &found);
    });
    EXPECT_TRUE(advanceUntil([&] { return browse.done(); }));
    EXPECT_EQ(browse.result(), kMXPStatus_NoError);
    for (const wb::ValuePtr& entry : found ? found->items() : std::span<const wb::ValuePtr>()) {
      const Dictionary* record = entry ? entry->asDictionary() : nullptr;
      if (record && BSUtilities_RecordHasMACAddress(record, station.config.radioMAC.c_str()))
        return Ref<Dictionary>::retain(const_cast<Dictionary*>(record));
    }
    return nullptr;
  }
  // The station becomes the target, with its fixture as its settings read.
  void setTarget(const NetworkWorld::Station& station) {
    m_target = browsed(station);
    ASSERT_TRUE(m_target);
    Ref<Dictionary> settings = wb::testing::SimFixture_CopyWithFeatures(kTargetFixture, station.config.features);
    ASSERT_TRUE(settings);
    ASSERT_EQ(SBSEngine_SetTargetBaseAndSettings(m_context, m_target.get(), settings.get()), kMXPStatus_NoError);
  }

  // Scripts the next answer of the step's page (answers of a step are used
  // in order, the last one repeats).
  void page(int32_t step, MXPStatus status, AnswerBuilder answer = {}) {
    m_script.scriptStep(eAssistantCallback_EngineSpecific, step,
                        ScriptedAssistant::Act([this, status, answer](AssistantCallbackContextRef question) {
                          Ref<Dictionary> reply = Dictionary::create();
                          if (answer) {
                            Value* params = nullptr;
                            BSAssistant_CallbackGetParam(question, kBSAssistantCallbackKey_SBS_SBSParamDict, &params);
                            Ref<Dictionary> empty = Dictionary::create();
                            Ref<Dictionary> options =
                                answer(params && params->asDictionary() ? *params->asDictionary() : *empty);
                            if (options) reply->set(kBSAssistantCallbackKey_SBS_SBSOptionsDict, options);
                          }
                          m_script.answer(question, status, reply.get());
                          return kMXPStatus_NoError;
                        }));
  }
  void continuePage(int32_t step, AnswerBuilder answer) { page(step, kMXPStatus_NoError, std::move(answer)); }
  void backPage(int32_t step) { page(step, kMXPStatus_PromptCancelled); }
  // A Continue with only a selector choice.
  void choose(int32_t step, int32_t choice) {
    continuePage(step, [choice](const Dictionary&) { return Dict({{kSBSKey_SelectorChoice, wb::MakeNumber(choice)}}); });
  }

  // Extend a network, taking the network and the base station preselected.
  void extendWithWhatIsPreselected() {
    choose(eSBSStep_CreateExtendOrReplace, kSBSSelectorChoice_Extend);
    continuePage(eSBSStep_ExtendNetworkChoice, [](const Dictionary& params) {
      return Dict({{kSBSKey_SelectorChoice, wb::MakeNumber(kSBSSelectorChoice_ExtendNetwork)},
                   {kSBSKey_SourceNetwork, Retained(DictOf(&params, kSBSKey_SourceNetwork))}});
    });
    continuePage(eSBSStep_ExtendWireless_Config, [](const Dictionary& params) {
      return Dict({{kSBSKey_SourceBase, Retained(DictOf(&params, kSBSKey_SourceBase))}});
    });
  }

  // Moves the clock a second at a time until `done`.
  bool advanceUntil(const std::function<bool()>& done, ClockDuration limit = std::chrono::minutes(10)) {
    for (ClockDuration passed{0}; passed < limit; passed += std::chrono::seconds(1)) {
      if (SpinMainLoopUntilDoneOrClockWait(done)) return true;
      m_world.advance(std::chrono::seconds(1));
    }
    return SpinMainLoopPollingUntil(done);
  }

  std::vector<ScriptedAssistant::Report> completionReports() {
    std::vector<ScriptedAssistant::Report> found;
    for (const auto& report : m_script.reports())
      if (report.selector == eBSConfigurationProgressSelector_Complete) found.push_back(report);
    return found;
  }
  size_t completions() { return completionReports().size(); }

  // Runs the dialogue from step 1 to its completion report: its status, and
  // its result dictionary in `outResult`.
  MXPStatus run(Ref<Dictionary>* outResult = nullptr) { return awaitRun(SBSEngine_StepByStepAsync(m_context), outResult); }
  MXPStatus resume(Ref<Dictionary>* outResult = nullptr) { return awaitRun(SBSEngine_Resume(m_context), outResult); }
  MXPStatus awaitRun(MXPStatus started, Ref<Dictionary>* outResult) {
    EXPECT_EQ(started, kMXPStatus_NoError);
    if (started != kMXPStatus_NoError) return started;
    ++m_started;
    EXPECT_TRUE(advanceUntil([&] { return completions() >= m_started; }));
    const auto done = completionReports();
    if (done.size() < m_started) return 1;
    const Dictionary* params = done.back().params.get();
    const Value* result = params ? params->get(kBSAssistantProgressKey_DictionaryParameter) : nullptr;
    if (outResult)
      *outResult = result && result->asDictionary() ? Ref<Dictionary>::retain(const_cast<Dictionary*>(result->asDictionary()))
                                                    : nullptr;
    return done.back().status;
  }

  // The pages shown so far, in order (the reset command left out).
  std::vector<ShownPage> pages() {
    std::vector<ShownPage> shown;
    for (const auto& question : m_script.questions()) {
      if (question.selector != eAssistantCallback_EngineSpecific || !question.step ||
          *question.step == kSBSQuestionStep_ResetContext)
        continue;
      const Value* params = question.params ? question.params->get(kBSAssistantCallbackKey_SBS_SBSParamDict) : nullptr;
      shown.push_back({*question.step, params && params->asDictionary()
                                           ? Ref<Dictionary>::retain(const_cast<Dictionary*>(params->asDictionary()))
                                           : nullptr});
    }
    return shown;
  }
  std::vector<int32_t> shownSteps() {
    std::vector<int32_t> steps;
    for (const ShownPage& shown : pages()) steps.push_back(shown.step);
    return steps;
  }
  std::vector<ScriptedAssistant::Question> warnings() {
    std::vector<ScriptedAssistant::Question> found;
    for (const auto& question : m_script.questions())
      if (question.selector == eAssistantCallback_WarnUser) found.push_back(question);
    return found;
  }

  NetworkWorld m_world;  // installs the manual clock
  ScriptedAssistant m_script;
  StepByStepContextRef m_context = nullptr;
  Ref<Dictionary> m_target;
  size_t m_started = 0;
};

}  // namespace sbs_test
