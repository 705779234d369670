/*
 * Checks the derived settings in both directions: stored values go into a model as originals and
 * the derived code is read, then that code is written as a current change and the stored values
 * are read back. HasChanges and reads of the new value tell whether a write left a pending change.
 * Tables of cases drive the conversions, with a fresh model for each row so that no row sees the
 * changes of another. The firewall tests share a fixture with one hidden rule.
 */
#include "device/basestation/basestation.h"

#include "core/values/cf_build_format.h"
#include "device/basestation/basestation_internal.h"
#include "testing/fixtures/basestation_fixture_model.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <string>

namespace {

using wb::ValuePtr;

constexpr int kCurrent = eWhichValue_Current;
constexpr int kOriginal = eWhichValue_Original;

// The arguments are variadic, so booleans are passed as 0 and 1, and a %D takes two arguments, the
// bytes and their length. A format that fails is reported with its text, and the test goes on with
// whatever value is there.
ValuePtr Build(const char* format, ...) {
  ValuePtr value;
  va_list args;
  va_start(args, format);
  const MXPStatus status = CFBuildWithFormatV(nullptr, &value, format, args);
  va_end(args);
  EXPECT_EQ(status, 0) << format;
  return value;
}

// Starts at -99, which no case expects, so a read that succeeds without storing a number shows up
// in the comparison.
int32_t Int(BaseStation& model, const char* path, int which = kCurrent) {
  int32_t value = -99;
  EXPECT_EQ(model.GetPropertyInt(path, &value, which), 0) << path;
  return value;
}

std::string Text(BaseStation& model, const char* path, int which = kCurrent) {
  std::string value = "?";
  EXPECT_EQ(model.GetPropertyString(path, &value, which), 0) << path;
  return value;
}

TEST(IPv6Accessors, ModeSwitchAndConfiguration) {
  // Each row gives the stored "6cfg" and "6aut" and what the three derived codes answer. The 7
  // stands for a value none of them knows: mode 0, off, configuration 0, though "6aut" is on. The
  // 1 counts as configured for the mode and is still off for the switch.
  struct Case {
    int32_t config;
    bool automatic;
    int32_t mode;
    bool on;
    int32_t configuration;
  } cases[] = {{5, false, 2, true, 0}, {3, true, 1, true, 1}, {1, true, 1, false, 0},
               {0, true, 0, false, 0}, {7, true, 0, false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.config);
    BaseStation model;
    ASSERT_EQ(model.SetPropertyInt("6cfg", c.config, kOriginal), 0);
    ASSERT_EQ(model.SetPropertyBool("6aut", c.automatic, kOriginal), 0);
    EXPECT_EQ(Int(model, "bs6C"), c.mode);
    bool on = !c.on;
    ASSERT_EQ(model.GetPropertyBool("bs6S", &on, kCurrent), 0);
    EXPECT_EQ(on, c.on);
    EXPECT_EQ(Int(model, "bs6M"), c.configuration);
  }

  // Covers what each write does to both stored settings. Mode 0 over 3 clears "6cfg" but keeps
  // "6aut"; mode 1 over 5 keeps the 5; text gets another status than a number out of range. The
  // number 1 given to "bs6S" does not count as true, so 1 and not 5 is stored.
  struct Write {
    const char* code;
    int32_t config;
    bool automatic;
    ValuePtr value;
    MXPStatus status;
    int32_t configAfter;
    bool automaticAfter;
  } writes[] = {
      {"bs6C", 5, false, wb::MakeNumber(1), 0, 5, true},
      {"bs6C", 3, true, wb::MakeNumber(0), 0, 0, true},
      {"bs6C", 0, true, wb::MakeNumber(2), 0, 1, false},
      {"bs6C", 1, true, wb::MakeNumber(3), kMXPStatus_MissingOrWrongType, 1, true},
      {"bs6C", 1, true, wb::MakeString("1"), kMXPStatus_DeviceNoMemory, 1, true},
      {"bs6C", 1, true, nullptr, kMXPStatus_MissingOrWrongType, 1, true},
      {"bs6M", 5, true, wb::MakeNumber(1), 0, 3, true},
      {"bs6M", 3, true, wb::MakeNumber(0), 0, 1, true},
      {"bs6M", 3, true, wb::MakeNumber(2), 0, 1, true},
      {"bs6M", 3, true, wb::MakeNumber(3), kMXPStatus_MissingOrWrongType, 3, true},
      {"bs6S", 1, true, wb::MakeBoolean(true), 0, 5, true},
      {"bs6S", 5, true, wb::MakeNumber(1), 0, 1, true},
  };
  for (const auto& w : writes) {
    SCOPED_TRACE(::testing::Message() << w.code << " over " << w.config);
    BaseStation model;
    model.AddFeature(MXPCode("ip6N"));
    ASSERT_EQ(model.SetPropertyInt("6cfg", w.config, kOriginal), 0);
    ASSERT_EQ(model.SetPropertyBool("6aut", w.automatic, kOriginal), 0);
    EXPECT_EQ(model.SetPropertyCF(w.code, w.value.get(), kCurrent), w.status);
    // Read back after refused writes too, to show that they change neither setting.
    EXPECT_EQ(Int(model, "6cfg"), w.configAfter);
    bool automatic = !w.automaticAfter;
    ASSERT_EQ(model.GetPropertyBool("6aut", &automatic, kCurrent), 0);
    EXPECT_EQ(automatic, w.automaticAfter);
  }
}

TEST(IPv6Accessors, ConfigurationInWirelessClientMode) {
  auto model = wb::testing::ModelFromFixture("basestation_dualband");
  ASSERT_TRUE(model);
  // This and the next step bring the fixture into wireless client mode. The assertion further down
  // checks that, so a setup that fails is not mistaken for a wrong configuration.
  model->RemoveFeature(MXPCode("pSTA"));
  ASSERT_EQ(model->SetPropertyInt("WiFi.radios.[1].raSt", 1, kOriginal), 0);
  ASSERT_EQ(model->SetPropertyInt("6cfg", 1, kOriginal), 0);
  ASSERT_TRUE(model->IsWirelessClientMode());
  EXPECT_EQ(Int(*model, "bs6M"), 2);
}

TEST(IPv6Accessors, AddressesWithTheirPrefixes) {
  // For "bs6A" and "bsCA" a length of 64 or 0 is left out and others are shown; for "bs6P" and
  // "bsCP" 0 becomes 48 and 64 is shown. The third row also checks that a long spelling is
  // shortened, the last that no address gives an empty text despite its length of 56.
  struct Read {
    const char* code;
    const char* address;
    const char* prefix;
    const char* stored;
    int32_t length;
    const char* shown;
  } reads[] = {
      {"bs6A", "6Wad", "6Wfx", "2001:db8::1", 64, "2001:db8::1"},
      {"bs6A", "6Wad", "6Wfx", "2001:db8::1", 56, "2001:db8::1/56"},
      {"bs6A", "6Wad", "6Wfx", "2001:0db8:0:0:0:0:0:1", 0, "2001:db8::1"},
      {"bsCA", "6CWa", "6CWp", "fe80::2", 48, "fe80::2/48"},
      {"bs6P", "6PDa", "6PDl", "2001:db8:1::", 0, "2001:db8:1::/48"},
      {"bs6P", "6PDa", "6PDl", "2001:db8:1::", 64, "2001:db8:1::/64"},
      {"bsCP", "6CPa", "6CPl", "2001:db8:2::", 60, "2001:db8:2::/60"},
      {"bs6P", "6PDa", "6PDl", "", 56, ""},
  };
  for (const auto& r : reads) {
    SCOPED_TRACE(::testing::Message() << r.code << " " << r.stored << " " << r.length);
    BaseStation model;
    ASSERT_EQ(model.SetPropertyString(r.address, r.stored, kOriginal), 0);
    ASSERT_EQ(model.SetPropertyInt(r.prefix, r.length, kOriginal), 0);
    EXPECT_EQ(Text(model, r.code), r.shown);
  }
  // "::" may stand only once in an address, so this text cannot be parsed. GetDerivedProperty is
  // called directly because the helper Text expects success.
  BaseStation broken;
  ASSERT_EQ(broken.SetPropertyString("6Wad", "2001:db8::1::2", kOriginal), 0);
  ASSERT_EQ(broken.SetPropertyInt("6Wfx", 64, kOriginal), 0);
  wb::Value* value = nullptr;
  EXPECT_NE(broken.GetDerivedProperty("bs6A", &value, kCurrent), 0);

  // A length in the text is stored as given, a missing one as 64 or 48 by row, and an empty text
  // stores 0. The second row also shows capitals and a spare zero group going into the short form.
  struct Write {
    const char* code;
    const char* text;
    const char* address;
    const char* prefix;
    const char* storedAddress;
    int32_t storedLength;
  } writes[] = {
      {"bs6A", "2001:db8::5/48", "6Wad", "6Wfx", "2001:db8::5", 48},
      {"bs6A", "2001:DB8:0::7", "6Wad", "6Wfx", "2001:db8::7", 64},
      {"bs6A", "", "6Wad", "6Wfx", "", 0},
      {"bs6P", "2001:db8:1::", "6PDa", "6PDl", "2001:db8:1::", 48},
      {"bs6P", "2001:db8:1::/56", "6PDa", "6PDl", "2001:db8:1::", 56},
  };
  for (const auto& w : writes) {
    SCOPED_TRACE(::testing::Message() << w.code << " " << w.text);
    BaseStation model;
    model.AddFeature(MXPCode("ip6N"));
    // Both settings start with values that no row expects, 2001:db8::99 and 60, so a row passes
    // only if the address and the length were both written.
    ASSERT_EQ(model.SetPropertyString(w.address, "2001:db8::99", kOriginal), 0);
    ASSERT_EQ(model.SetPropertyInt(w.prefix, 60, kOriginal), 0);
    ASSERT_EQ(model.SetPropertyString(w.code, w.text, kCurrent), 0);
    EXPECT_EQ(Text(model, w.address), w.storedAddress);
    EXPECT_EQ(Int(model, w.prefix), w.storedLength);
  }
  BaseStation model;
  EXPECT_NE(model.SetPropertyString("bs6A", "2001:db8::1::2", kCurrent), 0);
  EXPECT_NE(model.SetPropertyString("bs6A", "[2001:db8::1]:80", kCurrent), 0);
  EXPECT_EQ(model.SetPropertyCF("bs6A", nullptr, kCurrent), kMXPStatus_MissingOrWrongType);
  EXPECT_FALSE(model.HasChanges());
}

// Writes to these codes answer success yet store nothing. "bsCA" and "bsCP" are among them
// although the address table has rows for them: they are only read.
TEST(StatusAccessors, ReadOnlySettingsIgnoreWrites) {
  auto model = wb::testing::ModelFromFixture("basestation_dualband");
  ASSERT_TRUE(model);
  for (const char* code : {"bsSS", "bsPS", "bsPF", "bsDS", "bsCA", "bsCP"}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(model->SetPropertyCF(code, wb::MakeNumber(1).get(), kCurrent), 0);
  }
  EXPECT_FALSE(model->HasChanges());
}

// Stores rules a, b and c for IPv4 and d for IPv6. Rule a is on, b is off and c has no
// "entryEnabled"; d is off as well but, being IPv6, still shows. "keep" is a key beside the rules
// that a write must carry along.
class FirewallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    model.AddFeature(MXPCode("FrWl"));
    model.AddFeature(MXPCode("ip6F"));
    // Rule "b" is switched off: the list hides it.
    ASSERT_EQ(model.SetPropertyCF("fire",
                                  Build("{entries=[{name=a;entryEnabled=%b}{name=b;entryEnabled=%b}{name=c;}]keep=%i}",
                                        1, 0, 7)
                                      .get(),
                                  kOriginal),
              0);
    ASSERT_EQ(model.SetPropertyCF("6fwl", Build("{entries=[{name=d;entryEnabled=%b}]}", 0).get(), kOriginal), 0);
  }
  ValuePtr Shown() {
    ValuePtr list;
    EXPECT_EQ(model.GetPropertyCF("bsFE", &list, kCurrent), 0);
    return list;
  }
  BaseStation model;
};

