/*
 * Checks that derived settings are routed to the right accessors and convert correctly to and from
 * the stored values beneath them. The tests put a stored value into a model as its original value,
 * read the derived code, write through it and then look at what is left in the stored code. A
 * table of cases covers the one-to-one conversions, while settings that depend on a second value,
 * a default or a device feature have tests of their own. Each test builds its own models, so the
 * order of the tests does not matter.
 */
#include "device/basestation/basestation.h"

#include "core/values/cf_build_format.h"
#include "device/basestation/basestation_internal.h"
#include "device/properties/property_info.h"
#include "testing/fixtures/basestation_fixture_model.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using wb::ValuePtr;

// "bsNV" has neither getter nor setter: reads and writes answer -4.
const std::set<std::string> kWithoutAccessors = {"bsNV"};

// Compares two tables in both respects that matter: the accessor table must hold no code twice and
// no empty getter, and the derived rows of the property table must agree with it.
TEST(BaseStationDerived, EveryDerivedRowRoutesToItsPairButTheOneWithout) {
  std::set<std::string> routed;
  for (const auto& row : BaseStation::DerivedAccessors()) {
    // insert() reports false in second when the code is already in the set, which exposes a
    // repeated row that the lookup would never reach.
    EXPECT_TRUE(routed.insert(BSCodeText(row.code)).second) << BSCodeText(row.code) << " twice";
    EXPECT_TRUE(row.getter) << BSCodeText(row.code);
  }
  BaseStation model;
  size_t derivedRows = 0;
  for (const PropertyInfo& row : PropertyInfoTable()) {
    if (!row.isDerived()) continue;
    ++derivedRows;
    const std::string code = BSCodeText(row.code);
    SCOPED_TRACE(code);
    // Comparing two booleans with EXPECT_NE demands that exactly one is true: a derived code is
    // either routed or listed as having no accessors. A code in both sets fails as well as a code
    // in neither.
    EXPECT_NE(routed.count(code) == 1, kWithoutAccessors.count(code) == 1);
    if (kWithoutAccessors.count(code)) {
      wb::Value* value = nullptr;
      EXPECT_EQ(model.GetDerivedProperty(code.c_str(), &value, eWhichValue_Current), kMXPStatus_MissingOrWrongType);
      // The value is a valid number, so the refusal comes from the missing row and not from a
      // failed conversion.
      EXPECT_EQ(model.SetDerivedProperty(code.c_str(), wb::MakeNumber(1).get(), eWhichValue_Current),
                kMXPStatus_MissingOrWrongType);
    }
  }
  // The fixed count catches a derived row added or removed without a look at this test. Of the 79
  // rows, 78 are routed and "bsNV" is the remaining one.
  EXPECT_EQ(derivedRows, 79u);  // 77 "bs" codes, "raNm" and "raCr"
}

TEST(BaseStationDerived, MemberPairsAndTheirWrites) {
  BaseStation model;
  wb::Value* value = nullptr;
  // Writes of the profile flags change nothing and succeed.
  EXPECT_EQ(model.SetPropertyForCode(MXPCode("bsPU"), wb::MakeBoolean(true).get(), eWhichValue_Current), 0);
  EXPECT_EQ(model.SetPropertyForCode(MXPCode("bsPP"), wb::MakeBoolean(true).get(), eWhichValue_Current), 0);
  ASSERT_EQ(model.GetPropertyForCode(MXPCode("bsPU"), &value, eWhichValue_Current), 0);
  // Still false after the successful write of true above, which shows that the write was dropped.
  EXPECT_FALSE(BSIsTrue(value));
  // Changing the member directly must show in the next read, since the getter works out its answer
  // each time.
  model.SetProfilesChanged(true);
  ASSERT_EQ(model.GetPropertyForCode(MXPCode("bsPU"), &value, eWhichValue_Current), 0);
  EXPECT_TRUE(BSIsTrue(value));
  ASSERT_EQ(model.GetPropertyForCode(MXPCode("bsPP"), &value, eWhichValue_Current), 0);
  EXPECT_FALSE(BSIsTrue(value));

  ASSERT_EQ(model.SetPropertyForCode(MXPCode("bsDP"), wb::MakeString("pw").get(), eWhichValue_Current), 0);
  // The refused number must not disturb the text written just before; the read below still expects
  // "pw".
  EXPECT_EQ(model.SetPropertyForCode(MXPCode("bsDP"), wb::MakeNumber(3).get(), eWhichValue_Current),
            kMXPStatus_ConversionFailed);
  std::string password;
  ASSERT_EQ(model.GetPropertyStringForCode(MXPCode("bsDP"), &password, eWhichValue_Current), 0);
  EXPECT_EQ(password, "pw");
  // The password lives in a member of the model, so setting it must not count as a changed
  // setting.
  EXPECT_TRUE(model.CopyChangedSettings()->empty());
  // Without an out pointer the getters refuse.
  EXPECT_EQ(model.GetDerivedProperty("bsGK", nullptr, eWhichValue_Current), kMXPStatus_MissingOrWrongType);
}

