/*
 * Stores original values in a model, runs Prepare and checks what it derives from them: the
 * capability list from "syWV", "fe01" and "syFl", and the modem version from "moVs". The values
 * have to be stored before Prepare runs, since it reads them only then. The supported codes of two
 * fixtures are compared as text with golden files, so their order counts too. The last test loads
 * the fixtures into both a model and the simulated device.
 */
#include "device/basestation/basestation.h"

#include "device/basestation/basestation_internal.h"
#include "testing/basestation_sim/basestation_sim.h"
#include "testing/fixtures/basestation_fixture_model.h"
#include "testing/fixtures/device_fixtures.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

using wb::ValuePtr;

// Joins the codes by single spaces in list order, so a comparison checks order as well as content.
// An empty list gives "".
std::string Features(BaseStation& model) {
  std::string text;
  const wb::Ref<wb::Array> list = model.CopyFeatureList();
  for (const wb::ValuePtr& code : *list) {
    if (!text.empty()) text += ' ';
    text += code->asString()->str();
  }
  return text;
}

// A failed ASSERT in this helper returns from the helper alone; the calling test runs on with the
// failure recorded.
void SetOriginal(BaseStation& model, const char* code, int64_t value) {
  ASSERT_EQ(model.SetPropertyForCode(BSCodeFromText(code), wb::MakeNumber(value).get(), eWhichValue_Original), 0);
}

TEST(BaseStationPrepare, CapabilitiesByProductID) {
  // Below 104 the feature word completes the list, on the full preparation only.
  struct Case {
    uint32_t productID;
    const char* full;
    const char* identity;
  } cases[] = {
      {0, "SDuW WPA- AES- SysL NTP- Prof BSTA RaMS RadD USB- TxPw WDS- NPrA NDeH", ""},
      {1, "RaMS RadD USB- TxPw WDS- NPrA NDeH", ""},
      {3, "RaMS USB- TxPw WDS- NPrA NDeH", ""},
      {102, "RaMS USB- TxPw WDS- NPrA NDeH sOnc LEDI LEDC", "sOnc LEDI LEDC"},
      {103, "RaMS USB- TxPw WDS- NPrA NDeH", ""},
      {104, "RTCp LEDI", "RTCp LEDI"},
      {105, "RTCp", "RTCp"},
      {106, "RTCp", "RTCp"},
      {107, "", ""},
      {108, "RTCp", "RTCp"},
      {109, "RTCp", "RTCp"},
      {110, "", ""},
  };
  // Each product runs twice on a fresh model. For 102 the full run gives the common list followed
  // by "sOnc LEDI LEDC", the identity run just those three; from 104 on both runs agree.
  for (const auto& c : cases) {
    for (const bool full : {true, false}) {
      SCOPED_TRACE(::testing::Message() << c.productID << (full ? " full" : " identity"));
      BaseStation model;
      SetOriginal(model, "syWV", c.productID);
      ASSERT_EQ(model.Prepare(full), 0);
      EXPECT_EQ(Features(model), full ? c.full : c.identity);
      // A device without "POE-" is powered by mains.
      bool mains = false;
      ASSERT_EQ(model.GetPropertyBoolForCode(MXPCode("isAC"), &mains, eWhichValue_Original), 0);
      // No row lists "POE-", so the full run gives mains power. The identity run leaves the flag
      // false.
      EXPECT_EQ(mains, full);
    }
  }
}

TEST(BaseStationPrepare, FeatureWordAndSystemFlags) {
  BaseStation model;
  SetOriginal(model, "syWV", 3);
  // Bits 31, 11 and 0 are set, one for each of the three codes.
  SetOriginal(model, "fe01", 0x80000801);  // "SAcC", "WPA-", "POE-"
  SetOriginal(model, "syFl", 0x8);
  // Added before Prepare and absent from the expected list: Prepare builds the list anew and does
  // not extend an earlier one.
  model.AddFeature(MXPCode("CAMO"));
  ASSERT_EQ(model.Prepare(true), 0);
  EXPECT_EQ(Features(model), "SAcC WPA- RaMS USB- TxPw WDS- NPrA NDeH POE- LEDI");
  // Starts as true, so that the false below must come from the call.
  bool mains = true;
  ASSERT_EQ(model.GetPropertyBoolForCode(MXPCode("isAC"), &mains, eWhichValue_Original), 0);
  EXPECT_FALSE(mains);
  // Adding a capability that is present leaves "feat" as it is.
  ValuePtr before;
  ASSERT_EQ(model.GetPropertyForCodeLocked(MXPCode("feat"), &before, eWhichValue_Original), 0);
  model.AddFeature(MXPCode("WPA-"));
  ValuePtr after;
  ASSERT_EQ(model.GetPropertyForCodeLocked(MXPCode("feat"), &after, eWhichValue_Original), 0);
  EXPECT_TRUE(after->equals(*before));
  model.RemoveFeature(MXPCode("WPA-"));
  EXPECT_FALSE(model.HasFeature(MXPCode("WPA-")));
}

