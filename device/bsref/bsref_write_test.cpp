// Writes through a device handle against the simulated base station on
// loopback, as the device recorded them: the two device functions of a
// minimal restart, the encoded changed settings, the full set stream, the
// restart that follows, and the failures a write may meet.
//
// Against a simulator started by hand (see bsref_write_read_test.cpp), the
// tests that look at what the device recorded, or need a fault or a scripted
// answer of it, are skipped; the others write to that device.
#include "device/bsref/bsref.h"

#include "core/log/log.h"
#include "core/values/cfl_binary.h"
#include "device/basestation/time_zone.h"
#include "device/bsref/bsref_device_test_support.h"
#include "device/bsref/bsref_internal.h"
#include "device/mxp/mxp_client_requests.h"
#include "device/mxp/mxp_property_table.h"
#include "device/mxp/mxp_value_codec.h"
#include "host/syslog/system_log.h"
#include "testing/basestation_sim/simulated_device.h"
#include "testing/fixtures/secret_forms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <initializer_list>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using wb::Array;
using wb::Data;
using wb::Dictionary;
using wb::Ref;
using wb::String;
using wb::ValuePtr;
using wb::testing::BaseStationSim;
using wb::testing::SimConfig;
using wb::testing::SimFault;
using wb::testing::SimParseAnswer;
using wb::testing::SimRequest;

// The simulator's own password: the full-write test gives it to a client of its own to read the
// device back, and the fault cases put it, or a wrong one, into the handle.
constexpr const char* kPassword = "admin-password";
constexpr int kBound = 10000;  // ms: no step of a test on loopback takes nearly this long

// A text that is no valid code is recorded as a test failure, but the test goes on. An ASSERT
// cannot stand here, because the function returns a value.
MXPPropertyCode Code(const char* text) {
  MXPPropertyCode code = 0;
  EXPECT_EQ(MXPPropertyCode_FromCString(text, -1, &code), 0) << text;
  return code;
}

// Five bytes hold the four characters of the code and the terminating zero. Only failure messages
// use the result.
std::string CodeText(MXPPropertyCode code) {
  char text[5];
  MXPPropertyCode_ToCString(code, text);
  return text;
}

std::string Text(const wb::Value* value) {
  return value && value->asString() ? value->asString()->str() : std::string("<none>");
}

constexpr const char* kRecorded = "looks at what the device recorded, so needs a simulator of its own";

// The simulated device and its handle, with the pending change of a path.
struct Device : wb::testing::SimulatedDevice {
  using SimulatedDevice::SimulatedDevice;

