/*
 * Checks key path reads and writes from the outside, on a two-radio fixture model and on empty
 * models. Most write tests change a value through a path and then look into copies of the changed
 * and original settings, so they show both where a value landed and that the other side was left
 * alone. The remaining tests cover refused paths, type conversion, derived codes and the path text
 * helpers. A status of 0 means success throughout.
 */
#include "device/basestation/basestation.h"

#include "device/basestation/basestation_internal.h"
#include "testing/fixtures/basestation_fixture_model.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using wb::ValuePtr;

// Reports a failed read together with its path and still returns, so the calling test goes on.
int64_t IntAt(BaseStation& model, const char* path, int which) {
  int32_t value = -1;
  EXPECT_EQ(model.GetPropertyInt(path, &value, which), 0) << path;
  return value;
}

// The result points into the given settings, so those must outlive it. A temporary copy is enough
// only when the value is used within the same expression.
const wb::Dictionary* Radio(const wb::Dictionary* settings, size_t index) {
  const wb::Value* wifi = settings ? settings->get("WiFi") : nullptr;
  const wb::Value* radios = wifi && wifi->asDictionary() ? wifi->asDictionary()->get("radios") : nullptr;
  const wb::Value* radio = radios && radios->asArray() ? radios->asArray()->at(index) : nullptr;
  return radio ? radio->asDictionary() : nullptr;
}

// Gives -1 for a missing dictionary, key or number, so a wrong shape shows up as a failed
// comparison and not as a crash.
int64_t IntIn(const wb::Dictionary* dictionary, const char* key) {
  int64_t number = -1;
  const wb::Value* value = dictionary ? dictionary->get(key) : nullptr;
  if (value && value->asNumber()) value->asNumber()->exactInt64(&number);
  return number;
}

class DualBandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    model = wb::testing::ModelFromFixture("basestation_dualband");
    // A fatal failure in SetUp keeps the test body from running, so the tests can use the model
    // without checking it.
    ASSERT_TRUE(model);
  }
  std::unique_ptr<BaseStation> model;
};

TEST_F(DualBandTest, PlaceholderReadsTheDefaultRadioAndWritesEveryRadio) {
  // The next read depends on these indexes: the placeholder stands for radio 1, whose channel is
  // 6, while radio 0 has 36.
  EXPECT_EQ(model->Get24GHzRadioIndex(), 1);
  EXPECT_EQ(model->Get5GHzRadioIndex(), 0);
  EXPECT_EQ(IntAt(*model, "WiFi.radios.[*].raCh", eWhichValue_Current), 6);
  ASSERT_EQ(model->SetPropertyInt("WiFi.radios.[*].raCh", 11, eWhichValue_Current), 0);
  auto changes = model->CopyChangedSettings();
  EXPECT_EQ(IntIn(Radio(changes.get(), 0), "raCh"), 11);
  EXPECT_EQ(IntIn(Radio(changes.get(), 1), "raCh"), 11);
  // The write went to a pending copy, so the original channel of radio 0 is still there.
  EXPECT_EQ(IntIn(Radio(model->CopyOriginalSettings().get(), 0), "raCh"), 36);
}

TEST_F(DualBandTest, NestedWriteMakesAPendingCopyThatStaysPending) {
  ASSERT_EQ(model->SetPropertyInt("WiFi.radios.[0].raCh", 40, eWhichValue_Current), 0);
  // Both are snapshots. The changes have to be copied again after the next write, while the
  // original can be used to the end.
  auto original = model->CopyOriginalSettings();
  auto changes = model->CopyChangedSettings();
  ASSERT_TRUE(changes->contains("WiFi"));
  EXPECT_EQ(IntIn(Radio(changes.get(), 0), "raCh"), 40);
  EXPECT_EQ(IntIn(Radio(changes.get(), 1), "raCh"), 6);  // the rest is a copy of the original
  EXPECT_EQ(IntIn(Radio(original.get(), 0), "raCh"), 36);

  // Writing the earlier channel back changes the pending copy in place; the
  // copy stays pending although it now equals the original.
  ASSERT_EQ(model->SetPropertyInt("WiFi.radios.[0].raCh", 36, eWhichValue_Current), 0);
  changes = model->CopyChangedSettings();
  ASSERT_TRUE(changes->contains("WiFi"));
  EXPECT_TRUE(changes->get("WiFi")->equals(*original->get("WiFi")));
}

