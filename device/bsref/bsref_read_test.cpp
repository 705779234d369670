// Reading a device through its handle, end to end against the simulated
// base station on loopback: each capability profile, the edge cases of the
// read, the logins, every fault switch of the simulator, cancels, and the
// re-reading of single properties.
//
// Against a simulator started by hand: start it with a device fixture, e.g.
//   build/dev/testing/basestation_sim/wavebox-basestation-sim --password PW
//       --fixture testing/fixtures/basestation_dualband.plist   (one command)
// (or --profile NAME; a legacy fixture also needs --legacy -7), then run
//   WB_SIM_PORT=PORT WB_SIM_PASSWORD=PW build/dev/device/bsref/device_bsref_read_tests
// WB_SIM_ADDRESS (default 127.0.0.1, loopback only) names its address. The
// tests that read a device then read that one and compare it with the fixture
// whose "syNm" it reports, or read and edit whatever it serves; those that
// need a fault, a profile or a change of the device of their own are
// skipped, or skip those parts.
#include "device/bsref/bsref_device_test_support.h"

#include "device/bsref/bs_property_codes.h"
#include "device/properties/property_info.h"

#include "device/mxp/mxp_element.h"
#include "device/mxp/mxp_value_codec.h"
#include "host/runtime/clock.h"
#include "testing/fixtures/basestation_fixture_model.h"
#include "testing/fixtures/device_fixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using wb::Array;
using wb::Dictionary;
using wb::Ref;
using wb::String;
using wb::ValuePtr;
using wb::testing::BaseStationSim;
using wb::testing::DeviceHandle;
using wb::testing::ProfileConfig;
using wb::testing::SimConfig;
using wb::testing::SimFault;
using wb::testing::SimProfile;
using wb::testing::StartProfile;

using wb::testing::External;
using wb::testing::Text;

bool ReadDone(BSRef ref) {
  bool done = false;
  EXPECT_EQ(BSHasReadSettings(ref, &done), kMXPStatus_NoError);
  return done;
}

// The device a test reads: the simulator started by hand, or one of the
// test's own serving the profile.
struct TestDevice {
  std::unique_ptr<BaseStationSim> sim;  // none for the one started by hand
  std::string address, password;
  int32_t product = 120;  // the browse record's; the read takes the device's own

  explicit TestDevice(SimProfile profile) {
    if (auto target = External()) {
      address = target->address;
      password = target->password;
      return;
    }
    sim = StartProfile(profile);
    address = sim->address();
    password = SimConfig().password;
    product = wb::testing::SimProfile_Info(profile).product;
  }
  void open(DeviceHandle* handle, const char* otherPassword = nullptr) const {
    wb::testing::OpenDeviceHandle(handle, address, otherPassword ? otherPassword : password, product);
  }
};

Ref<Array> Codes(std::initializer_list<const char*> codes) {
  Ref<Array> list = Array::create();
  for (const char* code : codes) list->append(String::create(code));
  return list;
}

// The codes each get request of the device asked for, in order.
std::vector<std::vector<MXPPropertyCode>> GetRequests(const BaseStationSim& sim) {
  std::vector<std::vector<MXPPropertyCode>> requests;
  for (const auto& request : sim.requests()) {
    if (request.command != kMXPCommand_GetProperties) continue;
    std::vector<MXPPropertyCode> codes;
    for (size_t offset = 0; offset + kMXPElementHeaderSize <= request.body.size(); offset += kMXPElementHeaderSize) {
      MXPPropertyElementHeader element;
      MXPPropertyElementHeader_Decode(request.body.data() + offset, &element);
      codes.push_back(element.code);
    }
    requests.push_back(codes);
  }
  return requests;
}