TEST_F(FirewallTest, ReadJoinsBothVersionsAndHidesDisabledIPv4Rules) {
  ValuePtr list = Shown();
  ASSERT_TRUE(list && list->asArray());
  const ValuePtr expected = Build(
      "[{name=a;entryEnabled=%bfirewallEntryIsIPv6=%b}{name=c;firewallEntryIsIPv6=%b}"
      "{name=d;entryEnabled=%bfirewallEntryIsIPv6=%b}]",
      1, 0, 0, 0, 1);
  EXPECT_TRUE(list->equals(*expected));

  // The same list written back changes nothing.
  ASSERT_EQ(model.SetPropertyCF("bsFE", list.get(), kCurrent), 0);
  EXPECT_FALSE(model.HasChanges());
}

TEST_F(FirewallTest, AnEditKeepsTheHiddenRules) {
  ValuePtr list = Shown();
  ValuePtr edited = wb::ValueDeepCopy(list.get(), wb::Mutability::MutableContainers);
  ASSERT_TRUE(edited->asArray()->remove(0));  // rule "a"
  ASSERT_EQ(model.SetPropertyCF("bsFE", edited.get(), kCurrent), 0);
  ValuePtr fire;
  ASSERT_EQ(model.GetPropertyCF("fire", &fire, eWhichValue_New), 0);
  // Rule a is gone, hidden b now stands after c, and "keep" is still 7.
  EXPECT_TRUE(fire->equals(*Build("{entries=[{name=c;}{name=b;entryEnabled=%b}]keep=%i}", 0, 7)));
  ValuePtr ipv6;
  EXPECT_EQ(model.GetPropertyCF("6fwl", &ipv6, eWhichValue_New), kMXPStatus_Absent);  // unchanged
  ValuePtr original;
  ASSERT_EQ(model.GetPropertyCF("fire", &original, kOriginal), 0);
  // The original still has a, b and c: the write went into a copy.
  EXPECT_EQ(original->asDictionary()->get("entries")->asArray()->count(), 3u);
}