TEST_F(DualBandTest, RemovingANestedValuePutsTheOriginalBack) {
  ASSERT_EQ(model->SetPropertyInt("WiFi.radios.[1].raCh", 11, eWhichValue_Current), 0);
  // Null drops the pending 11 and brings back the original 6; the key does not vanish from the
  // pending radio.
  ASSERT_EQ(model->SetPropertyCF("WiFi.radios.[1].raCh", nullptr, eWhichValue_Current), 0);
  EXPECT_EQ(IntIn(Radio(model->CopyChangedSettings().get(), 1), "raCh"), 6);
  // An original has nothing behind it to return to, so its removal is refused.
  EXPECT_EQ(model->SetPropertyCF("WiFi.radios.[1].raCh", nullptr, eWhichValue_Original), kMXPStatus_BadArgument);
}

TEST_F(DualBandTest, GuestPlaceholderFindsTheGuestRecord) {
  std::string name;
  ASSERT_EQ(model->GetPropertyString("WiFi.radios.[1].vaps.[*].raNm", &name, eWhichValue_Current), 0);
  EXPECT_EQ(name, "Dual Guest");
  {
    // The inner block limits raw access to this one read; the steps after it use the normal
    // routing again.
    BaseStation::RawAccess raw(*model);  // "raCr" is otherwise the Wi-Fi password of the record
    ASSERT_EQ(model->GetPropertyString("WiFi.radios.[*].vaps.[*].raCr", &name, eWhichValue_Current), 0);
  }
  EXPECT_EQ(name, "guest-pass");  // the device's data became text
  // Radio 0 has no guest record: a read finds nothing, a write makes one.
  wb::Value* value = nullptr;
  // The status is compared with "not success" only, so the test does not depend on which kind of
  // missing is reported.
  EXPECT_NE(model->GetPropertyCFInternal("WiFi.radios.[0].vaps.[*].Enabled", &value, eWhichValue_Current), 0);
  ASSERT_EQ(model->SetPropertyBool("WiFi.radios.[0].vaps.[*].Enabled", true, eWhichValue_Current), 0);
  // The pointers taken below lead into this copy, so it is kept in a variable.
  const auto changed = model->CopyChangedSettings();
  const wb::Value* vaps = Radio(changed.get(), 0)->get("vaps");
  ASSERT_TRUE(vaps && vaps->asArray() && vaps->asArray()->count() == 1);
  const wb::Dictionary* guest = vaps->asArray()->at(0)->asDictionary();
  // Only "Enabled" was written. The mode and the empty name come from the newly made record.
  EXPECT_EQ(IntIn(guest, "Mode"), 6);
  EXPECT_TRUE(guest->get("Enabled")->asBoolean()->value());
  EXPECT_TRUE(guest->get("raNm")->asString()->empty());
}

TEST_F(DualBandTest, NetworkNameGoesThroughItsAccessorToTheStoredValue) {
  std::string name;
  // "raNm" is a derived code, so this read resolves the placeholder to radio 1 and goes through
  // the accessor, while the write below runs the accessor once for each radio.
  ASSERT_EQ(model->GetPropertyString("WiFi.radios.[*].raNm", &name, eWhichValue_Current), 0);
  EXPECT_EQ(name, "Dual Net");
  ASSERT_EQ(model->SetPropertyString("WiFi.radios.[*].raNm", "Renamed", eWhichValue_Current), 0);
  auto changes = model->CopyChangedSettings();
  EXPECT_EQ(Radio(changes.get(), 0)->get("raNm")->asString()->str(), "Renamed");
  EXPECT_EQ(Radio(changes.get(), 1)->get("raNm")->asString()->str(), "Renamed");
  // Raw access must not remain switched on after the accessors have run, or later derived codes
  // would skip theirs.
  EXPECT_FALSE(model->IsRawAccess());
}

TEST_F(DualBandTest, LegacyWDSNameIsServedFromItsListKey) {
  wb::ValuePtr list;
  // The path ends in "wdLs", but the list is stored under "legacywds"; finding the peer shows that
  // the name was exchanged.
  ASSERT_EQ(model->GetPropertyCF("WiFi.radios.[1].wdLs", &list, eWhichValue_Current), 0);
  ASSERT_TRUE(list && list->asArray() && list->asArray()->count() == 1);
  EXPECT_EQ(list->asArray()->at(0)->asDictionary()->get("PeerMAC")->asString()->str(), "00:11:22:33:44:4A");
}

