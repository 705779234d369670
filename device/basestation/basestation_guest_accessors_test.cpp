/*
 * Checks how writes to derived guest settings such as "bsGS" or "bsGD" change the stored keys
 * behind them, and how those read back. Each test starts with a fresh model from the dual-band
 * fixture. Writes to the current values show up in CopyChangedSettings as pending changes, while
 * CopyOriginalSettings shows what the device holds; writes to the original values prepare a device
 * state without a pending change. The guest record is looked up in such copies, so the tests see
 * the stored form and not only the getters' view.
 */
#include "device/basestation/basestation.h"

#include "core/values/cf_build_format.h"
#include "device/basestation/basestation_internal.h"
#include "testing/fixtures/basestation_fixture_model.h"

#include "testing/fixtures/wpa_reference_key.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using wb::ValuePtr;

constexpr int kCurrent = eWhichValue_Current;
constexpr int kOriginal = eWhichValue_Original;

// The dual-band fixture: radio 0 has no "vaps", radio 1 holds records of
// modes 1 and 6 (the guest record, "Dual Guest", open, pass phrase "guest-pass").
class GuestNetworkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A failed assertion here keeps the test body from running, so the tests may use `model`
    // without a check.
    model = wb::testing::ModelFromFixture("basestation_dualband");
    ASSERT_TRUE(model);
  }

  // Finds the guest record as the list entry with mode 6, wherever it stands. The result points
  // into `settings` and lives only as long as that does; a radio without a list or without such an
  // entry gives null.
  const wb::Dictionary* Guest(const wb::Dictionary* settings, size_t radio) {
    const wb::Value* wifi = settings ? settings->get("WiFi") : nullptr;
    const wb::Value* radios = wifi ? wifi->asDictionary()->get("radios") : nullptr;
    const wb::Dictionary* record = radios ? radios->asArray()->at(radio)->asDictionary() : nullptr;
    const wb::Value* vaps = record ? record->get("vaps") : nullptr;
    if (!vaps) return nullptr;
    const wb::Array* list = vaps->asArray();
    for (size_t i = 0; i < list->count(); ++i) {
      const wb::Dictionary* entry = list->at(i)->asDictionary();
      if (entry->get("Mode")->asNumber()->int64Value() == 6) return entry;
    }
    return nullptr;
  }
  // The copy is kept in `pending` because the returned pointer points into it. The next call
  // replaces the copy, so an earlier result must not be used after it.
  const wb::Dictionary* PendingGuest(size_t radio) {
    pending = model->CopyChangedSettings();
    return Guest(pending.get(), radio);
  }

  std::unique_ptr<BaseStation> model;
  wb::Ref<wb::Dictionary> pending;
};

const std::string kRadio0 = "WiFi.radios.[0].";
const std::string kRadio1 = "WiFi.radios.[1].";

TEST_F(GuestNetworkTest, RecordIsFoundByModeAndMadeOnFirstWrite) {
  std::string name;
  ASSERT_EQ(model->GetPropertyString((kRadio1 + "bsGN").c_str(), &name, kCurrent), 0);
  EXPECT_EQ(name, "Dual Guest");  // the record at index 1
  bool flag = false;
  ASSERT_EQ(model->GetPropertyBool((kRadio1 + "bsGE").c_str(), &flag, kCurrent), 0);
  EXPECT_TRUE(flag);
  wb::Value* value = nullptr;
  // A radio without "vaps" gives an error; the next test shows that a list without a guest record
  // reads as false instead.
  EXPECT_NE(model->GetPropertyCFInternal((kRadio0 + "bsGE").c_str(), &value, kCurrent), 0);  // no "vaps"

  ASSERT_EQ(model->SetPropertyBool((kRadio0 + "bsGE").c_str(), true, kCurrent), 0);
  const wb::Dictionary* guest = PendingGuest(0);
  ASSERT_TRUE(guest);
  ValuePtr expected;
  // The arguments fill the placeholders in order: on, mode 6, then 0 for "raWM", "raSk" and
  // "raCl". Whole records are compared, so an extra key would fail too.
  ASSERT_EQ(CFCreateWithFormat(&expected, "{Enabled=%bMode=%iraNm=;raWM=%iraSk=%braCl=%b}", 1, 6, 0, 0, 0), 0);
  EXPECT_TRUE(guest->equals(*expected));  // turning the guest network on turned "bsGC" off
}

