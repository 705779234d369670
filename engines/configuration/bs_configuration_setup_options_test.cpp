/*
 * Checks how a setup's mode and options dictionary become settings of an in-memory device model. A
 * typical case seeds a two-radio target, edits the options, stores the mode in the context,
 * applies the options and reads the model back by path as text. Target, mode and source records
 * stay in the context, so table rows each start on a new one. Because the device name is set last,
 * an unchanged "syNm" after a failure shows that the setup stopped early. The closing tests leave
 * out the apply step and compare a cut-down copy of a source's "WiFi" dictionary with stored
 * plists.
 */
#include "engines/configuration/bs_configuration_setup_options.h"

#include "core/values/property_list_file.h"
#include "core/wifi/wifi_test_support.h"
#include "device/discovery/bs_utilities.h"
#include "device/mxp/mxp_header.h"
#include "engines/configuration/bs_configuration_test_support.h"
#include "core/log/log.h"
#include "host/syslog/system_log.h"
#include "host/values/xml_plist.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using wb::Dictionary;
using wb::Ref;
using wb::ValuePtr;

constexpr int kCipherCCMP = 4;
constexpr int kCipherWEP104 = 5;
constexpr int kAKM_PSK = 2;

// Builds a dictionary from key and value pairs. The values go in as the objects given, and a key
// listed twice keeps its last value.
Ref<Dictionary> Dict(std::initializer_list<std::pair<const char*, ValuePtr>> entries) {
  auto dictionary = Dictionary::create();
  for (const auto& [key, value] : entries) dictionary->set(key, value);
  return dictionary;
}

// Packs capability codes the way "feat" holds them: four bytes each, with no separator or
// terminator. {"WPA-", "pSTA"} becomes 8 bytes. A code must have at least four characters, since
// four are read from it regardless.
Ref<wb::Data> CodeList(std::initializer_list<const char*> codes) {
  std::vector<uint8_t> bytes;
  for (const char* code : codes) bytes.insert(bytes.end(), code, code + 4);
  return wb::Data::create(std::move(bytes));
}

// Reads with mutable containers, so that callers can edit nested dictionaries in place. A failed
// read is reported with EXPECT, since ASSERT cannot be used in a function that returns a value; a
// file whose root is not a dictionary gives null.
Ref<Dictionary> ReadPlist(const std::string& path) {
  ValuePtr value;
  EXPECT_EQ(CFPropertyListReadFromFile(path.c_str(), wb::Mutability::MutableContainers, &value), kMXPStatus_NoError)
      << path;
  // The result takes a reference of its own, because `value` gives up its reference on return.
  return value && value->asDictionary() ? Ref<Dictionary>::retain(value->asDictionary()) : nullptr;
}

std::string XmlText(const wb::Value* value) {
  std::vector<uint8_t> bytes;
  if (!value || PropertyList_WriteXML(*value, &bytes) != kMXPStatus_NoError) return "<none>";
  return std::string(bytes.begin(), bytes.end());
}

// A value as the tables below write it: "-" when absent.
std::string Text(const wb::Value* value) {
  // Absent gives "-" while an empty string gives "", so the tables can tell a key that was never
  // written from one written empty, as with "bsSK" on an open network.
  if (!value) return "-";
  if (const wb::String* text = value->asString()) return text->str();
  // Booleans are asked about before numbers so that they print as true or false, whatever asNumber
  // would answer for them. Values of other kinds, such as data or dictionaries, print as "?".
  if (value->isBoolean()) return value->asBoolean()->value() ? "true" : "false";
  if (const wb::Number* number = value->asNumber()) return std::to_string(number->int64Value());
  return "?";
}

// A scan record of a network of the security mode (1 open, 7 WPA2, 8 WEP group cipher).
Ref<Dictionary> Network(const std::string& name, int securityMode) {
  // Mode 1 leaves privacy off and sets neither cipher nor key management. Modes 7 and 8 both use
  // pre-shared keys and differ only in the cipher, which is what lets the join test tell them
  // apart.
  ScanRecordFields fields;
  fields.ssid = name;
  fields.privacy = securityMode != 1;
  if (securityMode == 7) fields.rsnCipher = kCipherCCMP;
  if (securityMode == 8) fields.rsnCipher = kCipherWEP104;
  if (securityMode != 1) fields.rsnAKMs = {kAKM_PSK};
  return MakeRecord(fields);
}

// The target device: its capabilities, "syFl", "seFl" and product.
struct Target {
  // The tables replace this list to change what the target can do. For example, {"WPA-"} alone
  // makes a created network WPA (4), while "WPA-" with "AES-" makes it WPA2 (7).
  std::vector<const char*> features = {"WPA-", "AES-", "GstN", "pSTA", "wiPL", "MSto", "NoMW"};
  uint32_t systemFlags = 0x40;  // unconfigured
  // When unset, Seed does not write "seFl" at all, which is a different case from writing 0.
  std::optional<uint32_t> securityFlags;
  // The join tests use 120 as a product that needs a base password and 118 as a streaming product
  // that can do without one.
  int product = 120;
};

// A change made to a case's options.
using Edit = std::function<void(Dictionary* options)>;