  ::testing::AssertionResult init(const char* fixture, std::initializer_list<const char*> features = {}) {
    // The fixture's name goes along as the label, so a failed start tells which device could not
    // be served.
    return result(SimulatedDevice::init(fixture, features), fixture);
  }
  // The device started by hand when the environment names one, else one
  // of the test's own serving the fixture.
  ::testing::AssertionResult open(const char* fixture, std::initializer_list<const char*> features = {}) {
    if (auto target = wb::testing::External()) return result(initAt(*target), target->address.c_str());
    return init(fixture, features);
  }
  // Turns a status into an assertion result, so that ASSERT_TRUE around init or open prints the
  // device and the status rather than a bare "false".
  static ::testing::AssertionResult result(MXPStatus status, const char* device) {
    if (status == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << device << " cannot be served and read: " << status;
  }

  std::string pending(const char* path) const {
    ValuePtr value;
    return BSCopyPropertyCFNew(ref, path, &value) == 0 ? Text(value.get()) : std::string("<no change>");
  }
};

// Walks from a "WiFi" value to its first radio and gives null as soon as a level is missing or of
// another type; the count is checked before entry 0 is taken. The result points into the value
// passed and lives no longer than it, so a caller that passes a temporary must finish with the
// radio in the same expression.
const wb::Dictionary* FirstRadio(const wb::Value* wifi) {
  const Dictionary* settings = wifi ? wifi->asDictionary() : nullptr;
  const wb::Value* radios = settings ? settings->get("radios") : nullptr;
  const wb::Value* first = radios && radios->asArray() && radios->asArray()->count() ? radios->asArray()->at(0) : nullptr;
  return first ? first->asDictionary() : nullptr;
}

// Asks the library for the identity, so the expected "lcVs" follows the program's version instead
// of a literal in the tests. The buffer starts zeroed and so is a terminated string even when
// nothing is written to it.
std::string WriterIdentity() {
  char identity[16] = {};
  EXPECT_EQ(CopyClientVersionString(identity, sizeof(identity)), 0);
  return identity;
}

TEST(BSWriteWithMinimalRestart, AsksTheDeviceFirstAndSendsTheChangesInTheDevicesForm) {
  SKIP_WITH_EXTERNAL_SIMULATOR(kRecorded);
  Device d;
  // "minr" wins over "drTY".
  ASSERT_TRUE(d.init("basestation_dualband", {"minr", "drTY", "RsIN"}));
  // Both edits lie inside the one "WiFi" setting, so the device gets them together in a single
  // changed value.
  ASSERT_EQ(BSSetPropertyCF(d.ref, "WiFi.radios.[0].raNm", String::create("Renamed Net").get()), 0);
  ASSERT_EQ(BSSetPropertyCF(d.ref, "WiFi.radios.[0].raCr", String::create("new-radio-pass").get()), 0);

  bool minimal = false;
  Ref<Array> interruptions;
  ASSERT_EQ(BSWriteWithMinimalRestart(d.ref, &minimal, &interruptions), 0);
  EXPECT_TRUE(minimal);
  ASSERT_TRUE(interruptions);
  ASSERT_EQ(interruptions->count(), 1u);
  EXPECT_EQ(Text(interruptions->at(0)), "wifi");

  // A minimal restart goes through device functions alone. The order of the two calls matters: the
  // first asks the device what the changes would interrupt, the second applies them.
  EXPECT_TRUE(d.requests(kMXPCommand_SetProperties).empty());
  const std::vector<SimRequest> calls = d.requests(kMXPCommand_RemoteProcedureCall);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].function, "mxpd.parseDirtyPlist");
  EXPECT_EQ(calls[1].function, "mxpd.setDirtyPlist");
  const wb::Value* parsed = calls[0].inputs->get("drTY");
  const wb::Value* applied = calls[1].inputs->get("drTY");
  ASSERT_TRUE(parsed && parsed->asDictionary() && applied);
  // The device must be asked about exactly the changes that are then applied; otherwise its
  // verdict would hold for something else.
  EXPECT_TRUE(parsed->equals(*applied));
  const wb::Value* allow = calls[1].inputs->get("allowMinimal");
  EXPECT_TRUE(allow && allow->asBoolean() && allow->asBoolean()->value());
  const Dictionary* dirty = parsed->asDictionary();
  // No edit of the test touched "lcVs" or "lcVr": the write adds them to the changed settings by
  // itself.
  EXPECT_EQ(Text(dirty->get("lcVs")), WriterIdentity());
  EXPECT_TRUE(dirty->get("lcVr") && dirty->get("lcVr")->asNumber() &&
              dirty->get("lcVr")->asNumber()->int64Value() == kBSClientVersionNumber);
  // The radios travel in the device's form: the pass phrase as data.
  const Dictionary* radio = FirstRadio(dirty->get("WiFi"));
  ASSERT_TRUE(radio);
  EXPECT_EQ(Text(radio->get("raNm")), "Renamed Net");
  // The edit above was given as a string, the model's form. Here it must have become raw bytes,
  // while the network name beside it stays a string.
  const wb::Value* passphrase = radio->get("raCr");
  ASSERT_TRUE(passphrase && passphrase->asData()) << "the pass phrase went in the model's form";
  EXPECT_EQ(std::string(passphrase->asData()->vector().begin(), passphrase->asData()->vector().end()), "new-radio-pass");

  // The new name is already in the device's store although it has not restarted, which is the
  // point of this method.
  EXPECT_EQ(d.sim.restartCount(), 0);
  EXPECT_EQ(Text(FirstRadio(d.stored("WiFi").get())->get("raNm")), "Renamed Net");
  // The write alone leaves the edits pending. The commit makes them the handle's original values,
  // so afterwards nothing is dirty and the original name reads "Renamed Net".
  ASSERT_EQ(BSCommitChanges(d.ref), 0);
  bool dirtyAfter = true;
  ASSERT_EQ(BSIsDirty(d.ref, &dirtyAfter), 0);
  EXPECT_FALSE(dirtyAfter);
  ValuePtr name;
  ASSERT_EQ(BSCopyPropertyCFOrig(d.ref, "WiFi.radios.[0].raNm", &name), 0);
  EXPECT_EQ(Text(name.get()), "Renamed Net");
}