// Every value of the fixture, but "feat" (the profiles add to it), is the
// read model's original value, as the fixture's own model holds it.
void ExpectFixtureValues(BSRef ref, const char* fixture) {
  auto expected = wb::testing::ModelFromFixture(fixture);
  ASSERT_TRUE(expected);
  Ref<Dictionary> properties = wb::testing::LoadDeviceFixture(fixture);
  for (const auto& entry : *properties) {
    const std::string code = entry.key->asString()->str();
    // "feat" grows by the profile's capabilities; "raWE" is derived from the
    // pass phrase "raCr" when that is stored, which the device sends after it.
    if (code == "feat" || code == "raWE") continue;
    ValuePtr want, got;
    const MXPPropertyCode key = BSGetPropertyCodeFromString(code.c_str());
    ASSERT_EQ(expected->GetPropertyForCodeLocked(key, &want, eWhichValue_Original), kMXPStatus_NoError) << code;
    ASSERT_EQ(ref->model->GetPropertyForCodeLocked(key, &got, eWhichValue_Original), kMXPStatus_NoError) << code;
    EXPECT_TRUE(want && got && want->equals(*got)) << code;
  }
}

// Starts the device of each profile, reads it into a handle of its own and
// hands both to `check`.
template <class Check>
void ForEveryProfileRead(Check check) {
  for (const auto& profile : wb::testing::SimProfiles()) {
    SCOPED_TRACE(profile.name);
    auto sim = StartProfile(profile.profile);
    DeviceHandle h;
    wb::testing::OpenDeviceHandle(&h, *sim, profile.profile);
    ASSERT_EQ(BSReadConfiguration(h.ref, nullptr, false), kMXPStatus_NoError);
    check(profile, sim.get(), h);
  }
}

TEST(BSReadConfiguration, FullReadOfEveryProfileGivesTheFixtureValues) {
  if (auto target = External()) {
    // The device started by hand: the fixture named like the device.
    DeviceHandle h;
    wb::testing::OpenDeviceHandle(&h, target->address, target->password, 120);
    ASSERT_EQ(BSReadConfiguration(h.ref, nullptr, false), kMXPStatus_NoError);
    const std::string name = Text(h.ref, "syNm");
    const char* fixture = nullptr;
    for (const auto& profile : wb::testing::SimProfiles()) {
      auto properties = wb::testing::LoadDeviceFixture(profile.fixture);
      const wb::Value* fixtureName = properties->get("syNm");
      if (fixtureName && fixtureName->asString()->str() == name) fixture = profile.fixture;
    }
    ASSERT_NE(fixture, nullptr) << "no fixture is named " << name;
    ExpectFixtureValues(h.ref, fixture);
    EXPECT_TRUE(ReadDone(h.ref));
    return;
  }
  ForEveryProfileRead([](const wb::testing::SimProfileInfo& profile, BaseStationSim* sim, DeviceHandle& h) {
    EXPECT_TRUE(ReadDone(h.ref));
    ExpectFixtureValues(h.ref, profile.fixture);
    for (MXPPropertyCode feature : profile.addedFeatures) EXPECT_TRUE(BSHasFeature(h.ref, feature));
    // One connection for the whole read, closed afterwards; the devices
    // without the login exchange saw the password in every header.
    EXPECT_EQ(sim->connectionCount(), profile.loginRefusal || profile.product == 102 ? 2 : 1);
    EXPECT_TRUE(sim->waitForOpenConnectionsAtMost(0, 10000));
    const auto requests = sim->requests();
    ASSERT_EQ(requests.size(), 6u);
    for (const auto& request : requests) {
      EXPECT_EQ(request.encrypted, profile.product != 3 && profile.product != 102);
      EXPECT_TRUE(request.passwordMatched);
    }
    bool dirty = true;
    ASSERT_EQ(BSIsDirty(h.ref, &dirty), kMXPStatus_NoError);
    EXPECT_FALSE(dirty);
  });
}

// What a handle holds as pending changes, but the profile list "Prof", which
// the read keeps pending for the write and which counts only when edited.
void ExpectNothingPending(BSRef ref) {
  bool dirty = true;
  ASSERT_EQ(BSIsDirty(ref, &dirty), kMXPStatus_NoError);
  EXPECT_FALSE(dirty);
  const Ref<Dictionary> pending = ref->model->CopyChangedSettings();
  for (const auto& entry : *pending) {
    if (entry.key->asString()->str() != "Prof") ADD_FAILURE() << "pending: " << entry.key->asString()->str();
  }
}

