/*
 * Runs the eight device operations against a simulated base station and checks what each one
 * reports and what it asks of the device. A test starts a device, notes how many requests and
 * reports exist so far, queues an operation and waits for the queue to settle. Both records only
 * grow during a test, so what came after the noted counts belongs to the operation under test.
 * Failures inside a worker are looked for in report 26, while refused arguments are looked for in
 * the entry point's own return value.
 */
#include "engines/configuration/bs_configuration_rpc.h"

#include "engines/configuration/bs_configuration_monitor.h"
#include "engines/configuration/bs_configuration_sim_test_support.h"

#include <functional>

namespace {

using wb::Dictionary;
using wb::Ref;
using wb::ValuePtr;

// Adds one helper to the simulator fixture; the context, the simulator and the report recorder it
// works on come from the base class.
class RPCTest : public SimTargetTest {
 protected:
  // Queues one operation and waits for its end; its report 26.
  RecordedReport run(const std::function<MXPStatus()>& queue) {
    // Earlier ends are counted first because a test may call this several times on one context;
    // exactly one more must appear.
    const size_t before = reports(eBSConfigurationProgressSelector_RPCComplete).size();
    EXPECT_EQ(queue(), kMXPStatus_NoError);
    // The worker posts its end from the serial queue, so the reports may be read only once the
    // queue has settled.
    EXPECT_TRUE(settle());
    std::vector<RecordedReport> ends = reports(eBSConfigurationProgressSelector_RPCComplete);
    EXPECT_EQ(ends.size(), before + 1);
    // EXPECT_EQ does not stop the function, and back() on an empty vector is undefined, so a
    // missing end yields an empty report instead.
    return ends.empty() ? RecordedReport{} : ends.back();
  }
};

// Each row gets its own device. The WPS start row, for example, passes PIN use, no day pass and
// 120 seconds, and expects timeout=120 and ttl=-1, the unlimited lifetime.
TEST_F(RPCTest, EachOperationCallsItsDeviceFunctionAndReportsItsNumberAndResult) {
  struct Case {
    const char* name;
    eBSConfigurationRPC number;
    std::function<MXPStatus(BSConfigurationContextRef)> queue;
    const char* function;  // none: the operation only reads
    ValuePtr inputs;       // the call's inputs
    ValuePtr result;       // report 26's dictionary; none: no dictionary
  } cases[] = {
      {"client list and interfaces", eBSConfigurationRPC_RefreshClientListAndSystemInterfaces,
       BSConfiguration_RPCRefreshClientListAndSystemInterfacesAsync, "mxpd.system.interfaces", SimTest_Build("{}"),
       SimTest_Build("{interfaces=[{name=bridge0;}]}")},
      {"remote browse", eBSConfigurationRPC_StartRemoteBrowse,
       [](BSConfigurationContextRef c) { return BSConfiguration_RPCStartRemoteBrowseAsync(c, "local.", "_svc._tcp"); },
       "remoteHailnet.browse", SimTest_Build("{domain=local.;serviceType=_svc._tcp;}"),
       SimTest_Build("{uuid=browse-1;}")},
      {"one setting", eBSConfigurationRPC_RefreshBSSetting,
       [](BSConfigurationContextRef c) { return BSConfiguration_RPCRefreshBSSettingAsync(c, MXPCode("syNm")); },
       nullptr, nullptr, SimTest_Build("{kBSConfigurationRefreshBSSettingKey_Value=Renamed;}")},
      {"disk users", eBSConfigurationRPC_DisconnectAllDiskUsers,
       [](BSConfigurationContextRef c) { return BSConfiguration_RPCDisconnectAllDiskUsersWithMessageAsync(c, "bye"); },
       "diskd.disconnectAll", SimTest_Build("{message=bye;}"), nullptr},
      {"DHCP lease", eBSConfigurationRPC_RenewDHCPLease, BSConfiguration_RPCRenewDHCPLeaseAsync,
       "dhcp.client.lease.action", SimTest_Build("{action=renew;}"), nullptr},
      {"WPS start", eBSConfigurationRPC_WPSStart,
       [](BSConfigurationContextRef c) { return BSConfiguration_RPCWPSStartAsync(c, true, false, 120); }, "wsc.start",
       SimTest_Build("{mode=%itimeout=%iflags=%ittl=%i}", 3, 120, 1, -1), nullptr},
      {"WPS stop", eBSConfigurationRPC_WPSStop, BSConfiguration_RPCWPSStopAsync, "wsc.stop", SimTest_Build("{}"), nullptr},
      {"WPS admit", eBSConfigurationRPC_WPSAllowClient,
       [](BSConfigurationContextRef c) { return BSConfiguration_RPCWPSAllowClientAsync(c, "12345670"); },
       "wsc.authorize",
       SimTest_Build("{pin=12345670;ttl=%imac=%Dname=(default);}", -1, "\0\0\0\0\0\0", 6), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The framework runs TearDown once, after the test body, so each row calls it here to drop the
    // previous device and context.
    TearDown();
    // Remote browsing needs this feature; without it that row would end with -6735.
    startDevice({MXPCode("rbjr")});
    // The reply wraps the interfaces in "data" while the row expects them without it: only the
    // content of "data" is reported.
    m_sim->scriptRPC("mxpd.system.interfaces", kMXPStatus_NoError,
                     SimTest_Build("{data={interfaces=[{name=bridge0;}]}}"));
    m_sim->setRemoteBrowse({"browse-1", {}, true});
    // The name is changed after the start, so "Renamed" can reach the report only through a read
    // made later than this.
    ASSERT_EQ(m_sim->setProperty(MXPCode("syNm"), *wb::MakeString("Renamed")), kMXPStatus_NoError);
    // Both counts are taken after the set-up, which keeps its own traffic and reports out of the
    // comparison.
    const size_t requests = m_sim->requests().size();
    const size_t reportsBefore = m_reports->reports().size();

    const RecordedReport end = run([&] { return c.queue(m_context); });
    // Exactly these two reports in this order, so an unexpected setting change would fail the row
    // too.
    EXPECT_EQ(selectorsSince(reportsBefore),
              (std::vector<uint32_t>{eBSConfigurationProgressSelector_RPCStart,
                                     eBSConfigurationProgressSelector_RPCComplete}));
    EXPECT_EQ(end.status, kMXPStatus_NoError);
    EXPECT_EQ(SimTest_NumberParam(end), c.number);
    const Dictionary* result = SimTest_DictionaryParam(end);
    // A null result in the table means that report 26 must carry no dictionary at all, not an
    // empty one.
    if (c.result) {
      ASSERT_TRUE(result);
      EXPECT_TRUE(result->equals(*c.result)) << SimTest_Describe(result);
    } else {
      EXPECT_FALSE(result);
    }
    std::vector<wb::testing::SimRequest> calls = callsSince(requests);
    // The setting row makes no function call, so it must leave before calls[0] is touched.
    if (!c.function) {
      EXPECT_TRUE(calls.empty());
      continue;
    }
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].function, c.function);
    // A call recorded without inputs counts as an empty dictionary, so rows expecting "{}" accept
    // both forms.
    const Ref<Dictionary> inputs = calls[0].inputs ? calls[0].inputs : Dictionary::create();
    EXPECT_TRUE(inputs->equals(*c.inputs)) << SimTest_Describe(inputs.get());
  }
}