TEST_F(GuestNetworkTest, SettersWithoutAGuestRecordWriteNothing) {
  ValuePtr wifi;
  // The only record has mode 1. It is stored as an original value, so that there are no pending
  // changes before the setters run.
  ASSERT_EQ(CFCreateWithFormat(&wifi, "{radios=[{raNm=Net;vaps=[{Mode=%iraNm=Other;}]}]}", 1), 0);
  ASSERT_EQ(model->SetPropertyForCode(MXPCode("WiFi"), wifi.get(), kOriginal), 0);
  // Starts as true, so the check also proves that the getter wrote false.
  bool flag = true;
  ASSERT_EQ(model->GetPropertyBool((kRadio0 + "bsGE").c_str(), &flag, kCurrent), 0);
  EXPECT_FALSE(flag);
  EXPECT_EQ(model->SetPropertyString((kRadio0 + "bsGN").c_str(), "Guests", kCurrent), 0);
  EXPECT_EQ(model->SetPropertyBool((kRadio0 + "bsGC").c_str(), true, kCurrent), 0);
  EXPECT_TRUE(model->CopyChangedSettings()->empty());
}

TEST_F(GuestNetworkTest, SecurityModeWritesAndRemovalsStayPending) {
  ASSERT_EQ(model->SetPropertyInt((kRadio1 + "bsGS").c_str(), 5, kCurrent), 0);
  const wb::Dictionary* guest = PendingGuest(1);
  ASSERT_TRUE(guest);
  EXPECT_EQ(guest->get("raWM")->asNumber()->int64Value(), 4);
  EXPECT_EQ(guest->get("raKT")->asNumber()->int64Value(), 3600);
  EXPECT_FALSE(BSIsTrue(guest->get("rTSN")));
  EXPECT_FALSE(BSIsTrue(guest->get("raEA")));
  EXPECT_TRUE(BSIsTrue(guest->get("raSk")));
  int32_t mode = 0;
  ASSERT_EQ(model->GetPropertyInt((kRadio1 + "bsGS").c_str(), &mode, kCurrent), 0);
  EXPECT_EQ(mode, 5);

  ASSERT_EQ(model->SetPropertyInt((kRadio1 + "bsGS").c_str(), 1, kCurrent), 0);
  guest = PendingGuest(1);
  for (const char* key : {"raKT", "rTSN", "raEA", "raWE", "raCr"}) EXPECT_FALSE(guest->contains(key)) << key;
  EXPECT_EQ(guest->get("raWM")->asNumber()->int64Value(), 0);
  EXPECT_FALSE(BSIsTrue(guest->get("raSk")));
  ASSERT_EQ(model->GetPropertyInt((kRadio1 + "bsGS").c_str(), &mode, kCurrent), 0);
  EXPECT_EQ(mode, 1);
  // The device's stored guest password is still there to revert to.
  const auto original = model->CopyOriginalSettings();
  const wb::Dictionary* stored = Guest(original.get(), 1);
  ASSERT_TRUE(stored && stored->get("raCr"));
  EXPECT_EQ(stored->get("raCr")->asString()->str(), "guest-pass");
  // A text is refused even when it spells a number: the setter does not convert it.
  EXPECT_EQ(model->SetPropertyString((kRadio1 + "bsGS").c_str(), "5", kCurrent), kMXPStatus_WrongSize);
}

// The expected key comes from a reference helper and not from the model. The network name salts
// the WPA key, so the same pass phrase gives another key after a rename.
std::vector<uint8_t> PBKDF2(const std::string& passphrase, const std::string& name) {
  return wb::testing::WPAReferenceKey(passphrase, name);
}

TEST_F(GuestNetworkTest, PasswordsAndRenames) {
  // An open guest network keeps no password: setting one removes both keys.
  ASSERT_EQ(model->SetPropertyString((kRadio1 + "bsGP").c_str(), "ignored!", kCurrent), 0);
  EXPECT_FALSE(PendingGuest(1)->contains("raCr"));
  EXPECT_TRUE(Guest(model->CopyOriginalSettings().get(), 1)->contains("raCr"));

  // The security mode has to come first: while the network is open, a password is dropped. Mode 7
  // stores "raWM" 5, for which the setter derives a key.
  ASSERT_EQ(model->SetPropertyInt((kRadio1 + "bsGS").c_str(), 7, kCurrent), 0);
  ASSERT_EQ(model->SetPropertyString((kRadio1 + "bsGP").c_str(), "guestpass1", kCurrent), 0);
  const wb::Dictionary* guest = PendingGuest(1);
  EXPECT_EQ(guest->get("raCr")->asString()->str(), "guestpass1");
  EXPECT_EQ(guest->get("raWE")->asData()->vector(), PBKDF2("guestpass1", "Dual Guest"));
  std::string text;
  ASSERT_EQ(model->GetPropertyString((kRadio1 + "bsGP").c_str(), &text, kCurrent), 0);
  EXPECT_EQ(text, "guestpass1");

  ASSERT_EQ(model->SetPropertyString((kRadio1 + "bsGN").c_str(), "Visitors", kCurrent), 0);
  guest = PendingGuest(1);
  EXPECT_EQ(guest->get("raNm")->asString()->str(), "Visitors");
  EXPECT_EQ(guest->get("raCr")->asString()->str(), "guestpass1");
  EXPECT_EQ(guest->get("raWE")->asData()->vector(), PBKDF2("guestpass1", "Visitors"));

  // Seven characters make no key: both keys are emptied.
  ASSERT_EQ(model->SetPropertyString((kRadio1 + "bsGP").c_str(), "seven77", kCurrent), 0);
  guest = PendingGuest(1);
  EXPECT_EQ(guest->get("raCr")->asString()->str(), "");
  EXPECT_EQ(guest->get("raWE")->asData()->size(), 0u);
  // The raw access used for the stored names and passwords must be off again after these calls.
  EXPECT_FALSE(model->IsRawAccess());
}