// Normalising a device right after its read, directly or as the engines
// do when they take its settings as original values, changes nothing: no
// security lowered, no radio moved to another band, nothing pending.
TEST(BSNormalizeSettings, RightAfterAReadOfEveryProfileNothingIsPending) {
  SKIP_WITH_EXTERNAL_SIMULATOR("reads every profile");
  ForEveryProfileRead([](const wb::testing::SimProfileInfo& profile, BaseStationSim* sim, DeviceHandle& h) {
    Ref<Dictionary> settings;
    ASSERT_EQ(BSCopySupportedOriginalSettings(h.ref, &settings), kMXPStatus_NoError);
    ASSERT_EQ(BSNormalizeSettings(h.ref), kMXPStatus_NoError);
    ExpectNothingPending(h.ref);
    DeviceHandle target;
    wb::testing::OpenDeviceHandle(&target, *sim, profile.profile);
    ASSERT_EQ(BSSetOriginalSettingsFromDictionary(target.ref, settings.get()), kMXPStatus_NoError);
    ExpectNothingPending(target.ref);
  });
}

TEST(BSReadConfiguration, LegacyRadioSettingsAreGatheredIntoWiFi) {
  SKIP_WITH_EXTERNAL_SIMULATOR("needs a simulator of its own");
  SimConfig config = ProfileConfig(SimProfile::Legacy);
  config.scrambledCodes = {MXPCode("raNm")};
  auto sim = StartProfile(SimProfile::Legacy, config);
  DeviceHandle h;
  wb::testing::OpenDeviceHandle(&h, *sim, SimProfile::Legacy);
  ASSERT_EQ(BSReadConfiguration(h.ref, nullptr, false), kMXPStatus_NoError);
  EXPECT_EQ(Text(h.ref, "WiFi.radios.[*].raNm"), "Legacy Net");  // descrambled
  EXPECT_EQ(Text(h.ref, "WiFi.radios.[0].raNm", eWhichValue_Original), "Legacy Net");
  bool flag = true;
  ASSERT_EQ(BSGetPropertyBool(h.ref, "WiFi.radios.[*].rTSN", &flag), kMXPStatus_NoError);  // not in the fixture
  EXPECT_FALSE(flag);
  int32_t channel = 0;
  ASSERT_EQ(BSGetPropertyInt(h.ref, "WiFi.radios.[*].raCh", &channel), kMXPStatus_NoError);
  EXPECT_EQ(channel, 6);
}