TEST(BSWriteWithMinimalRestart, TheDevicesVerdictDecidesTheRestart) {
  SKIP_WITH_EXTERNAL_SIMULATOR("needs scripted answers of the device");
  // Each row pairs the device's scripted answer to the question with what the caller gets back and
  // what the device does. With NoResult, for instance, the write stops after one call, fails with
  // NotFound and restarts nothing.
  struct Case {
    SimParseAnswer answer;
    MXPStatus status;
    bool minimal;
    bool interruptionsGiven;  // an empty list
    size_t calls;             // device functions called
    int restarts;
  } cases[] = {
      // A setting other than a radio's: minimal, nothing interrupted.
      {SimParseAnswer::ByRule, 0, true, true, 2, 0},
      {SimParseAnswer::NotMinimal, 0, false, false, 2, 1},
      // The device has applied the changes: success, with an empty list.
      {SimParseAnswer::MinimalWithoutInterruptions, 0, true, true, 2, 0},
      // Without a verdict nothing is applied.
      {SimParseAnswer::NoResult, kMXPStatus_NotFound, false, false, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.answer));
    SimConfig config;
    config.parseAnswer = c.answer;
    Device d(config);
    ASSERT_TRUE(d.init("basestation_dualband", {"minr"}));
    ASSERT_EQ(BSSetPropertyCFByCode(d.ref, MXPCode("syNm"), String::create("Attic").get()), 0);
    // Both outputs start as the opposite of what may be expected: the flag is inverted and the
    // list is not null. A write that leaves them untouched therefore fails the test, and where no
    // list is due the write has to clear the caller's pointer.
    bool minimal = !c.minimal;
    Ref<Array> interruptions = Array::create();
    EXPECT_EQ(BSWriteWithMinimalRestart(d.ref, &minimal, &interruptions), c.status);
    EXPECT_EQ(minimal, c.minimal);
    EXPECT_EQ(bool(interruptions), c.interruptionsGiven);
    if (interruptions) { EXPECT_EQ(interruptions->count(), 0u); }
    EXPECT_EQ(d.requests(kMXPCommand_RemoteProcedureCall).size(), c.calls);
    // The wait gives an expected restart time to happen, and the exact count after it rules out a
    // further one.
    EXPECT_TRUE(d.sim.waitForRestart(c.restarts, kBound));
    EXPECT_EQ(d.sim.restartCount(), c.restarts);
    // "Dual Band" is the name the fixture came with, so the row without a verdict shows that the
    // device kept it. The edit is still pending in all four rows, since a write never commits by
    // itself here.
    EXPECT_EQ(Text(d.stored("syNm").get()), c.status == 0 ? "Attic" : "Dual Band");
    EXPECT_EQ(d.pending("syNm"), "Attic");
  }
}

TEST(BSWriteDirtyTypeProperties, SendsTheChangedSettingsAsOneElementWithClockAndIdentity) {
  SKIP_WITH_EXTERNAL_SIMULATOR(kRecorded);
  SimConfig config;
  // The test writes twice to the same device, so the restart between the writes is kept short.
  config.restartMs = 100;
  Device d(config);
  ASSERT_TRUE(d.init("basestation_wipl", {"drTY"}));
  bool minimal = true;
  // Nothing changed: the clock and the writer identity still go.
  ASSERT_EQ(BSWriteWithMinimalRestart(d.ref, &minimal, nullptr), 0);
  EXPECT_FALSE(minimal);
  // A restarting device refuses connections, so the second write must not begin before this
  // restart is done with.
  ASSERT_TRUE(d.sim.waitForRestart(1, kBound));
  ASSERT_EQ(BSSetPropertyCFByCode(d.ref, MXPCode("syNm"), String::create("Cellar").get()), 0);
  ASSERT_EQ(BSWriteWithMinimalRestart(d.ref, &minimal, nullptr), 0);
  ASSERT_TRUE(d.sim.waitForRestart(2, kBound));

  const std::vector<SimRequest> sets = d.requests(kMXPCommand_SetProperties);
  ASSERT_EQ(sets.size(), 2u);
  EXPECT_TRUE(d.requests(kMXPCommand_RemoteProcedureCall).empty());
  for (size_t i = 0; i < sets.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(sets[i].elements.size(), 1u);
    EXPECT_EQ(sets[i].elements[0].code, MXPCode("drTY"));
    const wb::Value* decoded = sets[i].elements[0].decoded.get();
    ASSERT_TRUE(decoded && decoded->asDictionary());
    const Dictionary* changed = decoded->asDictionary();
    EXPECT_TRUE(changed->get("ctim") && changed->get("ctim")->asNumber());
    EXPECT_EQ(Text(changed->get("lcVs")), WriterIdentity());
    // The first write was made before any edit and so carries no name; only the second, at index
    // 1, has "syNm".
    EXPECT_EQ(changed->get("syNm") != nullptr, i == 1);
  }
  // The device has taken the single element apart: the settings packed in it are now stored under
  // their own codes.
  EXPECT_EQ(Text(d.stored("syNm").get()), "Cellar");
  EXPECT_EQ(Text(d.stored("lcVs").get()), WriterIdentity());
}

// The codes of a set request's elements, in order.
std::vector<MXPPropertyCode> Codes(const SimRequest& request) {
  std::vector<MXPPropertyCode> codes;
  for (const auto& element : request.elements) codes.push_back(element.code);
  return codes;
}

bool Contains(const std::vector<MXPPropertyCode>& codes, const char* code) {
  return std::find(codes.begin(), codes.end(), Code(code)) != codes.end();
}

