/*
 * Runs the client's property, RPC, firmware and monitoring calls against a base station simulated
 * in the same process. A test usually configures faults or statuses, builds a Device, makes calls
 * through its client, then checks both the returned status and what the simulator recorded:
 * requests, logins, connections and stored bytes. The image tests also build firmware images byte
 * by byte, and some of them check the classification without any device. Monitoring callbacks
 * arrive through the main loop, so those tests must keep spinning it while they wait.
 */
#include "device/mxp/mxp_client_requests.h"
#include "device/mxp/mxp_firmware.h"
#include "device/mxp/mxp_monitoring.h"

#include "core/values/cfl_binary.h"
#include "host/runtime/main_loop.h"
#include "testing/basestation_sim/basestation_sim.h"
#include "testing/fixtures/firmware_image.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

using wb::testing::BaseStationSim;
using wb::testing::SimConfig;
using wb::testing::SimFault;

constexpr const char* kPassword = "admin-password";

// A started simulator with three stored properties and a client to talk to it. The destructor body
// releases the client first; the simulator, being a member, is destroyed after that, so the client
// never outlives its peer.
struct Device {
  BaseStationSim sim;
  MXPClientRef client = nullptr;
  explicit Device(SimConfig config = {}) : sim(std::move(config)) {
    // Non-fatal checks are used because GoogleTest's ASSERT macros return from the function, which
    // a constructor does not allow.
    EXPECT_EQ(sim.start(), 0);
    EXPECT_EQ(MXPClientCreate(kMXPClientKind, 0, &client), 0);
    sim.setProperty(MXPCode("syNm"), *wb::MakeString("Living Room"));
    sim.setProperty(MXPCode("syFl"), *wb::MakeNumber(8224));
    sim.setProperty(MXPCode("syPW"), *wb::MakeString("secret"));
  }
  ~Device() { MXPClientRelease(client); }
  std::string host() const { return sim.address(); }
};

std::string _Text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

TEST(MXPClientGetProperty, ReadsValuesScrambledValuesAndErrorElements) {
  SimConfig config;
  // The simulator sends this code's value scrambled; the get below must still hand back the plain
  // "secret".
  config.scrambledCodes = {MXPCode("syPW")};
  Device device(config);
  std::vector<uint8_t> value;
  EXPECT_EQ(MXPClientGetProperty(device.client, kMXPClientOption_KeepOpen, 5000, device.host().c_str(), kPassword,
                                 MXPCode("syNm"), &value),
            kMXPStatus_NoError);
  EXPECT_EQ(_Text(value), "Living Room");
  EXPECT_EQ(MXPClientGetProperty(device.client, kMXPClientOption_KeepOpen, 5000, device.host().c_str(), kPassword,
                                 MXPCode("syPW"), &value),
            kMXPStatus_NoError);
  EXPECT_EQ(_Text(value), "secret");
  // The buffer still holds "secret" from the call before. Emptying it lets the check below show
  // that a get answered with an error element adds no bytes.
  value.clear();
  EXPECT_EQ(MXPClientGetProperty(device.client, kMXPClientOption_KeepOpen, 5000, device.host().c_str(), kPassword,
                                 MXPCode("zzzz"), &value),
            kMXPStatus_Absent);
  EXPECT_TRUE(value.empty());
  // Three kept-open calls share one login, and the absent code in the last of them is an ordinary
  // answer.
  EXPECT_EQ(device.sim.loginCount(), 1);
}

TEST(MXPClientGetProperty, DeviceFaultsGiveStatusesAndLeaveTheClientUsable) {
  struct Case {
    SimFault fault;
    MXPStatus expected;
  } cases[] = {
      {SimFault::WrongSizeErrorElement, kMXPStatus_WrongSize},
      {SimFault::OversizedElement, kMXPStatus_TooLarge},
      {SimFault::CloseMidStream, kMXPStatus_ConnectionFailed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.fault));
    SimConfig config;
    config.faults = c.fault;
    Device device(config);
    std::vector<uint8_t> value;
    // An error element is sent for a code the device does not have, so that fault needs "zzzz".
    // The other two faults damage the reply to a property that exists.
    const MXPPropertyCode code = c.fault == SimFault::WrongSizeErrorElement ? MXPCode("zzzz") : MXPCode("syNm");
    // The output may be filled even when the call fails, as the cut-short case shows, so callers
    // must go by the status and not by whether bytes arrived.
    EXPECT_EQ(MXPClientGetProperty(device.client, 0, 5000, device.host().c_str(), kPassword, code, &value), c.expected);
    if (c.fault == SimFault::CloseMidStream) {
      // The first element arrives; the close comes before the end element.
      EXPECT_EQ(_Text(value), "Living Room");
    }
    // A second, undamaged simulator at another address is read through the same client, so nothing
    // left from the failed reply may show up in "Other".
    BaseStationSim healthy;
    ASSERT_EQ(healthy.start(), 0);
    healthy.setProperty(MXPCode("syNm"), *wb::MakeString("Other"));
    EXPECT_EQ(MXPClientGetProperty(device.client, 0, 5000, healthy.address().c_str(), kPassword, MXPCode("syNm"),
                                   &value),
              kMXPStatus_NoError);
    EXPECT_EQ(_Text(value), "Other");
  }
}

