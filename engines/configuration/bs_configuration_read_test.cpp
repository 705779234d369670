#include "engines/configuration/bs_configuration_read.h"

#include "core/keychain/keychain_wrapper.h"
#include "core/log/log.h"
#include "engines/assistant/bs_assistant_callback.h"
#include "engines/configuration/bs_configuration_world_test_support.h"
#include "host/syslog/system_log.h"
#include "testing/basestation_sim/basestation_sim_profiles.h"
#include "testing/basestation_sim/simulated_device.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace {

using wb::Dictionary;
using wb::Ref;
using wb::testing::BaseStationSim;
using wb::testing::SimBrowseRecordFields;
using wb::testing::SimConfig;

// Throw-away passwords; no log line may show one.
constexpr char kDevicePassword[] = "device-pw-3k8q";
constexpr char kStalePassword[] = "stale-pw-7x2m";
constexpr char kOtherPassword[] = "other-pw-5t9w";

constexpr char kFixture[] = "basestation_dualband";
constexpr int32_t kFixtureProduct = 108;

Ref<Dictionary> Answer(const char* key, wb::ValuePtr value) {
  auto answer = Dictionary::create();
  answer->set(key, std::move(value));
  return answer;
}

ScriptedAssistant::Answer Typed(const char* password) {
  return ScriptedAssistant::Reply(0, Answer(kBSAssistantCallback_String, wb::MakeString(password)));
}

std::optional<std::string> KeychainPassword(const std::string& mac) {
  std::optional<wb::KeychainSecret> secret = KeychainWrapper::keychainPasswordForMACAddress(mac.c_str());
  if (!secret) return std::nullopt;
  return std::string(secret->text());
}

// The read's target is a simulator of the test, serving the dual-band
// device, reached by a record that needs no DNS-SD.
class ConfigurationReadTest : public ConfigurationWorldTest {
 protected:
  void TearDown() override {
    m_worker.reset();  // the read ran to its end: its thread only joins
    ConfigurationWorldTest::TearDown();
    m_sims.clear();
  }

  // Starts a simulator and makes it the target (a fresh handle), which logs
  // in with `login`.
  BaseStationSim& target(SimConfig config, const std::string& login, bool wideArea = false) {
    config.password = kDevicePassword;
    m_sims.push_back(std::make_unique<BaseStationSim>(config));
    BaseStationSim& sim = *m_sims.back();
    Ref<Dictionary> fixture = wb::testing::SimFixture_CopyWithFeatures(kFixture, {});
    EXPECT_TRUE(fixture && sim.loadFixture(*fixture) == kMXPStatus_NoError);
    EXPECT_EQ(sim.start(), kMXPStatus_NoError);
    SimBrowseRecordFields fields;
    fields.product = kFixtureProduct;
    fields.wideArea = wideArea;
    EXPECT_EQ(BSConfiguration_SetTargetBase(m_context, nullptr), kMXPStatus_NoError);
    m_record = wb::testing::SimDevice_CopyBrowseRecord(sim.address(), fields);
    EXPECT_EQ(BSConfiguration_SetTargetBase(m_context, m_record.get()), kMXPStatus_NoError);
    EXPECT_EQ(BSConfiguration_GetTargetBSRef(m_context, &m_ref), kMXPStatus_NoError);
    EXPECT_EQ(BSSetPropertyCFOrig(m_ref, "bsDP", wb::MakeString(login).get()), kMXPStatus_NoError);
    return sim;
  }
  // The read with retries on a worker, as the other tasks run it; it makes
  // no pause here, so the clock stays.
  MXPStatus readForBase(bool askUser, bool keychainMissTurnsSavingOff) {
    const size_t before = readEnds().size();
    m_worker = std::make_unique<Worker>([=, this] {
      return _BSConfiguration_ReadPropertiesForBase(m_context, nullptr, m_record.get(), m_ref, askUser, true,
                                                    keychainMissTurnsSavingOff);
    });
    EXPECT_TRUE(SpinMainLoopPollingUntil([&] { return m_worker->done() && readEnds().size() > before; }, kDeviceBound));
    return m_worker->result();
  }

  std::vector<std::unique_ptr<BaseStationSim>> m_sims;
  Ref<Dictionary> m_record;
  BSRef m_ref = nullptr;
  std::unique_ptr<Worker> m_worker;
};