TEST(BSWriteAllProperties, SendsEveryWritableSettingThenFinishesAndRestarts) {
  SKIP_WITH_EXTERNAL_SIMULATOR(kRecorded);
  // The last column is the command that must end the stream. It follows the device's features:
  // "mxRI" where "RsIN" is offered, "mxRB" where it is not.
  struct Case {
    const char* fixture;
    std::initializer_list<const char*> features;
    const char* restart;
  } cases[] = {
      {"basestation_wipl", {}, "mxRB"},
      {"basestation_legacy", {"RsIN"}, "mxRI"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    SimConfig config;
    config.restartMs = 100;
    Device d(config);
    ASSERT_TRUE(d.init(c.fixture, c.features));
    // Taken from the device's features rather than from the fixture's name. Without "wiPL" the
    // radio settings are separate properties, and the checks below turn round accordingly.
    const bool legacy = !BSHasFeature(d.ref, MXPCode("wiPL"));
    ASSERT_EQ(BSSetPropertyCFByCode(d.ref, MXPCode("syNm"), String::create("Garden").get()), 0);
    // The edit is made at the "WiFi" path on both devices. On the legacy one the write has to
    // carry it over into the separate "raNm", which is checked in the device's store at the end.
    ASSERT_EQ(BSSetPropertyCF(d.ref, "WiFi.radios.[0].raNm", String::create("Garden Net").get()), 0);
    bool minimal = true;
    ASSERT_EQ(BSWriteWithMinimalRestart(d.ref, &minimal, nullptr), 0);
    EXPECT_FALSE(minimal);

    const std::vector<SimRequest> sets = d.requests(kMXPCommand_SetProperties);
    ASSERT_EQ(sets.size(), 1u);
    const std::vector<MXPPropertyCode> codes = Codes(sets[0]);
    // At least one setting must come before the two closing commands. The check also keeps the
    // index below, size minus two, from wrapping round on a short list.
    ASSERT_GE(codes.size(), 3u);
    EXPECT_EQ(codes[codes.size() - 2], MXPCode("mxFN"));
    EXPECT_EQ(codes.back(), Code(c.restart));
    // The radios go as the legacy settings only, or as "WiFi" only.
    EXPECT_EQ(Contains(codes, "WiFi"), !legacy);
    EXPECT_EQ(Contains(codes, "raNm"), legacy);
    EXPECT_EQ(Contains(codes, "raCr"), legacy);
    // The traffic controls, an encoded property list, were reported as nothing.
    if (!legacy) { EXPECT_FALSE(Contains(codes, "trCo")); }
    for (const auto& element : sets[0].elements) {
      // Every element sent must have a row in the property table, and its flags must be those of
      // the row.
      MXPPropertyInfo row{};
      ASSERT_EQ(MXPPropertyInfo_Lookup(element.code, &row), 0);
      EXPECT_EQ(element.flags, row.flags) << CodeText(element.code);
      // An encoded property list the device reported as nothing stays nothing.
      if (row.type == kMXPPropertyType_PropertyList) {
        // An element that could not be decoded has a null value and fails here as well.
        const wb::Value* decoded = element.decoded.get();
        EXPECT_TRUE(decoded && !((decoded->asDictionary() && decoded->asDictionary()->empty()) ||
                                 (decoded->asArray() && decoded->asArray()->count() == 0)))
            << CodeText(element.code);
      }
    }

    ASSERT_EQ(BSCommitChanges(d.ref), 0);
    ASSERT_TRUE(d.sim.waitForRestart(1, kBound));
    // The device serves what was written once it is back.
    MXPClientRef client = nullptr;
    // The name is read back with a client of its own, not through the handle, which already holds
    // "Garden" and would prove nothing about the device.
    ASSERT_EQ(MXPClientCreate(kMXPClientKind, 0, &client), 0);
    std::vector<uint8_t> bytes;
    EXPECT_EQ(MXPClientGetProperty(client, 0, kBound, d.sim.address().c_str(), kPassword, MXPCode("syNm"), &bytes), 0);
    // The read above is only an EXPECT, so the client is released even when that read fails.
    MXPClientRelease(client);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "Garden");
    if (legacy) {
      EXPECT_EQ(Text(d.stored("raNm").get()), "Garden Net");
    } else {
      EXPECT_EQ(Text(FirstRadio(d.stored("WiFi").get())->get("raNm")), "Garden Net");
    }
  }
}

TEST(BSWriteAllProperties, AValueThatCannotBeEncodedSendsNothing) {
  Device d;
  ASSERT_TRUE(d.open("basestation_wipl"));
  // Opening the device has made connections already, so the count is taken afterwards. An
  // unchanged count then shows that the write failed before it reached for the device.
  const int connections = d.sim.connectionCount();
  // An address the codec cannot put into its four bytes.
  ASSERT_EQ(BSSetPropertyCFByCode(d.ref, MXPCode("laIP"), String::create("999.1.2.3").get()), 0);
  // The setter took the address as plain text; its range is checked only when the write encodes
  // it. One byte holds at most 255, so 999 does not fit, and the whole write ends there instead of
  // leaving this one setting out.
  EXPECT_EQ(BSWriteAllProperties(d.ref), kMXPStatus_OutOfRange);
  EXPECT_EQ(d.sim.connectionCount(), connections);
}