// Fixture for the setup tests. The Target of a case shapes the seeded settings and the browse
// record, its Edit changes the options, and run() applies them and compares the model with the
// expected texts.
class SetupOptionsTest : public ConfigurationTest {
 protected:
  // The two-radio device as read, with the capabilities and flags given.
  static Ref<Dictionary> Seed(const Target& target) {
    // The file is read anew on each call, so changes one case makes to its settings cannot reach
    // the next.
    Ref<Dictionary> settings = ReadPlist(WB_SOURCE_DIR "/testing/fixtures/basestation_dualband.plist");
    std::vector<uint8_t> bytes;
    for (const char* code : target.features) bytes.insert(bytes.end(), code, code + 4);
    settings->set("feat", wb::Data::create(std::move(bytes)));
    settings->set("syFl", wb::MakeNumber(target.systemFlags));
    // 1024 differs from the 768 that joining gives a configured target, so the join table can see
    // both the change and its absence.
    settings->set("waCV", wb::MakeNumber(1024));
    settings->set("snAF", wb::MakeNumber(0));
    settings->set("wbEn", wb::MakeBoolean(false));
    settings->set("waNM", wb::MakeBoolean(false));
    // Both radios carry the guest network.
    const wb::Array* radios = settings->get("WiFi")->asDictionary()->get("radios")->asArray();
    wb::Value* vaps = radios->at(1)->asDictionary()->get("vaps");
    // The second radio's guest network is deep-copied to the first. Sharing one object would make
    // a change through one radio show up in the other.
    radios->at(0)->asDictionary()->set("vaps", wb::ValueDeepCopy(vaps, wb::Mutability::MutableContainers));
    if (target.securityFlags) settings->set("seFl", wb::MakeNumber(*target.securityFlags));
    return settings;
  }
  // Options naming the known target and the base name "Study".
  static Ref<Dictionary> Options(const Target& target = {}) {
    // The product number goes into the record and into its "txt" dictionary, so both places agree
    // whichever one is read. Network name and passwords are left out here; tests add what their
    // mode needs.
    Ref<Dictionary> record = ConfigurationTest_BrowseRecord("Box", "02:10:00:00:00:01");
    record->set("syWV", wb::MakeNumber(target.product));
    record->get("txt")->asDictionary()->set("syWV", wb::MakeNumber(target.product));
    return Dict({{kBSAutoGuessSetupOptionKey_BaseName, wb::MakeString("Study")},
                 {kBSAutoGuessSetupOptionKey_TargetBase, record},
                 {kBSAutoGuessSetupOptionKey_TargetSettings, Seed(target)}});
  }
  // The mode must be in the context before the options are applied, because the second call takes
  // it from there and refuses mode 0. Storing the mode is expected to succeed even for options
  // that the second call then rejects.
  MXPStatus apply(uint32_t mode, const Dictionary* options) {
    EXPECT_EQ(BSConfiguration_SetConfigurationModeAndSetupOptions(m_context, mode, options), kMXPStatus_NoError);
    return _BSConfiguration_UpdateSettingsWithConfigOptions(m_context, options);
  }
  // The target's value at the path now ("-" without a target or value).
  // As seeded: "syNm" "Dual Band", the default radio's "raNm" "Dual Net 5",
  // "bsSM" 5 with no key, "bsNM" and "bsRM" 0, no "dWDS" or "bsPE", the
  // guest network "Dual Guest" on and open, "waCV" 1024, "bsSW" and "bsWC"
  // on, no disk-sharing or streaming password.
  std::string value(const char* path) {
    // This local hides the method of the same name. A failed lookup gives "-" just as a missing
    // target does, so a mistyped path looks like an absent value.
    ValuePtr value;
    if (!target() || BSCopyPropertyCF(target(), path, &value) != kMXPStatus_NoError) return "-";
    return Text(value.get());
  }
  uint32_t mode() { return m_context->settingsMode.load(); }

  struct Expect {
    const char* path;
    std::string value;
  };
  // Uses EXPECT, so one wrong value does not hide the others of the same case.
  void expectValues(const std::vector<Expect>& expected, const std::string& label) {
    for (const Expect& e : expected) EXPECT_EQ(value(e.path), e.value) << label << ": " << e.path;
  }
  // One case of a mode's table, on a fresh context.
  struct Case {
    // A row of a mode's table. A null `edit` leaves the options as built, a status of 0 is
    // success, and `values` is compared after failures too, which is how rows show that a setting
    // was left alone.
    const char* label;
    Target target;
    Edit edit;
    MXPStatus status;
    std::vector<Expect> values;
  };
  // Context and options are both rebuilt for each row, since an applied setup leaves its target,
  // mode and changed model behind.
  void run(uint32_t mode, const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.label);
      newContext();
      Ref<Dictionary> options = Options(c.target);
      if (c.edit) c.edit(options.get());
      EXPECT_EQ(apply(mode, options.get()), c.status);
      expectValues(c.values, c.label);
    }
  }
  // Replaces the context between cases. A failed ASSERT in here leaves only this helper, not the
  // test that called it.
  void newContext() {
    if (m_context) { ASSERT_EQ(BSConfiguration_Release(m_context), kMXPStatus_NoError); }
    // Cleared before the next create, so that a failing create does not leave a pointer to the
    // released context.
    m_context = nullptr;
    // Pending main-loop work is run before the next context exists, so it cannot mix with the new
    // case.
    DrainMainLoop();
    ASSERT_EQ(BSConfiguration_Create(&m_context), kMXPStatus_NoError);
    // The script belongs to one assistant context, so it has to be attached again for each new
    // one.
    ASSERT_EQ(m_script.attach(BSConfiguration_GetAssistantContext(m_context)), kMXPStatus_NoError);
  }
};

// The edit holds the value by reference and puts that same object into each dictionary it is
// applied to. The tests that compare stored pointers with the original rely on this. The key is
// held as a bare pointer and must outlive the edit, as the constant keys do.
Edit Set(const char* key, ValuePtr value) {
  return [key, value](Dictionary* options) { options->set(key, value); };
}
Edit Remove(const char* key) {
  return [key](Dictionary* options) { options->remove(key); };
}
// Runs `a` first and `b` second, so `b` can override or remove what `a` set. Neither may be null,
// because calling an empty std::function throws.
Edit Both(Edit a, Edit b) {
  return [a, b](Dictionary* options) { a(options); b(options); };
}
ValuePtr Str(const char* text) { return wb::MakeString(text); }
ValuePtr Int(int64_t value) { return wb::MakeNumber(value); }
ValuePtr Bool(bool value) { return wb::MakeBoolean(value); }

