// Commands, firmware uploads and the restore of factory defaults through a
// device handle against the simulated base station on loopback, as the
// device recorded them.
#include "device/bsref/bsref.h"

#include "core/values/cf_typed_value.h"
#include "device/bsref/bsref_internal.h"
#include "device/mxp/mxp_client_internal.h"
#include "device/mxp/mxp_header.h"
#include "device/mxp/mxp_property_table.h"
#include "testing/basestation_sim/simulated_device.h"
#include "testing/fixtures/firmware_image.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

using wb::Dictionary;
using wb::Ref;
using wb::String;
using wb::ValuePtr;
using wb::testing::MakeFirmwareImage;
using wb::testing::SimConfig;
using wb::testing::SimRequest;
using wb::testing::SimulatedDevice;

constexpr int kBound = 10000;         // ms: no step of a test on loopback takes nearly this long
// Two decimal digits stand for each lower part: 7 * 10000 + 9 * 100 + 1 = 70901. So kVersion - 1
// reads as 7.9.0 and falls just under a minimum of "7.9.1".
constexpr uint32_t kVersion = 70901;  // "7.9.1"

// A missing value and one that is no string both give the marker, while an empty string stays "".
// The checks for empty settings below therefore also prove that the setting is present.
std::string Text(const wb::Value* value) {
  return value && value->asString() ? value->asString()->str() : std::string("<none>");
}

std::string CodeText(MXPPropertyCode code) {
  // Four characters of the code and the terminating zero.
  char text[5];
  MXPPropertyCode_ToCString(code, text);
  return text;
}

// The element codes of every set request, one text per request ("mxRF", "fuup+fust" ...).
std::vector<std::string> SetRequests(const SimulatedDevice& d) {
  std::vector<std::string> found;
  for (const SimRequest& request : d.requests(kMXPCommand_SetProperties)) {
    std::string codes;
    // The plus sign keeps one request with two elements apart from two requests: {"fuup", "fust"}
    // in the tests below stands for two set requests, in that order.
    for (const auto& element : request.elements) codes += (codes.empty() ? "" : "+") + CodeText(element.code);
    found.push_back(codes);
  }
  return found;
}

// A helper that returns a value cannot use ASSERT_EQ, which returns nothing; a bad text marks the
// test as failed and the test goes on with whatever code holds.
MXPPropertyCode Code(const char* text) {
  MXPPropertyCode code = 0;
  EXPECT_EQ(MXPPropertyCode_FromCString(text, -1, &code), 0) << text;
  return code;
}

std::string Current(BSRef ref, const char* path) {
  ValuePtr value;
  return BSCopyPropertyCF(ref, path, &value) == 0 ? Text(value.get()) : std::string("<unreadable>");
}

// Sets the value in the model alone, without a set request to the simulator. ASSERT_EQ leaves just
// this helper when it fails, so the calling test still runs on.
void SetOriginalText(BSRef ref, const char* path, const char* text) {
  ASSERT_EQ(ref->model->SetPropertyString(path, text, eWhichValue_Original), 0) << path;
}

TEST(BSDeviceFunctions, CommandsGoAsOneElementAndFactoryResetClearsTheProfilesMark) {
  for (const char* command : {"mxRB", "mxRF"}) {
    SCOPED_TRACE(command);
    SimulatedDevice d;
    ASSERT_EQ(d.init("basestation_wipl"), 0);
    // Set beforehand so that both outcomes show: mxRF has to clear the mark, mxRB has to leave it.
    d.ref->model->SetProfilesChanged(true);
    ASSERT_EQ(BSSendCommand(d.ref, Code(command)), 0);
    ASSERT_EQ(SetRequests(d), std::vector<std::string>{command});
    const SimRequest request = d.requests(kMXPCommand_SetProperties).front();
    EXPECT_TRUE(request.elements.front().value.empty());
    EXPECT_EQ(request.elements.front().flags, 0u);
    const bool reset = std::string(command) == "mxRF";
    EXPECT_EQ(d.ref->model->AreProfilesChanged(), !reset);
    // The simulator's own password shows that it acted on the command: the reset puts the factory
    // password in place of the configured one, the restart keeps it.
    EXPECT_EQ(d.sim.password(), reset ? "vorbel" : "admin-password");
    if (!reset) { EXPECT_TRUE(d.sim.waitForRestart(1, kBound)); }
  }
  // A missing handle is answered with this status here, while BSRestoreDefaults answers it with
  // kMXPStatus_BadArgument.
  EXPECT_EQ(BSSendCommand(nullptr, MXPCode("mxRB")), kMXPStatus_MissingOrWrongType);
}

