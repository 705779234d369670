// A write by each method, then the commit, the device's restart and a new
// read, on the same handle and on a fresh one: the device serves what was
// written, and both handles hold it as the device's values.
//
// Against a simulator started by hand: start it with a device fixture or a
// profile, e.g.
//   build/dev/testing/basestation_sim/wavebox-basestation-sim --password PW --profile dualband
// then run
//   WB_SIM_PORT=PORT WB_SIM_PASSWORD=PW build/dev/device/bsref/device_bsref_write_tests
// (WB_SIM_ADDRESS, loopback only, defaults to 127.0.0.1). The device is then
// written by the method its capabilities choose and read back; what the
// device recorded is looked at only in a simulator of the test's own. The
// writes change the device: the read tests, which compare it with its
// fixture, want one started afresh.
#include "device/bsref/bsref.h"

#include "device/bsref/bsref_device_test_support.h"
#include "device/bsref/bsref_internal.h"
#include "device/mxp/mxp_property_table.h"
#include "host/runtime/clock.h"
#include "testing/basestation_sim/simulated_device.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace {

using wb::Dictionary;
using wb::Ref;
using wb::String;
using wb::ValuePtr;
using wb::testing::SimProfileInfo;
using wb::testing::SimRequest;
using wb::testing::Text;

constexpr int kBound = 10000;  // ms: no step of a test on loopback takes nearly this long

enum class Method { MinimalRestart, DirtyType, Full };

Method MethodOf(BSRef ref) {
  if (BSHasFeature(ref, MXPCode("minr"))) return Method::MinimalRestart;
  return BSHasFeature(ref, MXPCode("drTY")) ? Method::DirtyType : Method::Full;
}

// The settings a test writes, each to a value the device does not hold yet
// (so that a second run against a device started by hand changes it again).
struct Edit {
  const char* path;
  std::string value;
};

std::vector<Edit> Edits(BSRef ref) {
  std::vector<Edit> edits;
  auto edit = [&](const char* path, const char* first, const char* second) {
    const std::string now = Text(ref, path);
    // The device has no such setting; an empty pass phrase: the radio's security takes none.
    if (now.empty() || now.front() == '<') return;
    edits.push_back({path, now == first ? second : first});
  };
  edit("syNm", "Written Base", "Written Again");
  edit("WiFi.radios.[0].raNm", "Written Net", "Written Net 2");
  edit("WiFi.radios.[0].raCr", "written-pass-phrase", "written-pass-phrase-2");
  return edits;
}

// A read once the device serves again: a device that restarts refuses the
// connection, or drops it, meanwhile.
MXPStatus ReadWhenBack(BSRef ref) {
  MXPStatus status = kMXPStatus_NoError;
  for (int attempt = 0; attempt < kBound / 50; ++attempt) {
    status = BSReadConfiguration(ref, nullptr, false);
    if (status != ECONNREFUSED && status != kMXPStatus_ConnectionFailed) break;
    Clock_SleepFor(std::chrono::milliseconds(50));
  }
  return status;
}

void ExpectWritten(BSRef ref, const std::vector<Edit>& edits) {
  bool done = false;
  ASSERT_EQ(BSHasReadSettings(ref, &done), kMXPStatus_NoError);
  EXPECT_TRUE(done);
  bool dirty = true;
  ASSERT_EQ(BSIsDirty(ref, &dirty), kMXPStatus_NoError);
  EXPECT_FALSE(dirty);
  for (const Edit& edit : edits) {
    EXPECT_EQ(Text(ref, edit.path, eWhichValue_Original), edit.value) << edit.path;
  }
}

// What the device recorded of the write: the requests of the method.
void ExpectRecordedMethod(const wb::testing::SimulatedDevice& d, Method method, const char* restart) {
  const std::vector<SimRequest> calls = d.requests(kMXPCommand_RemoteProcedureCall);
  const std::vector<SimRequest> sets = d.requests(kMXPCommand_SetProperties);
  if (method == Method::MinimalRestart) {
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].function, "mxpd.parseDirtyPlist");
    EXPECT_EQ(calls[1].function, "mxpd.setDirtyPlist");
    EXPECT_TRUE(sets.empty());
    EXPECT_EQ(d.sim.restartCount(), 0);  // a minimal restart keeps the connections
    return;
  }
  EXPECT_TRUE(calls.empty());
  ASSERT_EQ(sets.size(), 1u);
  const auto& elements = sets[0].elements;
  if (method == Method::DirtyType) {
    ASSERT_EQ(elements.size(), 1u);
    EXPECT_EQ(elements[0].code, MXPCode("drTY"));
  } else {
    ASSERT_GE(elements.size(), 3u);
    EXPECT_EQ(elements[elements.size() - 2].code, MXPCode("mxFN"));
    MXPPropertyCode code = 0;
    ASSERT_EQ(MXPPropertyCode_FromCString(restart, -1, &code), kMXPStatus_NoError);
    EXPECT_EQ(elements.back().code, code);
  }
  EXPECT_TRUE(d.sim.waitForRestart(1, kBound));
}

