// The simulator's device functions through the protocol client: scripted
// and built-in answers, and a remote browse whose answers follow its reply
// on the monitoring channel.
#include "testing/basestation_sim/basestation_sim.h"

#include "device/mxp/mxp_client_requests.h"
#include "device/mxp/mxp_monitoring.h"
#include "host/runtime/bounded_test_wait.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using wb::testing::BaseStationSim;
using wb::testing::SimRemoteBrowseEvent;

// Copies the simulator's address and password once, so it must be built after start(). The client
// reference is owned here and released with the object.
struct Client {
  explicit Client(const BaseStationSim& sim) : host(sim.address()), password(sim.password()) {
    EXPECT_EQ(MXPClientCreate(kMXPClientKind, 0, &client), kMXPStatus_NoError);
  }
  ~Client() { MXPClientRelease(client); }
  // `outOutputs` may be null when a test cares about the status alone.
  MXPStatus call(const char* function, wb::ValuePtr* outOutputs) {
    return MXPClientCallRPC(client, 0, 10000, host.c_str(), password.c_str(), outOutputs, function, nullptr);
  }
  std::string host, password;
  MXPClientRef client = nullptr;
};

// `context` is the vector handed over when the channel was created. Retaining the event keeps it
// past the callback; the cast is there because a reference count can't be raised through a const
// pointer.
void Record(MXPStatus, const wb::Dictionary& event, void* context) {
  static_cast<std::vector<wb::ValuePtr>*>(context)->push_back(wb::ValuePtr::retain(const_cast<wb::Dictionary*>(&event)));
}

// Calls the same two names before and after scripting: "diag.collect" goes from unsupported to
// success, and "wsc.stop" from its built-in success to the scripted failure.
TEST(BaseStationSimRPC, AnswersDeviceFunctionsAndScriptsAnyName) {
  BaseStationSim sim;
  ASSERT_EQ(sim.start(), kMXPStatus_NoError);
  Client c(sim);
  wb::ValuePtr outputs;
  EXPECT_EQ(c.call("mxpd.system.interfaces", &outputs), kMXPStatus_NoError);
  ASSERT_TRUE(outputs && outputs->asDictionary());
  EXPECT_TRUE(outputs->asDictionary()->get("interfaces"));
  EXPECT_EQ(c.call("wsc.stop", nullptr), kMXPStatus_NoError);
  EXPECT_EQ(c.call("diag.collect", nullptr), kMXPStatus_Unsupported);
  sim.scriptRPC("diag.collect", kMXPStatus_NoError, wb::MakeString("report"));
  sim.scriptRPC("wsc.stop", kMXPStatus_DeviceNoMemory);
  EXPECT_EQ(c.call("diag.collect", &outputs), kMXPStatus_NoError);
  // Scripted outputs need not be a dictionary; the plain string comes back as a string.
  EXPECT_TRUE(outputs && outputs->asString());
  EXPECT_EQ(c.call("wsc.stop", nullptr), kMXPStatus_DeviceNoMemory);
}

TEST(BaseStationSimRPC, RemoteBrowseAnswersFollowTheReplyOnTheMonitoringChannel) {
  BaseStationSim sim;
  ASSERT_EQ(sim.start(), kMXPStatus_NoError);
  // The second event carries another uuid than the browse reply, has a second address and lists no
  // interfaces. Both are expected to arrive, which shows that the simulator sends events as
  // scripted and does not match them against the browse.
  sim.setRemoteBrowse({"U-1", {SimRemoteBrowseEvent("U-1", "00:11:22:33:44:01", "", {"wlan"}),
                               SimRemoteBrowseEvent("U-2", "00:11:22:33:44:02", "00:11:22:33:44:03", {})}});
  std::vector<wb::ValuePtr> events;
  MXPMonitoringClientRef channel = nullptr;
  ASSERT_EQ(MXPMonitoringClient_Create(&channel, sim.address().c_str(), sim.password().c_str(), 0, nullptr, Record,
                                       &events),
            kMXPStatus_NoError);
  // The channel must be registered before the browse, or the events would go out with nobody to
  // receive them.
  ASSERT_TRUE(sim.waitForMonitoring(1, 10000));
  Client c(sim);
  wb::ValuePtr outputs;
  ASSERT_EQ(c.call("remoteHailnet.browse", &outputs), kMXPStatus_NoError);
  const wb::Value* uuid = outputs && outputs->asDictionary() ? outputs->asDictionary()->get("uuid") : nullptr;
  ASSERT_TRUE(uuid && uuid->asString());
  EXPECT_EQ(uuid->asString()->str(), "U-1");
  // Record is run from the main loop, so the test has to turn that loop while it waits. The exact
  // count after it catches a surplus event that has arrived by then.
  EXPECT_TRUE(SpinMainLoopUntil([&] { return events.size() >= 2; }));
  ASSERT_EQ(events.size(), 2u);
  const wb::Value* second = events[1]->asDictionary()->get("MXPRemoteHailnet");
  ASSERT_TRUE(second && second->asDictionary());
  EXPECT_EQ(second->asDictionary()->get("eventUUID")->asString()->str(), "U-2");
  const wb::Value* txt = second->asDictionary()->get("eventData")->asDictionary()->get("txt");
  EXPECT_EQ(txt->asDictionary()->get("raM2")->asString()->str(), "00:11:22:33:44:03");
  // Record writes to `events` through a plain pointer, so the channel is stopped while the vector
  // still exists.
  EXPECT_EQ(MXPMonitoringClient_Stop(channel), kMXPStatus_NoError);
}

}  // namespace