TEST_F(FirewallTest, IPv6RulesNeedTheFeature) {
  model.RemoveFeature(MXPCode("ip6F"));
  ValuePtr list = Shown();
  // Only a and c are left: b is hidden, and d needs the feature just removed.
  ASSERT_EQ(list->asArray()->count(), 2u);
  ValuePtr added = wb::ValueDeepCopy(list.get(), wb::Mutability::MutableContainers);
  ASSERT_EQ(CFSetWithFormat(added.get(), "{name=e;firewallEntryIsIPv6=%b}", 1), 0);
  ASSERT_EQ(model.SetPropertyCF("bsFE", added.get(), kCurrent), 0);
  EXPECT_FALSE(model.HasChanges());  // the IPv6 rule is dropped, the IPv4 rules are as they were
  EXPECT_EQ(model.SetPropertyCF("bsFE", wb::MakeNumber(1).get(), kCurrent), kMXPStatus_MissingOrWrongType);
  EXPECT_EQ(model.SetPropertyCF("bsFE", nullptr, kCurrent), kMXPStatus_MissingOrWrongType);
}

TEST(StatusAccessors, OnlineAccountUsers) {
  BaseStation model;
  model.AddFeature(MXPCode("nMBR"));
  // The first user has an "accountStatus" of 4, the second none; "other" must outlive a write of
  // the users.
  ASSERT_EQ(model.SetPropertyCF("nMbr",
                                Build("{users=[{vantoID=one;ncBag=%DaccountStatus=%i}{vantoID=two;ncBag=%D}]other=%i}",
                                      "b1", 2, 4, "b2", 2, 9)
                                    .get(),
                                kOriginal),
            0);
  ValuePtr users;
  ASSERT_EQ(model.GetPropertyCF("bsBT", &users, kCurrent), 0);
  const ValuePtr expected =
      Build("[{vantoID=one;ncBag=%Dstatus=%i}{vantoID=two;ncBag=%Dstatus=%i}]", "b1", 2, 4, "b2", 2, 0);
  ASSERT_TRUE(users);
  EXPECT_TRUE(users->equals(*expected));

  // Unchanged users write nothing; a changed list replaces "users" only.
  ASSERT_EQ(model.SetPropertyCF("bsBT", users.get(), kCurrent), 0);
  EXPECT_FALSE(model.HasChanges());
  ASSERT_EQ(model.SetPropertyCF("bsBT", Build("[{vantoID=two;ncBag=%D}]", "b2", 2).get(), kCurrent), 0);
  ValuePtr stored;
  ASSERT_EQ(model.GetPropertyCF("nMbr", &stored, eWhichValue_New), 0);
  EXPECT_TRUE(stored->equals(*Build("{users=[{vantoID=two;ncBag=%D}]other=%i}", "b2", 2, 9)));

  // A malformed user is nothing to report or write.
  model.ClearChanges();
  EXPECT_EQ(model.SetPropertyCF("bsBT", Build("[{vantoID=two;}]").get(), kCurrent), 0);
  EXPECT_FALSE(model.HasChanges());
  ASSERT_EQ(model.SetPropertyCF("nMbr", Build("{users=[{ncBag=%D}]}", "b1", 2).get(), kOriginal), 0);
  wb::Value* none = nullptr;
  // The getter succeeds but leaves the value null, as opposed to the empty list below for a device
  // without the feature.
  EXPECT_EQ(model.GetDerivedProperty("bsBT", &none, kCurrent), 0);
  EXPECT_EQ(none, nullptr);

  // A stored value that cannot be copied as a dictionary is a failure, not success.
  ASSERT_EQ(model.SetPropertyCF("nMbr", Build("[%i]", 1).get(), kOriginal), 0);
  EXPECT_EQ(model.SetPropertyCF("bsBT", users.get(), kCurrent), kMXPStatus_NoMemory);

  BaseStation without;
  ASSERT_EQ(without.GetPropertyCF("bsBT", &users, kCurrent), 0);
  EXPECT_TRUE(users->asArray()->empty());
  EXPECT_EQ(without.SetPropertyCF("bsBT", expected.get(), kCurrent), 0);
  EXPECT_FALSE(without.HasChanges());
}