// A failure that may leave reply bytes unread closes a kept-open connection,
// so that the next call on the same client connects and logs in afresh
// instead of reading the rest of the old reply.
TEST(MXPClientKeptOpen, FailureMidReplyLeavesTheNextCallAFreshConnection) {
  // The second command is one that does not restart the device: a restart
  // would refuse the next connection for a moment.
  const MXPPropertyElementHeader commands[] = {{MXPCode("mxRN"), 0, 0}, {MXPCode("mxFN"), 0, 0}};
  // One row per way of failing with the connection kept open. The fault shapes the simulator's
  // reply; the last row has no fault and relies on the refused "mxRN" command instead.
  struct Case {
    const char* name;
    SimFault fault;
    MXPStatus expected;
    // The failing call: a get of `code`, or the command list when 0.
    MXPPropertyCode code;
  } cases[] = {
      {"error element of the wrong size", SimFault::WrongSizeErrorElement, kMXPStatus_WrongSize, MXPCode("zzzz")},
      {"reply cut short by a close", SimFault::CloseMidStream, kMXPStatus_ConnectionFailed, MXPCode("syNm")},
      {"time-out in the middle of a reply", SimFault::StallMidReplyOnce, kMXPStatus_TimedOut, MXPCode("syNm")},
      {"commands stop at the first failure", SimFault::None, kMXPStatus_SizeOutOfRange, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SimConfig config;
    config.faults = c.fault;
    // Set for all rows, but it matters just for the command list: the gets never send "mxRN".
    config.setStatuses = {{MXPCode("mxRN"), kMXPStatus_SizeOutOfRange}};
    Device device(config);
    std::vector<uint8_t> value;
    // The limit is 1000 ms here so that the stalled reply times out quickly; the calls after it
    // get 5000 ms. A code of 0 selects the list of two commands, whose first one is refused.
    const MXPStatus status =
        c.code ? MXPClientGetProperty(device.client, kMXPClientOption_KeepOpen, 1000, device.host().c_str(),
                                      kPassword, c.code, &value)
               : MXPClientSendCommands(device.client, kMXPClientOption_KeepOpen, 1000, device.host().c_str(),
                                       kPassword, 2, commands);
    EXPECT_EQ(status, c.expected);
    const std::string name = "Kitchen";
    // A different kind of call follows on the same client. Were the old connection reused, unread
    // bytes of the earlier reply could be taken for this call's answer.
    EXPECT_EQ(MXPClientSetProperty(device.client, kMXPClientOption_KeepOpen, 5000, device.host().c_str(), kPassword,
                                   MXPCode("syNm"), name.data(), name.size()),
              kMXPStatus_NoError);
    EXPECT_EQ(_Text(device.sim.propertyBytes(MXPCode("syNm"))), "Kitchen");
    // One login belongs to the failed call and one to the set. A count of 1 would mean that the
    // old connection had been reused.
    EXPECT_EQ(device.sim.loginCount(), 2);
  }
}

// The counterpart of the test above: a refusal that arrives as a complete answer leaves nothing
// unread, so an absent property and a refused set both keep the connection, and three calls make
// one connection.
TEST(MXPClientKeptOpen, DeviceStatusesKeepTheConnection) {
  SimConfig config;
  config.setStatuses = {{MXPCode("syFl"), kMXPStatus_SizeOutOfRange}};
  Device device(config);
  std::vector<uint8_t> value;
  const uint8_t flags[4] = {0, 0, 0, 1};
  EXPECT_EQ(MXPClientGetProperty(device.client, kMXPClientOption_KeepOpen, 5000, device.host().c_str(), kPassword,
                                 MXPCode("zzzz"), &value),
            kMXPStatus_Absent);
  EXPECT_EQ(MXPClientSetProperty(device.client, kMXPClientOption_KeepOpen, 5000, device.host().c_str(), kPassword,
                                 MXPCode("syFl"), flags, 4),
            kMXPStatus_SizeOutOfRange);
  EXPECT_EQ(MXPClientGetProperty(device.client, kMXPClientOption_KeepOpen, 5000, device.host().c_str(), kPassword,
                                 MXPCode("syNm"), &value),
            kMXPStatus_NoError);
  EXPECT_EQ(device.sim.connectionCount(), 1);
}

// The status configured for one code must not affect another: "syNm" is stored while "syFl" is
// refused with the device's own status.
TEST(MXPClientSetProperty, ReturnsTheDevicesStatusPerCode) {
  SimConfig config;
  config.setStatuses = {{MXPCode("syFl"), kMXPStatus_SizeOutOfRange}};
  Device device(config);
  const std::string name = "Kitchen";
  EXPECT_EQ(MXPClientSetProperty(device.client, 0, 5000, device.host().c_str(), kPassword, MXPCode("syNm"),
                                 name.data(), name.size()),
            kMXPStatus_NoError);
  EXPECT_EQ(_Text(device.sim.propertyBytes(MXPCode("syNm"))), "Kitchen");
  const uint8_t flags[4] = {0, 0, 0, 1};
  EXPECT_EQ(MXPClientSetProperty(device.client, 0, 5000, device.host().c_str(), kPassword, MXPCode("syFl"), flags, 4),
            kMXPStatus_SizeOutOfRange);
  auto requests = device.sim.requests();
  // The refused set was recorded too, so its status came from the device and not from a check in
  // the client.
  ASSERT_EQ(requests.size(), 2u);
  ASSERT_EQ(requests[0].elements.size(), 1u);
  EXPECT_EQ(requests[0].elements[0].code, MXPCode("syNm"));
}

TEST(MXPClientSetProperty, OnlyAnImagePropertyMayExceedTheElementLimit) {
  Device device;
  // One byte more than an ordinary element may hold. The plain set refuses it, while the image
  // call below accepts the same bytes.
  const std::vector<uint8_t> image(kMXPMaxElementSize + 1, 0x5A);
  EXPECT_EQ(MXPClientSetProperty(device.client, 0, 5000, device.host().c_str(), kPassword, MXPCode("fuup"),
                                 image.data(), image.size()),
            kMXPStatus_TooLarge);
  // A size the element header cannot carry is refused before anything is sent.
  EXPECT_EQ(MXPClientSetImageProperty(device.client, 0, 5000, device.host().c_str(), kPassword, MXPCode("fuup"),
                                      image.data(), size_t{1} << 32),
            kMXPStatus_TooLarge);
  // Both refusals came before any request. For the second, the buffer is far smaller than the
  // claimed 4 GiB (1 << 32), so the size has to be checked before the image is read.
  EXPECT_TRUE(device.sim.requests().empty());
  ASSERT_EQ(MXPClientSetImageProperty(device.client, 0, 5000, device.host().c_str(), kPassword, MXPCode("fuup"),
                                      image.data(), image.size()),
            kMXPStatus_NoError);
  ASSERT_EQ(device.sim.requests().size(), 1u);
  // The simulator reports the element's image size, which must match the whole buffer, the byte
  // beyond the ordinary limit included.
  EXPECT_EQ(device.sim.requests()[0].elements.at(0).imageSize, image.size());
}

TEST(MXPClientRPC, CallsWithAndWithoutOutputs) {
  Device device;
  // Echoes the "host" input, or "none" without one, so the reply shows whether the inputs reached
  // the function. The retain takes a further reference on the caller's value because the result
  // dictionary holds on to it after the handler returns.
  device.sim.setRPCHandler("mxpd.checkConnection", [](const wb::Dictionary& inputs, wb::ValuePtr* outputs) {
    auto result = wb::Dictionary::create();
    const wb::Value* host = inputs.get("host");
    result->set("echo", host ? wb::ValuePtr::retain(const_cast<wb::Value*>(host)) : wb::ValuePtr(wb::MakeString("none")));
    *outputs = result;
    return kMXPStatus_NoError;
  });
  // Succeeds without setting any outputs, which must show up as a reply lacking that key.
  device.sim.setRPCHandler("diskd.eraseDisk", [](const wb::Dictionary&, wb::ValuePtr*) { return kMXPStatus_NoError; });
  auto request = wb::Dictionary::create();
  request->set("function", wb::MakeString("mxpd.checkConnection"));
  auto inputs = wb::Dictionary::create();
  inputs->set("host", wb::MakeString("example.test"));
  request->set("inputs", inputs);
  wb::Ref<wb::Dictionary> reply;
  ASSERT_EQ(MXPClientSendRPC(device.client, kMXPClientOption_KeepOpen, 60000, device.host().c_str(), kPassword,
                             *request, &reply),
            kMXPStatus_NoError);
  EXPECT_EQ(reply->get("status")->asNumber()->int64Value(), 0);
  EXPECT_EQ(reply->get("outputs")->asDictionary()->get("echo")->asString()->str(), "example.test");
  // The request dictionary is reused with a new function name; the "inputs" entry from the first
  // call is still in it.
  request->set("function", wb::MakeString("diskd.eraseDisk"));
  ASSERT_EQ(MXPClientSendRPC(device.client, 0, 60000, device.host().c_str(), kPassword, *request, &reply), 0);
  EXPECT_EQ(reply->get("outputs"), nullptr);
  // Two statuses are in play: the send itself succeeds with 0, and the unknown function is
  // reported inside the reply. A caller that looks at the returned status alone would miss the
  // failure.
  request->set("function", wb::MakeString("no.such.function"));
  ASSERT_EQ(MXPClientSendRPC(device.client, 0, 60000, device.host().c_str(), kPassword, *request, &reply), 0);
  EXPECT_EQ(reply->get("status")->asNumber()->int64Value(), kMXPStatus_Unsupported);
}

TEST(MXPClientRPC, CallBuildsItsInputsFromAFormat) {
  Device device;
  // Declared before the handler that captures it by reference. The handler replaces it with a
  // retained reference to the inputs, so they can be examined after the call has ended.
  wb::Ref<wb::Dictionary> seen = wb::Dictionary::create();
  device.sim.setRPCHandler("dhcp.client.lease.action", [&](const wb::Dictionary& inputs, wb::ValuePtr* outputs) {
    seen = wb::Ref<wb::Dictionary>::retain(const_cast<wb::Dictionary*>(&inputs));
    *outputs = wb::MakeString("renewed");
    return kMXPStatus_NoError;
  });
  device.sim.setRPCHandler("wsc.stop", [](const wb::Dictionary&, wb::ValuePtr*) { return kMXPStatus_NotInUse; });
  wb::ValuePtr outputs;
  // In the format, %ks takes a key and the conversion after = takes its value, so the arguments
  // pair up as action = "renew" and interface = 2. Their order and types must follow the format,
  // as with any variable argument list.
  ASSERT_EQ(MXPClientCallRPC(device.client, kMXPClientOption_KeepOpen, 60000, device.host().c_str(), kPassword,
                             &outputs, "dhcp.client.lease.action", "%ks=%s%ks=%i", "action", "renew", "interface", 2),
            kMXPStatus_NoError);
  EXPECT_EQ(outputs->asString()->str(), "renewed");
  EXPECT_EQ(seen->get("action")->asString()->str(), "renew");
  EXPECT_EQ(seen->get("interface")->asNumber()->int64Value(), 2);
  // The call's own status comes back; a missing "outputs" matters only when asked for.
  EXPECT_EQ(MXPClientCallRPC(device.client, 0, 60000, device.host().c_str(), kPassword, nullptr, "wsc.stop", ""),
            kMXPStatus_NotInUse);
  device.sim.setRPCHandler("wsc.start", [](const wb::Dictionary&, wb::ValuePtr*) { return kMXPStatus_NoError; });
  EXPECT_EQ(MXPClientCallRPC(device.client, 0, 60000, device.host().c_str(), kPassword, nullptr, "wsc.start", ""),
            kMXPStatus_NoError);
  // The same function succeeded just above with a null output pointer. Asking for outputs that the
  // reply lacks turns the result into kMXPStatus_Malformed.
  EXPECT_EQ(MXPClientCallRPC(device.client, 0, 60000, device.host().c_str(), kPassword, &outputs, "wsc.start", ""),
            kMXPStatus_Malformed);
}

// Builds a 136-byte image with a header. The name and its zero fill bytes 0 to 14, bytes 16 to 19
// hold product 120 with the high byte first, and byte 27 holds the flags; a value of 1 there makes
// the image unfit for upload.
std::vector<uint8_t> _HeadedImage(uint8_t flags, bool goodChecksum) {
  std::vector<uint8_t> image(36 + 100, 0xAB);
  std::memcpy(image.data(), "VANTO-FIRMWARE", 15);
  image[15] = 7;
  image[16] = 0, image[17] = 0, image[18] = 0, image[19] = 120;
  image[24] = 9, image[25] = 1, image[26] = 0;
  image[27] = flags;
  // The Adler-32 sum covers the first 132 bytes and goes into the last four, high byte first. It
  // must be taken after all header fields are set; adding 1 gives a checksum that cannot match.
  uint32_t sum = MXPAdler32(1, 5000, image.data(), image.size() - 4) + (goodChecksum ? 0 : 1);
  for (int i = 0; i < 4; ++i) image[image.size() - 4 + i] = static_cast<uint8_t>(sum >> (24 - 8 * i));
  return image;
}

// Builds an image without a header, whose checksum is that of its padded form. `size` must be at
// least 8, or size - 8 wraps around, and no more than kMXPRawFirmwareImageSize, or the copy
// overruns the padded buffer.
std::vector<uint8_t> _RawImage(size_t size, bool goodChecksum) {
  std::vector<uint8_t> image(size, 0x5A);
  std::vector<uint8_t> padded(kMXPRawFirmwareImageSize, 0);
  // For a size of 4000, bytes 0 to 3991 stay at the front, zeros follow, and bytes 3992 to 3995
  // move to just before the checksum at the padded end. The sum over that layout is written to
  // bytes 3996 to 3999 of the short image.
  std::memcpy(padded.data(), image.data(), size - 8);
  std::memcpy(padded.data() + padded.size() - 8, image.data() + size - 8, 4);
  uint32_t sum = MXPAdler32(1, 5000, padded.data(), padded.size() - 4) + (goodChecksum ? 0 : 1);
  for (int i = 0; i < 4; ++i) image[size - 4 + i] = static_cast<uint8_t>(sum >> (24 - 8 * i));
  return image;
}

TEST(MXPFirmware, ClassifiesImagesBeforeAnythingIsSent) {
  std::vector<uint8_t> zip = {'P', 'K', 3, 4, 0, 0};
  // One row per kind of image and reason for refusal. A zip archive and a headed image go out at
  // their own size, while a raw one grows to kMXPRawFirmwareImageSize. The 0 in the refused rows
  // is not compared.
  struct Case {
    const char* name;
    std::vector<uint8_t> image;
    MXPStatus expected;
    size_t sentSize;
  } cases[] = {
      {"zip archive", zip, kMXPStatus_NoError, zip.size()},
      {"headed image", _HeadedImage(0, true), kMXPStatus_NoError, 136},
      {"headed image not for upload", _HeadedImage(1, true), kMXPStatus_NotUploadable, 0},
      {"headed image, bad checksum", _HeadedImage(0, false), kMXPStatus_DeviceChecksum, 0},
      {"raw image", _RawImage(4000, true), kMXPStatus_NoError, kMXPRawFirmwareImageSize},
      {"raw image, bad checksum", _RawImage(40, false), kMXPStatus_DeviceChecksum, 0},
      {"raw image too big", std::vector<uint8_t>(2000000, 1), kMXPStatus_SizeOutOfRange, 0},
      {"raw image too short", std::vector<uint8_t>(5, 1), kMXPStatus_SizeOutOfRange, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The preparation is given this buffer for a padded copy along with separate outputs for the
    // bytes to send, so `padded` has to stay alive as long as `bytes` is used.
    std::vector<uint8_t> padded;
    const uint8_t* bytes = nullptr;
    size_t size = 0;
    EXPECT_EQ(MXPFirmware_PrepareImage(c.image.data(), c.image.size(), &padded, &bytes, &size), c.expected);
    if (c.expected == kMXPStatus_NoError) { EXPECT_EQ(size, c.sentSize); }
  }
  MXPFirmwareInfo info;
  auto headed = _HeadedImage(0, true);
  ASSERT_EQ(MXPFirmwareHeader_Verify(headed.data(), headed.size(), &info), kMXPStatus_NoError);
  EXPECT_EQ(info.productID, 120u);
  // The version is put together from byte 15 and bytes 24 to 26: 7, 9, 1 and 0 give 0x07090100.
  EXPECT_EQ(info.version, 0x07090100u);
  // The payload size leaves out 36 of the 136 bytes.
  EXPECT_EQ(info.payloadSize, 100u);
}

// A large image's checksum is summed in parts: a damaged byte in the first,
// a middle or the last part is found, and an intact image passes.
TEST(MXPFirmware, ALargeImageIsVerifiedWhole) {
  std::vector<uint8_t> image = wb::testing::MakeFirmwareImage(120, 0x07090100, (30u << 20) + 7);
  // The added i / 4093 keeps the pattern from repeating every 256 bytes: offset 4096 holds 1 where
  // i * 131 alone would give 0. Parts that were swapped or summed twice are therefore less likely
  // to go unnoticed.
  for (size_t i = 36; i < image.size() - 4; ++i) image[i] = static_cast<uint8_t>(i * 131 + i / 4093);
  // The payload was just rewritten, so the checksum in the last four bytes has to be computed
  // again.
  ByteOrder_WriteBig32(image.data() + image.size() - 4, MXPAdler32(1, 0, image.data(), image.size() - 4));
  EXPECT_EQ(MXPFirmwareHeader_Verify(image.data(), image.size(), nullptr), kMXPStatus_NoError);
  // The offsets lie near the start, at 13 MiB of the roughly 30 MiB, and on the last byte ahead of
  // the checksum.
  for (size_t at : {size_t{100}, size_t{13u << 20}, image.size() - 5}) {
    SCOPED_TRACE(at);
    image[at] ^= 0x01;
    EXPECT_EQ(MXPFirmwareHeader_Verify(image.data(), image.size(), nullptr), kMXPStatus_DeviceChecksum);
    // Flipping the same bit again restores the image, so each pass has exactly one damaged byte.
    image[at] ^= 0x01;
  }
}

TEST(MXPFirmware, UploadThenRestartAsTheDeviceRecordedIt) {
  Device device;
  auto image = _HeadedImage(0, true);
  ASSERT_EQ(MXPClientUpdateFirmware(device.client, kMXPClientOption_Restart, 60000, device.host().c_str(), kPassword,
                                    image.size(), image.data()),
            kMXPStatus_NoError);
  auto requests = device.sim.requests();
  // The restart option adds a second request after the upload: a property set whose single element
  // is "mxRB".
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].command, static_cast<uint32_t>(kMXPCommand_FirmwareUpload));
  EXPECT_EQ(requests[0].bodySize, image.size());  // an image is kept as its size and checksum
  EXPECT_EQ(requests[0].bodyChecksum, MXPAdler32(1, 0, image.data(), image.size()));
  // The checksum announced with the upload must equal the one computed from the bytes that
  // arrived.
  EXPECT_EQ(requests[0].announcedChecksum, requests[0].bodyChecksum);
  EXPECT_EQ(requests[1].command, static_cast<uint32_t>(kMXPCommand_SetProperties));
  ASSERT_EQ(requests[1].elements.size(), 1u);
  EXPECT_EQ(requests[1].elements[0].code, MXPCode("mxRB"));
  // Its checksum is right and just the flag forbids the upload. The request count stays at 2, so
  // the refusal happens before anything is sent.
  auto bad = _HeadedImage(1, true);
  EXPECT_EQ(MXPClientUpdateFirmware(device.client, 0, 60000, device.host().c_str(), kPassword, bad.size(), bad.data()),
            kMXPStatus_NotUploadable);
  EXPECT_EQ(device.sim.requests().size(), 2u);
}

