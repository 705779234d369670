// Remote browse against the simulated base station, with the main loop
// running and the browsing worker waiting on a manual clock. The test knows
// that the worker waits, and that the device's answers were delivered, from
// the handle's verbose log lines, so this test sets that category's level for
// its whole process: it has an executable of its own.
#include "core/log/log.h"
#include "core/values/cf_build_format.h"
#include "core/values/cfl_binary.h"
#include "device/bsref/bsref.h"
#include "device/bsref/bsref_internal.h"
#include "host/runtime/bounded_test_wait.h"
#include "host/runtime/clock.h"
#include "host/runtime/main_loop.h"
#include "host/syslog/system_log.h"
#include "testing/basestation_sim/simulated_device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <set>
#include <string>
#include <thread>

namespace {

using wb::Dictionary;
using wb::MakeString;
using wb::Ref;
using wb::ValuePtr;
using wb::testing::SimConfig;
using wb::testing::SimRemoteBrowse;
using wb::testing::SimRemoteBrowseEvent;
using wb::testing::SimulatedDevice;

constexpr char kUUID[] = "6F1C2D3E-0000-4000-8000-00AABBCCDDEE";
constexpr uint32_t kSeconds = 7;

class RemoteBrowse : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(LogUtils_ApplyConfigString("basestation_api:level=verbose"), 0); }
  void TearDown() override { LogUtils_ApplyConfigString("basestation_api:level=off"); }

  size_t linesWith(const std::string& text) const {
    const std::vector<std::string> lines = m_log.texts();
    return static_cast<size_t>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& line) { return line.find(text) != line.npos; }));
  }
  // Runs `work` on a worker while the main loop runs. Once the worker waits
  // for answers, the device's events are pushed, the main loop delivers them
  // up to the one of `lastMAC`, and the clock ends the wait.
  void browseOnWorker(wb::testing::BaseStationSim& sim, const std::function<void()>& work, const char* lastMAC) {
    m_log.clear();
    std::atomic<bool> done{false};
    std::thread worker([&] {
      work();
      done = true;
    });
    const bool waiting = SpinMainLoopPollingUntil([&] { return done || linesWith("waiting 7 s") > 0; });
    if (!done) {
      sim.pushRemoteBrowseEvents();
      EXPECT_TRUE(SpinMainLoopPollingUntil([&] { return linesWith(std::string("answer of ") + lastMAC) > 0; }));
      m_clock.advance(std::chrono::seconds(kSeconds));
    }
    EXPECT_TRUE(waiting);
    EXPECT_TRUE(SpinMainLoopPollingUntil([&] { return done.load(); }));
    worker.join();
    // Channels stopped on the worker are freed on the main thread.
    EXPECT_TRUE(SpinMainLoopPollingUntil([&] { return sim.monitoringCount() == 0; }));
  }

  ManualClock m_clock;
  SystemLogCapture m_log;
};

std::set<std::string> Keys(const Dictionary* results) {
  std::set<std::string> keys;
  if (results) {
    for (const auto& entry : *results) keys.insert(entry.key->asString()->str());
  }
  return keys;
}

// The device's answers: kept ones, one of another browse, the browsing
// device itself by "raMA" and by "raM2", services without the interface type
// asked for, malformed ones; the last is always kept.
std::vector<Ref<Dictionary>> Answers(const std::string& ownMAC, const std::string& ownMACOtherForm) {
  std::vector<Ref<Dictionary>> events = {
      SimRemoteBrowseEvent(kUUID, "00:11:22:33:44:01", "", {"wlan"}),
      SimRemoteBrowseEvent("0F0F0F0F-0000-4000-8000-000000000000", "00:11:22:33:44:02", "", {"wlan"}),
      SimRemoteBrowseEvent(kUUID, ownMAC, "", {"wlan"}),
      SimRemoteBrowseEvent(kUUID, "00:11:22:33:44:04", ownMACOtherForm, {"wlan"}),
      SimRemoteBrowseEvent(kUUID, "00:11:22:33:44:05", "", {"ethernet"}),
      SimRemoteBrowseEvent(kUUID, "00:11:22:33:44:06", "", {}),
  };
  Ref<Dictionary> noData = Dictionary::create(), noMAC = SimRemoteBrowseEvent(kUUID, "x", "", {});
  Ref<Dictionary> hailnet = Dictionary::create();
  hailnet->set("eventUUID", MakeString(kUUID));
  noData->set("MXPRemoteHailnet", hailnet);
  noMAC->get("MXPRemoteHailnet")->asDictionary()->get("eventData")->asDictionary()->set("txt", Dictionary::create());
  events.push_back(noData);
  events.push_back(noMAC);
  events.push_back(SimRemoteBrowseEvent(kUUID, "00:11:22:33:44:08", "", {"ethernet", "wlan"}));
  return events;
}

std::string OwnMAC(BSRef ref) {
  ValuePtr own;
  EXPECT_EQ(BSCopyPropertyCFByCode(ref, MXPCode("bs2M"), &own), kMXPStatus_NoError);
  return own && own->asString() ? own->asString()->str() : std::string();
}