TEST(StatusAccessors, BuiltInDiskSpaceAndName) {
  BaseStation model;
  model.AddFeature(MXPCode("IntD"));
  wb::Value* value = nullptr;
  // Without "MaSt" there is no disk to measure, so the read fails.
  EXPECT_NE(model.GetDerivedProperty("bsDS", &value, kCurrent), 0);
  // The first disk is not built in and must be passed over: the sizes and the name expected below,
  // 2000, 1500, 500 and "Data", are those of the second.
  ASSERT_EQ(model.SetPropertyCF("MaSt",
                                Build("[{builtin=%bpartitions=[{name=Other;users=%isize=%isizeUsed=%isizeFree=%i}]}"
                                      "{builtin=%bpartitions=[{name=Data;users=%isize=%isizeUsed=%isizeFree=%i}]}]",
                                      0, 1, 10, 5, 5, 1, 2, 2000, 1500, 500)
                                    .get(),
                                kOriginal),
            0);
  ValuePtr space;
  ASSERT_EQ(model.GetPropertyCF("bsDS", &space, kCurrent), 0);
  EXPECT_TRUE(space->equals(*Build("{mbsize=%imbused=%imbfree=%i}", 2000, 1500, 500)));

  EXPECT_EQ(Text(model, "bsDN"), "Data");
  ASSERT_EQ(model.SetPropertyString("bsDN", "Mine", kCurrent), 0);
  EXPECT_EQ(Text(model, "IDNm"), "Mine");
  EXPECT_EQ(Text(model, "bsDN"), "Mine");
  ASSERT_EQ(model.SetPropertyString("IDNm", "", kCurrent), 0);
  EXPECT_EQ(Text(model, "bsDN"), "Data");
}