// These paths read one value, that of the default radio, so the tables do not compare the two
// radios with each other.
constexpr char kRadio_bsNM[] = "WiFi.radios.[*].bsNM";
constexpr char kRadio_raNm[] = "WiFi.radios.[*].raNm";
constexpr char kRadio_bsSM[] = "WiFi.radios.[*].bsSM";
constexpr char kRadio_bsSK[] = "WiFi.radios.[*].bsSK";
constexpr char kRadio_bsPE[] = "WiFi.radios.[*].bsPE";
constexpr char kRadio_dWDS[] = "WiFi.radios.[*].dWDS";
constexpr char kRadio_bsGE[] = "WiFi.radios.[*].bsGE";
constexpr char kRadio_bsGN[] = "WiFi.radios.[*].bsGN";
constexpr char kRadio_bsGS[] = "WiFi.radios.[*].bsGS";

}  // namespace

// What every mode checks first.
TEST_F(SetupOptionsTest, RefusesBadCallsAndOptionsWithoutABaseNameBeforeAnythingChanges) {
  // A bad context and missing options have different statuses: kMXPStatus_NotInitialized for the
  // first, kMXPStatus_BadArgument for the second. The third call is refused because no mode has
  // been stored in this context yet.
  EXPECT_EQ(_BSConfiguration_UpdateSettingsWithConfigOptions(nullptr, Options().get()), kMXPStatus_NotInitialized);
  EXPECT_EQ(_BSConfiguration_UpdateSettingsWithConfigOptions(m_context, nullptr), kMXPStatus_BadArgument);
  EXPECT_EQ(_BSConfiguration_UpdateSettingsWithConfigOptions(m_context, Options().get()), kMXPStatus_BadArgument)
      << "settings mode 0";

  // One context serves all the modes here, because the base name is checked before the target is
  // taken from the options. target() staying null after each call is the proof.
  Ref<Dictionary> unnamed = Options();
  unnamed->remove(kBSAutoGuessSetupOptionKey_BaseName);
  for (uint32_t mode : {1u, 2u, 3u, 4u, 6u, 9u, 12u}) {
    EXPECT_EQ(apply(mode, unnamed.get()), kMXPStatus_NotFound) << "mode " << mode;
    EXPECT_EQ(target(), nullptr) << "mode " << mode;
  }

  // Neither case names a network to find the target by, so a target without settings cannot be
  // completed. kMXPStatus_NoMemory here reports a missing item, not a failed allocation.
  struct {
    const char* label;
    std::vector<const char*> removed;
    MXPStatus expected;
  } cases[] = {
      {"a target without its settings", {kBSAutoGuessSetupOptionKey_TargetSettings}, kMXPStatus_NoMemory},
      {"no target and no network", {kBSAutoGuessSetupOptionKey_TargetSettings, kBSAutoGuessSetupOptionKey_TargetBase},
       kMXPStatus_NoMemory},
  };
  for (const auto& c : cases) {
    Ref<Dictionary> options = Options();
    for (const char* key : c.removed) options->remove(key);
    EXPECT_EQ(apply(eBSConfigurationSettingsMode_CreateNetwork, options.get()), c.expected) << c.label;
    EXPECT_EQ(target(), nullptr) << c.label;
  }
}

TEST_F(SetupOptionsTest, AModeWithoutOptionsIsUnsupported) {
  EXPECT_EQ(apply(5, Options().get()), kMXPStatus_Unsupported);
  // The seeded name, rather than "-", shows that the target was already taken from the options
  // when the mode was refused, and that the name step was not reached.
  EXPECT_EQ(value("syNm"), "Dual Band");
}