// What the caller names, and what the device leaves out or refuses.
TEST(BSReadConfiguration, EdgeCasesOfTheReadList) {
  SKIP_WITH_EXTERNAL_SIMULATOR("needs a simulator of its own");
  const MXPPropertyCode identity[] = {MXPCode("feat"), MXPCode("fe01"), MXPCode("hw01"), MXPCode("syWV"),
                                      MXPCode("syFl")};
  struct Case {
    const char* name;
    SimProfile profile;
    SimFault faults;
    std::map<MXPPropertyCode, MXPStatus> errorCodes;
    Ref<Array> codes;
    MXPStatus status;
    bool readDone;
    size_t listSize;  // codes of the request after the single reads; 0: no such request
    const char* syNm;
  } cases[] = {
      {"no hw01", SimProfile::DualBand, SimFault::NoHardwareWord, {}, nullptr, 0, true, SIZE_MAX, "Dual Band"},
      {"failing syFl", SimProfile::DualBand, SimFault::FailingSystemFlags, {}, nullptr, kMXPStatus_DeviceNoMemory,
       false, 0, ""},
      {"WiFi on a legacy device", SimProfile::Legacy, SimFault::None, {}, Codes({"WiFi"}), 0, true, SIZE_MAX,
       "Legacy Base"},
      {"an unsupported code", SimProfile::SingleRadio, SimFault::None, {}, Codes({"zzzz", "syNm"}), 0, true, 1,
       "Single Radio"},
      {"no codes", SimProfile::SingleRadio, SimFault::None, {}, Codes({}), 0, false, 0, ""},
      {"an error element", SimProfile::Legacy, SimFault::None, {{MXPCode("raNm"), kMXPStatus_Absent}}, nullptr, 0,
       true, SIZE_MAX, "Legacy Base"},
      {"an end element of 8 bytes", SimProfile::DualBand, SimFault::WrongSizeEndElement, {}, nullptr,
       kMXPStatus_WrongSize, false, SIZE_MAX, "Dual Band"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimConfig config = ProfileConfig(c.profile, c.faults);
    config.errorCodes = c.errorCodes;
    auto sim = StartProfile(c.profile, config);
    DeviceHandle h;
    wb::testing::OpenDeviceHandle(&h, *sim, c.profile);
    EXPECT_EQ(BSReadConfiguration(h.ref, c.codes.get(), false), c.status);
    EXPECT_EQ(ReadDone(h.ref), c.readDone);
    EXPECT_EQ(Text(h.ref, "syNm", eWhichValue_Original), c.syNm);
    const auto requests = GetRequests(*sim);
    ASSERT_GE(requests.size(), 5u);
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(requests[i], std::vector<MXPPropertyCode>{identity[i]});
    if (c.listSize == 0) {
      EXPECT_EQ(requests.size(), 5u);
    } else {
      ASSERT_EQ(requests.size(), 6u);
      if (c.listSize != SIZE_MAX) { EXPECT_EQ(requests[5].size(), c.listSize); }
      if (c.listSize == SIZE_MAX) { EXPECT_GT(requests[5].size(), 100u); }
    }
    EXPECT_TRUE(sim->waitForOpenConnectionsAtMost(0, 10000));
  }
}

TEST(BSReadConfiguration, AWrongPasswordGivesAuthRequired) {
  TestDevice device(SimProfile::DualBand);
  DeviceHandle h;
  device.open(&h, "not-the-password");
  EXPECT_EQ(BSReadConfiguration(h.ref, nullptr, false), kMXPStatus_AuthRequired);
  EXPECT_FALSE(ReadDone(h.ref));
  if (device.sim) { EXPECT_TRUE(device.sim->requests().empty()); }
}

TEST(BSReadConfiguration, ASecureLoginRequiredOfADeviceWithoutOne) {
  SKIP_WITH_EXTERNAL_SIMULATOR("needs a simulator of its own");
  // A device that refuses the login exchange.
  SimConfig config = ProfileConfig(SimProfile::SingleRadio);
  config.loginRefusal = kMXPStatus_LoginExchangeRefused;
  auto sim = StartProfile(SimProfile::SingleRadio, config);
  DeviceHandle h;
  wb::testing::OpenDeviceHandle(&h, *sim, SimProfile::SingleRadio);
  EXPECT_EQ(BSReadConfiguration(h.ref, nullptr, true), kMXPStatus_SecureLoginUnavailable);
  EXPECT_TRUE(sim->requests().empty());
  // Without the requirement it is read unencrypted.
  EXPECT_EQ(BSReadConfiguration(h.ref, nullptr, false), kMXPStatus_NoError);
  EXPECT_TRUE(ReadDone(h.ref));
}

// Products without the secure login: refused before the password leaves
// when it is required, reached without it otherwise.
TEST(BSReadConfiguration, ProductsWithoutTheSecureLoginAreRefusedWhenItIsRequired) {
  for (SimProfile profile : {SimProfile::Product102, SimProfile::Legacy}) {
    SCOPED_TRACE(wb::testing::SimProfile_Info(profile).name);
    TestDevice device(profile);
    device.product = wb::testing::SimProfile_Info(profile).product;  // what discovery reported
    DeviceHandle h;
    device.open(&h);
    EXPECT_EQ(BSReadConfiguration(h.ref, nullptr, true), kMXPStatus_SecureLoginUnavailable);
    if (!device.sim) continue;
    EXPECT_EQ(device.sim->connectionCount(), 0);
    EXPECT_EQ(BSReadConfiguration(h.ref, nullptr, false), kMXPStatus_NoError);
    EXPECT_TRUE(ReadDone(h.ref));
    EXPECT_EQ(device.sim->loginCount(), 0);
    MXPClientRef client = nullptr;
    ASSERT_EQ(BSCopyClientForOperation(h.ref, &client), kMXPStatus_NoError);
    EXPECT_TRUE(MXPClientGetOptions(client) & kMXPClientOption_SkipLogin);
    // A client that itself requires an encrypted connection is not gone around either.
    MXPClientSetOptions(client, MXPClientGetOptions(client) | kMXPClientOption_RequireEncryption);
    const int connections = device.sim->connectionCount();
    EXPECT_EQ(BSReadConfiguration(h.ref, nullptr, false), kMXPStatus_SecureLoginUnavailable);
    EXPECT_EQ(device.sim->connectionCount(), connections);
  }
}

// Discovery said product 102, the device says otherwise: the next read logs in.
TEST(BSReadConfiguration, TheLoginChoiceFollowsTheProductTheDeviceReports) {
  SKIP_WITH_EXTERNAL_SIMULATOR("needs a simulator of its own");
  auto sim = StartProfile(SimProfile::DualBand);
  DeviceHandle h;
  wb::testing::OpenDeviceHandle(&h, sim->address(), SimConfig().password, 102);
  ASSERT_EQ(BSReadConfiguration(h.ref, nullptr, false), kMXPStatus_NoError);
  EXPECT_EQ(sim->loginCount(), 0);
  ASSERT_EQ(BSReadConfiguration(h.ref, nullptr, false), kMXPStatus_NoError);
  EXPECT_EQ(sim->loginCount(), 1);
  EXPECT_TRUE(sim->requests().back().encrypted);
}

// A handle read from a healthy device, with pending edits of a name and a
// radio setting; the fault tests aim it at a misbehaving one of the same profile.
struct EditedHandle {
  TestDevice healthy;
  DeviceHandle h;
  std::string name;  // as read
  int32_t channel = 0;  // as edited

  explicit EditedHandle(SimProfile profile) : healthy(profile) {
    healthy.open(&h);
    EXPECT_EQ(BSReadConfiguration(h.ref, nullptr, false), kMXPStatus_NoError);
    name = Text(h.ref, "syNm");
    EXPECT_EQ(BSGetPropertyInt(h.ref, "WiFi.radios.[0].raCh", &channel), kMXPStatus_NoError);
    channel = channel == 44 ? 40 : 44;
    EXPECT_EQ(BSSetPropertyCF(h.ref, "syNm", String::create("Attic").get()), kMXPStatus_NoError);
    EXPECT_EQ(BSSetPropertyInt(h.ref, "WiFi.radios.[0].raCh", channel), kMXPStatus_NoError);
  }
  void aimAt(const std::string& address) { h.ref->model->SetHostAddress(address); }
  void aimAt(const BaseStationSim& sim) { aimAt(sim.address()); }
  void expectEditsIntact() {
    bool dirty = false;
    EXPECT_EQ(BSIsDirty(h.ref, &dirty), kMXPStatus_NoError);
    EXPECT_TRUE(dirty);
    EXPECT_EQ(Text(h.ref, "syNm", eWhichValue_New), "Attic");
    EXPECT_EQ(Text(h.ref, "syNm", eWhichValue_Original), name);
    int32_t edited = 0;
    EXPECT_EQ(BSGetPropertyInt(h.ref, "WiFi.radios.[0].raCh", &edited), kMXPStatus_NoError);
    EXPECT_EQ(edited, channel);
  }
};

TEST(BSReadConfiguration, EveryFaultGivesAClearStatusAndKeepsThePendingEdits) {
  SKIP_WITH_EXTERNAL_SIMULATOR("needs a simulator of its own");
  struct Case {
    SimFault fault;
    bool secureLogin;  // required by the caller
    MXPStatus status;
  } cases[] = {
      {SimFault::DropConnection, false, kMXPStatus_ConnectionFailed},
      {SimFault::CloseMidStream, false, kMXPStatus_ConnectionFailed},
      {SimFault::WrongSizeErrorElement, false, kMXPStatus_WrongSize},
      {SimFault::OversizedElement, false, kMXPStatus_TooLarge},
      {SimFault::BadHeaderChecksum, false, kMXPStatus_DeviceChecksum},
      {SimFault::FailingSystemFlags, false, kMXPStatus_DeviceNoMemory},
      {SimFault::WrongSizeEndElement, false, kMXPStatus_WrongSize},
      // Login faults, with the secure login required (else the client goes on unencrypted).
      {SimFault::WrongIVSize, true, kMXPStatus_WrongSize},
      {SimFault::MissingResponseKey, true, kMXPStatus_MissingKey},
      {SimFault::MalformedSecondLoginReply, true, kMXPStatus_BadMagic},
      {SimFault::ZeroServerPublic, true, kMXPStatus_UnusableValue},
      {SimFault::UnknownGroup, true, kMXPStatus_UnusableValue},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<uint32_t>(c.fault));
    EditedHandle edited(SimProfile::DualBand);
    auto faulty = StartProfile(SimProfile::DualBand, ProfileConfig(SimProfile::DualBand, c.fault));
    edited.aimAt(*faulty);
    EXPECT_EQ(BSReadConfiguration(edited.h.ref, nullptr, c.secureLogin), c.status);
    edited.expectEditsIntact();
    // The handle still reads a healthy device.
    edited.aimAt(edited.healthy.address);
    EXPECT_EQ(BSReadConfiguration(edited.h.ref, nullptr, false), kMXPStatus_NoError);
    edited.expectEditsIntact();
  }
}

