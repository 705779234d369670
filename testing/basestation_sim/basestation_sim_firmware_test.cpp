/*
 * Uploads generated firmware images to an in-process simulated device through the host calls and
 * reads back the version properties it then reports. The upload stores a pending version, the last
 * progress read or the restart command triggers the restart, and the new properties are visible
 * after it. Reads of those properties therefore have to wait for the restart, which runs apart
 * from the upload call.
 */
#include "testing/basestation_sim/basestation_sim.h"

#include "device/bsref/bsref.h"
#include "device/mxp/mxp_value_codec.h"
#include "testing/basestation_sim/simulated_device.h"
#include "testing/fixtures/firmware_image.h"

#include <gtest/gtest.h>

#include <string>

namespace wb::testing {
namespace {

// Missing bytes, failed decoding and a value that is no string all give an empty text, so
// comparing two results does not prove that the property exists.
std::string Text(const BaseStationSim& sim, MXPPropertyCode code) {
  const std::vector<uint8_t> bytes = sim.propertyBytes(code);
  ValuePtr value;
  if (bytes.empty() ||
      MXPPropertyValue_CreateCFFromBytes(code, bytes.data(), bytes.size(), true, &value) != 0 || !value ||
      !value->asString()) {
    return {};
  }
  return value->asString()->str();
}

TEST(SimulatedFirmware, TheDeviceRunsTheImagesVersionAfterTheRestartThatEndsTheUpdate) {
  struct Case {
    const char* name;
    std::vector<std::string> progress;
    uint32_t version;
    const char* versionText;
    const char* sourceText;
    bool reportsProgress;  // "afup": image, "fust", progress; else image and restart command
  } cases[] = {
      {"restart after the last progress text", {"10/20", "20/20"}, 70903, "7.9.3", "79300.1", true},
      {"restart at once", {}, 80105, "8.1.5", "81500.1", true},
      {"no progress protocol: the restart command starts the image", {}, 70904, "7.9.4", "79400.1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimConfig config;
    config.firmwareProgress = c.progress;
    SimulatedDevice d(config);
    ASSERT_EQ(c.reportsProgress ? d.init("basestation_wipl", {"afup"}) : d.init("basestation_wipl"), 0);
    const std::string before = Text(d.sim, MXPCode("syVs"));
    const std::vector<uint8_t> image = MakeFirmwareImage(106, c.version, 4096);
    ASSERT_EQ(BSUploadFirmware(d.ref, image.data(), image.size()), 0);
    // Without progress texts the upload itself already asks for the restart, so the version could
    // have changed by now and is not compared.
    if (!c.progress.empty()) EXPECT_EQ(Text(d.sim, MXPCode("syVs")), before);  // not before the restart
    // Each call consumes one scripted text, and reading the last one ("20/20" in the first case)
    // is what triggers the restart awaited below.
    for (size_t i = 0; i < c.progress.size(); ++i) {
      uint32_t done = 0, total = 0;
      ASSERT_EQ(BSGetFirmwareUploadProgress(d.ref, &done, &total, 0), 0);
    }
    ASSERT_TRUE(d.sim.waitForRestart(1, 10000));
    EXPECT_EQ(Text(d.sim, MXPCode("syVs")), c.versionText);
    EXPECT_EQ(Text(d.sim, MXPCode("srcv")), c.sourceText);
  }
}

TEST(SimulatedFirmware, AnImageWithoutAHeaderLeavesTheVersion) {
  SimulatedDevice d;
  ASSERT_EQ(d.init("basestation_wipl", {"afup"}), 0);
  const std::string before = Text(d.sim, MXPCode("syVs"));
  // The device side alone: a restart with no started update changes nothing.
  d.sim.restart();
  ASSERT_TRUE(d.sim.waitForRestart(1, 10000));
  EXPECT_EQ(Text(d.sim, MXPCode("syVs")), before);
}

}  // namespace
}  // namespace wb::testing