TEST(StatusAccessors, DiskPasswordChoice) {
  // Bit 0x40 clear gives 0 even with a password and the edited mark. With the bit set, either a
  // stored password or the mark is enough for 1; with neither it is 2.
  struct Read {
    int32_t flags;
    const char* password;
    bool edited;
    int32_t choice;
  } reads[] = {{0x0, "pw", true, 0}, {0x40, "pw", false, 1}, {0x40, "", false, 2}, {0x40, "", true, 1}};
  for (const auto& r : reads) {
    SCOPED_TRACE(::testing::Message() << r.flags << " " << r.password << " " << r.edited);
    BaseStation model;
    ASSERT_EQ(model.SetPropertyInt("usbF", r.flags, kOriginal), 0);
    ASSERT_EQ(model.SetPropertyString("fssp", r.password, kOriginal), 0);
    model.SetDiskPasswordEdited(r.edited);
    EXPECT_EQ(Int(model, "bsFM"), r.choice);
  }

  BaseStation model;
  model.AddFeature(MXPCode("MSto"));
  ASSERT_EQ(model.SetPropertyInt("usbF", 0x3, kOriginal), 0);
  ASSERT_EQ(model.SetPropertyString("fssp", "old", kOriginal), 0);
  ASSERT_EQ(model.SetPropertyInt("bsFM", 1, kCurrent), 0);
  EXPECT_TRUE(model.IsDiskPasswordEdited());
  // 0x3 with 0x40 added; the two low bits must survive each choice.
  EXPECT_EQ(Int(model, "usbF"), 0x43);
  EXPECT_EQ(Text(model, "fssp"), "old");  // the interface writes the new one
  ASSERT_EQ(model.SetPropertyInt("bsFM", 2, kCurrent), 0);
  EXPECT_FALSE(model.IsDiskPasswordEdited());
  EXPECT_EQ(Text(model, "fssp"), "");
  EXPECT_EQ(Int(model, "bsFM"), 2);
  ASSERT_EQ(model.SetPropertyInt("bsFM", 0, kCurrent), 0);
  EXPECT_EQ(Int(model, "usbF"), 0x3);
  EXPECT_EQ(model.SetPropertyCF("bsFM", nullptr, kCurrent), kMXPStatus_BadArgument);
  // Text gets the status of BSValueInt32 itself here, not the common one of the IPv6 setters.
  EXPECT_EQ(model.SetPropertyCF("bsFM", wb::MakeString("1").get(), kCurrent), kMXPStatus_WrongSize);
}