TEST(BSDeviceFunctions, ImagesTheDeviceCannotTakeAreRefusedBeforeAnythingIsSent) {
  std::vector<uint8_t> damaged = MakeFirmwareImage(119, kVersion, 200);
  // One flipped bit keeps the length and leaves the image recognisable, so the stored checksum is
  // what no longer fits.
  damaged[100] ^= 1;
  struct Case {
    const char* name;
    std::vector<uint8_t> image;
    const char* minimum;  // "minS"; none: the device has none
    MXPStatus expected;
  } cases[] = {
      {"another product", MakeFirmwareImage(120, kVersion, 200), nullptr, kMXPStatus_WrongProduct},
      {"below the minimum", MakeFirmwareImage(119, kVersion - 1, 200), "7.9.1", kMXPStatus_WrongProduct},
      {"checksum", damaged, nullptr, kMXPStatus_DeviceChecksum},
      {"too short", std::vector<uint8_t>(20, 0x5A), nullptr, kMXPStatus_SizeOutOfRange},
      {"no header", std::vector<uint8_t>(200, 0x5A), nullptr, kMXPStatus_NotUploadable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimulatedDevice d;
    ASSERT_EQ(d.init("basestation_wipl", {"afup"}), 0);
    // Makes the device product 119. The image for 120 then fails on the product, while the damaged
    // and the too old one match it and are refused for their own reason.
    ASSERT_EQ(d.ref->model->SetPropertyIntForCode(MXPCode("syWV"), 119, eWhichValue_Original), 0);
    if (c.minimum) SetOriginalText(d.ref, "minS", c.minimum);
    // init has already exchanged requests with the simulator, so "nothing was sent" means that
    // this count stays the same, not that it is zero.
    const size_t requestsOfTheRead = d.sim.requests().size();
    EXPECT_EQ(BSUploadFirmware(d.ref, c.image.data(), c.image.size()), c.expected);
    EXPECT_EQ(d.sim.requests().size(), requestsOfTheRead);
  }
}

// The minimum itself passes, as does the version above it. Without "minS", or with an empty one,
// even version 1 is taken.
TEST(BSDeviceFunctions, TheMinimumVersionIsAFloorOnlyWhenTheDeviceHasOne) {
  struct Case {
    const char* minimum;
    uint32_t version;
  } cases[] = {{"7.9.1", kVersion}, {"7.9.1", kVersion + 1}, {nullptr, 1}, {"", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.minimum ? c.minimum : "<none>");
    SimulatedDevice d;
    // With "afup" the image goes out as a set request; without it BSUploadFirmware uses the
    // firmware upload command, as a later test shows.
    ASSERT_EQ(d.init("basestation_wipl", {"afup"}), 0);
    if (c.minimum) SetOriginalText(d.ref, "minS", c.minimum);
    // The product is 106 here because syWV is not overridden in this test; an image for it passes
    // the product check.
    const std::vector<uint8_t> image = MakeFirmwareImage(106, c.version, 200);
    EXPECT_EQ(BSUploadFirmware(d.ref, image.data(), image.size()), 0);
    EXPECT_EQ(SetRequests(d), (std::vector<std::string>{"fuup", "fust"}));
  }
}

TEST(BSDeviceFunctions, AnUpdatingDeviceTakesTheWholeImageReportsProgressAndRestarts) {
  SimConfig config;
  // The simulator answers the progress queries with these texts in turn, and the restart is
  // expected once the last one has been given out.
  config.firmwareProgress = {"12/40", "40/40"};
  SimulatedDevice d(config);
  ASSERT_EQ(d.init("basestation_wipl", {"afup"}), 0);
  // Larger than any settings element may be.
  const std::vector<uint8_t> image = MakeFirmwareImage(106, kVersion, (5u << 20) + 3);
  ASSERT_EQ(BSUploadFirmware(d.ref, image.data(), image.size()), 0);
  ASSERT_EQ(SetRequests(d), (std::vector<std::string>{"fuup", "fust"}));
  const auto upload = d.requests(kMXPCommand_SetProperties).front().elements.front();
  EXPECT_EQ(upload.imageSize, image.size());
  // Length and Adler-32 sum, started from that checksum's usual 1, stand in for a comparison of
  // all 5242883 bytes.
  EXPECT_EQ(upload.imageChecksum, MXPAdler32(1, 5000, image.data(), image.size()));
  EXPECT_TRUE(d.requests(kMXPCommand_FirmwareUpload).empty());

  uint32_t done = 0, total = 0;
  ASSERT_EQ(BSGetFirmwareUploadProgress(d.ref, &done, &total, kMXPClientOption_KeepOpen), 0);
  EXPECT_EQ(done, 12u);
  EXPECT_EQ(total, 40u);
  // At 12 of 40 the device is still busy, so a restart at this point would be too early.
  EXPECT_EQ(d.sim.restartCount(), 0);
  ASSERT_EQ(BSGetFirmwareUploadProgress(d.ref, &done, &total, 0), 0);
  EXPECT_EQ(done, 40u);
  EXPECT_TRUE(d.sim.waitForRestart(1, kBound));
  // Both outputs are required; a null total is refused.
  EXPECT_EQ(BSGetFirmwareUploadProgress(d.ref, &done, nullptr, 0), kMXPStatus_MissingOrWrongType);
}

// A device that stops reading in the middle of an image: the upload ends
// once the device has accepted nothing for the client's stall bound, with
// -6722, and the connection is gone. A device that never comes back would
// otherwise hold the upload until someone cancels it.
TEST(BSDeviceFunctions, AnUploadToADeviceThatStopsReadingEndsAtTheStallBound) {
  SimConfig config;
  config.faults = wb::testing::SimFault::StallMidImage;
  SimulatedDevice d(config);
  ASSERT_EQ(d.init("basestation_wipl", {"afup"}), 0);
  // A tenth of kBound, so the wait below has nine seconds to spare before it counts as a hang.
  MXPClientSetSendStallBound(d.ref->client, 1000);
  // More than the connection's buffers hold once the device stops reading.
  const std::vector<uint8_t> image = MakeFirmwareImage(106, kVersion, 32u << 20);
  std::promise<MXPStatus> result;
  // The upload blocks, so it runs on its own thread and the test keeps the means to give up. The
  // lambda refers to locals of the test, which must outlive the thread.
  std::thread upload([&] { result.set_value(BSUploadFirmware(d.ref, image.data(), image.size())); });
  // Taking the future after the thread has started loses nothing: the promise keeps a result that
  // was set earlier.
  std::future<MXPStatus> status = result.get_future();
  const bool ended = status.wait_for(std::chrono::milliseconds(kBound)) == std::future_status::ready;
  if (!ended) d.sim.stop();  // so that the test fails rather than hangs
  // The join has to come before the assertion. A failed ASSERT returns from the test, and
  // destroying a std::thread that is still joinable terminates the whole process.
  upload.join();
  ASSERT_TRUE(ended);
  EXPECT_EQ(status.get(), kMXPStatus_TimedOut);
  EXPECT_FALSE(d.ref->client->ready);
  EXPECT_EQ(d.ref->client->transport, nullptr);
}

TEST(BSDeviceFunctions, AnOlderDeviceTakesTheImageUploadAndThenARestart) {
  SimulatedDevice d;
  // No "afup": the image travels as the body of one firmware upload command instead of a "fuup"
  // element.
  ASSERT_EQ(d.init("basestation_wipl"), 0);
  const std::vector<uint8_t> image = MakeFirmwareImage(106, kVersion, 4096);
  ASSERT_EQ(BSUploadFirmware(d.ref, image.data(), image.size()), 0);
  const std::vector<SimRequest> uploads = d.requests(kMXPCommand_FirmwareUpload);
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0].bodySize, image.size());
  EXPECT_EQ(uploads[0].bodyChecksum, MXPAdler32(1, 5000, image.data(), image.size()));
  // On this path the restart is a request of its own, sent after the image.
  EXPECT_EQ(SetRequests(d), std::vector<std::string>{"mxRB"});
  EXPECT_TRUE(d.sim.waitForRestart(1, kBound));
}