void IgnoreEvent(MXPStatus, const Dictionary&, void*) {}

TEST_F(RemoteBrowse, KeepsTheBrowsesAnswersByFilterAndEndsMonitoring) {
  SimulatedDevice d;
  ASSERT_EQ(d.init("basestation_dualband", {"rbjr"}), kMXPStatus_NoError);
  const std::string own = OwnMAC(d.ref);
  ASSERT_EQ(own.size(), 17u);
  std::string otherForm = own;  // the same address in lower case with dashes
  std::transform(otherForm.begin(), otherForm.end(), otherForm.begin(), [](char c) { return c == ':' ? '-' : std::tolower(c); });
  d.sim.setRemoteBrowse({kUUID, Answers(own, otherForm), true});

  const std::string a1 = "00:11:22:33:44:01", a4 = "00:11:22:33:44:04", a5 = "00:11:22:33:44:05",
                    a6 = "00:11:22:33:44:06", a8 = "00:11:22:33:44:08";
  struct Case {
    const char* interfaceType;
    bool excludeOwnDevice;
    std::set<std::string> found;
  };
  const Case cases[] = {
      {nullptr, false, {a1, own, a4, a5, a6, a8}},
      {nullptr, true, {a1, a5, a6, a8}},
      {"wlan", false, {a1, own, a4, a8}},
      {"wlan", true, {a1, a8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.interfaceType ? c.interfaceType : "any") + (c.excludeOwnDevice ? ", not own" : ""));
    // Monitoring the caller had is replaced by the browse's, and gone afterwards.
    ASSERT_EQ(BSStartMonitoring(d.ref, nullptr, IgnoreEvent, nullptr), kMXPStatus_NoError);
    MXPStatus status = -1;
    Ref<Dictionary> results;
    browseOnWorker(d.sim, [&] {
      status = BSRemoteBrowseAndWait(d.ref, "local.", "_wavebox._tcp", c.interfaceType, kSeconds, c.excludeOwnDevice,
                                     &results);
    }, "00:11:22:33:44:08");
    EXPECT_EQ(status, kMXPStatus_NoError);
    EXPECT_EQ(Keys(results.get()), c.found);
    if (results && results->get(a1)) { EXPECT_TRUE(results->get(a1)->asDictionary()->get("services")); }
    EXPECT_FALSE(BSIsMonitoring(d.ref));
  }
  const auto calls = d.requests(kMXPCommand_RemoteProcedureCall);
  ASSERT_EQ(calls.size(), std::size(cases));
  EXPECT_EQ(calls.back().function, "remoteHailnet.browse");
  // The filter of the browse's channel names its events only.
  const auto starts = d.requests(kMXPCommand_StartMonitoring);
  ASSERT_FALSE(starts.empty());
  const std::vector<uint8_t>& body = starts.back().body;
  ASSERT_GT(body.size(), 4u);
  ValuePtr filter, expected;
  ASSERT_EQ(CFLBinary_CreateObject(body.data() + 4, body.size() - 4, &filter), kMXPStatus_NoError);
  ASSERT_EQ(CFCreateWithFormat(&expected, "{filters={MXPRemoteHailnet={}}}"), kMXPStatus_NoError);
  EXPECT_TRUE(filter->equals(*expected));
}

TEST_F(RemoteBrowse, RefusesTheMainThreadAndDevicesWithoutIt) {
  SimulatedDevice d;
  ASSERT_EQ(d.init("basestation_dualband", {"rbjr"}), kMXPStatus_NoError);
  Ref<Dictionary> results;
  const int connections = d.sim.connectionCount();
  EXPECT_EQ(BSRemoteBrowseAndWait(d.ref, "local.", "_wavebox._tcp", nullptr, kSeconds, true, &results),
            kMXPStatus_OnMainThread);
  Ref<Dictionary> record = Dictionary::create();
  record->set("syVs", MakeString("7.9.1"));
  record->set("syWV", wb::MakeNumber(108));
  EXPECT_EQ(BSCopyRemoteBrowseResults(record.get(), "local.", "_wavebox._tcp", nullptr, kSeconds, true, &results),
            kMXPStatus_OnMainThread);
  EXPECT_EQ(d.sim.connectionCount(), connections);
  EXPECT_FALSE(results);
  EXPECT_EQ(BSRemoteBrowseAndWait(d.ref, nullptr, "_wavebox._tcp", nullptr, kSeconds, true, &results),
            kMXPStatus_BadArgument);
  EXPECT_EQ(BSCopyRemoteBrowseResults(nullptr, "local.", "_wavebox._tcp", nullptr, kSeconds, true, &results),
            kMXPStatus_BadArgument);

  SimulatedDevice plain;
  ASSERT_EQ(plain.init("basestation_dualband"), kMXPStatus_NoError);
  const size_t requestsOfTheRead = plain.sim.requests().size();
  EXPECT_EQ(BSRemoteBrowseAndWait(plain.ref, "local.", "_wavebox._tcp", nullptr, kSeconds, true, &results),
            kMXPStatus_Unsupported);
  EXPECT_EQ(plain.sim.requests().size(), requestsOfTheRead);
}

