/*
 * Turns a named fixture into a BaseStation by encoding, decoding and storing its entries one at a
 * time.
 */
#include "device/basestation/basestation_test_support.h"

#include "device/basestation/basestation_internal.h"
#include "device/mxp/mxp_value_codec.h"
#include "testing/fixtures/device_fixtures.h"

#include <gtest/gtest.h>

#include <vector>

std::unique_ptr<BaseStation> BSTest_ModelFromFixture(const char* name, bool prepare) {
  wb::Ref<wb::Dictionary> fixture = wb::testing::LoadDeviceFixture(name);
  EXPECT_TRUE(fixture) << name;
  // An unknown fixture records a test failure and returns null, so callers must check the pointer.
  if (!fixture) return nullptr;
  auto model = std::make_unique<BaseStation>();
  for (const auto& entry : *fixture) {
    const MXPPropertyCode code = BSCodeFromText(entry.key->asString()->view());
    std::vector<uint8_t> bytes;
    wb::ValuePtr decoded;
    EXPECT_EQ(MXPPropertyValue_CopyBytesFromCF(code, *entry.value, true, &bytes), 0) << BSCodeText(code);
    EXPECT_EQ(MXPPropertyValue_CreateCFFromBytes(code, bytes.data(), bytes.size(), true, &decoded), 0);
    // Stored as originals, so later edits count as changes against the fixture.
    EXPECT_EQ(model->SetPropertyFromDevice(code, decoded.get(), eWhichValue_Original), 0) << BSCodeText(code);
  }
  // Runs once, after the last entry is stored.
  if (prepare) EXPECT_EQ(model->Prepare(true), 0);
  return model;
}