// The limit lies between 58 + 5 = 63 characters, which pass, and 59 + 5 = 64, which do not,
// although both read as 12/40. 99999999999 is refused because it exceeds 4294967295, the largest
// uint32_t.
TEST(BSDeviceFunctions, ProgressIsTwoNumbersAndAnythingElseIsAMalformedText) {
  struct Case {
    std::string text;
    MXPStatus expected;
    uint32_t done, total;
  } cases[] = {
      {"12/40", 0, 12, 40},
      {std::string(58, '0') + "12/40", 0, 12, 40},  // 63 characters: the longest text
      {std::string(59, '0') + "12/40", kMXPStatus_BadDeviceText, 0, 0},
      {std::string(300, '7'), kMXPStatus_BadDeviceText, 0, 0},
      {"12", kMXPStatus_BadDeviceText, 0, 0},
      {"12/", kMXPStatus_BadDeviceText, 0, 0},
      {"/40", kMXPStatus_BadDeviceText, 0, 0},
      {"12-40", kMXPStatus_BadDeviceText, 0, 0},
      {"-1/40", kMXPStatus_BadDeviceText, 0, 0},
      {"99999999999/40", kMXPStatus_BadDeviceText, 0, 0},
      {"", kMXPStatus_BadDeviceText, 0, 0},
  };
  SimulatedDevice d;
  ASSERT_EQ(d.init("basestation_wipl", {"afup"}), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Changes the text in the simulator itself, so one device serves all cases and each query
    // fetches the new text.
    ASSERT_EQ(d.sim.setProperty(MXPCode("fugp"), *String::create(c.text)), 0);
    // 7 occurs in no expected result, so finding it afterwards proves that a failed call left the
    // outputs alone.
    uint32_t done = 7, total = 7;
    EXPECT_EQ(BSGetFirmwareUploadProgress(d.ref, &done, &total, 0), c.expected);
    EXPECT_EQ(done, c.expected == 0 ? c.done : 7u);
    EXPECT_EQ(total, c.expected == 0 ? c.total : 7u);
  }
}

