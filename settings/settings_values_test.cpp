/*
 * Tests how a setting key is turned into a value, and which source supplies it. With no target
 * configured, the value delegate is asked; a target not yet marked read answers from its browse
 * record, and after that from its properties. The fixture shares one context, target and delegate
 * between these cases, and a test moves from one source to the next by calling attachTarget. Since
 * the delegate logs the keys it is asked, a test can prove who answered as well as what the answer
 * was.
 */
#include "settings/settings_values.h"

#include "settings/settings_context_internal.h"
#include "settings/settings_test_support.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using wb::settings_testing::BaseStationRecord;
using wb::settings_testing::ContextPtr;
using wb::settings_testing::MakeContext;
using wb::settings_testing::SetEditingFlag;
using wb::settings_testing::TableFolder;
using wb::settings_testing::Target;

// A value delegate answering from a table; it records the keys it is asked.
struct Delegate {
  // Status and value are set independently, so a test can pair a failure with a value or a success
  // with null.
  struct Answer {
    MXPStatus status;
    wb::ValuePtr value;
  };
  // Keyed by the text the delegate receives; a key missing here is answered with
  // kMXPStatus_NotFound.
  std::map<std::string, Answer> answers;
  // In call order, including keys that have no answer, so comparing the whole list also shows that
  // no extra question was asked.
  std::vector<std::string> asked;
  uint32_t lastSelector = 0;

  // The refcon is the Delegate whose address SetUp registers, which is how a static function
  // reaches the table of the running test.
  static MXPStatus Callback(void* refcon, uint32_t selector, const wb::Dictionary* params, wb::ValuePtr* outValue) {
    auto* self = static_cast<Delegate*>(refcon);
    self->lastSelector = selector;
    const wb::Value* key = params ? params->get(kSettingsCallbackParamKey_SettingKey) : nullptr;
    // Logged before the lookup so that unknown keys are recorded too; a call without a text key is
    // logged as "?", and that entry then serves as the lookup key.
    self->asked.push_back(key && key->asString() ? key->asString()->str() : "?");
    auto found = self->answers.find(self->asked.back());
    if (found == self->answers.end()) return kMXPStatus_NotFound;
    *outValue = found->second.value;
    // The value has been stored by now whatever the status is, which lets a test hand out a value
    // together with a failure.
    return found->second.status;
  }
};

std::string Text(const wb::ValuePtr& value) {
  return value && value->asString() ? value->asString()->str() : "<" + std::string(value ? "no text" : "none") + ">";
}

// A null value or one that is not a number leaves -1, so a missing value cannot pass for an
// expected 0.
int64_t Number(const wb::ValuePtr& value) {
  int64_t number = -1;
  if (value && value->asNumber()) value->asNumber()->exactInt64(&number);
  return number;
}

// A base-station context at level 3 of the test table, with a delegate.
class SettingsValuesTest : public ::testing::Test {
 protected:
  // The table folder is loaded before the context is made and given its level. A failed ASSERT
  // here keeps the test body from running with a null context.
  void SetUp() override {
    m_folder.load("table_levels");
    m_context = MakeContext(kSettingsDeviceKind_BaseStation);
    ASSERT_TRUE(m_context);
    ASSERT_EQ(SettingsContext_SetLevel(context(), 3), kMXPStatus_NoError);
    SettingsContext_SetValueDelegate(context(), Delegate::Callback, &m_delegate);
  }
  // The dual-band fixture as the target, read unless said otherwise.
  void attachTarget(bool read = true, bool twoRadioRecord = true) {
    // The record is what answers before the read. Its 120 comes back as "syWV", and twoRadioRecord
    // decides whether "bs5M" and "bs2M" or "raMA" can be answered.
    m_target.setRecord(BaseStationRecord(120, twoRadioRecord).get());
    m_target.load("basestation_dualband");
    if (read) m_target.markRead();
    // Until this call the context has no target, so tests that skip attachTarget exercise the
    // delegate path.
    SettingsContext_SetConfiguration(context(), m_target.configuration());
  }
  // Writes to the target itself and not through the context, so the next read must fetch the
  // changed property.
  void setValue(const char* path, wb::ValuePtr value) {
    ASSERT_EQ(BSSetPropertyCF(m_target.ref(), path, value.get()), kMXPStatus_NoError) << path;
  }
  SettingsContextRef context() const { return m_context.get(); }
  MXPStatus read(const char* key, wb::ValuePtr* outValue) {
    return SettingsContext_CopyRawValueForSettingKey(context(), key, outValue);
  }
  // The value, or "" with a failure for a key that is not shown.
  std::string readText(const char* key) {
    // EXPECT is used below because ASSERT needs a function returning void; after a failure the
    // test goes on with the text of whatever value came back.
    wb::ValuePtr value;
    const MXPStatus status = read(key, &value);
    EXPECT_EQ(status, kMXPStatus_NoError) << key;
    return Text(value);
  }