void ExpectNoSecretIn(const SystemLogCapture& log) {
  const std::vector<std::string> lines = log.texts();
  EXPECT_GT(lines.size(), 50u);  // the trace was on
  for (const std::string& line : lines) {
    for (const char* secret : {kDevicePassword, kStalePassword, kOtherPassword}) {
      EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
  }
}

// The read logs each connection it tries again, right before its pause.
int RetriesLogged(const SystemLogCapture& log) {
  int count = 0;
  for (const std::string& line : log.texts()) count += line.find("## connection err, retries") != std::string::npos;
  return count;
}

std::string StringParameter(const ScriptedAssistant::Report& report) {
  const wb::Value* text = report.params ? report.params->get(kBSAssistantProgressKey_StringParameter) : nullptr;
  return text && text->asString() ? text->asString()->str() : "<none>";
}

// Only a failed connection is tried again: 3 attempts 6 s apart for a
// device on the local network, 18 attempts 10 s apart for one reached
// through a wide-area domain. Report 16 opens the read and 17 ends it with
// its status and the device's name. The clock moves only while the read
// pauses, so that each pause is seen to end exactly when it should.
TEST_F(ConfigurationReadTest, AFailedConnectionIsTriedAgainWithinTheBudgetOfHowTheDeviceIsReached) {
  SystemLogCapture log;
  struct Case {
    const char* name;
    bool wideArea;
    int refused;
    MXPStatus result;
    int attempts;
    ClockDuration pause;
  } cases[] = {
      {"local, refused twice", false, 2, kMXPStatus_NoError, 3, std::chrono::seconds(6)},
      {"local, refused three times", false, 3, kMXPStatus_ConnectionFailed, 3, std::chrono::seconds(6)},
      {"wide area, refused 18 times", true, 18, kMXPStatus_ConnectionFailed, 18, std::chrono::seconds(10)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BaseStationSim& sim = target(SimConfig(), kDevicePassword, c.wideArea);
    sim.refuseConnections(c.refused);
    log.clear();
    const size_t endsBefore = readEnds().size();
    ASSERT_EQ(BSConfiguration_ReadPropertiesAsync(m_context, nullptr), kMXPStatus_NoError);
    for (int attempt = 1; attempt < c.attempts; ++attempt) {
      SCOPED_TRACE(attempt);
      ASSERT_TRUE(SpinMainLoopPollingUntil([&] { return RetriesLogged(log) == attempt; }));
      // The pause begins right after its line; other threads wait on the clock too.
      SpinMainLoopPollingUntil([] { return false; }, std::chrono::milliseconds(100));
      ASSERT_TRUE(ManualClock::waitForWaiters(1, std::chrono::milliseconds(5000)));
      EXPECT_EQ(sim.connectionCount(), attempt);
      m_world.advance(c.pause - std::chrono::seconds(1));
      EXPECT_FALSE(SpinMainLoopPollingUntil([&] { return sim.connectionCount() > attempt; },
                                            std::chrono::milliseconds(50)));
      m_world.advance(std::chrono::seconds(1));
      ASSERT_TRUE(SpinMainLoopPollingUntil([&] { return sim.connectionCount() > attempt; }, kDeviceBound));
    }
    ASSERT_TRUE(SpinMainLoopPollingUntil([&] { return readEnds().size() > endsBefore; }, kDeviceBound));
    EXPECT_EQ(sim.connectionCount(), c.attempts);
    EXPECT_EQ(readEnds().back().status, c.result);
    EXPECT_EQ(StringParameter(readEnds().back()), "Box");
    const std::vector<ScriptedAssistant::Report> starts = reports(eBSConfigurationProgressSelector_ReadStart);
    ASSERT_EQ(starts.size(), endsBefore + 1);
    EXPECT_EQ(StringParameter(starts.back()), "Box");
  }
}

// A cancel while the read pauses between attempts ends it with -6723, and
// a read queued behind it as well, without touching the device. The next
// read, after the cancelled one, first logs in again with the model's own
// device password ("syPW" a write left there), so it needs neither the
// keychain nor the user. No log line shows a password.
TEST_F(ConfigurationReadTest, ACancelInAPauseEndsTheReadAndTheNextReadLogsInWithTheModelsPassword) {
  SystemLogCapture log;
  LogUtils_ApplyConfigString(".*:level=all");
  BaseStationSim& sim = target(SimConfig(), kStalePassword);
  ASSERT_EQ(BSSetPropertyCFByCode(m_ref, MXPCode("syPW"), wb::MakeString(kDevicePassword).get()), kMXPStatus_NoError);
  sim.refuseConnections(3);
  ASSERT_EQ(BSConfiguration_ReadPropertiesAsync(m_context, nullptr), kMXPStatus_NoError);
  ASSERT_EQ(BSConfiguration_ReadPropertiesAsync(m_context, nullptr), kMXPStatus_NoError);
  ASSERT_TRUE(SpinMainLoopPollingUntil([&] { return RetriesLogged(log) == 1; }, kDeviceBound));
  EXPECT_EQ(BSConfiguration_Cancel(m_context, false), kMXPStatus_AssistantCancelled);
  ASSERT_TRUE(SpinMainLoopPollingUntil([&] { return readEnds().size() == 2; }));
  for (const auto& end : readEnds()) EXPECT_EQ(end.status, kMXPStatus_Cancelled);
  EXPECT_EQ(sim.connectionCount(), 1);

  sim.refuseConnections(0);
  std::optional<ScriptedAssistant::Report> end = readRequest();
  ASSERT_TRUE(end);
  EXPECT_EQ(end->status, kMXPStatus_NoError);
  EXPECT_EQ(sim.connectionCount(), 2);
  EXPECT_EQ(questions(eAssistantCallback_GetKeychainPassword), 0u);
  EXPECT_EQ(questions(eAssistantCallback_AskUserForPassword), 0u);
  LogUtils_ApplyConfigString(".*:level=notice");
  ExpectNoSecretIn(log);
}

// A refused password leads to the keychain once, then to the user as long
// as asking is allowed; a typed password is stored only once the read
// succeeds with it, and only with the save choice on. No log line shows a
// password.
TEST_F(ConfigurationReadTest, ARefusedPasswordIsRecoveredFromTheKeychainOrTheUser) {
  SystemLogCapture log;
  LogUtils_ApplyConfigString(".*:level=all");
  const ScriptedAssistant::Answer cancel = ScriptedAssistant::Reply(kMXPStatus_PromptCancelled);
  struct Case {
    const char* name;
    const char* keychain;  // the stored item's password; null: none
    bool askUser;
    std::vector<ScriptedAssistant::Answer> typed;
    bool save;
    bool keychainMissTurnsSavingOff;
    MXPStatus result;
    int attempts;
    const char* stored;  // the keychain's password afterwards; null: none
  } cases[] = {
      {"no item, no asking", nullptr, false, {}, true, false, kMXPStatus_AuthRequired, 1, nullptr},
      {"wrong item, no asking", kOtherPassword, false, {}, true, false, kMXPStatus_AuthRequired, 2, kOtherPassword},
      {"right item", kDevicePassword, false, {}, true, false, kMXPStatus_NoError, 2, kDevicePassword},
      {"no item, typed, saving on", nullptr, true, {Typed(kDevicePassword)}, true, false, kMXPStatus_NoError, 2,
       kDevicePassword},
      {"no item, typed, saving off", nullptr, true, {Typed(kDevicePassword)}, false, false, kMXPStatus_NoError, 2,
       nullptr},
      {"no item, a miss turns saving off", nullptr, true, {Typed(kDevicePassword)}, true, true, kMXPStatus_NoError,
       2, nullptr},
      {"wrong item, typed wrong, then right", kOtherPassword, true, {Typed(kStalePassword), Typed(kDevicePassword)},
       true, false, kMXPStatus_NoError, 4, kDevicePassword},
      {"typed wrong, then cancelled", nullptr, true, {Typed(kOtherPassword), cancel}, true, false,
       kMXPStatus_PromptCancelled, 2, nullptr},
  };
  const std::string account = SimBrowseRecordFields().wanMAC;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeychainWrapper::removeKeychainPasswordForMACAddress(account.c_str());
    if (c.keychain) {
      ASSERT_EQ(KeychainWrapper::keychainWrapperWithMACAddress(account.c_str())
                    ->addGenericPasswordWithLabelAndDescription(c.keychain, "Box", "base station password"),
                kMXPStatus_NoError);
    }
    m_script.replace(eAssistantCallback_AskUserForPassword, c.typed.empty() ? cancel : c.typed.front());
    for (size_t i = 1; i < c.typed.size(); ++i) m_script.script(eAssistantCallback_AskUserForPassword, c.typed[i]);
    ASSERT_EQ(BSConfiguration_SetSaveBasePasswordToKeychain(m_context, c.save), kMXPStatus_NoError);
    const size_t questionsBefore = questions(eAssistantCallback_AskUserForPassword);
    BaseStationSim& sim = target(SimConfig(), kStalePassword);

    EXPECT_EQ(readForBase(c.askUser, c.keychainMissTurnsSavingOff), c.result);
    EXPECT_EQ(sim.connectionCount(), c.attempts);
    EXPECT_EQ(questions(eAssistantCallback_AskUserForPassword) - questionsBefore, c.typed.size());
    EXPECT_EQ(KeychainPassword(account), c.stored ? std::optional<std::string>(c.stored) : std::nullopt);
    ASSERT_FALSE(readEnds().empty());
    EXPECT_EQ(readEnds().back().status, c.result);
  }
  LogUtils_ApplyConfigString(".*:level=notice");
  ExpectNoSecretIn(log);
}

// A device that answers that it does not know what was asked (-6735) is
// reported, and returned, as one that refused the password.
TEST_F(ConfigurationReadTest, AnUnsupportedAnswerIsReportedAsARefusedPassword) {
  SimConfig config;
  config.requestStatus = kMXPStatus_Unsupported;
  target(config, kDevicePassword);
  EXPECT_EQ(readForBase(false, false), kMXPStatus_AuthRequired);
  ASSERT_FALSE(readEnds().empty());
  EXPECT_EQ(readEnds().back().status, kMXPStatus_AuthRequired);
}

}  // namespace