TEST(BSDeviceFunctions, DefaultSettingsFollowTheMACAddressAndTheCapabilities) {
  struct Case {
    const char* fixture;
    std::vector<const char*> features;
    // On the dual-band fixture two modes share the number: 0x50006 is 5 in the upper 16 bits and 6
    // in the lower, and 0xa0006 is 10 and 6.
    int32_t radioMode;
  } cases[] = {
      {"basestation_wipl", {}, 2},
      {"basestation_wipl", {"802n"}, 6},
      {"basestation_dualband", {}, 0x50006},
      {"basestation_dualband", {"11ac"}, 0xa0006},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.radioMode);
    SimulatedDevice d;
    ASSERT_EQ(d.init(c.fixture), 0);
    for (const char* feature : c.features) BSAddFeature(d.ref, Code(feature));
    // The last three bytes, AA:BB:CC, come back in lower case at the end of the default network
    // name.
    SetOriginalText(d.ref, "raMA", "00:11:22:AA:BB:CC");
    SetOriginalText(d.ref, "dhBg", "10.0.1.2");
    Ref<Dictionary> defaults;
    ASSERT_EQ(BSSettings_CopyDefaultRestoreSettings(d.ref, &defaults), 0);
    ASSERT_TRUE(defaults);
    EXPECT_EQ(Text(defaults->get("raNm")), "Vanto Network aabbcc");
    int64_t mode = 0;
    ASSERT_EQ(CFGetInt64(defaults->get("bs8M"), &mode), 0);
    EXPECT_EQ(mode, c.radioMode);
    EXPECT_EQ(Text(defaults->get("laIP")), "10.0.1.1");
    for (const char* code : {"waIP", "waSM", "waRA", "waD1", "waD2"}) EXPECT_EQ(Text(defaults->get(code)), "") << code;
  }
}