// Enciphered pieces of the send buffer, the header sharing the first: the
// device must decipher every byte in step, across every piece boundary.
TEST(MXPFirmware, AnImageOfManyPiecesArrivesWhole) {
  Device device;
  std::vector<uint8_t> image(600 * 1024 + 77);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7 + i / 1021);
  // These two letters are enough for the image to be sent unchanged, like a zip archive: the bytes
  // after them are 14 and 21, not the 3 and 4 of the archive in the classification test. Without
  // them it would be checked as a raw image.
  image[0] = 'P';
  image[1] = 'K';
  ASSERT_EQ(MXPClientUpdateFirmware(device.client, 0, 60000, device.host().c_str(), kPassword, image.size(),
                                    image.data()),
            kMXPStatus_NoError);
  auto requests = device.sim.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_TRUE(requests[0].encrypted);
  EXPECT_EQ(requests[0].bodySize, image.size());
  EXPECT_EQ(requests[0].bodyChecksum, MXPAdler32(1, 0, image.data(), image.size()));
  EXPECT_EQ(requests[0].announcedChecksum, requests[0].bodyChecksum);
}

// An image of many pieces, the bytes differing from piece to piece and the
// last piece short: the device deciphers every byte in step, and the kept
// connection is still in step for the next request.
TEST(MXPClientSetImageProperty, AnImageOfManyPiecesArrivesWholeAndInStep) {
  Device device;
  std::vector<uint8_t> image((3u << 20) + 5);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 131 + i / 4093);
  ASSERT_EQ(MXPClientSetImageProperty(device.client, kMXPClientOption_KeepOpen, 60000, device.host().c_str(),
                                      kPassword, MXPCode("fuup"), image.data(), image.size()),
            kMXPStatus_NoError);
  std::vector<uint8_t> name;
  EXPECT_EQ(MXPClientGetProperty(device.client, kMXPClientOption_KeepOpen, 5000, device.host().c_str(), kPassword,
                                 MXPCode("syNm"), &name),
            kMXPStatus_NoError);
  EXPECT_EQ(_Text(name), "Living Room");
  // The get used the upload's connection and login. Had the two ends of the cipher drifted apart
  // during the image, its reply could not have been read.
  EXPECT_EQ(device.sim.loginCount(), 1);
  auto requests = device.sim.requests();
  ASSERT_GE(requests.size(), 1u);
  ASSERT_EQ(requests[0].elements.size(), 1u);
  EXPECT_EQ(requests[0].elements[0].imageSize, image.size());
  EXPECT_EQ(requests[0].elements[0].imageChecksum, MXPAdler32(1, 0, image.data(), image.size()));
}

