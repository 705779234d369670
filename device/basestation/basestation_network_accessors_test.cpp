/*
 * Checks the computed network settings on a dual-band fixture model and the modem country on bare
 * models. A case stores raw settings as original values, writes or reads a computed code such as
 * bsNM or bsRM, and then compares what the raw and computed codes hold. A pending change hides the
 * original value beneath it, so tests that mix both kinds of write build a fresh model or clear
 * the changes in between.
 */
#include "device/basestation/basestation.h"

#include "device/basestation/basestation_internal.h"
#include "testing/fixtures/basestation_fixture_model.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A write with kCurrent becomes a pending change that HasChanges reports; one with kOriginal
// replaces the stored value and doesn't count as a change.
constexpr int kCurrent = eWhichValue_Current;
constexpr int kOriginal = eWhichValue_Original;

// The dual-band fixture: radio 0 is the 5 GHz radio, radio 1 the 2.4 GHz
// radio, which holds the guest record (on).
const std::string kRadio5 = "WiFi.radios.[0].";
const std::string kRadio24 = "WiFi.radios.[1].";

// Gives each test the same features, whatever the fixture lists: GstN, pSTA and DWDS present, GNEx
// absent. A test then adds or removes only the feature it is about.
class NetworkModeTest : public ::testing::Test {
 protected:
  // Also called by hand inside tests, since replacing the model drops the settings, pending
  // changes and features left by the steps before.
  void SetUp() override {
    model = wb::testing::ModelFromFixture("basestation_dualband");
    ASSERT_TRUE(model);
    for (MXPPropertyCode feature : {MXPCode("GstN"), MXPCode("pSTA"), MXPCode("DWDS")}) model->AddFeature(feature);
    model->RemoveFeature(MXPCode("GNEx"));
  }
  // Stores the original value, so a case starts as if the device had sent the setting and no
  // change is pending.
  void Store(const std::string& path, int32_t value) {
    ASSERT_EQ(model->SetPropertyInt(path.c_str(), value, kOriginal), 0) << path;
  }
  void StoreBool(const std::string& path, bool value) {
    ASSERT_EQ(model->SetPropertyBool(path.c_str(), value, kOriginal), 0) << path;
  }
  int32_t Int(const std::string& path, int which = kCurrent) {
    // Returned when the read fails. No case expects -99, so the comparison that follows fails as
    // well.
    int32_t value = -99;
    EXPECT_EQ(model->GetPropertyInt(path.c_str(), &value, which), 0) << path;
    return value;
  }
  bool Bool(const std::string& path) {
    bool value = false;
    EXPECT_EQ(model->GetPropertyBool(path.c_str(), &value, kCurrent), 0) << path;
    return value;
  }

  std::unique_ptr<BaseStation> model;
};

TEST_F(NetworkModeTest, NetworkModeCombinesStationTypeWithWDS) {
  struct Case {
    // The digit in a name is the radio's band. type24 matters only where type5 is 3, as the mode
    // is read from the 5 GHz radio.
    int32_t type5, type24, flags5;
    bool dynamicWDS, hasDWDS;
    int32_t mode;
  } cases[] = {
      {3, 1, 0, false, true, 1},    // type 3 shows the other radio's type
      {3, 3, 0, false, true, 3},
      {0, 0, 0x2, false, true, 10},
      {0, 0, 0x1, false, true, 10},
      {1, 1, 0, true, true, 20},
      {1, 1, 0, true, false, 1},  // "dWDS" counts only with the feature
      {2, 0, 0x3, false, true, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.type5 << "/" << c.type24 << " flags " << c.flags5);
    // One case takes DWDS away, and on a shared model it would stay away for the cases after it.
    SetUp();
    if (!c.hasDWDS) model->RemoveFeature(MXPCode("DWDS"));
    Store(kRadio5 + "raSt", c.type5);
    Store(kRadio24 + "raSt", c.type24);
    Store(kRadio5 + "wdFl", c.flags5);
    StoreBool(kRadio5 + "dWDS", c.dynamicWDS);
    EXPECT_EQ(Int(kRadio5 + "bsNM"), c.mode);
  }
  wb::Value* none = nullptr;
  // Only original values were stored, so a request for the pending value alone finds no mode.
  EXPECT_EQ(model->GetDerivedProperty((kRadio5 + "bsNM").c_str(), &none, eWhichValue_New), kMXPStatus_Absent);
}