TEST(BaseStationKeyPath, PathsThatLeadNowhere) {
  BaseStation model;
  wb::Value* value = nullptr;
  struct Case {
    const char* path;
    MXPStatus status;
  } cases[] = {
      {"zzzz", kMXPStatus_Absent},                   // no default for a code without a row
      {"syNm.x", kMXPStatus_WrongKind},              // a text has no inside
      {"sy", kMXPStatus_WrongSize},
      {"syNmX", kMXPStatus_UnsupportedFormat},
      {"WiFi.radios.[%s].raCh", kMXPStatus_UnsupportedFormat},  // never read as an argument
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(model.GetPropertyCFInternal(c.path, &value, eWhichValue_Current), c.status);
    // The output is cleared before the path is parsed, so each refused path leaves it null.
    EXPECT_EQ(value, nullptr);
  }
  // A missing nested value reads as its path's default, cached under the path.
  ASSERT_EQ(model.GetPropertyCFInternal("WiFi.radios.[0].raKT", &value, eWhichValue_Current), 0);
  int64_t seconds = 0;
  ASSERT_TRUE(value->asNumber()->exactInt64(&seconds));
  EXPECT_EQ(seconds, 3600);
}

// Reads and writes take one grammar: empty segments and index texts other
// than plain decimal digits are refused in both directions, and a refused
// write stores nothing.
TEST_F(DualBandTest, ReadsAndWritesRefuseTheSameMalformedPaths) {
  // Covers empty segments, indexes with a prefix, blank or sign, unpaired brackets, a trailing
  // dot, a type suffix and a star without brackets. Two entries end in "raNm", so derived codes
  // are shown to pass the same check.
  const char* malformed[] = {
      "WiFi..raCh",           "WiFi.radios.[0x1].raCh", "WiFi.radios.[ 1].raCh", "WiFi.radios.[+1].raCh",
      "WiFi.radios.[].raCh",  "WiFi.radios.[1.raCh",    "WiFi.radios.1].raCh",   "WiFi.radios.[1].",
      "WiFi.radios.[-1].raCh", "WiFi.radios.[0x1].raNm", "WiFi.radios.[1]..raNm", "WiFi.radios.[1].raCh:int",
      "WiFi.radios.*.raCh",
  };
  for (const char* path : malformed) {
    SCOPED_TRACE(path);
    wb::Value* value = nullptr;
    EXPECT_EQ(model->GetPropertyCFInternal(path, &value, eWhichValue_Current), kMXPStatus_UnsupportedFormat);
    EXPECT_EQ(value, nullptr);
    // The path is parsed before the target is looked at, so pending and original writes must fail
    // alike.
    for (int which : {eWhichValue_Current, eWhichValue_Original}) {
      EXPECT_EQ(model->SetPropertyCF(path, wb::MakeNumber(3).get(), which), kMXPStatus_UnsupportedFormat);
    }
    EXPECT_FALSE(model->HasChanges());
  }
  // HasChanges speaks only for pending values; this shows that the refused original writes left no
  // trace either.
  EXPECT_EQ(IntIn(Radio(model->CopyOriginalSettings().get(), 1), "raCh"), 6);
  // The well-formed path goes both ways.
  ASSERT_EQ(model->SetPropertyInt("WiFi.radios.[1].raCh", 3, eWhichValue_Current), 0);
  EXPECT_EQ(IntAt(*model, "WiFi.radios.[1].raCh", eWhichValue_Current), 3);
}

TEST(BaseStationKeyPath, ValuesAreConformedToTheirPropertyType) {
  BaseStation model;
  struct Case {
    const char* path;
    ValuePtr value;
    MXPStatus status;
    ValuePtr stored;  // null: as given
  } cases[] = {
      {"raLC", wb::MakeBoolean(true), 0, wb::MakeNumber(1)},       // 16-bit
      {"naFl", wb::MakeBoolean(true), 0, wb::MakeNumber(1)},       // 32-bit check box
      {"syWV", wb::MakeString("7"), kMXPStatus_MissingOrWrongType, nullptr},
      {"syNm", wb::MakeNumber(7), kMXPStatus_MissingOrWrongType, nullptr},
      {"laIP", wb::MakeString("0.0.0.0"), 0, wb::MakeString("")},
      {"laMA", wb::MakeString("00:00:00:00:00:00"), 0, wb::MakeString("")},
      {"6Wad", wb::MakeString("::"), 0, wb::MakeString("")},
      {"laIP", wb::MakeString("10.0.1.1"), 0, nullptr},
      {"feat", wb::MakeString("x"), kMXPStatus_MissingOrWrongType, nullptr},
      {"WiFi", wb::Array::create(), 0, nullptr},
      {"syRe", wb::MakeBoolean(true), kMXPStatus_MissingOrWrongType, nullptr},
      {"mxRB", wb::MakeNumber(1), kMXPStatus_UnknownPropertyType, nullptr},  // a command
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    ValuePtr conformed;
    EXPECT_EQ(model.ConformValueType(c.path, c.value.get(), &conformed), c.status);
    // A refused value has no conformed result to compare.
    if (c.status != 0) continue;
    // Where no stored form is given, the value must come through as it was.
    EXPECT_TRUE(conformed->equals(c.stored ? *c.stored : *c.value));
  }
  // The zero address goes back to the device as the zero address.
  ASSERT_EQ(model.SetPropertyForCode(MXPCode("laIP"), wb::MakeString("0.0.0.0").get(), eWhichValue_Original), 0);
  ValuePtr device;
  ASSERT_EQ(model.CopyPropertyForDevice(MXPCode("laIP"), &device, eWhichValue_Current), 0);
  EXPECT_EQ(device->asString()->str(), "0.0.0.0");
}