TEST(StatusAccessors, CloudSwitchIsWrittenAsAChangedCopy) {
  BaseStation model;
  bool enabled = false;
  ASSERT_EQ(model.GetPropertyBool("bsCl", &enabled, kCurrent), 0);  // nothing stored: on
  EXPECT_TRUE(enabled);
  ASSERT_EQ(model.SetPropertyCF("cloC", Build("{enabled=%bregion=%i}", 1, 3).get(), kOriginal), 0);
  ASSERT_EQ(model.SetPropertyBool("bsCl", false, kCurrent), 0);
  ASSERT_EQ(model.GetPropertyBool("bsCl", &enabled, kOriginal), 0);
  EXPECT_TRUE(enabled);  // a pending change leaves the original as it was
  ValuePtr original;
  ASSERT_EQ(model.GetPropertyCF("cloC", &original, kOriginal), 0);
  EXPECT_TRUE(original->equals(*Build("{enabled=%bregion=%i}", 1, 3)));
  // Written to the original this time, the change does show there, and "region" is still 3.
  ASSERT_EQ(model.SetPropertyBool("bsCl", false, kOriginal), 0);
  ASSERT_EQ(model.GetPropertyCF("cloC", &original, kOriginal), 0);
  EXPECT_TRUE(original->equals(*Build("{enabled=%bregion=%i}", 0, 3)));
}