// Threads of this process with the given name.
int _ThreadsNamed(const std::string& name) {
  int count = 0;
  // Linux lists one directory per thread here, and its "comm" file holds the thread's name. A
  // thread that ends between the listing and the read yields no line and is not counted.
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string line;
    if (std::getline(comm, line) && line == name) ++count;
  }
  return count;
}

// A device that stops reading or closes the connection in the middle of an
// image: the upload ends with the status of the write (the cancel's; the
// reset's, or the broken pipe's when the device's close came first), the
// thread that helped send is gone, and the client goes on.
TEST(MXPClientSetImageProperty, AnUploadEndedMidImageLeavesNoSendingThread) {
  const std::vector<uint8_t> image(16u << 20, 0xA5);
  // `cancel` says whether a second thread has to end the upload. A stalled device would otherwise
  // hold it until the 60-second limit, while a dropped connection ends it without help.
  struct Case {
    SimFault fault;
    bool cancel;
    std::vector<MXPStatus> expected;
  } cases[] = {
      {SimFault::StallMidImage, true, {kMXPStatus_Cancelled}},
      {SimFault::DropMidImage, false, {ECONNRESET, EPIPE}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.fault));
    SimConfig config;
    config.faults = c.fault;
    Device device(config);
    std::thread canceller;
    if (c.cancel) {
      canceller = std::thread([&device] {
        // Bounded by real time: the sending thread shows the upload is under way.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (_ThreadsNamed("mxp send") == 0 && std::chrono::steady_clock::now() < end) std::this_thread::yield();
        // Runs on the helper thread while the test thread is still inside the upload. If no
        // sending thread shows up within 10 seconds, the cancel is issued all the same.
        MXPClientCancel(device.client);
      });
    }
    const MXPStatus status = MXPClientSetImageProperty(device.client, kMXPClientOption_KeepOpen, 60000,
                                                       device.host().c_str(), kPassword, MXPCode("fuup"), image.data(),
                                                       image.size());
    EXPECT_NE(std::find(c.expected.begin(), c.expected.end(), status), c.expected.end()) << status;
    // Checked directly after the call returns, with no waiting: the sending thread must already be
    // gone by then, since it may not go on reading the caller's image.
    EXPECT_EQ(_ThreadsNamed("mxp send"), 0);
    // Must be joined before `device` goes out of scope, because the thread uses its client;
    // destroying a std::thread that is still joinable would also end the program.
    if (canceller.joinable()) canceller.join();
    std::vector<uint8_t> name;
    // A cancel stays in force on the client, so the next call gives kMXPStatus_Cancelled as well.
    // After a dropped connection, the next call connects again and succeeds.
    EXPECT_EQ(MXPClientGetProperty(device.client, 0, 5000, device.host().c_str(), kPassword, MXPCode("syNm"), &name),
              c.cancel ? kMXPStatus_Cancelled : kMXPStatus_NoError);
  }
}