// A browse record that reaches the simulator in "local.".
Ref<Dictionary> RecordFor(const wb::testing::BaseStationSim& sim) {
  Ref<Dictionary> service = Dictionary::create();
  service->set("domain", MakeString("local."));
  service->set("dnsName", MakeString(sim.address()));
  Ref<wb::Array> services = wb::Array::create();
  services->append(service);
  Ref<Dictionary> record = Dictionary::create();
  record->set("syVs", MakeString("7.9.1"));
  record->set("syWV", wb::MakeNumber(108));
  record->set("services", services);
  return record;
}

SimConfig DefaultPasswordConfig() {
  SimConfig config;
  config.password = MXPDefaultDevicePassword();
  return config;
}

TEST_F(RemoteBrowse, ThroughATemporaryHandleReleasedOnEveryPath) {
  struct Case {
    const char* name;
    std::initializer_list<const char*> features;
    SimConfig config;
    MXPStatus browseStatus;
    MXPStatus status;
  };
  SimConfig wrongPassword;
  wrongPassword.password = "not-the-default";
  const Case cases[] = {
      {"browsed", {"rbjr"}, DefaultPasswordConfig(), 0, kMXPStatus_NoError},
      {"without rbjr", {}, DefaultPasswordConfig(), 0, kMXPStatus_Unsupported},
      {"login refused", {"rbjr"}, wrongPassword, 0, kMXPStatus_AuthRequired},
      {"browse refused", {"rbjr"}, DefaultPasswordConfig(), kMXPStatus_DeviceNoMemory, kMXPStatus_DeviceNoMemory},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimulatedDevice d(c.config);
    ASSERT_EQ(d.init("basestation_dualband", c.features), kMXPStatus_NoError);
    d.sim.setRemoteBrowse({kUUID, {SimRemoteBrowseEvent(kUUID, "00:11:22:33:44:01", "", {"wlan"})}, true});
    if (c.browseStatus) d.sim.scriptRPC("remoteHailnet.browse", c.browseStatus);
    MXPStatus status = -1;
    Ref<Dictionary> results;
    browseOnWorker(d.sim, [&] {
      status = BSCopyRemoteBrowseResults(RecordFor(d.sim).get(), "local.", "_wavebox._tcp", "wlan", kSeconds, true,
                                         &results);
    }, "00:11:22:33:44:01");
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(Keys(results.get()), c.status ? std::set<std::string>{} : std::set<std::string>{"00:11:22:33:44:01"});
    // Released: its client's connections are closed, and so is its
    // monitoring channel, which is freed on the main thread.
    EXPECT_TRUE(SpinMainLoopPollingUntil([&] { return d.sim.waitForOpenConnectionsAtMost(0, 0); }));
  }
}

// Answers keep coming while the worker ends the browse: a delivery under way
// when the channel stops must not write into a browse the worker is reading
// or has freed (ThreadSanitizer and AddressSanitizer builds see it).
TEST_F(RemoteBrowse, AnswersArrivingWhileTheBrowseEndsAreHarmless) {
  SimulatedDevice d;
  ASSERT_EQ(d.init("basestation_dualband", {"rbjr"}), kMXPStatus_NoError);
  const Ref<Dictionary> answer = SimRemoteBrowseEvent(kUUID, "00:11:22:33:44:01", "", {"wlan"});
  d.sim.setRemoteBrowse({kUUID, {answer}, true});
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    std::atomic<bool> done{false};
    std::atomic<bool> pushing{true};
    std::thread pusher;
    MXPStatus status = -1;
    Ref<Dictionary> results;
    m_log.clear();
    std::thread worker([&] {
      status = BSRemoteBrowseAndWait(d.ref, "local.", "_wavebox._tcp", nullptr, kSeconds, false, &results);
      done = true;
    });
    ASSERT_TRUE(SpinMainLoopPollingUntil([&] { return done || linesWith("waiting 7 s") > 0; }));
    pusher = std::thread([&] {
      for (int i = 0; i < 400 && pushing; ++i) d.sim.pushEvent(*answer);
    });
    EXPECT_TRUE(SpinMainLoopPollingUntil([&] { return linesWith("answer of 00:11:22:33:44:01 kept") > 3; }));
    m_clock.advance(std::chrono::seconds(kSeconds));
    EXPECT_TRUE(SpinMainLoopPollingUntil([&] { return done.load(); }));
    worker.join();
    pushing = false;
    pusher.join();
    EXPECT_EQ(status, kMXPStatus_NoError);
    EXPECT_EQ(Keys(results.get()), std::set<std::string>{"00:11:22:33:44:01"});
    // Deliveries still queued find the browse ended.
    EXPECT_TRUE(SpinMainLoopPollingUntil([&] { return d.sim.monitoringCount() == 0; }));
  }
}

}  // namespace