TEST(StatusAccessors, ProblemsLeaveOutIgnoredAndClockDependentCodes) {
  // At clock 0 waCF is left out and fsck stays; at 5 both show unless ignored. The last row has an
  // ignore value without a problem list, which ignores nothing.
  struct Case {
    int32_t clock;
    const char* ignored;
    const char* shown;
  } cases[] = {
      {0, "{problems=[]}", "{problems=[{code=fsck;}]}"},
      {5, "{problems=[]}", "{problems=[{code=waCF;}{code=fsck;}]}"},
      {5, "{problems=[{code=fsck;}]}", "{problems=[{code=waCF;}]}"},
      {5, "{other=;}", "{problems=[{code=waCF;}{code=fsck;}]}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.clock << " " << c.ignored);
    BaseStation model;
    ASSERT_EQ(model.SetPropertyInt("ctim", c.clock, kOriginal), 0);
    ASSERT_EQ(model.SetPropertyCF("sySt", Build("{problems=[{code=waCF;}{code=fsck;}]}").get(), kOriginal), 0);
    ASSERT_EQ(model.SetPropertyCF("syIg", Build(c.ignored).get(), kOriginal), 0);
    ValuePtr shown;
    ASSERT_EQ(model.GetPropertyCF("bsSS", &shown, kCurrent), 0);
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->equals(*Build(c.shown)));
  }
}

TEST(StatusAccessors, PHYSAsBigEndianNumbers) {
  BaseStation model;
  // Nine bytes hold two whole numbers: 00 00 01 02 is 0x102, and FF FF FF FE is -2 as a signed
  // number. The 7 at the end fills no group and is dropped.
  const uint8_t bytes[9] = {0, 0, 1, 2, 0xFF, 0xFF, 0xFF, 0xFE, 7};
  ASSERT_EQ(model.SetPropertyCF("PHYS", wb::MakeData(bytes, sizeof(bytes)).get(), kOriginal), 0);
  ValuePtr numbers;
  ASSERT_EQ(model.GetPropertyCF("bsPS", &numbers, kCurrent), 0);
  EXPECT_TRUE(numbers->equals(*Build("[%i%i]", 0x102, -2)));
  // Three bytes are too few for one number: an empty list and no failure.
  ASSERT_EQ(model.SetPropertyCF("PHYS", wb::MakeData(bytes, 3).get(), kOriginal), 0);
  ASSERT_EQ(model.GetPropertyCF("bsPS", &numbers, kCurrent), 0);
  EXPECT_TRUE(numbers->asArray()->empty());
}

TEST(StatusAccessors, ProductFamilyFromTheModelTextElseTheProduct) {
  // Product 108 belongs to family 5, so a 5 means that the model text gave nothing usable: a
  // number of 0, no number, a letter before it or another name. The 6 for "Vaultbox1,1" comes from
  // the name, not its digits.
  struct Case {
    const char* model;
    int32_t family;
  } cases[] = {{"Wavebox6,106", 6}, {"Vaultbox1,1", 6}, {"Wavebox12", 12}, {"Wavebox0,1", 5},
               {"Wavebox", 5},      {"Waveboxx4,1", 5}, {"Other3,1", 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.model);
    BaseStation model;
    ASSERT_EQ(model.SetPropertyIntForCode(MXPCode("syWV"), 108, kOriginal), 0);  // family 5
    ASSERT_EQ(model.SetPropertyStringForCode(MXPCode("syAM"), c.model, kOriginal), 0);
    EXPECT_EQ(Int(model, "bsPF"), c.family);
  }
}

}  // namespace