void WriteCommitAndReadBack(wb::testing::SimulatedDevice& d, Method method, const char* restart) {
  ASSERT_EQ(MethodOf(d.ref), method);
  const std::vector<Edit> edits = Edits(d.ref);
  ASSERT_FALSE(edits.empty());
  for (const Edit& edit : edits) {
    ASSERT_EQ(BSSetPropertyCF(d.ref, edit.path, String::create(edit.value).get()), kMXPStatus_NoError) << edit.path;
  }
  bool minimal = false;
  ASSERT_EQ(BSWriteWithMinimalRestart(d.ref, &minimal, nullptr), kMXPStatus_NoError);
  EXPECT_EQ(minimal, method == Method::MinimalRestart);
  if (d.own()) ExpectRecordedMethod(d, method, restart);
  ASSERT_EQ(BSCommitChanges(d.ref), kMXPStatus_NoError);

  // The same handle reads the device afresh.
  ASSERT_EQ(ReadWhenBack(d.ref), kMXPStatus_NoError);
  ExpectWritten(d.ref, edits);
  // So does a fresh one.
  std::string address, password;
  ASSERT_EQ(BSGetConnectionTarget(d.ref->model, &address, &password), kMXPStatus_NoError);
  int32_t product = 0;
  ASSERT_EQ(BSGetPropertyIntByCode(d.ref, MXPCode("syWV"), &product), kMXPStatus_NoError);
  wb::testing::DeviceHandle fresh;
  wb::testing::OpenDeviceHandle(&fresh, address, password, product);
  ASSERT_EQ(ReadWhenBack(fresh.ref), kMXPStatus_NoError);
  ExpectWritten(fresh.ref, edits);
}