// Covers mode 1: the choice of security from the target's capabilities, the options it cannot do
// without, and the guest and disk options on top.
TEST_F(SetupOptionsTest, CreateTakesTheStrongestSecurityTheTargetHasAndTheGuestAndDiskOptions) {
  const Edit create = Both(Both(Set(kBSAutoGuessSetupOptionKey_NetworkName, Str("Home")),
                                Set(kBSAutoGuessSetupOptionKey_NetworkPassword, Str("net-pw-1"))),
                           Set(kBSAutoGuessSetupOptionKey_BasePassword, Str("base-pw-1")));
  // The extra edit runs after `create`, which is why a row can take a password out again with
  // Remove.
  const auto with = [&](Edit more) { return Both(create, std::move(more)); };
  // Guest network on with security 5 and no password, which fails by itself; the rows add a
  // password, an empty password or a name to see what changes.
  const Edit guest = with(Both(Set(kBSAutoGuessSetupOptionKey_GuestNetwork_On, Bool(true)),
                               Set(kBSAutoGuessSetupOptionKey_GuestNetwork_Security, Int(5))));
  const auto withGuest = [&](Edit more) { return Both(guest, std::move(more)); };
  const char* kSeedNet = "Dual Net 5";
  // "WPA-" and "AES-" give "bsSM" 7, "WPA-" alone gives 4, and no "WPA-" ends the setup before the
  // network name changes. In the first row the guest network stays on and open, as seeded, because
  // no guest key was given. The rows for a missing guest password look only at "syNm", the last
  // setting, and so say nothing about network settings made earlier.
  run(eBSConfigurationSettingsMode_CreateNetwork, {
      {"WPA2 with AES", {}, create, 0,
       {{"syNm", "Study"}, {"syPW", "base-pw-1"}, {kRadio_bsNM, "0"}, {kRadio_raNm, "Home"}, {kRadio_bsSM, "7"},
        {kRadio_bsSK, "net-pw-1"}, {kRadio_dWDS, "true"}, {"bsRM", "0"}, {kRadio_bsGE, "true"},
        {kRadio_bsGS, "1"}, {"bsFM", "0"}}},
      {"WPA without AES", {{"WPA-"}}, create, 0, {{kRadio_bsSM, "4"}, {"syNm", "Study"}}},
      {"no WPA", {{"AES-", "GstN"}}, create, kMXPStatus_Unsupported, {{kRadio_raNm, kSeedNet}, {"syNm", "Dual Band"}}},
      {"no network password", {}, with(Remove(kBSAutoGuessSetupOptionKey_NetworkPassword)), kMXPStatus_NoMemory,
       {{kRadio_raNm, kSeedNet}}},
      {"no base password", {}, with(Remove(kBSAutoGuessSetupOptionKey_BasePassword)), kMXPStatus_NoMemory,
       {{kRadio_raNm, kSeedNet}}},
      {"skip-tests that is no Boolean", {}, with(Set(kBSAutoGuessSetupOptionKey_SkipInternetTests, Str("yes"))),
       kMXPStatus_WrongKind, {{kRadio_raNm, kSeedNet}}},
      {"skip-tests", {}, with(Set(kBSAutoGuessSetupOptionKey_SkipInternetTests, Bool(true))), 0,
       {{kRadio_raNm, "Home"}}},
      {"disk sharing", {}, with(Set(kBSAutoGuessSetupOptionKey_DiskSharing_Password, Str("disk-pw-1"))), 0,
       {{"bsFM", "1"}, {"fssp", "disk-pw-1"}}},
      {"guest network without a name keeps the device's", {},
       withGuest(Set(kBSAutoGuessSetupOptionKey_GuestNetwork_Password, Str("guest-pw-1"))), 0,
       {{kRadio_bsGE, "true"}, {kRadio_bsGN, "Dual Guest"}, {kRadio_bsGS, "5"}}},
      {"named guest network", {},
       withGuest(Both(Set(kBSAutoGuessSetupOptionKey_GuestNetwork_Password, Str("guest-pw-1")),
                      Set(kBSAutoGuessSetupOptionKey_GuestNetwork_Name, Str("Visitors")))),
       0, {{kRadio_bsGN, "Visitors"}}},
      {"secured guest network without a password", {}, guest, kMXPStatus_NotFound, {{"syNm", "Dual Band"}}},
      {"secured guest network with an empty password", {},
       withGuest(Set(kBSAutoGuessSetupOptionKey_GuestNetwork_Password, Str(""))), kMXPStatus_NotFound,
       {{"syNm", "Dual Band"}}},
      {"open guest network needs no password", {},
       with(Both(Set(kBSAutoGuessSetupOptionKey_GuestNetwork_On, Bool(true)),
                 Set(kBSAutoGuessSetupOptionKey_GuestNetwork_Security, Int(1)))),
       0, {{kRadio_bsGS, "1"}, {"syNm", "Study"}}},
      {"guest network off", {}, with(Set(kBSAutoGuessSetupOptionKey_GuestNetwork_On, Bool(false))), 0,
       {{kRadio_bsGE, "false"}}},
  });
}

// A text longer than the device takes is refused with the status a device
// gives it, in any mode; the device's own limits pass.
TEST_F(SetupOptionsTest, TextsLongerThanTheDeviceTakesAreRefused) {
  // 32 passes and 33 fails for the guest name, which fixes its limit exactly. The base name is
  // tried at 64 and 200 bytes and the network name at 32 and 60.
  const std::string name64(64, 'n'), name200(200, 'n'), text32(32, 't'), text33(33, 't'), text60(60, 't');
  const Edit create = Both(Both(Set(kBSAutoGuessSetupOptionKey_NetworkName, Str("Home")),
                                Set(kBSAutoGuessSetupOptionKey_NetworkPassword, Str("net-pw-1"))),
                           Set(kBSAutoGuessSetupOptionKey_BasePassword, Str("base-pw-1")));
  const auto with = [&](Edit more) { return Both(create, std::move(more)); };
  // The guest network is open, so no guest password is needed and the length of the name alone
  // decides the status.
  const auto guestNamed = [&](const std::string& name) {
    return with(Both(Both(Set(kBSAutoGuessSetupOptionKey_GuestNetwork_On, Bool(true)),
                          Set(kBSAutoGuessSetupOptionKey_GuestNetwork_Security, Int(1))),
                     Set(kBSAutoGuessSetupOptionKey_GuestNetwork_Name, Str(name.c_str()))));
  };
  const ValuePtr longName = Str(name200.c_str());
  // Refused rows list no values: a refusal promises that nothing is sent to the device, not what
  // the model holds afterwards.
  run(eBSConfigurationSettingsMode_CreateNetwork, {
      {"base name of 64 bytes", {}, with(Set(kBSAutoGuessSetupOptionKey_BaseName, Str(name64.c_str()))), 0,
       {{"syNm", name64}}},
      {"base name of 200 bytes", {}, with(Set(kBSAutoGuessSetupOptionKey_BaseName, longName)),
       kMXPStatus_SizeOutOfRange, {}},
      {"network name of 32 bytes", {}, with(Set(kBSAutoGuessSetupOptionKey_NetworkName, Str(text32.c_str()))), 0,
       {{kRadio_raNm, text32}}},
      {"network name of 60 bytes", {}, with(Set(kBSAutoGuessSetupOptionKey_NetworkName, Str(text60.c_str()))),
       kMXPStatus_SizeOutOfRange, {}},
      {"base password of 33 bytes", {}, with(Set(kBSAutoGuessSetupOptionKey_BasePassword, Str(text33.c_str()))),
       kMXPStatus_SizeOutOfRange, {}},
      {"guest name of 32 bytes", {}, guestNamed(text32), 0, {{kRadio_bsGN, text32}}},
      {"guest name of 33 bytes", {}, guestNamed(text33), kMXPStatus_SizeOutOfRange, {}},
  });
  // The same limit applies when joining. The base password has to be present, because product 120
  // without one fails with kMXPStatus_NotFound and the size of the name would go untested.
  run(eBSConfigurationSettingsMode_JoinNetwork, {
      {"join with a base name of 200 bytes", {},
       Both(Both(Set(kBSAutoGuessSetupOptionKey_SourceNetwork, Network("Office", 7)),
                 Set(kBSAutoGuessSetupOptionKey_BasePassword, Str("base-pw-2"))),
            Set(kBSAutoGuessSetupOptionKey_BaseName, longName)),
       kMXPStatus_SizeOutOfRange, {}},
  });
}