TEST(BSWriteAllProperties, AChangedSettingThatCannotTakeTheDevicesFormFailsTheWrite) {
  Device d;
  ASSERT_TRUE(d.open("basestation_wipl"));
  if (!BSIsPropertyAvailable(d.ref, MXPCode("pmTa"))) GTEST_SKIP() << "needs a device with port mappings";
  const int connections = d.sim.connectionCount();
  // A port-mapping list whose entry is no record.
  Ref<Array> mappings = Array::create();
  // A proper entry is a dictionary with the PORT_MAP keys, as the next test builds it. The setter
  // accepts the bare string, and the conversion during the write is what refuses it.
  mappings->append(String::create("10.0.1.20:80"));
  ASSERT_EQ(BSSetPropertyCFByCode(d.ref, MXPCode("pmTa"), mappings.get()), 0);
  // A change the user made may not be dropped silently, so the write fails as a whole and nothing
  // is sent.
  EXPECT_EQ(BSWriteAllProperties(d.ref), kMXPStatus_Absent);
  EXPECT_EQ(d.sim.connectionCount(), connections);
}

TEST(BSWriteAllProperties, ASettingWhoseFormWasNotUnderstoodIsSentOnlyWhenChanged) {
  SKIP_WITH_EXTERNAL_SIMULATOR(kRecorded);
  Device d;
  ASSERT_TRUE(d.init("basestation_wipl"));
  // A port-mapping table of a version this program does not know.
  std::vector<uint8_t> table(16, 0);
  table[3] = 9;
  // Puts the table in as an original value, as a read would, so that the setting does not count as
  // changed by the user.
  ASSERT_EQ(d.ref->model->SetPropertyFromDevice(MXPCode("pmTa"), Data::create(table.data(), table.size()).get(),
                                                eWhichValue_Original),
            0);
  // The rest of the test rests on this: with a table that was understood, the first write would
  // have no reason to leave it out.
  ASSERT_FALSE(d.ref->model->IsDeviceFormUnderstood(MXPCode("pmTa")));
  ASSERT_EQ(BSWriteAllProperties(d.ref), 0);
  // Every full write restarts the device, and the second one needs it to accept connections again.
  ASSERT_TRUE(d.sim.waitForRestart(1, kBound));
  Ref<Dictionary> mapping = Dictionary::create();
  mapping->set("PORT_MAP_PRIV_IP", String::create("10.0.1.20"));
  mapping->set("PORT_MAP_PRIV_PORT", String::create("8080"));
  mapping->set("PORT_MAP_PUB_PORT", String::create("80"));
  Ref<Array> mappings = Array::create();
  mappings->append(mapping);
  ASSERT_EQ(BSSetPropertyCFByCode(d.ref, MXPCode("pmTa"), mappings.get()), 0);
  ASSERT_EQ(BSWriteAllProperties(d.ref), 0);
  const std::vector<SimRequest> sets = d.requests(kMXPCommand_SetProperties);
  ASSERT_EQ(sets.size(), 2u);
  // Sending back a value that was not understood could damage it, so the first write omits it. The
  // second carries the user's own list, whose form is known.
  EXPECT_FALSE(Contains(Codes(sets[0]), "pmTa"));
  EXPECT_TRUE(Contains(Codes(sets[1]), "pmTa"));
}