  TableFolder m_folder;
  Target m_target;
  Delegate m_delegate;
  // Declared last and so destroyed first, while the delegate and target it was given pointers to
  // still exist.
  ContextPtr m_context;
};

// Only the last part of a key path counts, and only if it has four characters: "x.abcd" gives
// "abcd", while "syNm.summary" gives 0 although it starts with a code, and "raN" is one character
// short.
TEST(SettingKey, PropertyCodeOfAKeyOrOfTheEndOfAKeyPath) {
  struct {
    const char* key;
    MXPPropertyCode expected;
  } cases[] = {
      {"syNm", MXPCode("syNm")},       {"WiFi.radios.[1].raNm", MXPCode("raNm")}, {"x.abcd", MXPCode("abcd")},
      {"syNm.summary", 0},             {"usrd.count", 0},                         {"radioChannel5GHz", 0},
      {"raN", 0},                      {"", 0},                                   {".raNm", MXPCode("raNm")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(SettingKey_GetPropertyCode(c.key), c.expected);
  }
}

TEST_F(SettingsValuesTest, TheDelegateIsAskedForTheKeyAndItsStatusesPassThrough) {
  wb::ValuePtr value;
  // A null key is refused before the delegate is called, which is why the list checked below has
  // four entries and not five.
  EXPECT_EQ(SettingsContext_CopyDelegateValue(context(), nullptr, &value), kMXPStatus_BadArgument);
  m_delegate.answers["known"] = {kMXPStatus_NoError, wb::MakeString("a value")};
  m_delegate.answers["failing"] = {kMXPStatus_WrongKind, nullptr};
  m_delegate.answers["empty-handed"] = {kMXPStatus_NoError, nullptr};
  EXPECT_EQ(SettingsContext_CopyDelegateValue(context(), "known", &value), kMXPStatus_NoError);
  EXPECT_EQ(Text(value), "a value");
  EXPECT_EQ(m_delegate.lastSelector, kSettingsCallback_Value);
  EXPECT_EQ(SettingsContext_CopyDelegateValue(context(), "failing", &value), kMXPStatus_WrongKind);
  // A success without a value is turned into an error here, so a caller that sees
  // kMXPStatus_NoError can use the value.
  EXPECT_EQ(SettingsContext_CopyDelegateValue(context(), "empty-handed", &value), kMXPStatus_NoMemory);
  EXPECT_EQ(SettingsContext_CopyDelegateValue(context(), "unknown", &value), kMXPStatus_NotFound);
  EXPECT_EQ(m_delegate.asked, (std::vector<std::string>{"known", "failing", "empty-handed", "unknown"}));

  // The table still holds "known", so the kMXPStatus_NotFound that follows can only come from
  // having no callback.
  SettingsContext_SetValueDelegate(context(), nullptr, nullptr);
  EXPECT_EQ(SettingsContext_CopyDelegateValue(context(), "known", &value), kMXPStatus_NotFound);
}

// The log shows that "wifiPassword" reaches the delegate under that name. With a target attached,
// the same key is read as the property "bsSK" instead.
TEST_F(SettingsValuesTest, WithoutATargetTheDelegateGetsTheKeyAsGiven) {
  SetEditingFlag(context(), true);
  m_delegate.answers["syNm"] = {kMXPStatus_NoError, wb::MakeString("From the delegate")};
  m_delegate.answers["wifiPassword"] = {kMXPStatus_NoError, wb::MakeString("typed")};
  EXPECT_EQ(readText("syNm"), "From the delegate");
  EXPECT_EQ(readText("wifiPassword"), "typed");
  EXPECT_EQ(m_delegate.asked, (std::vector<std::string>{"syNm", "wifiPassword"}));
}

// The raw read is stricter than CopyDelegateValue: "failing" and "empty-handed" gave
// kMXPStatus_WrongKind and kMXPStatus_NoMemory there, but both become kMXPStatus_NotFound here
// because no value came with them.
TEST_F(SettingsValuesTest, StatusesThatMeanNotThereDropTheValue) {
  m_delegate.answers["absent"] = {kMXPStatus_Absent, wb::MakeString("stale")};
  m_delegate.answers["hidden"] = {kMXPStatus_NotFound, wb::MakeString("stale")};
  m_delegate.answers["odd"] = {kMXPStatus_WrongKind, wb::MakeString("kept")};
  m_delegate.answers["failing"] = {kMXPStatus_WrongKind, nullptr};
  m_delegate.answers["empty-handed"] = {kMXPStatus_NoError, nullptr};
  struct {
    const char* key;
    MXPStatus expected;
    bool hasValue;
  } cases[] = {
      {"absent", kMXPStatus_NotFound, false},
      {"hidden", kMXPStatus_NotFound, false},
      {"odd", kMXPStatus_WrongKind, true},         // a value with another failure goes to the caller
      {"failing", kMXPStatus_NotFound, false},     // a source without a value only hides the setting
      {"empty-handed", kMXPStatus_NotFound, false},
      {"nobody knows", kMXPStatus_NotFound, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    // Starts out filled, so the null check below proves that the read clears the caller's variable
    // and does not merely leave it alone.
    wb::ValuePtr value = wb::MakeString("left over");
    EXPECT_EQ(read(c.key, &value), c.expected);
    EXPECT_EQ(value != nullptr, c.hasValue);
  }
  wb::ValuePtr value;
  // The key, the output pointer and the context are each required; one null among them is enough
  // for kMXPStatus_BadArgument.
  EXPECT_EQ(read(nullptr, &value), kMXPStatus_BadArgument);
  EXPECT_EQ(read("syNm", nullptr), kMXPStatus_BadArgument);
  EXPECT_EQ(SettingsContext_CopyRawValueForSettingKey(nullptr, "syNm", &value), kMXPStatus_BadArgument);
}

TEST_F(SettingsValuesTest, TheProtocolAnswersButtonsLabelsAndClientRowsItself) {
  wb::ValuePtr value;
  EXPECT_EQ(read("restartBaseStation", &value), kMXPStatus_NotFound);  // not while looking
  SetEditingFlag(context(), true);
  EXPECT_EQ(readText("restartBaseStation"), "");
  EXPECT_EQ(readText("advanced.label"), "");
  EXPECT_EQ(read("DiagsAndUsageTitle", &value), kMXPStatus_NotFound);  // no target
  EXPECT_EQ(read("renewDHCPLease", &value), kMXPStatus_NotFound);
  EXPECT_EQ(read("preSharedKey", &value), kMXPStatus_NotFound);
  SetEditingFlag(context(), false);

  wb::Ref<wb::Dictionary> clients = wb::Dictionary::create();
  // The table keeps a reference to this same dictionary, so the clients added below appear in the
  // delegate's answer without registering it again.
  m_delegate.answers["connectedClients"] = {kMXPStatus_NoError, clients};
  EXPECT_EQ(read("connectedClientsNew", &value), kMXPStatus_NotFound);  // none connected
  clients->set("00:11:22:33:44:aa", wb::Dictionary::create());
  clients->set("00:11:22:33:44:bb", wb::Dictionary::create());
  ASSERT_EQ(read("connectedClientsNew", &value), kMXPStatus_NotFound);  // needs a read device
  // The delegate's answer is unchanged from the failing read just above; the attached and read
  // target alone makes the row appear.
  attachTarget();
  ASSERT_EQ(read("connectedClientsNew", &value), kMXPStatus_NoError);
  EXPECT_EQ(Number(value), 2);
  ASSERT_EQ(read("connectedClientsData", &value), kMXPStatus_NoError);
  // Compares pointers and not contents: the data row passes on the delegate's own dictionary,
  // while the "New" row reduces it to a count, here 2.
  EXPECT_EQ(value.get(), clients.get());
}

// Each key is read twice, once as a setting and once directly at the path it should map to, and
// the two values must be equal. A band in the key selects a radio, 5 GHz being radio 0 and 2.4 GHz
// radio 1; without a band the path uses [*].
TEST_F(SettingsValuesTest, KeysAreReadAsTheirPropertyAtTheRadioOfTheirBand) {
  attachTarget();
  BSAddFeature(m_target.ref(), MXPCode("RaMS"));
  // The two radios get different modes, 4 and 2, so a key that is sent to the wrong radio fails
  // the comparison.
  setValue("WiFi.radios.[0].raMd", wb::MakeNumber(4));  // radio 0 is the 5 GHz radio
  setValue("WiFi.radios.[1].raMd", wb::MakeNumber(2));
  setValue("WiFi.radios.[0].raCA", wb::MakeBoolean(true));
  SetEditingFlag(context(), true);
  struct {
    const char* key;
    const char* path;  // where the same value is read directly
  } cases[] = {
      {"wifiPassword", "WiFi.radios.[*].bsSK"},
      {"basePassword", "syPW"},
      {"problemCodes.ignored", "sySt"},
      {"syNm.summary", "syNm"},
      {"80211Mode.automatic", "WiFi.radios.[*].bs8M"},
      {"80211Mode5GHz", "WiFi.radios.[0].raMd"},
      {"80211Mode2_4GHz", "WiFi.radios.[1].raMd"},
      {"radioChannel5GHz.automatic", "WiFi.radios.[0].raCA"},
      {"radioChannel2_4GHz.automatic", "WiFi.radios.[1].raCA"},
      {"radioChannel5GHz", "WiFi.radios.[0].raCh"},
      {"radioChannel2_4GHz", "WiFi.radios.[1].raCh"},
      {"raNm", "WiFi.radios.[*].raNm"},
      // A key path naming radio 0 (the 5 GHz radio, named on its own) but
      // no band is read at the default radio, like the code alone.
      {"WiFi.radios.[0].raNm", "WiFi.radios.[*].raNm"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    wb::ValuePtr value, expected;
    ASSERT_EQ(BSCopyPropertyCF(m_target.ref(), c.path, &expected), kMXPStatus_NoError);
    ASSERT_EQ(read(c.key, &value), kMXPStatus_NoError);
    EXPECT_TRUE(wb::ValueEquals(value.get(), expected.get()));
  }
  // The last table row alone would also pass if both paths gave the same name. This shows that
  // radio 0 has a different name, so the index in the key really is not followed.
  wb::ValuePtr radio0;
  ASSERT_EQ(BSCopyPropertyCF(m_target.ref(), "WiFi.radios.[0].raNm", &radio0), kMXPStatus_NoError);
  EXPECT_NE(readText("WiFi.radios.[0].raNm"), Text(radio0));
}

// The direct read of radio 1 has to fail first. Only then does getting "Single Net" for the same
// path show that the setting key is answered by the default radio.
TEST_F(SettingsValuesTest, AKeyPathNamingRadioOneIsReadAtTheDefaultRadio) {
  m_target.setRecord(BaseStationRecord(120).get());
  m_target.load("basestation_wipl");  // a single radio, radio 0
  m_target.markRead();
  SettingsContext_SetConfiguration(context(), m_target.configuration());
  wb::ValuePtr direct;
  ASSERT_NE(BSCopyPropertyCF(m_target.ref(), "WiFi.radios.[1].raNm", &direct), kMXPStatus_NoError);
  EXPECT_EQ(readText("WiFi.radios.[1].raNm"), "Single Net");
}

TEST_F(SettingsValuesTest, AfterTheReadThePropertyMustBeAvailableAndApplyUnlessForced) {
  attachTarget();
  wb::ValuePtr value;
  EXPECT_EQ(read("MaSt", &value), kMXPStatus_NotFound);  // no disk capability
  // Nothing but the capability changes between the two reads, so it alone decides whether "MaSt"
  // is available.
  BSAddFeature(m_target.ref(), MXPCode("MSto"));
  EXPECT_EQ(read("MaSt", &value), kMXPStatus_NoError);

  // In this mode plain "raNm" is hidden although the property still has a value; the ".summary"
  // form skips that check and returns it.
  setValue("WiFi.radios.[*].bsNM", wb::MakeNumber(3));  // the network name does not apply in this mode
  EXPECT_EQ(read("raNm", &value), kMXPStatus_NotFound);
  EXPECT_EQ(readText("raNm.summary"), "Dual Net");
}

// The record and the target's properties hold different names, "Recorded Name" here against "Dual
// Band" after the read, so the text shows which source answered.
TEST_F(SettingsValuesTest, BeforeTheReadTheBrowseRecordAnswersItsKeys) {
  attachTarget(false);
  EXPECT_EQ(readText("syNm"), "Recorded Name");
  EXPECT_EQ(readText("syNm.summary"), "Recorded Name");
  EXPECT_EQ(readText("bs5M"), "00:11:22:33:44:05");
  EXPECT_EQ(readText("bs2M"), "00:11:22:33:44:02");
  EXPECT_EQ(readText("waMA"), "00:11:22:33:44:00");
  EXPECT_EQ(readText("raNm"), "Advertised");
  wb::ValuePtr value;
  ASSERT_EQ(read("syWV", &value), kMXPStatus_NoError);
  EXPECT_EQ(Number(value), 120);
  EXPECT_EQ(read("raMA", &value), kMXPStatus_NotFound);  // the record has two radio addresses
  EXPECT_EQ(read("syVs", &value), kMXPStatus_NotFound);  // shown only once read
  EXPECT_EQ(read("laIP", &value), kMXPStatus_NotFound);  // not in a browse record
  // Before the read only the plain code is matched with the record: "raNm" was answered above, but
  // the key path ending in it is not.
  EXPECT_EQ(read("WiFi.radios.[0].raNm", &value), kMXPStatus_NotFound);
  EXPECT_TRUE(m_delegate.asked.empty());  // a target's properties never go to the delegate
}

// The reverse of the two-radio record: the single address is given as "raMA", and the band keys
// find nothing even though that address is the one "bs5M" had there.
TEST_F(SettingsValuesTest, ABrowseRecordWithOneRadioAnswersItsRadioAddressAndNoBandAddresses) {
  attachTarget(false, false);
  EXPECT_EQ(readText("raMA"), "00:11:22:33:44:05");
  wb::ValuePtr value;
  EXPECT_EQ(read("bs5M", &value), kMXPStatus_NotFound);
  EXPECT_EQ(read("bs2M", &value), kMXPStatus_NotFound);
}

TEST_F(SettingsValuesTest, TheShownValueIsMadeFromTheRawValue) {
  attachTarget();
  wb::ValuePtr value;
  ASSERT_EQ(SettingsContext_CopyValueForSettingKey(context(), "syNm", &value), kMXPStatus_NoError);
  EXPECT_EQ(Text(value), "Dual Band");
  // The variable still holds the name from the read above, so the null check after this call shows
  // that a failure clears it.
  EXPECT_EQ(SettingsContext_CopyValueForSettingKey(context(), "syVs.none", &value), kMXPStatus_NotFound);
  EXPECT_EQ(value, nullptr);
  EXPECT_EQ(SettingsContext_CopyValueForSettingKey(context(), nullptr, &value), kMXPStatus_BadArgument);
}

TEST_F(SettingsValuesTest, TheDHCPRangeSelectorNamesThePrivateNetworkOfTheBeginAddress) {
  attachTarget();
  struct {
    const char* selector;
    const char* range;
    const char* begin;
    int64_t expected;
  } cases[] = {
      {"DHCPRange.selector", "dhBg", "10.0.1.2", 0},
      {"DHCPRange.selector", "dhBg", "192.168.1.2", 1},
      {"DHCPRange.selector", "dhBg", "172.16.0.2", 2},
      {"DHCPRange.selector", "dhBg", "172.160.0.2", 0},  // "172.16" names whole address parts
      {"DHCPRange.selector", "dhBg", "192.1680.1.2", 0},
      {"DHCPRange.selector", "dhBg", "8.8.8.8", 0},       // no private network: the first choice
      {"DHCPRange.selector", "dhBg", "172.16", 0},
      {"DHCPGuestRange.selector", "gnBg", "192.168.2.2", 1},
      {"DHCPGuestRange.selector", "gnBg", "172.16.42.2", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.selector) + " " + c.begin);
    // The begin address is written to the target first because the selector is worked out from it;
    // the main and guest ranges each have their own property.
    setValue(c.range, wb::MakeString(c.begin));
    wb::ValuePtr value;
    ASSERT_EQ(SettingsContext_CopyDHCPRangeSelector(context(), c.selector, &value), kMXPStatus_NoError);
    EXPECT_EQ(Number(value), c.expected);
  }
  wb::ValuePtr value;
  EXPECT_EQ(SettingsContext_CopyDHCPRangeSelector(context(), "DHCPOther.selector", &value), kMXPStatus_BadArgument);
  EXPECT_EQ(SettingsContext_CopyDHCPRangeSelector(context(), nullptr, &value), kMXPStatus_BadArgument);
  // A context of its own with no configuration, so there is no begin address to read, and that
  // counts as a bad argument and not as the first choice.
  ContextPtr detached = MakeContext(kSettingsDeviceKind_BaseStation);
  EXPECT_EQ(SettingsContext_CopyDHCPRangeSelector(detached.get(), "DHCPRange.selector", &value),
            kMXPStatus_BadArgument);

  // The raw read of the selector key answers the same.
  setValue("dhBg", wb::MakeString("192.168.7.2"));
  ASSERT_EQ(read("DHCPRange.selector", &value), kMXPStatus_NoError);
  EXPECT_EQ(Number(value), 1);
}

}  // namespace