// Spins the main loop until `done` or a bound of real time.
template <class Predicate>
bool _SpinUntil(Predicate done, int boundMs = 10000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
  // Callbacks are delivered by the main loop, so a plain sleep here would keep the awaited event
  // from arriving. The predicate is tested before the deadline, so a condition met in the last
  // round still counts.
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

// What the callback records, passed to it as its context. It must outlive the channel's
// deliveries, and `channel` must be filled in before `stopInCallback` is set, since the callback
// then stops that channel.
struct Events {
  std::vector<std::string> names;
  bool onMainThread = true;
  MXPMonitoringClientRef channel = nullptr;
  bool stopInCallback = false;
  MXPStatus secondStop = 0;
};

void _OnEvent(MXPStatus status, const wb::Dictionary& event, void* context) {
  auto* events = static_cast<Events*>(context);
  // One call on a wrong thread turns this false for good, so a single check at the end covers all
  // deliveries.
  events->onMainThread = events->onMainThread && MainLoop_IsMainThread();
  const wb::Value* name = event.get("name");
  // An event without a text under "name" is recorded as an empty string, so it still counts and
  // keeps its place in the order.
  events->names.push_back(name && name->isString() ? name->asString()->str() : "");
  if (events->stopInCallback) {
    // Stops the channel from inside its own delivery. The first stop succeeds, and the second must
    // already report kMXPStatus_AlreadyStopped although the callback has not returned yet.
    EXPECT_EQ(MXPMonitoringClient_Stop(events->channel), kMXPStatus_NoError);
    events->secondStop = MXPMonitoringClient_Stop(events->channel);
  }
}

wb::Ref<wb::Dictionary> _Event(const char* name) {
  auto event = wb::Dictionary::create();
  event->set("name", wb::MakeString(name));
  return event;
}

TEST(MXPMonitoring, DeliversEventsInOrderOnTheMainThreadAndStopsFromTheCallback) {
  Device device;
  Events events;
  auto filter = wb::Dictionary::create();
  filter->set("syFl", wb::MakeBoolean(true));
  ASSERT_EQ(MXPMonitoringClient_Create(&events.channel, device.host().c_str(), kPassword, 0, filter.get(), _OnEvent,
                                       &events),
            kMXPStatus_NoError);
  // Wait until the device has registered the channel; an event pushed earlier would have nobody to
  // go to.
  ASSERT_TRUE(device.sim.waitForMonitoring(1, 5000));
  EXPECT_EQ(MXPMonitoringClient_LiveCount(), 1u);
  for (const char* name : {"a", "b", "c"}) EXPECT_EQ(device.sim.pushEvent(*_Event(name)), 1);
  EXPECT_EQ(device.sim.pushEvent(*wb::Dictionary::create()), 1);  // an empty body
  ASSERT_TRUE(_SpinUntil([&] { return events.names.size() == 4; }));
  EXPECT_EQ(events.names, (std::vector<std::string>{"a", "b", "c", ""}));
  EXPECT_TRUE(events.onMainThread);
  auto requests = device.sim.requests();
  ASSERT_EQ(requests.size(), 1u);
  wb::ValuePtr sentFilter;
  // The dictionary starts after the first four bytes of the body. The check also keeps size() - 4
  // below from wrapping around on a short body.
  ASSERT_GT(requests[0].body.size(), 4u);
  ASSERT_EQ(CFLBinary_CreateObject(requests[0].body.data() + 4, requests[0].body.size() - 4, &sentFilter), 0);
  // Compares contents, not pointers: the filter has been encoded, sent and decoded again.
  EXPECT_TRUE(sentFilter->equals(*filter));

  // Can be set without a lock, since callbacks run on this same thread and none is running between
  // spins.
  events.stopInCallback = true;
  device.sim.pushEvent(*_Event("last"));
  ASSERT_TRUE(_SpinUntil([&] { return events.names.size() == 5; }));
  EXPECT_EQ(events.secondStop, kMXPStatus_AlreadyStopped);
  // The return value is left unchecked because the connection may or may not be closed by now.
  // What matters is that the count of names below stays at 5.
  device.sim.pushEvent(*_Event("after stop"));
  ASSERT_TRUE(_SpinUntil([&] { return device.sim.monitoringCount() == 0; }));  // freed: its connection closed
  EXPECT_EQ(events.names.size(), 5u);
  EXPECT_EQ(MXPMonitoringClient_LiveCount(), 0u);
}

TEST(MXPMonitoring, DeviceCloseEndsDeliveryAndStopStillFrees) {
  Device device;
  Events events;
  ASSERT_EQ(MXPMonitoringClient_Create(&events.channel, device.host().c_str(), kPassword, 0, nullptr, _OnEvent,
                                       &events),
            kMXPStatus_NoError);
  ASSERT_TRUE(device.sim.waitForMonitoring(1, 5000));
  device.sim.closeMonitoringConnections();
  ASSERT_TRUE(_SpinUntil([&] { return device.sim.monitoringCount() == 0; }));
  // A close by the device does not free the channel or count as a stop. The owner still has to
  // stop it, and that first stop succeeds.
  EXPECT_EQ(MXPMonitoringClient_Stop(events.channel), kMXPStatus_NoError);
  // Runs whatever is still queued for the main thread, so a stray delivery would be recorded
  // before the check.
  QCoreApplication::processEvents();
  EXPECT_TRUE(events.names.empty());
}

size_t _ThreadCount() {
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                                           std::filesystem::directory_iterator()));
}