TEST_F(GuestNetworkTest, AddressRange) {
  ASSERT_EQ(model->SetPropertyString("dhBg", "10.0.1.2", kOriginal), 0);
  ASSERT_EQ(model->SetPropertyString("dhEn", "10.0.1.200", kOriginal), 0);
  std::string text;
  // No guest address is stored yet, so the answer is built: 172.16.42 from the fixed fallback and
  // 2 from the main range's first address.
  ASSERT_EQ(model->GetPropertyString("bsGD", &text, kOriginal), 0);
  EXPECT_EQ(text, "172.16.42.2");
  // Only the network 192.168.5 is kept from this address; 2 and 200 come from the main range.
  ASSERT_EQ(model->SetPropertyString("bsGD", "192.168.5.77", kOriginal), 0);
  const std::pair<const char*, const char*> stored[] = {
      {"gnSN", "255.255.255.0"}, {"gnBg", "192.168.5.2"}, {"gnEn", "192.168.5.200"}, {"gnRo", "192.168.5.1"}};
  for (const auto& [code, address] : stored) {
    ASSERT_EQ(model->GetPropertyString(code, &text, kOriginal), 0);
    EXPECT_EQ(text, address) << code;
  }
  ASSERT_EQ(model->GetPropertyString("bsGD", &text, kOriginal), 0);
  EXPECT_EQ(text, "192.168.5.2");
  // A narrower guest mask keeps the host bits of the main range.
  ASSERT_EQ(model->SetPropertyString("gnSN", "255.255.255.128", kOriginal), 0);
  // 200 & 128 gives network octet 128, and the router gets 128 | 1 = 129.
  ASSERT_EQ(model->SetPropertyString("bsGD", "192.168.7.200", kOriginal), 0);
  ASSERT_EQ(model->GetPropertyString("gnRo", &text, kOriginal), 0);
  EXPECT_EQ(text, "192.168.7.129");
  EXPECT_NE(model->SetPropertyString("bsGD", "not an address", kOriginal), 0);
}

TEST_F(GuestNetworkTest, TrafficLimitAndIntraBSS) {
  ASSERT_EQ(model->SetPropertyInt((kRadio1 + "bsGM").c_str(), 20, kCurrent), 0);
  const wb::Dictionary* guest = PendingGuest(1);
  EXPECT_EQ(guest->get("tlna_limit")->asNumber()->int64Value(), 20);
  EXPECT_EQ(guest->get("tlna_period")->asNumber()->int64Value(), 1440);
  int32_t limit = 0;
  ASSERT_EQ(model->GetPropertyInt((kRadio1 + "bsGM").c_str(), &limit, kCurrent), 0);
  EXPECT_EQ(limit, 20);

  ASSERT_EQ(model->SetPropertyBool((kRadio1 + "bsAG").c_str(), true, kCurrent), 0);  // "wiPL" and "GstN"
  bool flag = false;
  ASSERT_EQ(model->GetPropertyBool("WiFi.guestnet_intrabss", &flag, kCurrent), 0);
  EXPECT_TRUE(flag);
  // A model made without the fixture has neither feature: the setter reports success but stores
  // nothing, and the getter leaves `value` null.
  BaseStation plain;
  EXPECT_EQ(plain.SetPropertyBool((kRadio1 + "bsAG").c_str(), true, kCurrent), 0);
  EXPECT_TRUE(plain.CopyChangedSettings()->empty());
  wb::Value* value = nullptr;
  EXPECT_EQ(plain.GetDerivedProperty((kRadio1 + "bsAG").c_str(), &value, kCurrent), 0);
  EXPECT_EQ(value, nullptr);
}

}  // namespace