// One stored integer or boolean, the derived value read with each choice,
// and for a written value the stored value it leaves.
struct SimpleCase {
  // The derived code through which the case reads and writes.
  const char* code;
  // The stored code that lies beneath it, which the test fills before reading and inspects after
  // writing.
  const char* stored;
  ValuePtr storedValue;
  ValuePtr read;  // with the current and the original choice
  // A null pointer is allowed here and stands for a write without a value, as in the last "bsP1"
  // row, which must leave 0.
  ValuePtr written;
  // Shows that neighbouring bits survive as well: writing false to "bsAC" over 0x5 has to leave
  // 0x1.
  ValuePtr storedAfter;
};

ValuePtr N(int64_t value) { return wb::MakeNumber(value); }
ValuePtr B(bool value) { return wb::MakeBoolean(value); }
ValuePtr T(const char* text) { return wb::MakeString(text); }

TEST(BaseStationDerived, SimpleFamiliesReadAndWriteTheirStoredCodes) {
  // Each row gives a stored value, the expected reading, a value to write and the stored result.
  // The "bsGK" row with 899 reads 14, because whole minutes are counted, and writing 15 must leave
  // 900. The "bsSN" rows run through 0 to 6 because that rule compares the whole integer, so 2 and
  // 3 read false but 6 reads true.
  const SimpleCase cases[] = {
      {"bsRP", "usbF", N(0x2), B(true), B(false), N(0)},
      {"bsRP", "usbF", N(0x1), B(false), B(true), N(0x3)},
      {"bsWP", "usbF", N(0x100), B(true), N(7), N(0)},  // only true sets a bit
      {"bsFS", "usbF", N(0x4), B(false), B(true), N(0)},
      {"bsFS", "usbF", N(0), B(true), B(false), N(0x4)},
      {"bsAC", "wdFl", N(0x5), B(true), B(false), N(0x1)},
      {"bsDA", "dwFl", N(0x2), B(false), B(true), N(0)},
      {"bsEC", "TPSt", N(0x3), B(false), B(true), N(0x2)},
      {"bsEP", "TPSt", N(0x3), B(true), B(false), N(0x1)},
      {"bsIW", "seFl", N(0x10001), B(true), B(false), N(0x10001)},  // read only
      {"bsIW", "seFl", N(0x1), B(false), B(true), N(0x1)},
      {"bsSN", "snAF", N(0), B(true), B(false), N(0x3)},
      {"bsSN", "snAF", N(1), B(true), B(true), N(1)},
      {"bsSN", "snAF", N(2), B(false), B(true), N(0)},
      {"bsSN", "snAF", N(3), B(false), B(true), N(1)},
      {"bsSN", "snAF", N(4), B(true), B(false), N(7)},
      {"bsSN", "snAF", N(5), B(true), B(true), N(5)},
      {"bsSN", "snAF", N(6), B(true), B(true), N(4)},
      {"bsSW", "snAF", N(1), B(false), B(true), N(0)},
      {"bsSW", "snAF", N(3), B(false), B(false), N(3)},
      {"bsSW", "snAF", N(2), B(true), B(false), N(3)},
      {"bsUA", "moMF", N(5), B(true), B(false), N(0)},
      {"bsDI", "pdFl", N(0), B(false), B(true), N(1)},
      {"bsrT", "raCi", B(true), N(1), N(0), B(false)},
      {"bsrT", "raCi", B(false), N(0), N(7), B(true)},
      {"bsTP", "moPD", B(true), N(2), N(1), B(false)},
      {"bsTP", "moPD", B(false), N(1), N(2), B(true)},
      {"bsGK", "raKT", N(899), N(14), N(15), N(900)},
      {"bsGK", "raKT", N(3600), N(60), N(0), N(0)},
      {"bsP1", "raAu", N(1812), T("1812"), T(""), N(0)},
      {"bsP2", "raU2", N(1645), T("1645"), T("1812"), N(1812)},
      {"bsP1", "raAu", N(1), T("1"), nullptr, N(0)},
      {"bsNP", "ntSV", T("time.example"), T("time.example"), T("ntp.example"), T("ntp.example")},
      {"bsGA", "usbF", N(0x30), N(0), N(1), N(0x20)},
      {"bsGA", "usbF", N(0x20), N(1), N(2), N(0)},
      {"bsGA", "usbF", N(0x1), N(2), N(9), N(0x31)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.code) + " over " + c.stored);
    // A new model for each case keeps values apart, since several cases use the same stored code.
    BaseStation model;
    // Stored as the original value with nothing pending, so the current choice must fall back to
    // it and both passes of the loop expect the same reading.
    ASSERT_EQ(model.SetPropertyCF(c.stored, c.storedValue.get(), eWhichValue_Original), 0);
    for (int which : {eWhichValue_Current, eWhichValue_Original}) {
      ValuePtr read;
      ASSERT_EQ(model.GetPropertyCF(c.code, &read, which), 0);
      EXPECT_TRUE(read && read->equals(*c.read));
    }
    ValuePtr nothing;
    // No write is pending yet, so the new choice has nothing to convert, and the getter must pass
    // on the absent status instead of inventing a value.
    EXPECT_EQ(model.GetPropertyCF(c.code, &nothing, eWhichValue_New), kMXPStatus_Absent);
    ASSERT_EQ(model.SetPropertyCF(c.code, c.written.get(), eWhichValue_Original), 0);
    ValuePtr after;
    ASSERT_EQ(model.GetPropertyCF(c.stored, &after, eWhichValue_Original), 0);
    // The number printed on failure is -1 when the stored result is missing or is not a number, as
    // with the boolean and text cases.
    EXPECT_TRUE(after && after->equals(*c.storedAfter)) << (after && after->asNumber() ? after->asNumber()->int64Value() : -1);
  }
}