// A device that never answers: each single read waits out its 60-second
// time-out (driven by a manual clock); the one of "syFl" ends the read.
TEST(BSReadConfiguration, AStalledDeviceTimesOut) {
  SKIP_WITH_EXTERNAL_SIMULATOR("needs a simulator of its own");
  EditedHandle edited(SimProfile::DualBand);
  auto stalled = StartProfile(SimProfile::DualBand, ProfileConfig(SimProfile::DualBand, SimFault::Stall));
  edited.aimAt(*stalled);
  ManualClock clock;
  std::atomic<MXPStatus> result{1};
  std::atomic<bool> done{false};
  std::thread worker([&] {
    result = BSReadConfiguration(edited.h.ref, nullptr, false);
    done = true;
  });
  // Once a request has arrived, the worker's next wait is for its reply:
  // the clock passes its time-out, again when the worker was still sending.
  size_t request = 1;
  for (int advances = 0; !done && advances < 40; ++advances) {
    if (!stalled->waitForRequests(request, 10000)) break;
    if (!ManualClock::waitForWaiters(1, std::chrono::milliseconds(10000))) break;
    clock.advance(std::chrono::seconds(61));
    if (stalled->waitForRequests(request + 1, 200)) ++request;
  }
  worker.join();
  EXPECT_EQ(request, 5u);
  EXPECT_EQ(result.load(), kMXPStatus_TimedOut);
  edited.expectEditsIntact();
}