TEST(BSWriteThenRead, TheDeviceServesWhatEachMethodWrote) {
  if (wb::testing::External()) {
    wb::testing::SimulatedDevice d;
    ASSERT_EQ(d.initAt(*wb::testing::External()), kMXPStatus_NoError);
    WriteCommitAndReadBack(d, MethodOf(d.ref), nullptr);
    return;
  }
  struct Case {
    const char* name;
    const char* fixture;
    std::initializer_list<const char*> features;
    Method method;
    const char* restart;  // the command that ends a full write
  } cases[] = {
      {"minr", "basestation_dualband", {"minr", "RsIN"}, Method::MinimalRestart, nullptr},
      {"drTY", "basestation_wipl", {"drTY"}, Method::DirtyType, nullptr},
      {"full, radios in WiFi", "basestation_wipl", {}, Method::Full, "mxRB"},
      {"full, two radios", "basestation_dualband", {"RsIN"}, Method::Full, "mxRI"},
      {"full, legacy radio settings", "basestation_legacy", {}, Method::Full, "mxRB"},
      {"full, stored profiles", "basestation_product102", {}, Method::Full, "mxRB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    wb::testing::SimConfig config;
    config.restartMs = 100;
    wb::testing::SimulatedDevice d(config);
    ASSERT_EQ(d.init(c.fixture, c.features), kMXPStatus_NoError);
    WriteCommitAndReadBack(d, c.method, c.restart);
  }
}

MXPPropertyCode CodeOf(const std::string& text) {
  MXPPropertyCode code = 0;
  EXPECT_EQ(MXPPropertyCode_FromCString(text.c_str(), -1, &code), kMXPStatus_NoError) << text;
  return code;
}

// What every write sets on its own: the writer's identity and version, the
// device clock and change time, the time zone and the stored profiles.
bool IsSetByEveryWrite(const std::string& code) {
  for (const char* own : {"lcVs", "lcVr", "WBVs", "ctim", "time", "timz", "Prof"}) {
    if (code == own) return true;
  }
  return false;
}

// A device of each profile renamed and written by the method it takes: the
// device keeps every other setting it stores byte for byte, and a fresh
// handle reads each of them as the first one did.
TEST(BSWriteThenRead, ARenameChangesNoOtherSetting) {
  SKIP_WITH_EXTERNAL_SIMULATOR("looks at what the device stores");
  for (const SimProfileInfo& profile : wb::testing::SimProfiles()) {
    SCOPED_TRACE(profile.name);
    wb::testing::SimConfig config = wb::testing::ProfileConfig(profile.profile);
    config.restartMs = 100;
    auto sim = wb::testing::StartProfile(profile.profile, config);
    const Ref<Dictionary> served = wb::testing::SimProfile_CopyProperties(profile.profile);
    std::map<std::string, std::vector<uint8_t>> stored;
    for (const Dictionary::Entry& entry : *served) {
      const std::string code = entry.key->asString()->str();
      stored[code] = sim->propertyBytes(CodeOf(code));
    }
    wb::testing::DeviceHandle first;
    wb::testing::OpenDeviceHandle(&first, *sim, profile.profile);
    ASSERT_EQ(BSReadConfiguration(first.ref, nullptr, false), kMXPStatus_NoError);
    Ref<Dictionary> before;
    ASSERT_EQ(BSCopySupportedOriginalSettings(first.ref, &before), kMXPStatus_NoError);

    ASSERT_EQ(BSSetPropertyCF(first.ref, "syNm", String::create("Renamed Base").get()), kMXPStatus_NoError);
    ASSERT_EQ(BSWriteWithMinimalRestart(first.ref, nullptr, nullptr), kMXPStatus_NoError);
    ASSERT_EQ(BSCommitChanges(first.ref), kMXPStatus_NoError);
    // The device restarts after every write but a minimal one: read it once it is back.
    if (MethodOf(first.ref) != Method::MinimalRestart) {
      ASSERT_TRUE(sim->waitForRestart(1, kBound));
    }

    wb::testing::DeviceHandle fresh;
    wb::testing::OpenDeviceHandle(&fresh, *sim, profile.profile);
    ASSERT_EQ(ReadWhenBack(fresh.ref), kMXPStatus_NoError);
    EXPECT_EQ(Text(fresh.ref, "syNm", eWhichValue_Original), "Renamed Base");
    for (const auto& [code, bytes] : stored) {
      if (code == "syNm" || IsSetByEveryWrite(code)) continue;
      EXPECT_EQ(sim->propertyBytes(CodeOf(code)), bytes) << code;
    }
    Ref<Dictionary> after;
    ASSERT_EQ(BSCopySupportedOriginalSettings(fresh.ref, &after), kMXPStatus_NoError);
    for (const Dictionary::Entry& entry : *before) {
      const std::string code = entry.key->asString()->str();
      if (code == "syNm" || IsSetByEveryWrite(code)) continue;
      const wb::Value* read = after->get(code);
      EXPECT_TRUE(read && read->equals(*entry.value)) << code;
    }
  }
}

// On a device that keeps its radio settings as separate properties, an
// edit by code alone (or at a path of its code alone) reaches the device:
// the synchronisation from "WiFi" before the write carries it into "WiFi"
// rather than putting the device's value back over it.
TEST(BSWriteThenRead, EditsByCodeOfALegacyRadioReachTheDevice) {
  SKIP_WITH_EXTERNAL_SIMULATOR("looks at what the device stores");
  using wb::testing::SimProfile;
  wb::testing::SimConfig config = wb::testing::ProfileConfig(SimProfile::Legacy);
  config.restartMs = 100;
  auto sim = wb::testing::StartProfile(SimProfile::Legacy, config);
  wb::testing::DeviceHandle handle;
  wb::testing::OpenDeviceHandle(&handle, *sim, SimProfile::Legacy);
  ASSERT_EQ(BSReadConfiguration(handle.ref, nullptr, false), kMXPStatus_NoError);
  ASSERT_EQ(BSSetPropertyIntByCode(handle.ref, MXPCode("raCh"), 11), kMXPStatus_NoError);
  ASSERT_EQ(BSSetPropertyCFByCode(handle.ref, MXPCode("raNm"), String::create("Edited Net").get()), kMXPStatus_NoError);
  ASSERT_EQ(BSSetPropertyCF(handle.ref, "bsSK", String::create("edited-pass-phrase").get()), kMXPStatus_NoError);
  EXPECT_EQ(Text(handle.ref, "bsSK"), "edited-pass-phrase");
  ASSERT_EQ(BSWriteWithMinimalRestart(handle.ref, nullptr, nullptr), kMXPStatus_NoError);
  ASSERT_EQ(BSCommitChanges(handle.ref), kMXPStatus_NoError);
  ASSERT_TRUE(sim->waitForRestart(1, kBound));

  auto storedText = [&](const char* code) {
    const std::vector<uint8_t> bytes = sim->propertyBytes(CodeOf(code));
    return std::string(bytes.begin(), bytes.end());
  };
  EXPECT_EQ(sim->propertyBytes(MXPCode("raCh")), (std::vector<uint8_t>{0, 0, 0, 11}));
  EXPECT_EQ(storedText("raNm"), "Edited Net");
  EXPECT_EQ(storedText("raCr"), "edited-pass-phrase");
  wb::testing::DeviceHandle fresh;
  wb::testing::OpenDeviceHandle(&fresh, *sim, SimProfile::Legacy);
  ASSERT_EQ(ReadWhenBack(fresh.ref), kMXPStatus_NoError);
  int32_t channel = 0;
  ASSERT_EQ(BSGetPropertyInt(fresh.ref, "WiFi.radios.[0].raCh", &channel), kMXPStatus_NoError);
  EXPECT_EQ(channel, 11);
  EXPECT_EQ(Text(fresh.ref, "WiFi.radios.[0].raNm"), "Edited Net");
}

// An edit of radio 0's channel, network name and pass phrase by their codes
// alone, on a device of each profile, then a write with a rename and a read
// on a fresh handle: a device that keeps its radio settings as separate
// properties gets the edits; on one that keeps them only in "WiFi" each
// edit fails at once, nothing of it is pending, and the device keeps its
// radio as it was.
TEST(BSWriteThenRead, EditsByTheCodeOfARadioSettingReachTheDeviceOrFailAtOnce) {
  SKIP_WITH_EXTERNAL_SIMULATOR("reads the device of each profile afresh");
  for (const SimProfileInfo& profile : wb::testing::SimProfiles()) {
    SCOPED_TRACE(profile.name);
    wb::testing::SimConfig config = wb::testing::ProfileConfig(profile.profile);
    config.restartMs = 100;
    auto sim = wb::testing::StartProfile(profile.profile, config);
    wb::testing::DeviceHandle handle;
    wb::testing::OpenDeviceHandle(&handle, *sim, profile.profile);
    ASSERT_EQ(BSReadConfiguration(handle.ref, nullptr, false), kMXPStatus_NoError);
    const bool separate = !BSHasFeature(handle.ref, MXPCode("wiPL"));
    int32_t channel = 0;
    ASSERT_EQ(BSGetPropertyInt(handle.ref, "WiFi.radios.[0].raCh", &channel), kMXPStatus_NoError);
    const int32_t edited = channel == 11 ? 6 : 11;
    const std::string name = Text(handle.ref, "WiFi.radios.[0].raNm");
    const std::string passPhrase = Text(handle.ref, "WiFi.radios.[0].raCr");
    const MXPStatus expected = separate ? kMXPStatus_NoError : kMXPStatus_Unsupported;
    EXPECT_EQ(BSSetPropertyIntByCode(handle.ref, MXPCode("raCh"), edited), expected);
    EXPECT_EQ(BSSetPropertyCFByCode(handle.ref, MXPCode("raNm"), String::create("Edited Net").get()), expected);
    // Product 102's radio takes no pass phrase.
    const bool secured = !passPhrase.empty();
    if (secured) { EXPECT_EQ(BSSetPropertyCF(handle.ref, "bsSK", String::create("edited-pass-phrase").get()), expected); }
    if (!separate) {
      bool dirty = true;
      ASSERT_EQ(BSIsDirty(handle.ref, &dirty), kMXPStatus_NoError);
      EXPECT_FALSE(dirty);
    }
    ASSERT_EQ(BSSetPropertyCF(handle.ref, "syNm", String::create("Renamed Base").get()), kMXPStatus_NoError);
    ASSERT_EQ(BSWriteWithMinimalRestart(handle.ref, nullptr, nullptr), kMXPStatus_NoError);
    ASSERT_EQ(BSCommitChanges(handle.ref), kMXPStatus_NoError);
    if (MethodOf(handle.ref) != Method::MinimalRestart) {
      ASSERT_TRUE(sim->waitForRestart(1, kBound));
    }

    wb::testing::DeviceHandle fresh;
    wb::testing::OpenDeviceHandle(&fresh, *sim, profile.profile);
    ASSERT_EQ(ReadWhenBack(fresh.ref), kMXPStatus_NoError);
    EXPECT_EQ(Text(fresh.ref, "syNm"), "Renamed Base");
    int32_t read = 0;
    ASSERT_EQ(BSGetPropertyInt(fresh.ref, "WiFi.radios.[0].raCh", &read), kMXPStatus_NoError);
    EXPECT_EQ(read, separate ? edited : channel);
    EXPECT_EQ(Text(fresh.ref, "WiFi.radios.[0].raNm"), separate ? "Edited Net" : name);
    if (secured) {
      EXPECT_EQ(Text(fresh.ref, "WiFi.radios.[0].raCr"), separate ? "edited-pass-phrase" : passPhrase);
    }
  }
}

}  // namespace