// Checks that values of the wrong kind are refused rather than converted.
TEST(BaseStationDerived, NumbersOnlyWhereNumbersAreTaken) {
  BaseStation model;
  for (const char* code : {"bsGK", "bsrT", "bsTP", "bsGA", "bsUB"}) {
    SCOPED_TRACE(code);
    // Even text made only of digits is refused by these settings, although the port settings take
    // the same text.
    EXPECT_EQ(model.SetPropertyCF(code, T("15").get(), eWhichValue_Original), kMXPStatus_WrongSize);
  }
  // The port setting does accept text, but one character that is not a digit spoils the whole
  // value; the leading 12 is not used.
  EXPECT_EQ(model.SetPropertyCF("bsP1", T("12x").get(), eWhichValue_Original), kMXPStatus_WrongSize);
  EXPECT_EQ(model.SetPropertyCF("bsNP", N(3).get(), eWhichValue_Original), kMXPStatus_ConversionFailed);
}

// Follows one flag through the three choices, before and after a pending write, to show that a
// derived setting keeps them apart as its stored code does.
TEST(BaseStationDerived, PendingChoiceAndPendingWrites) {
  auto model = wb::testing::ModelFromFixture("basestation_dualband");
  ASSERT_TRUE(model);
  ASSERT_EQ(model->SetPropertyIntForCode(MXPCode("usbF"), 0x2, eWhichValue_Original), 0);
  ValuePtr value;
  EXPECT_EQ(model->GetPropertyCF("bsRP", &value, eWhichValue_New), kMXPStatus_Absent);
  // With nothing pending, the current value comes from the original 0x2 and reads true.
  ASSERT_EQ(model->GetPropertyCF("bsRP", &value, eWhichValue_Current), 0);
  EXPECT_TRUE(BSIsTrue(value.get()));
  // Written with the current choice, the result becomes a pending "usbF" of 0, and the original is
  // not replaced.
  ASSERT_EQ(model->SetPropertyCF("bsRP", B(false).get(), eWhichValue_Current), 0);
  ASSERT_EQ(model->GetPropertyCF("bsRP", &value, eWhichValue_New), 0);
  EXPECT_FALSE(BSIsTrue(value.get()));
  // The original still holds 0x2, so the flag reads true here while the new value reads false.
  ASSERT_EQ(model->GetPropertyCF("bsRP", &value, eWhichValue_Original), 0);
  EXPECT_TRUE(BSIsTrue(value.get()));
}