// The second start is posted by the caller and may fall before or after the first end, so only the
// order of the ends is fixed.
TEST_F(RPCTest, TwoRefreshesBackToBackEndOneAfterTheOtherEachWithItsNumber) {
  startDevice();
  // An empty "data" is enough for success; only its absence is a failure.
  m_sim->scriptRPC("mxpd.system.interfaces", kMXPStatus_NoError, SimTest_Build("{data={}}"));
  const size_t before = m_reports->reports().size();
  ASSERT_EQ(BSConfiguration_RPCRefreshBSSettingAsync(m_context, MXPCode("syNm")), kMXPStatus_NoError);
  ASSERT_EQ(BSConfiguration_RPCRefreshClientListAndSystemInterfacesAsync(m_context), kMXPStatus_NoError);
  ASSERT_TRUE(settle());
  std::vector<int64_t> numbers;
  size_t starts = 0;
  for (const RecordedReport& report : m_reports->reports()) {
    if (report.selector == eBSConfigurationProgressSelector_RPCStart) ++starts;
    if (report.selector != eBSConfigurationProgressSelector_RPCComplete) continue;
    EXPECT_EQ(report.status, kMXPStatus_NoError);
    // With no end recorded yet at least one start must have been seen, with one end recorded at
    // least two. The number is pushed after this check, so the count excludes the current end.
    EXPECT_GE(starts, numbers.size() + 1) << "an end before its start";
    numbers.push_back(SimTest_NumberParam(report));
  }
  EXPECT_EQ(starts, 2u);
  EXPECT_EQ(numbers, (std::vector<int64_t>{eBSConfigurationRPC_RefreshBSSetting,
                                           eBSConfigurationRPC_RefreshClientListAndSystemInterfaces}));
  // Two starts and two ends, with no other report among them.
  EXPECT_EQ(selectorsSince(before).size(), 4u);
}