TEST(BSReadConfiguration, ACancelEndsAStalledReadAndTheHandleReadsAfterwards) {
  SKIP_WITH_EXTERNAL_SIMULATOR("needs a simulator of its own");
  EditedHandle edited(SimProfile::DualBand);
  auto stalling = StartProfile(SimProfile::DualBand, ProfileConfig(SimProfile::DualBand, SimFault::StallMidReplyOnce));
  edited.aimAt(*stalling);
  std::atomic<MXPStatus> result{1};
  std::thread worker([&] { result = BSReadConfiguration(edited.h.ref, nullptr, false); });
  ASSERT_TRUE(stalling->waitForRequests(1, 10000));
  BSCancelIO(edited.h.ref);
  worker.join();
  EXPECT_EQ(result.load(), kMXPStatus_Cancelled);
  EXPECT_EQ(GetRequests(*stalling).size(), 1u);  // nothing after the cancel
  edited.expectEditsIntact();
  EXPECT_EQ(BSReadConfiguration(edited.h.ref, nullptr, false), kMXPStatus_NoError);
  edited.expectEditsIntact();
}

TEST(BSReadPropertyFromDevice, StoresTheDevicesValueAndDropsThePendingChange) {
  EditedHandle edited(SimProfile::DualBand);
  BSRef ref = edited.h.ref;
  // The pending name differs from the device's: changed, and no longer pending.
  bool changed = false;
  ASSERT_EQ(BSReadPropertyFromDevice(ref, MXPCode("syNm"), &changed), kMXPStatus_NoError);
  EXPECT_TRUE(changed);
  EXPECT_EQ(Text(ref, "syNm", eWhichValue_New), "<-5>");
  EXPECT_EQ(Text(ref, "syNm"), edited.name);
  // The same value again: unchanged; the other edit stays.
  ASSERT_EQ(BSReadPropertyFromDevice(ref, MXPCode("syNm"), &changed), kMXPStatus_NoError);
  EXPECT_FALSE(changed);
  int32_t channel = 0;
  EXPECT_EQ(BSGetPropertyInt(ref, "WiFi.radios.[0].raCh", &channel), kMXPStatus_NoError);
  EXPECT_EQ(channel, edited.channel);
  EXPECT_EQ(BSReadPropertyFromDevice(ref, 0, &changed), kMXPStatus_MissingOrWrongType);
  EXPECT_EQ(BSReadPropertyFromDevice(nullptr, MXPCode("syNm"), &changed), kMXPStatus_MissingOrWrongType);
  if (!edited.healthy.sim) return;
  // The device's name changed meanwhile.
  ASSERT_EQ(edited.healthy.sim->setProperty(MXPCode("syNm"), *String::create("Cellar")), kMXPStatus_NoError);
  ASSERT_EQ(BSReadPropertyFromDevice(ref, MXPCode("syNm"), &changed), kMXPStatus_NoError);
  EXPECT_TRUE(changed);
  EXPECT_EQ(Text(ref, "syNm"), "Cellar");
  // A property the device does not have: its error, nothing stored.
  EXPECT_EQ(BSReadPropertyFromDevice(ref, MXPCode("moVs"), &changed), kMXPStatus_Absent);
}

