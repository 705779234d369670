// The device version information of a device that was read, and of its
// browse record, over the device fixtures served by the simulated base station.
#include "update/software_update_utilities.h"

#include "device/bsref/bsref.h"
#include "host/values/value.h"
#include "testing/basestation_sim/basestation_sim.h"
#include "testing/basestation_sim/basestation_sim_profiles.h"
#include "testing/basestation_sim/simulated_device.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using wb::Dictionary;
using wb::Ref;
using wb::Value;
using wb::ValuePtr;

// The dictionary as sorted "key=value" text, numbers and strings alike.
std::string Text(const Dictionary* info) {
  // A null dictionary and an empty one must read differently: null gives "<null>", while a
  // dictionary without entries gives "". The tests below expect one or the other.
  if (!info) return "<null>";
  // The map orders the pairs by key, so the text does not depend on the dictionary's own order.
  // Expected texts must therefore list currentSourceVersion, currentVersion and productID in that
  // order.
  std::map<std::string, std::string> sorted;
  for (const auto& entry : *info) {
    const Value* value = entry.value.get();
    // Whatever is not a string is read as a number without a check, so this helper fits only
    // dictionaries holding those two types.
    sorted[entry.key->asString()->str()] =
        value->asString() ? value->asString()->str() : std::to_string(value->asNumber()->int64Value());
  }
  std::string text;
  for (const auto& [key, value] : sorted) text += (text.empty() ? "" : " ") + key + "=" + value;
  return text;
}

struct Case {
  const char* fixture;
  const char* version;        // "syVs" the device serves and its record shows; null: none
  const char* sourceVersion;  // "srcv"; null: none
  const char* expected;
};

TEST(VersionInfo, DeviceAndRecordGiveTheSameDictionary) {
  const Case cases[] = {
      {"basestation_wipl", "7.9.1", "79100.3", "currentSourceVersion=79100.3 currentVersion=7.9.1 productID=106"},
      {"basestation_dualband", "7.8", nullptr, "currentVersion=7.8 productID=108"},
      // Filling stops at the first value missing: a source version alone is not taken.
      {"basestation_product102", nullptr, "79100.3", "productID=102"},
      {"basestation_legacy", "", "79100.3", "productID=3"},
  };
  // Each row runs twice with the same values, first through a device that is read and then through
  // a browse record, and both must give the same text.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    Ref<Dictionary> properties = wb::testing::SimFixture_CopyWithFeatures(c.fixture, {});
    ASSERT_TRUE(properties);
    // A null in the row leaves the fixture's own properties as they are, so such a row relies on a
    // fixture that serves no usable value there. An empty text is set like any other; the legacy
    // row expects it to stop the filling as a missing version does.
    if (c.version) properties->set("syVs", wb::String::create(c.version));
    if (c.sourceVersion) properties->set("srcv", wb::String::create(c.sourceVersion));
    // The fixture must hold a numeric "syWV". The same number goes to the handle and to the
    // record, and has to match productID in the expected text.
    const int32_t product = static_cast<int32_t>(properties->get("syWV")->asNumber()->int64Value());

    wb::testing::BaseStationSim sim;
    ASSERT_EQ(sim.loadFixture(*properties), kMXPStatus_NoError);
    ASSERT_EQ(sim.start(), kMXPStatus_NoError);
    BSRef device = nullptr;
    ASSERT_EQ(wb::testing::SimDevice_CreateHandle(sim.address(), sim.password(), product, &device), kMXPStatus_NoError);
    // This check has to stay between creating the handle and reading the configuration: a valid
    // handle still answers null until its settings were read.
    EXPECT_EQ(SoftwareUpdateUtilities_CopyRecordVersionInfo(device), nullptr) << "before the read";
    ASSERT_EQ(BSReadConfiguration(device, nullptr, false), kMXPStatus_NoError);
    EXPECT_EQ(Text(SoftwareUpdateUtilities_CopyRecordVersionInfo(device).get()), c.expected) << "device";
    BSRelease(device);

    wb::testing::SimBrowseRecordFields fields;
    fields.product = product;
    Ref<Dictionary> record = wb::testing::SimDevice_CopyBrowseRecord(sim.address(), fields);
    Dictionary* txt = record->get("txt")->asDictionary();
    // The record may come with a version of its own. Removing it first makes a null row truly lack
    // one, instead of testing whatever the record was built with.
    txt->remove("syVs");
    if (c.version) txt->set("syVs", wb::String::create(c.version));
    if (c.sourceVersion) txt->set("srcv", wb::String::create(c.sourceVersion));
    EXPECT_EQ(Text(SoftwareUpdateUtilities_CopyDeviceVersionInfo(record.get()).get()), c.expected) << "record";
  }
}

// Record values are device input: one of another type ends the filling there.
TEST(VersionInfo, RecordValuesOfAnotherTypeAreNotTaken) {
  // A null product leaves "syWV" out of the record, while the version is set in each row.
  struct {
    const char* name;
    ValuePtr product;
    ValuePtr version;
    const char* expected;
  } cases[] = {
      {"version as a number", wb::Number::create(120), wb::Number::create(7), "productID=120"},
      {"product as text", wb::String::create("banana"), wb::String::create("7.9.1"), ""},
      {"no product", nullptr, wb::String::create("7.9.1"), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Ref<Dictionary> txt = Dictionary::create();
    if (c.product) txt->set("syWV", c.product);
    txt->set("syVs", c.version);
    // A good source version is present in each row, yet no expected text has it. That proves
    // filling ends at the bad value and does not skip over it: with product 120 and the number 7
    // as version, only productID=120 remains.
    txt->set("srcv", wb::String::create("79100.3"));
    Ref<Dictionary> record = Dictionary::create();
    record->set("txt", txt);
    EXPECT_EQ(Text(SoftwareUpdateUtilities_CopyDeviceVersionInfo(record.get()).get()), c.expected);
  }
  // Null is the answer for no record or no handle at all. A record without a usable product gives
  // an empty dictionary instead, as the rows above expect.
  EXPECT_EQ(SoftwareUpdateUtilities_CopyDeviceVersionInfo(nullptr), nullptr);
  EXPECT_EQ(SoftwareUpdateUtilities_CopyRecordVersionInfo(nullptr), nullptr);
}

}  // namespace