TEST(BaseStationDerived, DiskSharingOverTheInternetFollowsRemoteAccess) {
  BaseStation model;
  // Starts with the bit of "bsWF" already set, so the test can see it being cleared and not merely
  // left unset.
  ASSERT_EQ(model.SetPropertyIntForCode(MXPCode("usbF"), 0x200, eWhichValue_Original), 0);
  ASSERT_EQ(model.SetPropertyBoolForCode(MXPCode("wbEn"), false, eWhichValue_Original), 0);
  ASSERT_EQ(model.SetPropertyCF("bsRF", B(true).get(), eWhichValue_Original), 0);
  int32_t flags = 0;
  ASSERT_EQ(model.GetPropertyIntForCode(MXPCode("usbF"), &flags, eWhichValue_Original), 0);
  // Writing "bsRF" first gives 0x208, and the follow-up write of false then removes 0x200.
  EXPECT_EQ(flags, 0x8);  // "bsWF" written false
  ASSERT_EQ(model.SetPropertyBoolForCode(MXPCode("wbEn"), true, eWhichValue_Original), 0);
  ASSERT_EQ(model.SetPropertyCF("bsRF", B(true).get(), eWhichValue_Original), 0);
  ASSERT_EQ(model.GetPropertyIntForCode(MXPCode("usbF"), &flags, eWhichValue_Original), 0);
  // Now that "wbEn" is true, the same write adds 0x200 to the 0x8 left from before.
  EXPECT_EQ(flags, 0x208);
}

TEST(BaseStationDerived, BandwidthDefaultsAndFlags) {
  BaseStation model;
  int32_t number = 0;
  // The model is empty, so this reading comes from the default for an absent bandwidth.
  ASSERT_EQ(model.GetPropertyIntForCode(MXPCode("bsUB"), &number, eWhichValue_Current), 0);
  EXPECT_EQ(number, 128);
  ASSERT_EQ(model.GetPropertyIntForCode(MXPCode("bsDB"), &number, eWhichValue_Current), 0);
  EXPECT_EQ(number, 768);
  // Starts as true so that a getter that succeeded without delivering a value would not pass the
  // check below.
  bool flag = true;
  ASSERT_EQ(model.GetPropertyBoolForCode(MXPCode("bsBW"), &flag, eWhichValue_Current), 0);
  EXPECT_FALSE(flag);

  ASSERT_EQ(model.SetPropertyCF("bsUB", N(256).get(), eWhichValue_Original), 0);
  // Reading the full key path confirms that the bare code "bsUB" was translated to this place
  // inside "trCo".
  ASSERT_EQ(model.GetPropertyInt("trCo.1stMileUplinkBandwidth", &number, eWhichValue_Original), 0);
  EXPECT_EQ(number, 256);
  // 0x6 holds only one of the two bits in the mask 0x3, which is enough to read true, and also
  // 0x4, which does not belong to the setting.
  ASSERT_EQ(model.SetPropertyInt("trCo.flags", 0x6, eWhichValue_Original), 0);
  ASSERT_EQ(model.GetPropertyBoolForCode(MXPCode("bsBW"), &flag, eWhichValue_Current), 0);
  EXPECT_TRUE(flag);
  ASSERT_EQ(model.SetPropertyCF("bsBW", B(false).get(), eWhichValue_Original), 0);
  ASSERT_EQ(model.GetPropertyInt("trCo.flags", &number, eWhichValue_Original), 0);
  // Writing false clears both bits of the mask, so 0x6 becomes 0x4 and the foreign bit stays.
  EXPECT_EQ(number, 0x4);
  ASSERT_EQ(model.SetPropertyCF("bsBW", B(true).get(), eWhichValue_Original), 0);
  ASSERT_EQ(model.GetPropertyInt("trCo.flags", &number, eWhichValue_Original), 0);
  // Writing true sets both bits although only one was set at the start: 0x4 becomes 0x7.
  EXPECT_EQ(number, 0x7);
}