TEST(BSRefreshProperty, ARadioSettingKeepsTheOtherPendingRadioEdits) {
  EditedHandle edited(SimProfile::DualBand);
  BSRef ref = edited.h.ref;
  if (!BSHasFeature(ref, MXPCode("wiPL")) || Text(ref, "WiFi.radios.[1].raNm").front() == '<') {
    GTEST_SKIP() << "needs a device with two radios in \"WiFi\"";
  }
  const std::string otherName = Text(ref, "WiFi.radios.[1].raNm");
  ASSERT_EQ(BSSetPropertyCF(ref, "WiFi.radios.[0].raNm", String::create("Mine 5").get()), kMXPStatus_NoError);
  ASSERT_EQ(BSSetPropertyCF(ref, "WiFi.radios.[1].raNm", String::create("Mine").get()), kMXPStatus_NoError);
  std::string deviceName = Text(ref, "WiFi.radios.[0].raNm", eWhichValue_Original);
  if (edited.healthy.sim) {
    // The device renamed its 5 GHz network meanwhile.
    Ref<Dictionary> fixture = wb::testing::LoadDeviceFixture("basestation_dualband");
    ValuePtr wifi = wb::ValueDeepCopy(fixture->get("WiFi"), wb::Mutability::MutableContainers);
    wifi->asDictionary()->get("radios")->asArray()->at(0)->asDictionary()->set("raNm", String::create("Roof 5"));
    ASSERT_EQ(edited.healthy.sim->setProperty(MXPCode("WiFi"), *wifi), kMXPStatus_NoError);
    deviceName = "Roof 5";
  }

  ASSERT_EQ(BSRefreshProperty(ref, "WiFi.radios.[0].raNm"), kMXPStatus_NoError);
  EXPECT_EQ(Text(ref, "WiFi.radios.[0].raNm"), deviceName);  // the device's value
  EXPECT_EQ(Text(ref, "WiFi.radios.[0].raNm", eWhichValue_Original), deviceName);
  EXPECT_EQ(Text(ref, "WiFi.radios.[1].raNm"), "Mine");  // the other edits stay pending
  int32_t channel = 0;
  EXPECT_EQ(BSGetPropertyInt(ref, "WiFi.radios.[0].raCh", &channel), kMXPStatus_NoError);
  EXPECT_EQ(channel, edited.channel);
  EXPECT_EQ(Text(ref, "syNm"), "Attic");
  // The key derived from the edited name is the device's again, as the name is.
  ValuePtr key, deviceKey;
  ASSERT_EQ(BSCopyPropertyCF(ref, "WiFi.radios.[0].raWE", &key), kMXPStatus_NoError);
  ASSERT_EQ(BSCopyPropertyCFOrig(ref, "WiFi.radios.[0].raWE", &deviceKey), kMXPStatus_NoError);
  EXPECT_TRUE(key->equals(*deviceKey));

  // Refreshing the last edited radio settings leaves no radio edit pending.
  ASSERT_EQ(BSRefreshProperty(ref, "WiFi.radios.[1].raNm"), kMXPStatus_NoError);
  ASSERT_EQ(BSRefreshPropertyByCode(ref, MXPCode("raCh")), kMXPStatus_NoError);
  EXPECT_EQ(Text(ref, "WiFi.radios.[1].raNm"), otherName);
  ValuePtr pending;
  EXPECT_EQ(BSCopyPropertyCFNew(ref, "WiFi", &pending), kMXPStatus_Absent);
}