// A refused change fails the full write as the other methods fail, so that
// the caller commits nothing; a refused setting the user left as it was is
// only logged. Either refusal is logged with its code and status.
TEST(BSWriteAllProperties, ARefusedChangeFailsTheWriteAndARefusedUnchangedSettingIsLogged) {
  SKIP_WITH_EXTERNAL_SIMULATOR("needs a scripted refusal of the device");
  // The only edit below is to "syNm". Refusing "syNm" therefore refuses a change, while refusing
  // "syLo" refuses a setting that went along unchanged with the full write.
  struct Case {
    const char* refused;
    MXPStatus expected;
  } cases[] = {{"syNm", kMXPStatus_SizeOutOfRange}, {"syLo", kMXPStatus_NoError}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refused);
    SimConfig config;
    // Only this one property is refused; the request as a whole is still answered. The fault cases
    // further down use requestStatus to refuse a whole request instead.
    config.setStatuses[Code(c.refused)] = kMXPStatus_SizeOutOfRange;
    Device d(config);
    ASSERT_TRUE(d.init("basestation_wipl"));
    const std::string name = Text(d.stored("syNm").get());
    ASSERT_EQ(BSSetPropertyCFByCode(d.ref, MXPCode("syNm"), String::create("Loft").get()), 0);
    // The capture must be in place before the write, since the refusal is logged while the write
    // runs.
    SystemLogCapture log;
    ASSERT_EQ(LogUtils_ApplyConfigString("basestation_api:level=error"), 0);
    EXPECT_EQ(BSWriteWithMinimalRestart(d.ref, nullptr, nullptr), c.expected);
    // Logging is put back before the checks that follow, because a failing ASSERT leaves the test
    // at once and would carry the level into later tests.
    LogUtils_ApplyConfigString("basestation_api:level=off");
    LogUtils_ApplyConfigString(nullptr);
    const std::vector<SimRequest> sets = d.requests(kMXPCommand_SetProperties);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_TRUE(Contains(Codes(sets[0]), c.refused));
    // When "syNm" is refused the device keeps its old name; when only "syLo" is refused the new
    // name has arrived all the same. Nothing was committed, so "Loft" stays pending either way.
    EXPECT_EQ(Text(d.stored("syNm").get()), c.expected == 0 ? "Loft" : name);
    EXPECT_EQ(d.pending("syNm"), "Loft");
    // One error line is enough, but that same line must name the refused code in quotes and give
    // the status as the number -15.
    bool logged = false;
    for (const auto& line : log.lines()) {
      logged = logged || (line.type == SystemLogType::Error &&
                          line.text.find("'" + std::string(c.refused) + "'") != std::string::npos &&
                          line.text.find("-15") != std::string::npos);
    }
    EXPECT_TRUE(logged);
  }
}

TEST(BSWrite, EveryFaultGivesAClearStatusAndLeavesThePendingChanges) {
  // A row misbehaves in one of three ways: the connection or reply is damaged (fault), the device
  // answers the request with an error (requestStatus), or the handle holds a wrong password. The
  // features choose the write method, as in the tests above.
  struct Case {
    const char* name;
    std::initializer_list<const char*> features;  // none: the full write; "minr"; "drTY"
    SimFault fault;
    MXPStatus requestStatus;
    const char* password;
    MXPStatus expected;
  } cases[] = {
      {"full, dropped", {}, SimFault::DropConnection, 0, kPassword, kMXPStatus_ConnectionFailed},
      {"full, damaged header", {}, SimFault::BadHeaderChecksum, 0, kPassword, kMXPStatus_DeviceChecksum},
      {"full, refused", {}, SimFault::None, kMXPStatus_SizeOutOfRange, kPassword, kMXPStatus_SizeOutOfRange},
      {"full, long set reply", {}, SimFault::WrongSizeSetReply, 0, kPassword, kMXPStatus_WrongSize},
      {"full, wrong password", {}, SimFault::None, 0, "wrong-password", kMXPStatus_AuthRequired},
      {"minr, dropped", {"minr"}, SimFault::DropConnection, 0, kPassword, kMXPStatus_ConnectionFailed},
      {"minr, damaged header", {"minr"}, SimFault::BadHeaderChecksum, 0, kPassword, kMXPStatus_DeviceChecksum},
      {"minr, refused", {"minr"}, SimFault::None, kMXPStatus_DeviceNoMemory, kPassword, kMXPStatus_DeviceNoMemory},
      {"drTY, dropped", {"drTY"}, SimFault::DropConnection, 0, kPassword, kMXPStatus_ConnectionFailed},
      {"drTY, long set reply", {"drTY"}, SimFault::WrongSizeSetReply, 0, kPassword, kMXPStatus_WrongSize},
  };
  const bool external = bool(wb::testing::External());
  if (external) std::cout << "The faults need a simulator of their own: only a wrong password is tried.\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // False only for the wrong password, which needs no misbehaving device: the healthy one
    // rejects it.
    const bool fault = c.fault != SimFault::None || c.requestStatus != 0;
    if (external && (fault || c.features.size() != 0)) continue;
    // A handle that has read a healthy device writes to one that misbehaves.
    Device d;
    ASSERT_TRUE(d.open("basestation_wipl", c.features));
    SimConfig config;
    config.faults = c.fault;
    config.requestStatus = c.requestStatus;
    BaseStationSim faulty(config);
    // Only the target changes. The settings read from the healthy device stay in the handle, so
    // the write has a full set to work from.
    if (fault) { ASSERT_EQ(d.aimAt(&faulty), 0); }
    ValuePtr name;
    ASSERT_EQ(BSCopyPropertyCFOrigByCode(d.ref, MXPCode("syNm"), &name), 0);
    // Set as an original value, so that the password itself does not become a pending change.
    ASSERT_EQ(BSSetPropertyCFOrig(d.ref, "bsDP", String::create(c.password).get()), 0);
    ASSERT_EQ(BSSetPropertyCFByCode(d.ref, MXPCode("syNm"), String::create("Porch").get()), 0);
    bool minimal = true;
    EXPECT_EQ(BSWriteWithMinimalRestart(d.ref, &minimal, nullptr), c.expected);
    // The flag started as true, so a failed write must clear it, also where the device offers a
    // minimal restart.
    EXPECT_FALSE(minimal);
    bool dirty = false;
    // After a failure the handle is as before the write: the edit is pending, and the original
    // name is still the one the device gave. The caller can simply write again.
    ASSERT_EQ(BSIsDirty(d.ref, &dirty), 0);
    EXPECT_TRUE(dirty);
    EXPECT_EQ(d.pending("syNm"), "Porch");
    ValuePtr original;
    ASSERT_EQ(BSCopyPropertyCFOrigByCode(d.ref, MXPCode("syNm"), &original), 0);
    EXPECT_TRUE(original && original->equals(*name));
  }
}

