#include "device/basestation/basestation.h"

#include "core/crypto/aes_ctr.h"
#include "core/log/log.h"
#include "core/text/hex_text.h"
#include "device/basestation/time_zone.h"
#include "device/properties/property_info.h"
#include "host/crypto/sha1.h"
#include "host/runtime/clock.h"
#include "host/syslog/system_log.h"
#include "host/values/xml_plist.h"
#include "testing/fixtures/basestation_fixture_model.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using wb::ValuePtr;

// Devices with profiles name their current settings when first saved as one.
const bool kDefaultProfileNamed = (BaseStation::SetDefaultProfileName("Profile 1"), true);

constexpr char kPassword[] = "base-pass";
// The secrets the fixtures and the tests put into the model, as text and as
// the base64 of data values.
const char* const kSecrets[] = {"base-pass", "ppp-secret", "radio-pass", "cmFkaW8tcGFzcw", "guest-pass",
                                "Z3Vlc3QtcGFzcw"};
constexpr char kVersionPlaceholder[] = "@CLIENT_VERSION@";

// The device clock and the process zone pinned, so that exports are the same
// bytes on every run.
class PinnedTime {
 public:
  PinnedTime() : m_clock(std::chrono::system_clock::time_point(std::chrono::seconds(1709294400))) {
    // The text is copied because the pointer from getenv may stop being valid once setenv changes
    // the variable. The optional keeps an unset TZ apart from one set to an empty string, so the
    // destructor can restore either.
    if (const char* old = std::getenv("TZ")) m_oldTZ = old;
    setenv("TZ", "UTC", 1);
    // The C library keeps its own parsed zone, so a changed TZ needs tzset to be sure to reach the
    // local time functions; the destructor repeats the call for the same reason.
    tzset();
  }
  ~PinnedTime() {
    if (m_oldTZ) setenv("TZ", m_oldTZ->c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

 private:
  ManualClock m_clock;
  std::optional<std::string> m_oldTZ;
};

// Writes the value as if it had been read from the device, so it does not count as a pending
// change. A failed ASSERT returns from this helper alone: the failure is recorded, but the calling
// test goes on.
void SetOriginal(BaseStation& model, const char* path, ValuePtr value) {
  ASSERT_EQ(model.SetPropertyCF(path, value.get(), eWhichValue_Original), 0) << path;
}

// The dual-band fixture with a device password, a PPPoE password and a zone
// that needs no update.
std::unique_ptr<BaseStation> DualBand(const char* fixture = "basestation_dualband") {
  auto model = wb::testing::ModelFromFixture(fixture);
  EXPECT_TRUE(model);
  // A null model goes back to the caller, which has to check it before use, because the EXPECT
  // above records the failure without stopping the test.
  if (!model) return model;
  SetOriginal(*model, "syPW", wb::MakeString(kPassword));
  SetOriginal(*model, "pePW", wb::MakeString("ppp-secret"));
  wb::Ref<wb::Dictionary> zone = wb::Dictionary::create();
  zone->set("zoneName", wb::MakeString("UTC"));
  zone->set("zoneVersion", wb::MakeString("9999z"));
  SetOriginal(*model, "timz", zone);
  // Radio modes and multicast rates, which an import checks on every radio.
  if (model->GetRadioCount() == 2) {
    SetOriginal(*model, "WiFi.radios.[0].raMd", wb::MakeNumber(4));
    SetOriginal(*model, "WiFi.radios.[0].raMu", wb::MakeNumber(6));
    SetOriginal(*model, "WiFi.radios.[1].raMd", wb::MakeNumber(1));
    SetOriginal(*model, "WiFi.radios.[1].raMu", wb::MakeNumber(2));
  }
  return model;
}

std::vector<uint8_t> Export(BaseStation& model, bool includeSecure, int choice = 0) {
  std::vector<uint8_t> bytes;
  EXPECT_EQ(model.ExportXML(&bytes, choice, includeSecure), 0);
  return bytes;
}

// Reads the root dictionary without opening the encrypted part, as no password is involved. When
// parsing fails the result stays null, so callers assert on it first.
wb::Ref<wb::Dictionary> Parse(const std::vector<uint8_t>& bytes) {
  wb::Ref<wb::Dictionary> file;
  EXPECT_EQ(BaseStation::ParseConfigExport(bytes, &file, nullptr), 0);
  return file;
}

std::string Text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::string ClientVersion() {
  char version[16];
  EXPECT_EQ(CopyClientVersionString(version, sizeof(version)), 0);
  return version;
}

// The search resumes behind the inserted text, so a replacement that contains the searched text is
// not expanded again: "aa" with "a" replaced by "aa" gives "aaaa" and stops. The searched text
// must not be empty, since an empty string matches at each position and the loop would not end.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Compares with testdata/<name>, where the build's client version stands as
// a placeholder. WB_UPDATE_GOLDEN=1 rewrites the file instead.
void ExpectGolden(const std::vector<uint8_t>& bytes, const char* name) {
  const std::string path = std::string(WB_TEST_DATA_DIR) + "/" + name;
  const std::string made = Text(bytes);
  if (std::getenv("WB_UPDATE_GOLDEN")) {
    // The stream is a temporary that closes at the end of this statement, so the file is fully
    // written before it is read back below. The version becomes the placeholder here, and the
    // comparison turns it back.
    std::ofstream(path, std::ios::binary) << Replace(made, ClientVersion(), kVersionPlaceholder);
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << path;
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::string golden((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(made, Replace(golden, kVersionPlaceholder, ClientVersion())) << name;
}

// Passes null through, as do the two helpers below, so that lookups can be chained and a missing
// level shows up as one null at the end.
const wb::Dictionary* Dict(const wb::Value* value) { return value ? value->asDictionary() : nullptr; }

const wb::Dictionary* RadioOf(const wb::Dictionary* wifi, size_t index) {
  const wb::Value* radios = wifi ? wifi->get("radios") : nullptr;
  return radios && radios->asArray() ? Dict(radios->asArray()->at(index)) : nullptr;
}

// The guest record is taken to be the second entry of the radio's "vaps" list.
const wb::Dictionary* GuestRecordOf(const wb::Dictionary* radio) {
  const wb::Value* vaps = radio ? radio->get("vaps") : nullptr;
  return vaps && vaps->asArray() ? Dict(vaps->asArray()->at(1)) : nullptr;
}

std::string StringOf(BaseStation& model, const char* path, int which = eWhichValue_Current) {
  wb::ValuePtr value;
  if (model.GetPropertyCF(path, &value, which) != 0 || !value || !value->asString()) return "<none>";
  return value->asString()->str();
}

// Exports the dual-band model at the pinned time, compares the bytes with
// the golden file, checks that no secret shows in them, and parses them.
wb::Ref<wb::Dictionary> ExportChecked(bool includeSecure, const char* golden) {
  PinnedTime time;
  auto model = DualBand();
  if (!model) return nullptr;
  const std::vector<uint8_t> bytes = Export(*model, includeSecure);
  ExpectGolden(bytes, golden);
  // This holds for exports with the secure part too, because the secrets there are encrypted
  // before they are written. The base64 forms are searched as well, since an XML property list
  // writes data values in base64.
  for (const char* secret : kSecrets) EXPECT_EQ(Text(bytes).find(secret), std::string::npos) << secret;
  return Parse(bytes);
}

TEST(ConfigFileExport, WithoutSecurePartNoSecretLeavesTheModel) {
  wb::Ref<wb::Dictionary> file = ExportChecked(false, "config_export_dualband.plist");
  ASSERT_TRUE(file);
  EXPECT_FALSE(file->get("secureProperties"));
  // The values are left out together with their keys, not written as empty strings.
  for (const char* code : {"syPW", "pePW", "syPR"}) EXPECT_FALSE(file->get(code)) << code;
  EXPECT_EQ(Dict(file->get("WiFi"))->get("radios")->asArray()->count(), 2u);
  const wb::Dictionary* radio = RadioOf(Dict(file->get("WiFi")), 1);
  ASSERT_TRUE(radio);
  // Secrets are removed key by key inside the nested WiFi settings: the radio and its guest record
  // stay, along with the network name, and just "raCr" is gone from them.
  EXPECT_FALSE(radio->get("raCr"));
  EXPECT_TRUE(radio->get("raNm"));
  ASSERT_TRUE(GuestRecordOf(radio));
  EXPECT_FALSE(GuestRecordOf(radio)->get("raCr"));

  const wb::Data* header = file->get("VANTO-CONFIG")->asData();
  ASSERT_TRUE(header);
  // The header is 32 bytes: twelve characters of text, four zero bytes, then numbers with the high
  // byte first. So 108 stands at offset 19 and 2 at offset 23, each as the last byte of a group of
  // four.
  const std::vector<uint8_t> expected = {'V', 'A', 'N', 'T', 'O', '-', 'C', 'O', 'N', 'F', 'I', 'G', 0, 0, 0, 0,
                                         0,   0,   0,   108, 0,   0,   0,   2,   0,   0,   0,   0,   0, 0, 0, 0};
  EXPECT_EQ(header->vector(), expected);
}

TEST(ConfigFileExport, WithSecurePartHoldsWiFiTwice) {
  wb::Ref<wb::Dictionary> file = ExportChecked(true, "config_export_dualband_secure.plist");
  ASSERT_TRUE(file);
  EXPECT_FALSE(file->get("syPW"));
  EXPECT_FALSE(file->get("pePW"));
  // The readable copy of WiFi at the root has no password even when a secure part is present; the
  // complete copy is inside that part, checked further down.
  EXPECT_FALSE(RadioOf(Dict(file->get("WiFi")), 1)->get("raCr"));
  const wb::Value* part = file->get("secureProperties");
  ASSERT_TRUE(part && part->asData());
  // The part's format, shared with files of other programs: AES-128-CTR
  // under the first 16 bytes of the SHA-1 of the password, from a zero
  // counter block, over an XML property list.
  uint8_t digest[kHostSHA1Length];
  // The array's size counts the terminating zero, so one is subtracted: 9 bytes are hashed out of
  // 10. Hashing the zero as well would give another key.
  ASSERT_EQ(HostSHA1(kPassword, sizeof(kPassword) - 1, digest), 0);
  AESCTRContext context{};
  const uint8_t zeroCounter[16] = {};
  ASSERT_EQ(AESCTRContext_Init(&context, digest, zeroCounter), 0);
  // Counter mode adds no padding, so the plain text is exactly as long as the encrypted part.
  // Decrypting is the same operation as encrypting, which is why one crypt call serves for both.
  std::vector<uint8_t> plain(part->asData()->size());
  ASSERT_EQ(AESCTRContext_Crypt(&context, part->asData()->bytes(), plain.size(), plain.data()), 0);
  AESCTRContext_Free(&context);
  ValuePtr parsed;
  ASSERT_EQ(wb::PropertyList_ReadXML(plain, wb::Mutability::Immutable, &parsed), 0);
  const wb::Dictionary* secure = parsed->asDictionary();
  ASSERT_TRUE(secure);
  EXPECT_EQ(secure->get("syPW")->asString()->str(), kPassword);
  EXPECT_EQ(secure->get("pePW")->asString()->str(), "ppp-secret");
  const wb::Dictionary* radio = RadioOf(Dict(secure->get("WiFi")), 1);
  ASSERT_TRUE(radio && radio->get("raCr"));
  // The radio password is kept as a data value, not as a string like the two passwords above; 10
  // is the length of "radio-pass".
  EXPECT_EQ(radio->get("raCr")->asData()->size(), 10u);
  ASSERT_TRUE(GuestRecordOf(radio));
  EXPECT_TRUE(GuestRecordOf(radio)->get("raCr"));
}

// Radio settings of a device that lists them go to the top level, read from
// the default radio: radio 1 of the dual-band fixture, radio 0 of the
// single-radio one.
TEST(ConfigFileExport, RadioSettingsComeFromTheDefaultRadio) {
  PinnedTime time;
  struct Case {
    const char* fixture;
    int64_t channel;
    const char* name;
  };
  // A channel of 0 and a null name mean that the case has no fixed expectation. For the
  // single-radio fixture the channel is then compared with the one read from radio 0 before the
  // export.
  for (const Case& c : {Case{"basestation_dualband", 6, "Dual Net"}, Case{"basestation_wipl", 0, nullptr}}) {
    auto model = DualBand(c.fixture);
    ASSERT_TRUE(model);
    // Without "wiPL" the device lists its radio settings as properties of their own.
    model->RemoveFeature(MXPCode("wiPL"));
    wb::ValuePtr channel;
    ASSERT_EQ(model->GetPropertyCF((BaseStation::RadioPathForIndex(0) + "raCh").c_str(), &channel, 0), 0);
    const int64_t expectedChannel = c.channel ? c.channel : channel->asNumber()->int64Value();
    wb::Ref<wb::Dictionary> file = Parse(Export(*model, false));
    ASSERT_TRUE(file) << c.fixture;
    ASSERT_TRUE(file->get("raCh")) << c.fixture;
    EXPECT_EQ(file->get("raCh")->asNumber()->int64Value(), expectedChannel) << c.fixture;
    if (c.name) { EXPECT_EQ(file->get("raNm")->asString()->str(), c.name); }
    EXPECT_FALSE(file->get("raCr")) << c.fixture;
  }
}

// Opens one file with four different passwords. With none, the readable settings load and the
// secure ones are skipped; with a wrong one, the opening fails as a whole.
TEST(ConfigFileOpen, PasswordsAsGiven) {
  PinnedTime time;
  auto source = DualBand();
  ASSERT_TRUE(source);
  wb::Ref<wb::Dictionary> file = Parse(Export(*source, true));
  ASSERT_TRUE(file);
  // An older file may carry a secure code in the root as well.
  file->set("pePW", wb::MakeString("root-copy"));
  std::vector<uint8_t> bytes;
  ASSERT_EQ(wb::PropertyList_WriteXML(*file, &bytes), 0);

  struct Case {
    const char* password;
    MXPStatus status;
    const char* syPW;
    const char* pePW;
    const char* radioPassword;
  };
  // A null password and an empty one are different: null asks for the readable part alone and
  // succeeds, while "" is tried as a password and refused. With the right password the secure
  // "pePW" replaces "root-copy"; without it, the root copy is what loads.
  const Case cases[] = {
      {nullptr, 0, "", "root-copy", ""},
      {"", kMXPStatus_AuthRequired, nullptr, nullptr, nullptr},
      {"wrong", kMXPStatus_AuthRequired, nullptr, nullptr, nullptr},
      {kPassword, 0, kPassword, "ppp-secret", "radio-pass"},
  };
  for (const Case& c : cases) {
    const std::string label = c.password ? c.password : "<none>";
    // A fresh model for each case keeps values loaded by an earlier case out of the later checks.
    BaseStation model;
    ASSERT_EQ(model.ImportConfigData(bytes, true, c.password), c.status) << label;
    if (c.status != 0) continue;
    EXPECT_TRUE(model.IsImportedFromFile());
    // Values from an opened file become the model's starting state, not edits waiting to be saved.
    EXPECT_FALSE(model.HasChanges()) << label;
    EXPECT_EQ(StringOf(model, "syNm"), "Dual Band") << label;
    EXPECT_EQ(StringOf(model, "syPW"), c.syPW) << label;
    EXPECT_EQ(StringOf(model, "pePW"), c.pePW) << label;
    // The raw access object lives until the end of this pass, so both WiFi reads below happen
    // under it, while the reads above happen without it.
    BaseStation::RawAccess raw(model);
    EXPECT_EQ(StringOf(model, "WiFi.radios.[1].raCr"), c.radioPassword) << label;
    EXPECT_EQ(StringOf(model, "WiFi.radios.[1].raNm"), "Dual Net") << label;
  }
}

TEST(ConfigFileOpen, OnlyTheHeaderKeyIsChecked) {
  PinnedTime time;
  auto source = DualBand();
  ASSERT_TRUE(source);
  wb::Ref<wb::Dictionary> file = Parse(Export(*source, false));
  ASSERT_TRUE(file);
  auto bytesOf = [](const wb::Dictionary& dictionary) {
    std::vector<uint8_t> bytes;
    EXPECT_EQ(wb::PropertyList_WriteXML(dictionary, &bytes), 0);
    return bytes;
  };
  // One model serves for the whole test, so the last check can see that the name loaded by the
  // earlier openings is still there after the failed ones.
  BaseStation model;
  // The key must exist, but its content is not examined: seven bytes in place of the full header
  // open as well, and so does a string in place of data.
  file->set("VANTO-CONFIG", wb::MakeData("damaged", 7));
  EXPECT_EQ(model.ImportConfigData(bytesOf(*file), true, nullptr), 0);
  EXPECT_EQ(StringOf(model, "syNm"), "Dual Band");
  file->set("VANTO-CONFIG", wb::MakeString(""));
  EXPECT_EQ(model.ImportConfigData(bytesOf(*file), true, nullptr), 0);

  file->remove("VANTO-CONFIG");
  // Both outputs may be null when just the status is wanted. A missing header key gives NotFound
  // here and from ImportConfig, whereas bytes that are not a property list give Malformed.
  EXPECT_EQ(BaseStation::ParseConfigExport(bytesOf(*file), nullptr, nullptr), kMXPStatus_NotFound);
  EXPECT_EQ(model.ImportConfig(file.get(), true, nullptr), kMXPStatus_NotFound);
  const std::string garbage = "not a property list";
  EXPECT_EQ(model.ImportConfigData(std::span(reinterpret_cast<const uint8_t*>(garbage.data()), garbage.size()), true,
                                   nullptr),
            kMXPStatus_Malformed);
  EXPECT_EQ(StringOf(model, "syNm"), "Dual Band");  // a file that does not parse changes nothing
}

TEST(ConfigFileOpen, AFileWithoutItsProductIsRefused) {
  wb::Ref<wb::Dictionary> file = wb::Dictionary::create();
  file->set("VANTO-CONFIG", wb::MakeString(""));
  file->set("fe01", wb::MakeNumber(0));
  file->set("syFl", wb::MakeNumber(0));
  BaseStation model;
  EXPECT_NE(model.ImportConfig(file.get(), true, nullptr), 0);
  // The product has to be present and also a number. An empty string under "syWV" is refused with
  // Absent, and the same dictionary loads once it holds 108.
  file->set("syWV", wb::MakeString(""));
  EXPECT_EQ(model.ImportConfig(file.get(), true, nullptr), kMXPStatus_Absent);
  file->set("syWV", wb::MakeNumber(108));
  EXPECT_EQ(model.ImportConfig(file.get(), true, nullptr), 0);
}

TEST(ConfigFileCodes, Classes) {
  BaseStation model;  // product ID 0
  struct Case {
    const char* code;
    bool secure, exportable, importable, loadable, validated;
  };
  // The five answers are independent of each other. "syPW" can be exported and loaded from a file
  // but is not importable, "stat" can be loaded but not exported, and "LLnk" can be exported but
  // neither imported nor loaded.
  const Case cases[] = {
      {"syPW", true, true, false, true, false},   {"raCr", true, true, true, true, true},
      {"pePW", true, true, true, true, true},     {"syNm", false, true, true, true, false},
      {"stat", false, false, false, true, false}, {"IDNm", false, false, false, true, false},
      {"LLnk", false, true, false, false, false}, {"seFl", false, true, false, false, false},
      {"hw01", false, true, false, true, false},  {"syWV", false, true, false, true, false},
      {"laIP", false, true, true, true, true},    {"waCV", false, true, true, true, true},
      {"bsSM", false, true, true, true, false},   {"wdLs", false, true, true, true, true},
  };
  for (const Case& c : cases) {
    const MXPPropertyCode code = FourCharCode_FromText(c.code, 4);
    EXPECT_EQ(BaseStation::IsSecureProperty(code), c.secure) << c.code;
    EXPECT_EQ(BaseStation::IsExportable(code), c.exportable) << c.code;
    EXPECT_EQ(model.IsImportable(code), c.importable) << c.code;
    // This is asked of the model because the answer can depend on its state: "syWV" is loadable
    // while the product ID is 0 and no longer so once it is set, as the end of the test shows.
    EXPECT_EQ(model.IsLoadableFromFile(code), c.loadable) << c.code;
    EXPECT_EQ(BaseStation::HasValidatedDefault(code), c.validated) << c.code;
  }
  // The product of a file loads into a model that has none yet.
  model.SetPropertyIntForCode(MXPCode("syWV"), 108, eWhichValue_Original);
  EXPECT_FALSE(model.IsLoadableFromFile(MXPCode("syWV")));
}

// Whether an empty or zero value is usable depends on the setting: "" is rejected for "laIP" and
// "ntSV" but is a valid "syNm", and "usbF" rejects 0 but takes 2.
TEST(ConfigFileCodes, UsableValues) {
  struct Case {
    const char* path;
    ValuePtr value;
    bool usable;
  };
  const Case cases[] = {
      {"laIP", wb::MakeString("0.0.0.0"), false}, {"laIP", wb::MakeString(""), false},
      {"laIP", wb::MakeString("10.0.1.1"), true}, {"raMA", wb::MakeString("00:00:00:00:00:00"), false},
      {"ntSV", wb::MakeString(""), false},        {"usbF", wb::MakeNumber(0), false},
      {"usbF", wb::MakeNumber(2), true},          {"syNm", wb::MakeString(""), true},
  };
  for (const Case& c : cases) EXPECT_EQ(BaseStation::IsValueUsable(c.path, c.value.get()), c.usable) << c.path;
}

const wb::Value* PendingOf(BaseStation& model, const char* code) {
  // The static reference keeps the dictionary alive after the return, since the result points into
  // it. The next call replaces it, so a result must be used before PendingOf is called again.
  static wb::Ref<wb::Dictionary> changes;
  changes = model.CopyChangedSettings();
  return changes ? changes->get(code) : nullptr;
}

// Imports a single setting, with the same dictionary as both arguments. The default choice of 1
// leaves out device-specific settings such as "syPW"; a choice of 0 lets them in.
MXPStatus ImportOne(BaseStation& model, const char* key, ValuePtr value, int choice = 1) {
  wb::Ref<wb::Dictionary> settings = wb::Dictionary::create();
  settings->set(key, value);
  return model.ImportFromDictionary(settings.get(), settings.get(), choice);
}

// The connection choice keeps the device's flags above it: the value is
// checked without them and stored as given; a choice the device does not
// offer is skipped.
TEST(ConfigFileImport, WANChoiceKeepsTheDeviceBits) {
  auto model = DualBand();
  ASSERT_TRUE(model);
  wb::Ref<wb::Array> allowed;
  ASSERT_EQ(PropertyInfo_CopyAllowedValues(model.get(), "waCV", &allowed, true), 0);
  ASSERT_TRUE(allowed && allowed->count() > 0);
  int64_t offered = allowed->at(0)->asNumber()->int64Value();
  // Picks the last offered value other than 0x405 and 8888; a list of 0x405, 1, 8888 would give 1.
  // The first entry is the fallback when the list holds nothing else.
  for (const wb::ValuePtr& entry : allowed->items()) {
    if (entry->asNumber()->int64Value() != 0x405 && entry->asNumber()->int64Value() != 8888) {
      offered = entry->asNumber()->int64Value();
    }
  }
  // The added flag is bit 16, above the part that is compared with the offered values: 0x400 would
  // be sent as 0x10400, and has to come back as 0x10400.
  ASSERT_EQ(ImportOne(*model, "waCV", wb::MakeNumber(offered | 0x10000)), 0);
  ASSERT_TRUE(PendingOf(*model, "waCV"));
  EXPECT_EQ(PendingOf(*model, "waCV")->asNumber()->int64Value(), offered | 0x10000);

  // Without this the pending value of the first import would still be there, and the check for a
  // skipped import would fail.
  ASSERT_EQ(model->ClearChanges(), 0);
  // A choice that is not offered is skipped with a success status and leaves nothing pending, so
  // the status alone does not tell whether a value was taken. A value of the wrong type, below, is
  // an error instead.
  ASSERT_EQ(ImportOne(*model, "waCV", wb::MakeNumber(0x8FFF)), 0);
  EXPECT_FALSE(PendingOf(*model, "waCV"));
  EXPECT_EQ(ImportOne(*model, "waCV", wb::MakeString("0x405")), kMXPStatus_MissingOrWrongType);
}

// "0.0.0.0" for a setting with a validated default stores the default; for
// another address it is the value itself, and a value equal to the default
// is not imported at all.
TEST(ConfigFileImport, ZeroAddresses) {
  auto model = DualBand();
  ASSERT_TRUE(model);
  // The original differs from the default, which ends in 200, so storing the default counts as a
  // change and can be read back as the new value.
  SetOriginal(*model, "gnEn", wb::MakeString("172.16.42.250"));
  SetOriginal(*model, "waIP", wb::MakeString("10.0.0.2"));
  ASSERT_EQ(ImportOne(*model, "gnEn", wb::MakeString("0.0.0.0")), 0);
  EXPECT_EQ(StringOf(*model, "gnEn", eWhichValue_New), "172.16.42.200");
  // The empty string equals the default of "waIP", so nothing becomes pending even though the
  // original value is a different one.
  ASSERT_EQ(ImportOne(*model, "waIP", wb::MakeString("")), 0);
  EXPECT_FALSE(PendingOf(*model, "waIP"));
  ASSERT_EQ(ImportOne(*model, "waIP", wb::MakeString("0.0.0.0")), 0);
  EXPECT_EQ(StringOf(*model, "waIP", eWhichValue_New), "");
}

TEST(ConfigFileImport, FilterAndSupport) {
  auto model = DualBand();
  ASSERT_TRUE(model);
  ASSERT_EQ(ImportOne(*model, "syPW", wb::MakeString("new-pass"), 1), 0);
  EXPECT_FALSE(PendingOf(*model, "syPW"));  // device-specific
  ASSERT_EQ(ImportOne(*model, "syPW", wb::MakeString("new-pass"), 0), 0);
  EXPECT_EQ(StringOf(*model, "syPW", eWhichValue_New), "new-pass");
  // The choice is 0 here, so the filter that stopped "syPW" is not what holds this one back;
  // support on the device is.
  ASSERT_EQ(ImportOne(*model, "moPN", wb::MakeString("555"), 0), 0);
  EXPECT_FALSE(PendingOf(*model, "moPN"));  // no modem on this device
  ASSERT_EQ(ImportOne(*model, "syNm", wb::MakeString("Renamed")), 0);
  EXPECT_EQ(StringOf(*model, "syNm", eWhichValue_New), "Renamed");
  // The file's header key is not a setting, and importing it alone fails with Absent, unlike the
  // filtered and unsupported settings above, which are skipped with success.
  EXPECT_EQ(ImportOne(*model, "VANTO-CONFIG", wb::MakeString("")), kMXPStatus_Absent);
}

TEST(ConfigFileImport, LogLinesHideSecureValues) {
  auto model = DualBand();
  ASSERT_TRUE(model);
  ASSERT_EQ(LogUtils_ApplyConfigString("basestation_core:level=all"), 0);
  std::string lines;
  {
    // The capture covers just this block, and its lines are copied out before it ends, because
    // they are needed after the log level has been reset.
    SystemLogCapture capture;
    wb::Ref<wb::Dictionary> settings = wb::Dictionary::create();
    // Both secure settings carry the same word, so one search over the captured lines covers the
    // two of them.
    settings->set("syPW", wb::MakeString("TopSecretWord"));
    settings->set("pePW", wb::MakeString("TopSecretWord"));
    settings->set("syNm", wb::MakeString("Visible Name"));
    EXPECT_EQ(model->ImportFromDictionary(settings.get(), settings.get(), 0), 0);
    for (const std::string& line : capture.texts()) lines += line + "\n";
  }
  ASSERT_EQ(LogUtils_ApplyConfigString("basestation_core:level=off"), 0);
  EXPECT_EQ(lines.find("TopSecretWord"), std::string::npos) << lines;
  // These two checks give the one above its meaning: with no lines captured, the secret would be
  // absent as well.
  EXPECT_NE(lines.find("<redacted>"), std::string::npos) << lines;
  EXPECT_NE(lines.find("Visible Name"), std::string::npos) << lines;
}

// The opened file, imported into a device model, brings its settings as
// pending changes and its radios through the merge.
TEST(ConfigFileImport, SettingsOfAnOpenedFile) {
  PinnedTime time;
  auto source = DualBand();
  ASSERT_TRUE(source);
  // The edits are made to the current values, so the export has to write what is current, not what
  // the fixture originally held.
  ASSERT_EQ(source->SetPropertyStringForCode(MXPCode("syNm"), "From File", eWhichValue_Current), 0);
  // Radio 1 of the fixture is on channel 6, so 11 in the target can only have come through the
  // file.
  ASSERT_EQ(source->SetPropertyCF("WiFi.radios.[1].raCh", wb::MakeNumber(11).get(), eWhichValue_Current), 0);
  BaseStation opened;
  ASSERT_EQ(opened.ImportConfigData(Export(*source, true), true, kPassword), 0);
  wb::Ref<wb::Dictionary> settings;
  ASSERT_EQ(opened.CopySupportedSettings(&settings), 0);

  auto target = DualBand();
  ASSERT_TRUE(target);
  // The opened file's settings pass between the models as a plain dictionary, so the target needs
  // neither the file nor its password.
  ASSERT_EQ(target->ImportFromDictionary(settings.get(), settings.get(), 1), 0);
  EXPECT_EQ(StringOf(*target, "syNm", eWhichValue_New), "From File");
  int32_t channel = 0;
  // The channel is read as a current value, while the name above is read as a new one.
  ASSERT_EQ(target->GetPropertyInt("WiFi.radios.[1].raCh", &channel, eWhichValue_Current), 0);
  EXPECT_EQ(channel, 11);
}

// Python's plistlib (the system's /usr/bin/python3 only) reads both forms.
TEST(ConfigFileExport, ReadableByPlistlib) {
  if (access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "/usr/bin/python3 is missing";
  // This reads the stored golden files, not a fresh export; the byte comparison in ExpectGolden
  // ties the two together. The version placeholder is ordinary text to the XML reader.
  for (const char* name : {"config_export_dualband.plist", "config_export_dualband_secure.plist"}) {
    const std::string path = std::string(WB_TEST_DATA_DIR) + "/" + name;
    const std::string command =
        "/usr/bin/python3 -c \"import plistlib,sys; d=plistlib.load(open(sys.argv[1],'rb')); "
        "assert len(d['VANTO-CONFIG'])==32 and d['syNm']=='Dual Band' and len(d['WiFi']['radios'])==2\" '" +
        path + "'";
    // A failed assertion or an unreadable file makes Python exit with a nonzero status, which
    // system passes on as a nonzero result.
    EXPECT_EQ(std::system(command.c_str()), 0) << name;
  }
}

}  // namespace

namespace {

// Every device fixture survives an export and an opening of the file, with
// and without its secure part: the name, the channel of the default radio
// and, with the secure part, the device password come back; no secure
// setting is ever written outside the secure part.
TEST(ConfigFileOpen, EveryFixtureRoundTrips) {
  PinnedTime time;
  for (const char* fixture : {"basestation_legacy", "basestation_product102", "basestation_wipl", "basestation_dualband"}) {
    for (bool includeSecure : {false, true}) {
      const std::string label = std::string(fixture) + (includeSecure ? " secure" : " plain");
      auto source = DualBand(fixture);
      ASSERT_TRUE(source) << label;
      const std::string channelPath = BaseStation::RadioPathForIndex(source->Get24GHzRadioIndex()) + "raCh";
      // This start value and the -2 used for the opened model differ, so two reads that left their
      // outputs unfilled could not compare as equal.
      int32_t channel = -1;
      ASSERT_EQ(source->GetPropertyInt(channelPath.c_str(), &channel, eWhichValue_Current), 0) << label;
      std::vector<uint8_t> bytes;
      ASSERT_EQ(source->ExportXML(&bytes, 0, includeSecure), 0) << label;
      // No secure setting at the root: in the secure part, or not at all.
      wb::Ref<wb::Dictionary> file = Parse(bytes);
      ASSERT_TRUE(file) << label;
      // Property codes have four characters, so longer root keys such as "secureProperties" are
      // passed over. "WiFi" does have four and is checked like a code.
      for (const wb::Dictionary::Entry& entry : *file) {
        const std::string key = entry.key->asString()->str();
        EXPECT_FALSE(key.size() == 4 && BaseStation::IsSecureProperty(FourCharCode_FromText(key.data(), 4)))
            << label << " " << key;
      }
      EXPECT_EQ(file->get("secureProperties") != nullptr, includeSecure) << label;
      BaseStation opened;
      ASSERT_EQ(opened.ImportConfigData(bytes, true, includeSecure ? kPassword : nullptr), 0) << label;
      EXPECT_EQ(StringOf(opened, "syNm"), StringOf(*source, "syNm")) << label;
      int32_t openedChannel = -2;
      ASSERT_EQ(opened.GetPropertyInt(channelPath.c_str(), &openedChannel, eWhichValue_Current), 0) << label;
      EXPECT_EQ(openedChannel, channel) << label;
      EXPECT_EQ(StringOf(opened, "syPW"), includeSecure ? kPassword : "") << label;
    }
  }
}

}  // namespace