// Covers mode 2 and, with full tracing on, that none of the three passwords used reaches the log.
TEST_F(SetupOptionsTest, JoinTakesTheNetworksSecurityAndKeepsOpenNetworksWithoutAKey) {
  // `more` defaults to an empty function, so it is tested before being handed to Both, which would
  // call it.
  const auto join = [](int securityMode, Edit more = nullptr) {
    Edit edit = Both(Set(kBSAutoGuessSetupOptionKey_SourceNetwork, Network("Office", securityMode)),
                     Set(kBSAutoGuessSetupOptionKey_NetworkPassword, Str("net-pw-2")));
    edit = Both(edit, Set(kBSAutoGuessSetupOptionKey_BasePassword, Str("base-pw-2")));
    return more ? Both(edit, std::move(more)) : edit;
  };
  // System flags 0 leave bit 0x40 clear, which makes the target configured. Without "pSTA", its
  // row expects "bsPE" false where the default target gets true.
  const Target configured{{"WPA-", "wiPL"}, 0};
  Target speakerCapable;
  // The streaming password row uses a target with "sOnc" and expects the password under "auNP".
  speakerCapable.features.push_back("sOnc");
  const char* kSeedNet = "Dual Net 5";
  SystemLogCapture log;
  // Every level is switched on before the joins run, since a password in a trace line would go
  // unseen at the usual level.
  LogUtils_ApplyConfigString(".*:level=all");
  // The open row still carries a network password, yet "bsSK" must come out empty. A scan of mode
  // 8 is joined as 5, not 8. Unlike creating, joining a secured network without its password
  // succeeds with an empty key, and a missing base password is kMXPStatus_NotFound, not
  // kMXPStatus_NoMemory.
  run(eBSConfigurationSettingsMode_JoinNetwork, {
      {"WPA2 network", {}, join(7), 0,
       {{"syNm", "Study"}, {"syPW", "base-pw-2"}, {kRadio_bsNM, "1"}, {kRadio_raNm, "Office"}, {kRadio_bsSM, "7"},
        {kRadio_bsSK, "net-pw-2"}, {"bsRM", "3"}, {kRadio_bsPE, "true"}, {"waCV", "1024"}}},
      {"WEP group cipher joins as WPA/WPA2", {}, join(8), 0, {{kRadio_bsSM, "5"}, {kRadio_raNm, "Office"}}},
      {"open network", {}, join(1), 0, {{kRadio_bsSM, "1"}, {kRadio_bsSK, ""}, {kRadio_raNm, "Office"}}},
      {"configured target without station mode", configured, join(7), 0, {{"waCV", "768"}, {kRadio_bsPE, "false"}}},
      {"streaming password", speakerCapable,
       join(7, Set(kBSAutoGuessSetupOptionKey_SonacastPassword, Str("air-pw-2"))), 0, {{"auNP", "air-pw-2"}}},
      {"no network password", {}, join(7, Remove(kBSAutoGuessSetupOptionKey_NetworkPassword)), 0,
       {{kRadio_bsSK, ""}, {kRadio_raNm, "Office"}}},
      {"no network", {}, join(7, Remove(kBSAutoGuessSetupOptionKey_SourceNetwork)), kMXPStatus_NoMemory,
       {{kRadio_raNm, kSeedNet}}},
      {"no base password", {}, join(7, Remove(kBSAutoGuessSetupOptionKey_BasePassword)), kMXPStatus_NotFound,
       {{kRadio_raNm, kSeedNet}}},
  });
  // Puts the level back to notice, so that the tests that follow do not run with full tracing.
  LogUtils_ApplyConfigString(".*:level=notice");
  const std::vector<std::string> lines = log.texts();
  // Without this check the search below would pass on an empty log.
  EXPECT_GT(lines.size(), 20u);  // the trace was on
  for (const std::string& line : lines) {
    for (const char* secret : {"net-pw-2", "base-pw-2", "air-pw-2"}) EXPECT_EQ(line.find(secret), std::string::npos) << line;
  }
}

// A streaming product without a base password gets the default device
// password: the setting, not a value of its own.
TEST_F(SetupOptionsTest, JoinGivesAStreamingProductWithoutABasePasswordTheDefaultDevicePassword) {
  // This setting lives outside the context and would reach later tests, so it is cleared below.
  // The apply in between uses EXPECT, because ASSERT would return early and skip the clearing.
  MXPSetDefaultDevicePassword("factory-setting-3");
  Target speaker;
  speaker.product = 118;
  Ref<Dictionary> options = Options(speaker);
  options->set(kBSAutoGuessSetupOptionKey_SourceNetwork, Network("Office", 7));
  EXPECT_EQ(apply(eBSConfigurationSettingsMode_JoinNetwork, options.get()), kMXPStatus_NoError);
  MXPSetDefaultDevicePassword(nullptr);
  // The default has been cleared by now, so the model must have taken the password over while the
  // options were applied.
  EXPECT_EQ(value("syPW"), "factory-setting-3");
  EXPECT_EQ(value(kRadio_raNm), "Office");
  EXPECT_EQ(mode(), eBSConfigurationSettingsMode_JoinNetwork);
  EXPECT_NE(m_context->joinNetwork, nullptr);
}