TEST(BSWrite, ADeviceThatIsRestartingRefusesTheWrite) {
  SKIP_WITH_EXTERNAL_SIMULATOR("restarts the device");
  SimConfig config;
  // Far longer than the test runs, so the device is still away when the write is tried.
  config.restartMs = 60000;
  Device d(config);
  ASSERT_TRUE(d.init("basestation_wipl", {"drTY"}));
  d.sim.restart();
  const int connections = d.sim.connectionCount();
  // The system's own error number comes back as the status, which lets a caller tell a restarting
  // device from a failed write and try again later.
  EXPECT_EQ(BSWriteWithMinimalRestart(d.ref, nullptr, nullptr), ECONNREFUSED);
  EXPECT_EQ(d.sim.connectionCount(), connections);
}

TEST(BSCancelIO, EndsAStalledWriteAndTheHandleWritesAfterwards) {
  SKIP_WITH_EXTERNAL_SIMULATOR("needs a device that stalls");
  Device d;
  ASSERT_TRUE(d.init("basestation_dualband", {"minr"}));
  SimConfig stall;
  stall.faults = SimFault::Stall;
  BaseStationSim stalled(stall);
  ASSERT_EQ(d.aimAt(&stalled), 0);
  ASSERT_EQ(BSSetPropertyCFByCode(d.ref, MXPCode("syNm"), String::create("Shed").get()), 0);
  // Starts as neither success nor the expected status. It is atomic because the worker thread
  // stores it.
  std::atomic<MXPStatus> status{1};
  std::thread worker([&] { status = BSWriteWithMinimalRestart(d.ref, nullptr, nullptr); });
  // The cancel must meet a write under way, so the test first waits until the stalled device has
  // received a request.
  ASSERT_TRUE(stalled.waitForRequests(1, kBound));
  BSCancelIO(d.ref);
  // The join returns only because the cancel ended the write; after it the status is final.
  worker.join();
  EXPECT_EQ(status.load(), kMXPStatus_Cancelled);
  EXPECT_EQ(d.pending("syNm"), "Shed");

  // Back to the healthy device with the same handle. The earlier cancel must not linger: this
  // write needs no new edit, since "Shed" is still pending, and it succeeds.
  d.ref->model->SetHostAddress(d.sim.address());
  bool minimal = false;
  EXPECT_EQ(BSWriteWithMinimalRestart(d.ref, &minimal, nullptr), 0);
  EXPECT_TRUE(minimal);
  EXPECT_EQ(Text(d.stored("syNm").get()), "Shed");
}

std::vector<std::string> Forms(const std::string& secret) {
  return wb::testing::SecretForms({secret.begin(), secret.end()});
}