TEST(BSDeviceFunctions, DefaultsThatCannotBeBuiltLeaveTheDeviceUntouched) {
  struct Case {
    const char* name;
    const char* mac;
    const char* rangeStart;
    MXPStatus expected;
  } cases[] = {
      {"short MAC text", "00:11:22:AA:BB", "10.0.1.2", kMXPStatus_SizeOutOfRange},
      {"range from 0.0.0.0", "00:11:22:AA:BB:CC", "0.0.0.0", kMXPStatus_BadDeviceText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimulatedDevice d;
    ASSERT_EQ(d.init("basestation_wipl"), 0);
    SetOriginalText(d.ref, "raMA", c.mac);
    SetOriginalText(d.ref, "dhBg", c.rangeStart);
    const size_t requestsOfTheRead = d.sim.requests().size();
    // Both inputs have to be found wanting before the reset goes out, since a device already reset
    // could not get its settings back from here.
    EXPECT_EQ(BSRestoreDefaults(d.ref), c.expected);
    EXPECT_EQ(d.sim.requests().size(), requestsOfTheRead);
    EXPECT_EQ(Current(d.ref, "bsDP"), "admin-password");
  }
  EXPECT_EQ(BSRestoreDefaults(nullptr), kMXPStatus_BadArgument);
}

TEST(BSDeviceFunctions, RestoringDefaultsResetsRestartsAndLeavesTheDefaultsToWrite) {
  SimulatedDevice d;
  ASSERT_EQ(d.init("basestation_dualband", {"802n"}), 0);
  SetOriginalText(d.ref, "raMA", "00:11:22:AA:BB:CC");
  SetOriginalText(d.ref, "dhBg", "10.0.1.2");
  // Neither this address nor the name set next is a default, so the checks after the restore can
  // tell a reset value from one that was never touched.
  SetOriginalText(d.ref, "waIP", "203.0.113.5");
  ASSERT_EQ(d.sim.setProperty(MXPCode("syNm"), *String::create("Renamed by the user")), 0);

  ASSERT_EQ(BSRestoreDefaults(d.ref), 0);
  // The reset comes first and the restart second, each in its own request.
  EXPECT_EQ(SetRequests(d), (std::vector<std::string>{"mxRF", "mxRB"}));
  ASSERT_TRUE(d.sim.waitForRestart(1, kBound));
  EXPECT_EQ(d.sim.password(), "vorbel");
  EXPECT_EQ(Text(d.stored("syNm").get()), "Dual Band") << "the factory value";
  // The model has to take over the factory password too, because later operations reach the device
  // with the model's password.
  EXPECT_EQ(Current(d.ref, "bsDP"), "vorbel");
  bool dirty = false;
  ASSERT_EQ(BSIsDirty(d.ref, &dirty), 0);
  // The defaults are so far pending edits in the model; the device gets them with the write below.
  EXPECT_TRUE(dirty);
  EXPECT_EQ(Current(d.ref, "WiFi.radios.[0].raNm"), "Vanto Network aabbcc");
  EXPECT_EQ(Current(d.ref, "laIP"), "10.0.1.1");
  EXPECT_EQ(Current(d.ref, "waIP"), "");
  // Each radio takes its band's half of the restored modes.
  int32_t mode = 0;
  // The mode is 0x50006 here: radio 1 takes the lower half, 6, and radio 0 the upper half, 5.
  ASSERT_EQ(BSGetPropertyInt(d.ref, "WiFi.radios.[1].raMd", &mode), 0);
  EXPECT_EQ(mode, 6);
  ASSERT_EQ(BSGetPropertyInt(d.ref, "WiFi.radios.[0].raMd", &mode), 0);
  EXPECT_EQ(mode, 5);

  // The device is read again with the factory password, and the defaults go to it.
  ASSERT_EQ(BSReadConfiguration(d.ref, nullptr, false), 0);
  // Reading the configuration again must not discard the pending defaults.
  EXPECT_EQ(Current(d.ref, "WiFi.radios.[0].raNm"), "Vanto Network aabbcc");
  ASSERT_EQ(BSWriteWithMinimalRestart(d.ref, nullptr, nullptr), 0);
  ValuePtr wifi = d.stored("WiFi");
  const Dictionary* settings = wifi ? wifi->asDictionary() : nullptr;
  const wb::Value* radios = settings ? settings->get("radios") : nullptr;
  ASSERT_TRUE(radios && radios->asArray() && radios->asArray()->count());
  EXPECT_EQ(Text(radios->asArray()->at(0)->asDictionary()->get("raNm")), "Vanto Network aabbcc");
  EXPECT_EQ(Text(d.stored("laIP").get()), "10.0.1.1");
  // The empty text in the model reaches the device as the address 0.0.0.0.
  EXPECT_EQ(Text(d.stored("waIP").get()), "0.0.0.0");
}

}  // namespace