// Calls the setters directly, first without a target, then with one and a single bad argument at a
// time.
TEST_F(SetupOptionsTest, TheSettersRefuseWhatTheyCannotSet) {
  // The same string serves as network name and as password in the create calls.
  Ref<wb::String> password = wb::MakeString("pw");
  EXPECT_EQ(BSConfiguration_SetSettingsToJoinNetwork(m_context, Network("Office", 7).get(), 7, password.get()),
            kMXPStatus_BadArgument) << "no target";
  EXPECT_EQ(BSConfiguration_SetSettingsToCreateNetwork(m_context, password.get(), 7, password.get(), false),
            kMXPStatus_BadArgument);
  EXPECT_EQ(BSConfiguration_SetupSecureWANManagementFlags(m_context), kMXPStatus_BadArgument);
  // With a target these empty options would succeed and change nothing, so the refusal can only
  // come from the missing target.
  EXPECT_EQ(_BSConfiguration_UpdateSettingsWithGuestNetworkOptions(m_context, Dictionary::create().get()),
            kMXPStatus_BadArgument);
  Ref<Dictionary> options = Options();
  // Gives the context a target without applying options. ASSERT is used because the rest of the
  // test needs it.
  ASSERT_EQ(BSConfiguration_SetTargetBaseAndSettings(
                m_context, options->get(kBSAutoGuessSetupOptionKey_TargetBase)->asDictionary(),
                options->get(kBSAutoGuessSetupOptionKey_TargetSettings)->asDictionary()),
            kMXPStatus_NoError);
  EXPECT_EQ(BSConfiguration_SetSettingsToJoinNetwork(m_context, nullptr, 7, password.get()), kMXPStatus_BadArgument);
  // A record without a name is kMXPStatus_NotFound, whereas no record at all is
  // kMXPStatus_BadArgument.
  Ref<Dictionary> unnamed = Network("Office", 7);
  unnamed->remove(kScanInfoKey_SSID);
  EXPECT_EQ(BSConfiguration_SetSettingsToJoinNetwork(m_context, unnamed.get(), 7, password.get()), kMXPStatus_NotFound);
  EXPECT_EQ(BSConfiguration_SetSettingsToCreateNetwork(m_context, password.get(), 7, nullptr, false),
            kMXPStatus_BadArgument) << "a secured network without a password";
  EXPECT_EQ(BSConfiguration_SetSettingsToCreateNetwork(m_context, nullptr, 1, nullptr, false), kMXPStatus_BadArgument);
  // With security 1 a null password is accepted, and "bsSK" is then present and empty rather than
  // absent.
  EXPECT_EQ(BSConfiguration_SetSettingsToCreateNetwork(m_context, password.get(), 1, nullptr, false), kMXPStatus_NoError);
  EXPECT_EQ(value(kRadio_bsSK), "");
  // Joining, then creating, turns the client back into a router.
  ASSERT_EQ(BSConfiguration_SetSettingsToJoinNetwork(m_context, Network("Office", 7).get(), 7, password.get()),
            kMXPStatus_NoError);
  EXPECT_EQ(value("bsRM"), "3");
  ASSERT_EQ(BSConfiguration_SetSettingsToCreateNetwork(m_context, password.get(), 7, password.get(), false),
            kMXPStatus_NoError);
  // Both "bsNM" (1 after a join) and "bsRM" (3) must go back to 0; with only one reset the device
  // would keep half of its client setup.
  EXPECT_EQ(value(kRadio_bsNM), "0");
  EXPECT_EQ(value("bsRM"), "0");
  // The test never stores a mode itself, so the create setter must have recorded it in the
  // context.
  EXPECT_EQ(mode(), eBSConfigurationSettingsMode_CreateNetwork);
  // Without the on key the guest network stays as it is.
  EXPECT_EQ(_BSConfiguration_UpdateSettingsWithGuestNetworkOptions(
                m_context, Dict({{kBSAutoGuessSetupOptionKey_GuestNetwork_Name, Str("Visitors")}}).get()),
            kMXPStatus_NoError);
  EXPECT_EQ(value(kRadio_bsGN), "Dual Guest");
}

// Both flags are on in the seeded settings, so "false" in a row means that the setup cleared the
// flag and "true" that it left it alone.
TEST_F(SetupOptionsTest, OnlyAnUnconfiguredTargetLosesItsWANManagementFlags) {
  const Edit create = Both(Both(Set(kBSAutoGuessSetupOptionKey_NetworkName, Str("Home")),
                                Set(kBSAutoGuessSetupOptionKey_NetworkPassword, Str("net-pw-1"))),
                           Set(kBSAutoGuessSetupOptionKey_BasePassword, Str("base-pw-1")));
  const std::vector<const char*> features = {"WPA-", "NoMW"};
  // "bsWC" is cleared only when "seFl" & 0x10001 equals 0x10000. 0x10000 passes; 0x10001 masks to
  // 0x10001 and does not. The last row has a matching "seFl" but system flags 0, so the target
  // counts as configured and keeps both flags.
  run(eBSConfigurationSettingsMode_CreateNetwork, {
      {"unconfigured, simple WAN setup", {features, 0x40, 0x10000}, create, 0, {{"bsSW", "false"}, {"bsWC", "false"}}},
      {"unconfigured, simple WAN setup done", {features, 0x40, 0x10001}, create, 0,
       {{"bsSW", "false"}, {"bsWC", "true"}}},
      {"unconfigured without security flags", {features, 0x40}, create, 0, {{"bsSW", "false"}, {"bsWC", "true"}}},
      {"configured", {features, 0, 0x10000}, create, 0, {{"bsSW", "true"}, {"bsWC", "true"}}},
  });
}