TEST_F(NetworkModeTest, DynamicWDSTurnsTheGuestNetworkOffWithoutGNEx) {
  // Both WDS settings start opposite to the expected result, so the write has to change each of
  // them.
  Store(kRadio24 + "wdFl", 0x3);
  StoreBool(kRadio24 + "dWDS", false);
  ASSERT_TRUE(model->IsGuestNetworkEnabled());
  ASSERT_EQ(model->SetPropertyInt((kRadio24 + "bsNM").c_str(), 20, kCurrent), 0);
  EXPECT_FALSE(model->IsGuestNetworkEnabled());
  EXPECT_EQ(Int(kRadio24 + "wdFl"), 0);
  EXPECT_TRUE(Bool(kRadio24 + "dWDS"));
  EXPECT_EQ(Int(kRadio24 + "raSt"), 1);
  EXPECT_EQ(Int(kRadio24 + "bsNM"), 20);

  // The first half left the guest network off, so showing that GNEx keeps it on takes a fresh
  // model.
  SetUp();
  model->AddFeature(MXPCode("GNEx"));
  ASSERT_EQ(model->SetPropertyInt((kRadio24 + "bsNM").c_str(), 20, kCurrent), 0);
  EXPECT_TRUE(model->IsGuestNetworkEnabled());
}

TEST_F(NetworkModeTest, StationModesResetWDSAndFollowTheProductFamily) {
  // 3 on a product of family 4 also turns DHCP and NAT off.
  ASSERT_EQ(model->SetPropertyStringForCode(MXPCode("syAM"), "Wavebox4,102", kOriginal), 0);
  // DHCP and NAT both on is router mode 0, so the 3 expected below can only come from the mode
  // write.
  StoreBool("raDS", true);
  StoreBool("raNA", true);
  StoreBool(kRadio24 + "pSTA", true);
  // 0x5 has a bit above the low two, which shows that mode 3 clears the whole word.
  Store(kRadio24 + "wdFl", 0x5);
  ASSERT_EQ(model->SetPropertyInt((kRadio24 + "bsNM").c_str(), 3, kCurrent), 0);
  EXPECT_EQ(Int("bsRM"), 3);
  EXPECT_TRUE(Bool("raWB"));
  EXPECT_EQ(Int(kRadio24 + "wdFl"), 0);
  EXPECT_FALSE(Bool(kRadio24 + "dWDS"));
  EXPECT_FALSE(Bool(kRadio24 + "pSTA"));
  EXPECT_FALSE(model->IsGuestNetworkEnabled());
  EXPECT_EQ(Int(kRadio24 + "raSt"), 3);

  // Mode 1 leaves the client switch alone; 0 resets it and turns "dWDS" on.
  SetUp();
  StoreBool(kRadio24 + "pSTA", true);
  ASSERT_EQ(model->SetPropertyInt((kRadio24 + "bsNM").c_str(), 1, kCurrent), 0);
  EXPECT_TRUE(Bool(kRadio24 + "pSTA"));
  EXPECT_FALSE(model->IsGuestNetworkEnabled());
  // Runs on the same model, where pSTA is still on after mode 1, so mode 0 has something to reset.
  ASSERT_EQ(model->SetPropertyInt((kRadio24 + "bsNM").c_str(), 0, kCurrent), 0);
  EXPECT_FALSE(Bool(kRadio24 + "pSTA"));
  EXPECT_TRUE(Bool(kRadio24 + "dWDS"));
  // A string is refused even when it spells a valid mode.
  EXPECT_EQ(model->SetPropertyCF((kRadio24 + "bsNM").c_str(), wb::MakeString("1").get(), kCurrent),
            kMXPStatus_WrongSize);
}

TEST_F(NetworkModeTest, WDSModeSetsTheFlagOnlyOnThe24GHzRadio) {
  for (const std::string& radio : {kRadio5, kRadio24}) {
    SCOPED_TRACE(radio);
    SetUp();
    Store(radio + "wdFl", 0);
    Store(radio + "raSt", 2);
    StoreBool(radio + "raCA", true);
    StoreBool(radio + "pSTA", true);
    ASSERT_EQ(model->SetPropertyInt((radio + "bsNM").c_str(), 10, kCurrent), 0);
    // The 5 GHz radio keeps wdFl at 0 and raCA on, yet the station type and pSTA below change on
    // both radios.
    EXPECT_EQ(Int(radio + "wdFl"), radio == kRadio24 ? 0x1 : 0);
    EXPECT_EQ(Bool(radio + "raCA"), radio != kRadio24);
    EXPECT_EQ(Int(radio + "raSt"), 0);
    EXPECT_FALSE(Bool(radio + "pSTA"));
    EXPECT_TRUE(model->IsGuestNetworkEnabled());
  }
}