TEST(MXPMonitoring, StartFailuresLeaveNothingRunning) {
  // The channel can fail to start in two ways: the device refuses with a status, which is passed
  // on, or it accepts with a reply of the wrong length.
  struct Case {
    const char* name;
    MXPStatus requestStatus;
    SimFault fault;
    MXPStatus expected;
  } cases[] = {
      {"start refused", kMXPStatus_Unsupported, SimFault::None, kMXPStatus_Unsupported},
      {"8-byte start reply", 0, SimFault::LongMonitoringStartReply, kMXPStatus_WrongSize},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SimConfig config;
    config.requestStatus = c.requestStatus;
    config.faults = c.fault;
    Device device(config);
    // A first call starts whatever a connection keeps for later.
    MXPClientGetProperty(device.client, 0, 5000, device.host().c_str(), kPassword, MXPCode("syNm"), nullptr);
    // The device keeps its connection thread for the next connection, but
    // only once it has seen this one closed: before that, the channel's
    // connection would get a thread of its own that stays and is counted.
    ASSERT_TRUE(device.sim.waitForOpenConnectionsAtMost(0, 10000));
    // The baseline is taken after the first call and its close, so threads that stay for later use
    // are already included and any extra one belongs to the failed start.
    const size_t threads = _ThreadCount();
    Events events;
    MXPMonitoringClientRef channel = nullptr;
    EXPECT_EQ(MXPMonitoringClient_Create(&channel, device.host().c_str(), kPassword, 0, nullptr, _OnEvent, &events),
              c.expected);
    // A failed create leaves the reference null, so the caller has nothing to stop.
    EXPECT_EQ(channel, nullptr);
    // The channel's connection is closed and no reader thread outlives it.
    ASSERT_TRUE(_SpinUntil([&] { return device.sim.monitoringCount() == 0 && _ThreadCount() <= threads; }));
    // No channel is registered any more, so the push reaches nobody and returns 0.
    EXPECT_EQ(device.sim.pushEvent(*_Event("late")), 0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(events.names.empty());
  }
  EXPECT_EQ(MXPMonitoringClient_Stop(nullptr), kMXPStatus_BadArgument);
}

// A stop after the first never reads the channel, freed or not, on any thread.
TEST(MXPMonitoring, SecondStopIsAlreadyStoppedFromAnyThread) {
  Device device;
  Events events;
  // Stops from a temporary thread. The join comes before `status` is read, so the result is
  // complete and needs no lock.
  auto stopElsewhere = [](MXPMonitoringClientRef channel) {
    MXPStatus status = 0;
    std::thread([&] { status = MXPMonitoringClient_Stop(channel); }).join();
    return status;
  };
  MXPMonitoringClientRef channel = nullptr;
  ASSERT_EQ(MXPMonitoringClient_Create(&channel, device.host().c_str(), kPassword, 0, nullptr, _OnEvent, &events), 0);
  EXPECT_EQ(MXPMonitoringClient_Stop(channel), kMXPStatus_NoError);  // main thread, no delivery: freed at once
  EXPECT_EQ(MXPMonitoringClient_Stop(channel), kMXPStatus_AlreadyStopped);
  EXPECT_EQ(stopElsewhere(channel), kMXPStatus_AlreadyStopped);

  ASSERT_EQ(MXPMonitoringClient_Create(&channel, device.host().c_str(), kPassword, 0, nullptr, _OnEvent, &events), 0);
  // Wait for the device to register this second channel, so that the count reaching 0 further down
  // shows its connection closing and not that it had yet to appear.
  ASSERT_TRUE(device.sim.waitForMonitoring(1, 5000));
  EXPECT_EQ(stopElsewhere(channel), kMXPStatus_NoError);  // the free is queued to the main thread
  EXPECT_EQ(stopElsewhere(channel), kMXPStatus_AlreadyStopped);
  EXPECT_EQ(MXPMonitoringClient_Stop(channel), kMXPStatus_AlreadyStopped);
  // The queued free runs only while the main loop spins. The stops before this point meet a
  // channel that may not be freed yet, and those after it one whose connection is closed; the
  // answer must be the same.
  ASSERT_TRUE(_SpinUntil([&] { return device.sim.monitoringCount() == 0; }));
  EXPECT_EQ(MXPMonitoringClient_Stop(channel), kMXPStatus_AlreadyStopped);
  EXPECT_EQ(stopElsewhere(channel), kMXPStatus_AlreadyStopped);

  // An address that was never a channel gives a different status from a stopped one. Stop
  // therefore has to recognise channels by their address, without reading what it points to.
  int notAChannel = 0;
  EXPECT_EQ(MXPMonitoringClient_Stop(reinterpret_cast<MXPMonitoringClientRef>(&notAChannel)),
            kMXPStatus_BadReference);
  EXPECT_TRUE(events.names.empty());
}

}  // namespace