// Restoring works without a change log entry and then stores none; replacing the configuration
// needs both the entry and a base password.
TEST_F(SetupOptionsTest, RestoreAndReplaceConfigurationStoreTheChangeLogEntry) {
  Ref<Dictionary> entry = Dict({{"path", Str("/var/tmp/change-log/office.baseconfig")}});
  const Edit withEntry = Set(kBSAutoGuessSetupOptionKey_ConfigChangeLogDict, entry);
  const Edit withPassword = Set(kBSAutoGuessSetupOptionKey_BasePassword, Str("base-pw-4"));
  // `stored` is false for a replace without a password although the entry is given: a failing
  // setup must not leave the entry in the context.
  struct {
    const char* label;
    uint32_t mode;
    Edit edit;
    MXPStatus status;
    bool stored;
    const char* password;  // null: not looked at
  } cases[] = {
      {"restore", eBSConfigurationSettingsMode_Restore, withEntry, 0, true, nullptr},
      {"restore without an entry", eBSConfigurationSettingsMode_Restore, nullptr, 0, false, nullptr},
      {"replace", eBSConfigurationSettingsMode_ReplaceConfiguration, Both(withEntry, withPassword), 0, true, "base-pw-4"},
      {"replace without an entry", eBSConfigurationSettingsMode_ReplaceConfiguration, withPassword, kMXPStatus_NoMemory,
       false, nullptr},
      {"replace without a password", eBSConfigurationSettingsMode_ReplaceConfiguration, withEntry, kMXPStatus_NoMemory,
       false, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    newContext();
    Ref<Dictionary> options = Options();
    if (c.edit) c.edit(options.get());
    EXPECT_EQ(apply(c.mode, options.get()), c.status);
    // The mode stays in the context even when applying the options fails.
    EXPECT_EQ(mode(), c.mode);
    // Compares pointers, not contents: the context must hold the caller's own dictionary. When
    // nothing is stored, the null pointer makes the comparison false.
    EXPECT_EQ(m_context->configurationOptions.get() == entry.get(), c.stored);
    if (c.password) { EXPECT_EQ(value("syPW"), c.password); }
    EXPECT_EQ(value("syNm"), c.status == 0 ? "Study" : "Dual Band");
  }
}

// Covers the modes that record the base station being extended or replaced, and which of them keep
// its settings too.
TEST_F(SetupOptionsTest, ExtendAndReplaceSetupsRecordTheSource) {
  Ref<Dictionary> source = ConfigurationTest_BrowseRecord("Old", "02:10:00:00:00:09");
  Ref<Dictionary> sourceSettings = Dict({{"syNm", Str("Old")}});
  const Edit withSource = Both(Set(kBSAutoGuessSetupOptionKey_SourceBase, source),
                               Set(kBSAutoGuessSetupOptionKey_SourceSettings, sourceSettings));
  const Edit create = Both(Both(Set(kBSAutoGuessSetupOptionKey_NetworkName, Str("Home")),
                                Set(kBSAutoGuessSetupOptionKey_NetworkPassword, Str("net-pw-1"))),
                           Set(kBSAutoGuessSetupOptionKey_BasePassword, Str("base-pw-1")));
  // `settingsKept` differs from success in two rows: replacing works without source settings, and
  // the unconfigurable-source mode drops them even when they are given. That mode also needs the
  // options for creating a network, hence `create` in its rows.
  struct {
    const char* label;
    uint32_t mode;
    Edit edit;
    MXPStatus status;
    bool settingsKept;
  } cases[] = {
      {"extend wirelessly", eBSConfigurationSettingsMode_ExtendWirelessly, withSource, 0, true},
      {"extend wirelessly, join", eBSConfigurationSettingsMode_ExtendWirelesslyJoinVanto, withSource, 0, true},
      {"extend over Ethernet", eBSConfigurationSettingsMode_ExtendOverEthernet, withSource, 0, true},
      {"replace", eBSConfigurationSettingsMode_Replace, withSource, 0, true},
      {"replace without source settings", eBSConfigurationSettingsMode_Replace,
       Set(kBSAutoGuessSetupOptionKey_SourceBase, source), 0, false},
      {"replace an unconfigurable source", eBSConfigurationSettingsMode_ReplaceSourceIsUnconfigurable,
       Both(withSource, create), 0, false},
      {"replace without a source", eBSConfigurationSettingsMode_Replace,
       Set(kBSAutoGuessSetupOptionKey_SourceSettings, sourceSettings), kMXPStatus_NoMemory, false},
      {"an unconfigurable source missing", eBSConfigurationSettingsMode_ReplaceSourceIsUnconfigurable, create,
       kMXPStatus_NoMemory, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    newContext();
    Ref<Dictionary> options = Options();
    // No null check as in the other loops, since each row here has an edit.
    c.edit(options.get());
    EXPECT_EQ(apply(c.mode, options.get()), c.status);
    EXPECT_EQ(mode(), c.mode);
    // The source record is kept exactly when the setup succeeds, and as the same object. Source
    // settings without a source record fail and leave neither in the context.
    EXPECT_EQ(m_context->sourceBaseRecord.get() == source.get(), c.status == 0);
    EXPECT_EQ(m_context->sourceSettings.get() == sourceSettings.get(), c.settingsKept);
    EXPECT_EQ(value("syNm"), c.status == 0 ? "Study" : "Dual Band");
  }
  // Mode 12 creates the network as mode 1 does.
  newContext();
  Ref<Dictionary> options = Options();
  Both(withSource, create)(options.get());
  ASSERT_EQ(apply(eBSConfigurationSettingsMode_ReplaceSourceIsUnconfigurable, options.get()), kMXPStatus_NoError);
  // "Home" and security 7 are what mode 1 gives the default target, which has both "WPA-" and
  // "AES-".
  EXPECT_EQ(value(kRadio_raNm), "Home");
  EXPECT_EQ(value(kRadio_bsSM), "7");
}

// Fixture for importing a source's "WiFi" dictionary. It sets only a target with chosen
// capabilities, as the mode is passed to the copy function as an argument.
class SourceWiFiImportTest : public SetupOptionsTest {
 protected:
  void targetWith(std::vector<const char*> features) {
    newContext();
    Target target;
    target.features = std::move(features);
    Ref<Dictionary> options = Options(target);
    ASSERT_EQ(BSConfiguration_SetTargetBaseAndSettings(
                  m_context, options->get(kBSAutoGuessSetupOptionKey_TargetBase)->asDictionary(),
                  options->get(kBSAutoGuessSetupOptionKey_TargetSettings)->asDictionary()),
              kMXPStatus_NoError);
  }
  // Reads the file on each call, so a test may edit its copy and still compare with an unchanged
  // one.
  static Ref<Dictionary> Source() { return ReadPlist(WB_TEST_DATA_DIR "/import_source_settings.plist"); }
};

// Each mode family keeps only what the new base station may take over.
TEST_F(SourceWiFiImportTest, EachModeFamilyRemovesItsKeys) {
  // Each row pairs a mode and the target's capabilities with the plist the copy must equal.
  // Joining and extending by joining share one golden file, so they must remove the same keys.
  struct {
    uint32_t mode;
    std::vector<const char*> targetFeatures;
    const char* golden;
  } cases[] = {
      {eBSConfigurationSettingsMode_Replace, {"GstN", "pSTA"}, "import_wifi_replace.plist"},
      {eBSConfigurationSettingsMode_ReplaceSourceIsUnconfigurable, {}, "import_wifi_replace_plain.plist"},
      {eBSConfigurationSettingsMode_ExtendOverEthernet, {"GstN"}, "import_wifi_extend_ethernet.plist"},
      {eBSConfigurationSettingsMode_ExtendWirelessly, {"pSTA"}, "import_wifi_extend_wireless.plist"},
      {eBSConfigurationSettingsMode_JoinNetwork, {"GstN"}, "import_wifi_join.plist"},
      {eBSConfigurationSettingsMode_ExtendWirelesslyJoinVanto, {"GstN"}, "import_wifi_join.plist"},
  };
  // One source serves all the rows, so a copy that shared containers with it would spoil the later
  // rows and the comparison at the end.
  const Ref<Dictionary> source = Source();
  ASSERT_TRUE(source);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("mode ") + std::to_string(c.mode) + ", " + c.golden);
    targetWith(c.targetFeatures);
    Ref<Dictionary> wifi;
    ASSERT_EQ(_BSConfiguration_CopySourceWiFIPlistForImport(m_context, c.mode, source.get(), &wifi),
              kMXPStatus_NoError);
    const Ref<Dictionary> golden = ReadPlist(std::string(WB_TEST_DATA_DIR "/") + c.golden);
    EXPECT_TRUE(wb::ValueEquals(wifi.get(), golden.get())) << XmlText(wifi.get());
  }
  // The copy is the caller's: the source is as it was.
  EXPECT_TRUE(wb::ValueEquals(source.get(), Source().get()));
}