TEST_F(NetworkModeTest, WirelessClientModeNeedsStationType1WithoutTheClientSwitch) {
  Store(kRadio24 + "raSt", 1);
  StoreBool(kRadio24 + "dWDS", false);
  StoreBool(kRadio24 + "pSTA", false);
  EXPECT_TRUE(model->IsWirelessClientMode());
  StoreBool(kRadio24 + "pSTA", true);
  EXPECT_FALSE(model->IsWirelessClientMode());
  // pSTA is still stored as on, but without its feature it no longer counts.
  model->RemoveFeature(MXPCode("pSTA"));
  EXPECT_TRUE(model->IsWirelessClientMode());
  StoreBool(kRadio24 + "dWDS", true);  // mode 20
  EXPECT_FALSE(model->IsWirelessClientMode());
  Store(kRadio5 + "raSt", 1);  // only the default radio counts
  Store(kRadio24 + "raSt", 0);
  EXPECT_FALSE(model->IsWirelessClientMode());
}

TEST_F(NetworkModeTest, WDSFlagsOfARadio) {
  struct Case {
    // The stored flags must read as the second number; writing the third must leave the fourth.
    // 0x4 and 0x8 lie outside the WDS bits and have to survive, and 9 is out of range, so 0x3
    // stays.
    int32_t stored, read, written, after;
  } cases[] = {{0x7, 2, 0, 0x4}, {0x5, 1, 3, 0x6}, {0x2, 3, 2, 0x3}, {0x8, 0, 1, 0x9}, {0x3, 2, 9, 0x3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    Store(kRadio5 + "wdFl", c.stored);
    EXPECT_EQ(Int(kRadio5 + "bsWM"), c.read);
    // Written as an original value, because a pending wdFl would hide the flags that the next case
    // stores.
    ASSERT_EQ(model->SetPropertyInt((kRadio5 + "bsWM").c_str(), c.written, kOriginal), 0);
    EXPECT_EQ(Int(kRadio5 + "wdFl"), c.after);
  }
}

TEST_F(NetworkModeTest, RouterModeTable) {
  model->AddFeature(MXPCode("SDuW"));
  struct Case {
    int32_t mode;
    bool dhcp, nat, bridge;
    // What waSD holds after the write when it starts at 5: modes 1 and 3, the ones without NAT,
    // set it to 0.
    int32_t serviceAfter;
  } cases[] = {{0, true, true, false, 5}, {1, true, false, true, 0}, {2, false, true, false, 5},
               {3, false, false, true, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    // Set again for each case, as modes 1 and 3 leave 0 behind.
    Store("waSD", 5);
    ASSERT_EQ(model->SetPropertyInt("bsRM", c.mode, kOriginal), 0);
    EXPECT_EQ(Bool("raDS"), c.dhcp);
    EXPECT_EQ(Bool("raNA"), c.nat);
    EXPECT_EQ(Bool("raWB"), c.bridge);
    EXPECT_EQ(Int("waSD"), c.serviceAfter);
    EXPECT_EQ(Int("bsRM"), c.mode);
  }
  // Out-of-range modes succeed without writing. The cases above wrote original values only, so any
  // change reported here would come from these two calls.
  EXPECT_EQ(model->SetPropertyInt("bsRM", 4, kCurrent), 0);
  EXPECT_EQ(model->SetPropertyInt("bsRM", -1, kCurrent), 0);
  EXPECT_FALSE(model->HasChanges());
}

TEST_F(NetworkModeTest, WANConnectionKind) {
  struct Read {
    // 0x0110 reads as 6 because 0x100 alone already falls within 0x300. The last row has the bits
    // of kind 2, but interface 4 makes it 0.
    int32_t interface, config, kind;
  } reads[] = {{16, 0x0910, 2}, {16, 0x0210, 6}, {16, 0x0410, 7}, {16, 0x0110, 6}, {4, 0x0910, 0}};
  for (const auto& r : reads) {
    SCOPED_TRACE(::testing::Message() << r.interface << " " << r.config);
    Store("waIn", r.interface);
    Store("waCV", r.config);
    EXPECT_EQ(Int("bsIC"), r.kind);
  }

  Store("waIn", 4);
  // Has all four kind bits set and 0x12 beside them, to show that only the kind bits are replaced.
  Store("waCV", 0x0F12);
  ASSERT_EQ(model->SetPropertyInt("bsIC", 7, kCurrent), 0);
  EXPECT_EQ(Int("waIn"), 16);
  EXPECT_EQ(Int("waCV"), 0x0412);
  // Goes on from the pending 0x0412: the 0x400 must be gone before 0x300 goes in, or the result
  // would be 0x0712.
  ASSERT_EQ(model->SetPropertyInt("bsIC", 6, kCurrent), 0);
  EXPECT_EQ(Int("waCV"), 0x0312);

  // 2: a link-local address only when none is set, router mode 0, IPv6 off.
  model->ClearChanges();
  model->RemoveFeature(MXPCode("PPE6"));
  ASSERT_EQ(model->SetPropertyStringForCode(MXPCode("waIP"), "", kOriginal), 0);
  // With DHCP off the router mode can't already be 0, so the 0 expected below has to come from the
  // write.
  StoreBool("raDS", false);
  Store("6cfg", 1);
  ASSERT_EQ(model->SetPropertyInt("bsIC", 2, kOriginal), 0);
  std::string text;
  ASSERT_EQ(model->GetPropertyString("waIP", &text, kCurrent), 0);
  EXPECT_EQ(text, "169.254.255.1");
  ASSERT_EQ(model->GetPropertyString("waSM", &text, kCurrent), 0);
  EXPECT_EQ(text, "255.255.255.0");
  EXPECT_EQ(Int("bsRM"), 0);
  EXPECT_EQ(Int("6cfg"), 0);
  EXPECT_EQ(Int("bsIC"), 2);

  // The link-local address was stored as an original value, which ClearChanges wouldn't remove, so
  // this part needs a new model.
  SetUp();
  ASSERT_EQ(model->SetPropertyStringForCode(MXPCode("waIP"), "10.0.1.5", kOriginal), 0);
  ASSERT_EQ(model->SetPropertyInt("bsIC", 2, kCurrent), 0);
  ASSERT_EQ(model->GetPropertyString("waIP", &text, kCurrent), 0);
  EXPECT_EQ(text, "10.0.1.5");
  // Drops the pending changes of kind 2, so that HasChanges speaks only for the unknown kind 5.
  model->ClearChanges();
  EXPECT_EQ(model->SetPropertyInt("bsIC", 5, kCurrent), 0);
  EXPECT_FALSE(model->HasChanges());
}

TEST_F(NetworkModeTest, PPPoEChoiceKeepsTheCallersChoiceButTheSessionIdentifier) {
  struct Case {
    bool onDemand, serviceChosen;
    // peAC off gives 2 with either value of peSC.
    int32_t choice;
  } cases[] = {{true, true, 0}, {true, false, 1}, {false, true, 2}, {false, false, 2}};
  for (const auto& c : cases) {
    StoreBool("peAC", c.onDemand);
    StoreBool("peSC", c.serviceChosen);
    EXPECT_EQ(Int("bsPC"), c.choice);
  }
  Store("peID", 7);
  ASSERT_EQ(model->SetPropertyInt("bsPC", 0, kOriginal), 0);
  EXPECT_TRUE(Bool("peAC"));
  EXPECT_TRUE(Bool("peSC"));
  const wb::Ref<wb::Dictionary> pending = model->CopyChangedSettings();
  EXPECT_EQ(pending->count(), 1u);  // only "peID", as a pending change
  EXPECT_EQ(Int("peID"), 0);
  // The stored 7 is still there beneath the pending 0, although the choice itself was written as
  // an original value.
  EXPECT_EQ(Int("peID", kOriginal), 7);
  // Choice 3 is out of range and ignored, so the pending peID remains the only change.
  EXPECT_EQ(model->SetPropertyInt("bsPC", 3, kCurrent), 0);
  EXPECT_EQ(model->CopyChangedSettings()->count(), 1u);
}

TEST_F(NetworkModeTest, AccessControl) {
  StoreBool("mxEn", true);
  Store("raFl", 0);
  Store("raF2", 0);
  EXPECT_EQ(Int("bsAT"), 1);
  model->AddFeature(MXPCode("tACL"));
  // The stored settings are the same as for the 1 above; only the feature differs.
  EXPECT_EQ(Int("bsAT"), 3);
  StoreBool("mxEn", false);
  // The bit is set in raF2 alone, with raFl still 0, to show that one word is enough.
  Store("raF2", 0x1);
  EXPECT_EQ(Int("bsAT"), 2);

  // Neither word has bit 0 yet, and the other bits must come through both writes unchanged.
  Store("raFl", 0x6);
  Store("raF2", 0x8);
  ASSERT_EQ(model->SetPropertyInt("bsAT", 2, kOriginal), 0);
  EXPECT_FALSE(Bool("mxEn"));
  EXPECT_EQ(Int("raFl"), 0x7);
  EXPECT_EQ(Int("raF2"), 0x9);
  ASSERT_EQ(model->SetPropertyInt("bsAT", 1, kOriginal), 0);
  EXPECT_TRUE(Bool("mxEn"));
  EXPECT_EQ(Int("raFl"), 0x6);
  EXPECT_EQ(Int("raF2"), 0x8);
  ASSERT_EQ(model->SetPropertyInt("bsAT", 0, kOriginal), 0);
  EXPECT_EQ(Int("bsAT"), 0);
}

TEST(ModemCountry, ByModemVersion) {
  struct Case {
    const char* modem;
    int32_t country;
    MXPStatus status;
    // Compared only when the status is 0; the zeros in the failing rows are fill.
    int32_t moCC, moCI;
  } cases[] = {
      {"VANTO VERSION 4", 30, kMXPStatus_Unsupported, 0, 0},
      {"VANTO VERSION 7", 30, 0, 40, 33},
      {"VANTO VERSION 1", 31, 0, 15, 33},
      {"VANTO VERSION 7", 1, 0, 40, 5},
      {"VANTO VERSION 7", 38, kMXPStatus_OutOfRange, 0, 0},
      {"VANTO VERSION 7", 0, kMXPStatus_OutOfRange, 0, 0},
      {"VANTO VERSION 7", -2, kMXPStatus_OutOfRange, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.modem << " " << c.country);
    BaseStation model;
    ASSERT_EQ(model.SetPropertyForCode(MXPCode("moVs"), wb::MakeString(c.modem).get(), kOriginal), 0);
    // Has to follow the write of moVs, because a full prepare is what takes the version out of
    // that text.
    ASSERT_EQ(model.Prepare(true), 0);
    // 99 differs from the expected results, so a successful write shows up as a change to both
    // settings.
    ASSERT_EQ(model.SetPropertyIntForCode(MXPCode("moCC"), 99, kOriginal), 0);
    ASSERT_EQ(model.SetPropertyIntForCode(MXPCode("moCI"), 99, kOriginal), 0);
    EXPECT_EQ(model.SetPropertyInt("bsCC", c.country, kCurrent), c.status);
    if (c.status != 0) {
      // A refused country must not leave one half of the pair pending.
      EXPECT_FALSE(model.HasChanges());
      continue;
    }
    int32_t value = 0;
    ASSERT_EQ(model.GetPropertyIntForCode(MXPCode("moCC"), &value, kCurrent), 0);
    EXPECT_EQ(value, c.moCC);
    ASSERT_EQ(model.GetPropertyIntForCode(MXPCode("moCI"), &value, kCurrent), 0);
    EXPECT_EQ(value, c.moCI);
    ASSERT_EQ(model.GetPropertyInt("bsCC", &value, kCurrent), 0);
    EXPECT_EQ(value, c.country);
    // No value takes the pending changes back.
    ASSERT_EQ(model.SetPropertyCF("bsCC", nullptr, kCurrent), 0);
    EXPECT_FALSE(model.HasChanges());
  }
  BaseStation model;
  // -1 is the stored mark for no country, so the computed code is absent instead of being 0.
  ASSERT_EQ(model.SetPropertyIntForCode(MXPCode("moCI"), -1, kOriginal), 0);
  wb::Value* value = nullptr;
  EXPECT_EQ(model.GetDerivedProperty("bsCC", &value, kCurrent), kMXPStatus_Absent);
}

}  // namespace