TEST(BSRefreshProperty, OtherSettingsAndRefusals) {
  EditedHandle edited(SimProfile::DualBand);
  BSRef ref = edited.h.ref;
  ASSERT_EQ(BSRefreshPropertyByCode(ref, MXPCode("syNm")), kMXPStatus_NoError);
  EXPECT_EQ(Text(ref, "syNm"), edited.name);
  EXPECT_EQ(Text(ref, "syNm", eWhichValue_New), "<-5>");
  EXPECT_EQ(BSRefreshProperty(ref, "zzzz"), kMXPStatus_Absent);
  EXPECT_EQ(BSRefreshProperty(ref, ""), kMXPStatus_MissingOrWrongType);
  EXPECT_EQ(BSRefreshProperty(nullptr, "syNm"), kMXPStatus_MissingOrWrongType);
  if (!edited.healthy.sim) return;
  ASSERT_EQ(edited.healthy.sim->setProperty(MXPCode("syNm"), *String::create("Cellar")), kMXPStatus_NoError);
  ASSERT_EQ(BSRefreshPropertyByCode(ref, MXPCode("syNm")), kMXPStatus_NoError);
  EXPECT_EQ(Text(ref, "syNm"), "Cellar");
  // A setting the device does not have (its capability is missing) is not read.
  const PropertyInfo* missing = nullptr;
  for (const PropertyInfo& row : PropertyInfoTable()) {
    if (row.deviceCode && row.requiredFeature && !BaseStation::IsRadioCode(row.code) &&
        !BSIsPropertyAvailable(ref, row.code)) {
      missing = &row;
      break;
    }
  }
  ASSERT_NE(missing, nullptr);
  const size_t before = edited.healthy.sim->requests().size();
  EXPECT_EQ(BSRefreshPropertyByCode(ref, missing->code), kMXPStatus_NoError);
  EXPECT_EQ(edited.healthy.sim->requests().size(), before);
}

}  // namespace