TEST_F(SourceWiFiImportTest, GuestNetworksNeedTheCapabilityOnBothSides) {
  Ref<Dictionary> source = Source();
  // Here the source lacks "GstN" while the target has it; both have "pSTA". The guest networks
  // must therefore go and the "pSTA" value must stay.
  source->set("feat", CodeList({"WPA-", "pSTA"}));
  targetWith({"GstN", "pSTA"});
  Ref<Dictionary> wifi;
  ASSERT_EQ(_BSConfiguration_CopySourceWiFIPlistForImport(m_context, eBSConfigurationSettingsMode_Replace,
                                                          source.get(), &wifi),
            kMXPStatus_NoError);
  const wb::Value* radio = nullptr;
  // Reading a plain value first proves that radio 1 is still in the copy, so the
  // kMXPStatus_NotFound below means a missing "vaps" and not a missing radio.
  ASSERT_EQ(BSUtilities_GetRadioValueAtIndex(wifi.get(), 1, "raNm", &radio), kMXPStatus_NoError);
  EXPECT_EQ(BSUtilities_GetRadioValueAtIndex(wifi.get(), 1, "vaps", &radio), kMXPStatus_NotFound);
  EXPECT_EQ(BSUtilities_GetRadioValueAtIndex(wifi.get(), 1, "pSTA", &radio), kMXPStatus_NoError);
}

TEST_F(SourceWiFiImportTest, RefusesSourcesWithoutWiFiOrCapabilitiesAndHandsOutNothingOnFailure) {
  targetWith({"GstN"});
  // Removes the key, or puts a value of the wrong shape in its place when a replacement is given.
  const auto without = [](const char* key, ValuePtr replacement = nullptr) {
    Ref<Dictionary> source = Source();
    if (replacement) source->set(key, replacement);
    else source->remove(key);
    return source;
  };
  // A missing "WiFi" and one of the wrong kind have different statuses. The last row has a proper
  // dictionary without radios, so it gets past those checks and fails later, when the radios are
  // needed.
  struct {
    const char* label;
    Ref<Dictionary> source;
    MXPStatus status;
  } cases[] = {
      {"no WiFi", without("WiFi"), kMXPStatus_NoMemory},
      {"WiFi that is no dictionary", without("WiFi", Str("radios")), kMXPStatus_WrongKind},
      {"no capabilities", without("feat"), kMXPStatus_NoMemory},
      {"WiFi without radios", without("WiFi", Dict({{"version", Int(2)}})), kMXPStatus_OutOfRange},
  };
  for (const auto& c : cases) {
    Ref<Dictionary> wifi;
    EXPECT_EQ(_BSConfiguration_CopySourceWiFIPlistForImport(m_context, eBSConfigurationSettingsMode_Replace,
                                                            c.source.get(), &wifi),
              c.status) << c.label;
    // The output must stay null even when the failure comes late, so a caller never receives a
    // half-trimmed copy.
    EXPECT_EQ(wifi, nullptr) << c.label;
  }
  Ref<Dictionary> wifi;
  // One argument is null in each call. A null context is kMXPStatus_BadArgument here, not the
  // kMXPStatus_NotInitialized that applying the options returns.
  EXPECT_EQ(_BSConfiguration_CopySourceWiFIPlistForImport(nullptr, 9, Source().get(), &wifi), kMXPStatus_BadArgument);
  EXPECT_EQ(_BSConfiguration_CopySourceWiFIPlistForImport(m_context, 9, nullptr, &wifi), kMXPStatus_BadArgument);
  EXPECT_EQ(_BSConfiguration_CopySourceWiFIPlistForImport(m_context, 9, Source().get(), nullptr),
            kMXPStatus_BadArgument);
}