TEST(BaseStationDerived, FeatureBoundPairsDoNothingWithoutTheFeature) {
  // A default model does not have the "wiPL" feature, so the write below must succeed and still
  // leave "RUfl" at 0x1.
  BaseStation plain;
  ASSERT_EQ(plain.SetPropertyIntForCode(MXPCode("RUfl"), 0x1, eWhichValue_Original), 0);
  ASSERT_EQ(plain.SetPropertyCF("bsUS", B(false).get(), eWhichValue_Original), 0);
  int32_t flags = 0;
  ASSERT_EQ(plain.GetPropertyIntForCode(MXPCode("RUfl"), &flags, eWhichValue_Original), 0);
  EXPECT_EQ(flags, 0x1);
  EXPECT_EQ(plain.SetPropertyCF("bsPE", B(true).get(), eWhichValue_Original), 0);

  auto model = wb::testing::ModelFromFixture("basestation_dualband");  // "wiPL"
  ASSERT_TRUE(model);
  ASSERT_EQ(model->SetPropertyIntForCode(MXPCode("RUfl"), 0x5, eWhichValue_Original), 0);
  ASSERT_EQ(model->SetPropertyCF("bsUS", B(false).get(), eWhichValue_Original), 0);
  ASSERT_EQ(model->GetPropertyIntForCode(MXPCode("RUfl"), &flags, eWhichValue_Original), 0);
  // With the feature present the same write takes effect: 0x5 loses bit 0x1 and keeps 0x4, the bit
  // that "bsBU" reads next.
  EXPECT_EQ(flags, 0x4);
  bool flag = false;
  ASSERT_EQ(model->GetPropertyBoolForCode(MXPCode("bsBU"), &flag, eWhichValue_Current), 0);
  EXPECT_TRUE(flag);
  ASSERT_EQ(model->SetPropertyCF("bsPE", B(true).get(), eWhichValue_Original), 0);
  ASSERT_EQ(model->GetPropertyBoolForCode(MXPCode("pSTA"), &flag, eWhichValue_Original), 0);
  EXPECT_TRUE(flag);
}

TEST(BaseStationDerived, RemoteAccessSwitchFollowsTheInverseOfWaNM) {
  BaseStation model;
  ASSERT_EQ(model.SetPropertyBoolForCode(MXPCode("waNM"), true, eWhichValue_Original), 0);
  // The setter of "bsWC" also reads "wbEn" and returns the status of that read, so the value has
  // to exist for the write below to succeed.
  ASSERT_EQ(model.SetPropertyBoolForCode(MXPCode("wbEn"), true, eWhichValue_Original), 0);
  bool flag = true;
  ASSERT_EQ(model.GetPropertyBoolForCode(MXPCode("bsWC"), &flag, eWhichValue_Current), 0);
  EXPECT_FALSE(flag);
  ASSERT_EQ(model.SetPropertyCF("bsWC", B(true).get(), eWhichValue_Original), 0);
  ASSERT_EQ(model.GetPropertyBoolForCode(MXPCode("waNM"), &flag, eWhichValue_Original), 0);
  // Writing true to "bsWC" must leave the opposite in "waNM".
  EXPECT_FALSE(flag);
  // The nested value does not exist beforehand, so this write also shows that "enabled" can be
  // created inside "suPR".
  ASSERT_EQ(model.SetPropertyCF("bsUP", B(true).get(), eWhichValue_Original), 0);
  ASSERT_EQ(model.GetPropertyBool("suPR.enabled", &flag, eWhichValue_Original), 0);
  EXPECT_TRUE(flag);
}

}  // namespace