TEST(BaseStationPrepare, ModemVersionFromItsText) {
  // The number counts only after "VANTO VERSION ", wherever that stands in the text, and ends at
  // the first non-digit: "12b" gives 12. Without the words or a digit after them the version is 7.
  struct Case {
    const char* text;
    int32_t version;
  } cases[] = {{"", 7}, {"MODEM 2.1", 7}, {"VANTO VERSION 9", 9}, {"x VANTO VERSION 12b", 12}, {"VANTO VERSION x", 7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    BaseStation model;
    ASSERT_EQ(model.SetPropertyForCode(MXPCode("moVs"), wb::MakeString(c.text).get(), eWhichValue_Original), 0);
    ASSERT_EQ(model.Prepare(true), 0);
    EXPECT_EQ(model.GetModemVersionNumber(), c.version);
  }
  auto model = wb::testing::ModelFromFixture("basestation_product102");
  ASSERT_TRUE(model);
  EXPECT_EQ(model->GetModemVersionNumber(), 9);
  EXPECT_EQ(model->MapModemCountryIndex(5), 1);
}

// Writes one code per line with a newline after the last one too, so the golden files need that
// final newline.
std::string SupportedCodes(BaseStation& model) {
  std::string text;
  for (const BSSupportedCode& row : model.GetCapabilityList()) text += BSCodeText(row.code) + "\n";
  return text;
}

// A file that can't be opened gives "", which fails the comparison for a model that supports at
// least one code.
std::string Golden(const char* name) {
  std::ifstream file(std::string(WB_TEST_DATA_DIR) + "/" + name);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

TEST(BaseStationPrepare, SupportedCodesOfTheFixtures) {
  struct Case {
    const char* fixture;
    const char* golden;
  } cases[] = {{"basestation_wipl", "supported_codes_wipl.txt"}, {"basestation_legacy", "supported_codes_legacy.txt"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture);
    auto model = wb::testing::ModelFromFixture(c.fixture);
    ASSERT_TRUE(model);
    EXPECT_EQ(SupportedCodes(*model), Golden(c.golden));
    // "WiFi" is supported exactly when the model has "wiPL", and "raCh" exactly when it has not.
    EXPECT_EQ(model->IsCapabilitySupported(MXPCode("WiFi")), model->HasFeature(MXPCode("wiPL")));
    EXPECT_NE(model->IsCapabilitySupported(MXPCode("raCh")), model->HasFeature(MXPCode("wiPL")));
  }
}

TEST(BaseStationPrepare, FailedIdentityReadStopsIt) {
  BaseStation model;
  // 2^40 fits the 64-bit number, so the store accepts it, but it is too wide for the product ID
  // that Prepare reads.
  ASSERT_EQ(model.SetPropertyForCode(MXPCode("syWV"), wb::MakeNumber(1LL << 40).get(), eWhichValue_Original), 0);
  EXPECT_EQ(model.Prepare(true), kMXPStatus_WrongSize);
}

}  // namespace

namespace {

TEST(BaseStationFixtures, LoadAsADeviceRead) {
  for (const char* name : {"basestation_legacy", "basestation_product102", "basestation_wipl", "basestation_dualband"}) {
    SCOPED_TRACE(name);
    BaseStation model;
    // Receives the code that failed to load, for the message of the check below.
    MXPPropertyCode failed = 0;
    EXPECT_EQ(wb::testing::LoadFixtureIntoModel(name, &model, true, &failed), 0) << BSCodeText(failed);
    // The simulated base station serves the same file.
    wb::testing::BaseStationSim sim;
    EXPECT_EQ(sim.loadFixture(*wb::testing::LoadDeviceFixture(name)), 0);
  }
}

}  // namespace