// In each row the entry point itself still succeeds, which run() checks; the failure shows only in
// report 26. callsDevice tells a failure found before the device call from one found in its
// answer.
TEST_F(RPCTest, FailuresEndWithTheirStatusAndNoDictionary) {
  struct Case {
    const char* name;
    std::function<void(wb::testing::BaseStationSim&)> device;
    std::function<MXPStatus(BSConfigurationContextRef)> queue;
    eBSConfigurationRPC number;
    MXPStatus status;
    bool callsDevice;
  } cases[] = {
      // The device does not have the setting: the re-read asks nothing and
      // the model has nothing to copy.
      {"a setting the model cannot copy", nullptr,
       [](BSConfigurationContextRef c) { return BSConfiguration_RPCRefreshBSSettingAsync(c, MXPCode("zzzz")); },
       eBSConfigurationRPC_RefreshBSSetting, kMXPStatus_Absent, false},
      {"interfaces without data", nullptr, BSConfiguration_RPCRefreshClientListAndSystemInterfacesAsync,
       eBSConfigurationRPC_RefreshClientListAndSystemInterfaces, kMXPStatus_NotFound, true},
      {"remote browse without rbjr", nullptr,
       [](BSConfigurationContextRef c) { return BSConfiguration_RPCStartRemoteBrowseAsync(c, "local.", "_svc._tcp"); },
       eBSConfigurationRPC_StartRemoteBrowse, kMXPStatus_Unsupported, false},
      {"an empty PIN", nullptr,
       [](BSConfigurationContextRef c) { return BSConfiguration_RPCWPSAllowClientAsync(c, ""); },
       eBSConfigurationRPC_WPSAllowClient, kMXPStatus_NoMemory, false},
      {"the device refuses", [](wb::testing::BaseStationSim& sim) { sim.scriptRPC("wsc.stop", -6); },
       BSConfiguration_RPCWPSStopAsync, eBSConfigurationRPC_WPSStop, -6, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    // Started without "rbjr", which is what makes the remote browse row fail before any call.
    startDevice();
    // Scripted after the fresh start, so the answer belongs to this row's simulator.
    if (c.device) c.device(*m_sim);
    const size_t requests = m_sim->requests().size();
    const RecordedReport end = run([&] { return c.queue(m_context); });
    // The device's own -6 must arrive unchanged.
    EXPECT_EQ(end.status, c.status);
    EXPECT_EQ(SimTest_NumberParam(end), c.number);
    EXPECT_FALSE(SimTest_DictionaryParam(end));
    EXPECT_EQ(callsSince(requests).size(), c.callsDevice ? 1u : 0u);
  }
}

TEST_F(RPCTest, EntryPointsRefuseBadContextsAndMissingArgumentsAndQueueNothing) {
  startDevice();
  EXPECT_EQ(BSConfiguration_RPCWPSStopAsync(nullptr), kMXPStatus_BadArgument);
  EXPECT_EQ(BSConfiguration_RPCStartRemoteBrowseAsync(m_context, nullptr, "_svc._tcp"), kMXPStatus_BadArgument);
  EXPECT_EQ(BSConfiguration_RPCRefreshBSSettingAsync(m_context, 0), kMXPStatus_BadArgument);
  EXPECT_EQ(BSConfiguration_RPCWPSAllowClientAsync(m_context, nullptr), kMXPStatus_BadArgument);
  // Settling first gives a wrongly queued operation time to show itself before the reports are
  // checked.
  ASSERT_TRUE(settle());
  EXPECT_TRUE(reports(eBSConfigurationProgressSelector_RPCStart).empty());
}

TEST_F(RPCTest, WPSStartWithoutATimeOutGivesTheDevice300Seconds) {
  startDevice();
  const size_t requests = m_sim->requests().size();
  EXPECT_EQ(run([&] { return BSConfiguration_RPCWPSStartAsync(m_context, false, false, 0); }).status, 0);
  std::vector<wb::testing::SimRequest> calls = callsSince(requests);
  ASSERT_EQ(calls.size(), 1u);
  int32_t timeout = 0;
  ASSERT_EQ(CFDictionaryGetTypedValue(calls[0].inputs.get(), &timeout, "timeout:int"), kMXPStatus_NoError);
  EXPECT_EQ(timeout, 300);
}

// The day pass is given to the WPS start, not to the admit request. Both rounds share one context,
// so the second also shows that a later start replaces the pass kept from the earlier one.
TEST_F(RPCTest, TheTicketLifetimeIsADayWithADayPassElseUnlimited) {
  startDevice();
  for (bool dayPass : {true, false}) {
    SCOPED_TRACE(dayPass);
    ASSERT_EQ(run([&] { return BSConfiguration_RPCWPSStartAsync(m_context, true, dayPass, 60); }).status, 0);
    // Counted after the start, so that only the admit call remains.
    const size_t requests = m_sim->requests().size();
    ASSERT_EQ(run([&] { return BSConfiguration_RPCWPSAllowClientAsync(m_context, "1234"); }).status, 0);
    std::vector<wb::testing::SimRequest> calls = callsSince(requests);
    ASSERT_EQ(calls.size(), 1u);
    int64_t ttl = 0;
    ASSERT_EQ(CFDictionaryGetTypedValue(calls[0].inputs.get(), &ttl, "ttl:int64"), kMXPStatus_NoError);
    // Compared as 32 bits: -1 becomes 0xFFFFFFFF whether or not the 64-bit number was
    // sign-extended.
    EXPECT_EQ(static_cast<uint32_t>(ttl), dayPass ? 86400u : 0xFFFFFFFFu);
  }
}

// The expected reports are 25, 32, 26 when the list changed and 25, 26 when it did not.
TEST_F(RPCTest, WPSStopWithTimedAccessOnReportsAChangedAccessListBeforeItsEnd) {
  for (bool changed : {true, false}) {
    SCOPED_TRACE(changed);
    TearDown();
    // The first radio gets timed access and the device an empty list, the state from which a
    // change is measured.
    startDevice({MXPCode("tACL")}, {}, [](Dictionary& fixture) {
      wb::Dictionary* radio = nullptr;
      ASSERT_EQ(CFDictionaryGetTypedValue(&fixture, &radio, "WiFi.radios.[0]:CFDictionary"), kMXPStatus_NoError);
      radio->set("mxEn", wb::MakeBoolean(true));
      fixture.set("tACL", SimTest_Build("{entries=[]}"));
    });
    // While WPS ran the device admitted a client into its timed access list.
    if (changed) {
      // Set on the device after the start, so the re-read finds an entry that was not there
      // before.
      ASSERT_EQ(m_sim->setProperty(MXPCode("tACL"), *SimTest_Build("{entries=[{macAddress=02:00:00:00:00:09;}]}")),
                kMXPStatus_NoError);
    }
    const size_t before = m_reports->reports().size();
    const RecordedReport end = run([&] { return BSConfiguration_RPCWPSStopAsync(m_context); });
    EXPECT_EQ(end.status, kMXPStatus_NoError);
    EXPECT_EQ(SimTest_NumberParam(end), eBSConfigurationRPC_WPSStop);
    std::vector<uint32_t> expected = {eBSConfigurationProgressSelector_RPCStart};
    if (changed) expected.push_back(eBSConfigurationProgressSelector_SettingChanged);
    expected.push_back(eBSConfigurationProgressSelector_RPCComplete);
    EXPECT_EQ(selectorsSince(before), expected);
    // Without a change there is no such report, and back() below needs one.
    if (!changed) continue;
    const RecordedReport change = reports(eBSConfigurationProgressSelector_SettingChanged).back();
    // No output is requested; the status alone tells whether the new entry's address is in the
    // reported value.
    ASSERT_EQ(CFDictionaryGetTypedValue(SimTest_DictionaryParam(change), nullptr,
                                        "kBSConfigurationRefreshBSSettingKey_Value.entries.[0].macAddress"),
              kMXPStatus_NoError);
  }
}

TEST_F(RPCTest, DisconnectingWithoutAMessageSendsNone) {
  startDevice();
  const size_t requests = m_sim->requests().size();
  EXPECT_EQ(run([&] { return BSConfiguration_RPCDisconnectAllDiskUsersWithMessageAsync(m_context, nullptr); }).status,
            kMXPStatus_NoError);
  std::vector<wb::testing::SimRequest> calls = callsSince(requests);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].function, "diskd.disconnectAll");
  // Either form passes: no inputs at all, or inputs without the key.
  EXPECT_TRUE(!calls[0].inputs || !calls[0].inputs->get("message"));
}

}  // namespace