TEST(BSWriteLog, ChattiestLevelsShowNoPasswordPassPhraseOrKey) {
  const std::string passphrase = "very-secret-phrase";
  ASSERT_EQ(LogUtils_ApplyConfigString(".*:level=all"), 0);
  SystemLogCapture log;
  // The device started by hand is written once, by the method it offers.
  const bool external = bool(wb::testing::External());
  bool minimalRestart = false;
  // One device for each method, as each logs on its own path: "minr" for the minimal restart,
  // "drTY" for the single element, and the empty list for the full write.
  for (auto features : {std::initializer_list<const char*>{"minr"}, std::initializer_list<const char*>{"drTY"},
                        std::initializer_list<const char*>{}}) {
    if (external && features.size() != 0) continue;
    Device d;
    ASSERT_TRUE(d.open("basestation_wipl", features));
    minimalRestart = minimalRestart || BSHasFeature(d.ref, MXPCode("minr"));
    ASSERT_EQ(BSSetPropertyCF(d.ref, "WiFi.radios.[0].raCr", String::create(passphrase).get()), 0);
    EXPECT_EQ(BSWriteWithMinimalRestart(d.ref, nullptr, nullptr), 0);
  }
  // Logging is switched off before the captured lines are searched, so the failure messages and
  // later tests add nothing to them.
  LogUtils_ApplyConfigString(".*:level=off");
  LogUtils_ApplyConfigString(nullptr);  // later control strings start afresh
  const std::string password = external ? wb::testing::External()->password : kPassword;
  std::vector<std::string> forbidden = Forms(password);
  // "radio-pass" is the pass phrase the fixture starts with. The write replaces it, but the old
  // secret must stay out of the log just like the new one.
  for (const std::string& secret : {passphrase, std::string("radio-pass")}) {
    for (const std::string& form : Forms(secret)) forbidden.push_back(form);
  }
  const std::vector<std::string> lines = log.texts();
  // An empty log would pass the search for secrets without proving anything, so the test also
  // looks for a line that the write is known to produce.
  bool wrote = false;
  for (const auto& line : lines) {
    wrote = wrote || line.find("dirtyProperties") != std::string::npos;
    for (const auto& text : forbidden) EXPECT_EQ(line.find(text), std::string::npos) << line;
  }
  // The write did log at this level (the changed codes go with a minimal restart).
  if (!external || minimalRestart) { EXPECT_TRUE(wrote); }
}

}  // namespace

// Takes the length from the data, so zero bytes are kept. The pointer must not be null; the
// callers check that first.
std::string DataText(const wb::Data* data) { return std::string(data->bytes(), data->bytes() + data->size()); }

TEST(BSReadConfiguration, KeepsTheDevicesPassPhraseAndAFullWriteSendsItUnchanged) {
  SKIP_WITH_EXTERNAL_SIMULATOR(kRecorded);
  struct Case {
    const char* fixture;
    const char* passphrase;
  } cases[] = {
      {"basestation_legacy", "legacy-pass"},
      {"basestation_wipl", "radio-pass"},
      {"basestation_dualband", "radio-pass"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    Device d;
    ASSERT_TRUE(d.init(c.fixture));
    const bool legacy = !BSHasFeature(d.ref, MXPCode("wiPL"));
    ValuePtr value;
    if (legacy) {
      // A legacy device has the pass phrase twice, as a separate setting and inside "WiFi", and
      // both must show what the device sent.
      ASSERT_EQ(BSCopyPropertyCFOrig(d.ref, "raCr", &value), 0);
      EXPECT_EQ(Text(value.get()), c.passphrase);
    }
    ASSERT_EQ(BSCopyPropertyCFOrig(d.ref, "WiFi.radios.[0].raCr", &value), 0);
    EXPECT_EQ(Text(value.get()), c.passphrase);
    // The same pass phrase is also reached under the name "bsSK" and with a wildcard for the
    // radio. Nothing has been edited, so the current value is the device's.
    ASSERT_EQ(BSCopyPropertyCF(d.ref, "WiFi.radios.[*].bsSK", &value), 0);
    EXPECT_EQ(Text(value.get()), c.passphrase);

    // The device's key is kept too, not derived again from what the read met.
    const ValuePtr deviceKey = legacy ? d.stored("raWE") : nullptr;
    if (legacy) {
      ASSERT_TRUE(deviceKey && deviceKey->asData());
      // Carries the radio settings from "WiFi" over to the separate ones. With nothing edited, it
      // must leave both the pass phrase and the key as they were read.
      ASSERT_EQ(BSSyncLegacyPropertiesFromWiFi(d.ref), 0);
    }
    ASSERT_EQ(BSWriteAllProperties(d.ref), 0);
    const std::vector<SimRequest> sets = d.requests(kMXPCommand_SetProperties);
    ASSERT_EQ(sets.size(), 1u);
    // The starting texts keep failures apart: "<not sent>" means that no such element went out,
    // "<not data>" that it went out in another form than bytes.
    std::string sent = "<not sent>";
    std::string sentKey = "<not sent>";
    for (const auto& element : sets[0].elements) {
      const wb::Value* decoded = element.decoded.get();
      const std::string text = decoded && decoded->asData() ? DataText(decoded->asData()) : "<not data>";
      if (legacy && element.code == MXPCode("raCr")) sent = text;
      if (legacy && element.code == MXPCode("raWE")) sentKey = text;
      // A device with "wiPL" gets no separate "raCr", so the pass phrase has to be dug out of the
      // first radio of the "WiFi" element.
      if (!legacy && element.code == MXPCode("WiFi")) {
        const wb::Value* radioPass = FirstRadio(decoded) ? FirstRadio(decoded)->get("raCr") : nullptr;
        sent = radioPass && radioPass->asData() ? DataText(radioPass->asData()) : "<not data>";
      }
    }
    EXPECT_EQ(sent, c.passphrase);
    if (legacy) { EXPECT_EQ(sentKey, DataText(deviceKey->asData())); }
  }
}