TEST(BaseStationKeyPath, DerivedCodesRouteToTheirAccessorsUnlessRawAccessIsSet) {
  BaseStation model;
  wb::Value* value = nullptr;
  // This derived code cannot be read or written as a bare top-level code. The status is the same
  // in both directions.
  EXPECT_EQ(model.GetPropertyForCode(MXPCode("bsNV"), &value, eWhichValue_Current), kMXPStatus_MissingOrWrongType);
  EXPECT_EQ(model.SetPropertyForCode(MXPCode("bsNV"), wb::MakeNumber(1).get(), eWhichValue_Current),
            kMXPStatus_MissingOrWrongType);
  // Under raw access a derived code is a stored value.
  BaseStation::RawAccess raw(model);
  // "raNm" is normally derived, so the false result comes from raw access alone, which lasts until
  // the end of the test.
  EXPECT_FALSE(model.IsDerivedCode(MXPCode("raNm")));
}

TEST(BaseStationKeyPath, PathTexts) {
  // A negative index produces the placeholder, a two-digit one is written out in full.
  EXPECT_EQ(BaseStation::RadioPathForIndex(-1), "WiFi.radios.[*].");
  EXPECT_EQ(BaseStation::RadioPathForIndex(12), "WiFi.radios.[12].");
  EXPECT_EQ(BaseStation::ReplaceLastPathCode("WiFi.radios.[1].bsSM", MXPCode("raWM")), "WiFi.radios.[1].raWM");
  EXPECT_EQ(BaseStation::ReplaceLastPathComponent("bsTP", "moPD"), "moPD");
  EXPECT_EQ(BaseStation::CodeFromPath("WiFi.radios.[0].bsNM"), MXPCode("bsNM"));
  // The last component is a plain name and not a code, so the result is 0.
  EXPECT_EQ(BaseStation::CodeFromPath("WiFi.band_pref"), 0u);
  // One byte short of the minimum: the function must return before it clears the buffer, so the
  // old text survives.
  char small[20] = "untouched";
  EXPECT_STREQ(BaseStation::BuildRadioKeyPath(small, sizeof(small), 0, MXPCode("raCh")), "untouched");
  // Exactly enough for the 20 characters of the path and the terminator.
  char buffer[21];
  EXPECT_STREQ(BaseStation::BuildRadioKeyPath(buffer, sizeof(buffer), 1, MXPCode("raCh")), "WiFi.radios.[1].raCh");
}

}  // namespace

namespace {

TEST(BaseStationKeyPath, NestedOriginalWritesAreKept) {
  BaseStation model;  // "cfpf" has no descriptor row, so no original until one is written
  ASSERT_FALSE(model.CopyOriginalSettings()->contains("cfpf"));
  // No container exists yet, so this write has to create one and store it as the original.
  // Changing only a temporary default would make the read below fail.
  ASSERT_EQ(model.SetPropertyInt("cfpf.level", 3, eWhichValue_Original), 0);
  int32_t level = 0;
  ASSERT_EQ(model.GetPropertyInt("cfpf.level", &level, eWhichValue_Original), 0);
  EXPECT_EQ(level, 3);

  // A stored container with immutable parts is changed through a copy.
  auto radio = wb::Dictionary::create();
  // Each level is filled first and frozen afterwards, since a frozen container takes no more
  // changes. With all three frozen, the write cannot succeed in place at any level.
  radio->freeze();
  auto radios = wb::Array::create();
  radios->append(radio);
  radios->freeze();
  auto wifi = wb::Dictionary::create();
  wifi->set("radios", radios);
  wifi->freeze();
  ASSERT_EQ(model.SetPropertyForCode(MXPCode("WiFi"), wifi.get(), eWhichValue_Original), 0);
  // The first attempt meets the frozen containers, and the second works on a mutable copy that
  // then replaces the stored original. Reading back 3 shows that the copy was stored.
  ASSERT_EQ(model.SetPropertyInt("WiFi.radios.[0].raCh", 3, eWhichValue_Original), 0);
  ASSERT_EQ(model.GetPropertyInt("WiFi.radios.[0].raCh", &level, eWhichValue_Original), 0);
  EXPECT_EQ(level, 3);
}

}  // namespace
