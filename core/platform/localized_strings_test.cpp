/*
 * Pins the exact texts that the lookup, formatting and default-name functions give for the shipped
 * string tables, so a change of wording in a table can fail here just as a change of code can.
 * Some of what these functions read is process-wide state: the product data service, the property
 * limits, the contact source, the current table and the log level. Fixtures and tests set that
 * state before the calls and put it back afterwards, so that one test does not colour the next.
 * Many checks are rows of inputs and expected texts run through one loop.
 */
#include "core/platform/localized_strings.h"

#include "core/platform/product_data_service.h"
#include "core/platform/user_contact_names.h"
#include "core/platform/user_contact_names_internal.h"
#include "core/wifi/wifi_test_support.h"
#include "core/log/log.h"
#include "host/syslog/system_log.h"

#include <gtest/gtest.h>

#include <future>
#include <optional>
#include <set>
#include <vector>

namespace {

// A four-character code as the number it spells, the first character most significant.
constexpr uint32_t Code(const char (&text)[5]) {
  // Each character goes through uint8_t first, because a negative char would otherwise sign-extend
  // and set the bits above its own byte. Code("raNm") gives 0x72614E6D.
  return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 | uint32_t(uint8_t(text[2])) << 8 |
         uint32_t(uint8_t(text[3]));
}

using wb::Ref;
using wb::String;

// Plays the product data bundle with three kinds of answer: a real name for 121, the key echoed
// back for 122, and null for other products. A key other than "longProductName" counts as the
// short name.
Ref<String> CopyBundleName(uint32_t productID, const char* key) {
  if (productID == 121) return String::create(std::string(key) == "longProductName" ? "Wavebox Hub Pro" : "Hub Pro");
  if (productID == 122) return String::create(key);  // a bundle without the name answers the key
  return nullptr;
}

// The service is a member, so it is still alive when TearDown unregisters it, whether or not the
// registration keeps the pointer.
class ProductNameTest : public ::testing::Test {
 protected:
  void SetUp() override { ProductDataService_Register(&m_cache); }
  void TearDown() override { ProductDataService_Register(nullptr); }
  const ProductDataService m_cache{CopyBundleName, nullptr};
};

TEST_F(ProductNameTest, TablesThenBundleThenGenericName) {
  // The rows separate the three sources. Product 120 is in the tables, but kind 4 skips them and
  // the bundle answers null for 120, so the generic name is left. Product 999 is in neither
  // source, and its kind 2 then selects the streaming receiver's generic name instead of the base
  // station's.
  struct { uint32_t id; int32_t kind; bool isLong; const char* expected; } cases[] = {
      {120, 1, true, "Wavebox Hub (model 120)"},
      {120, 1, false, "Wavebox Hub"},
      {121, 1, true, "Wavebox Hub Pro"},           // unknown to the tables: the bundle names it
      {121, 3, false, "Hub Pro"},                  // certified accessories skip the tables
      {120, 4, true, "Wavebox Base Station"},      // ... and fall back to the generic name
      {122, 1, false, "Base Station"},             // an answer equal to the key is none
      {999, 2, true, "Wavebox Sonacast Receiver"},
      {999, 2, false, "Sonacast"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(ProductName_CopyLocalized(c.id, c.kind, c.isLong)->str(), c.expected);
  }
  EXPECT_EQ(ProductName_CopyLong(120, 1)->str(), "Wavebox Hub (model 120)");
  EXPECT_EQ(ProductName_CopyShort(120, 1)->str(), "Wavebox Hub");
  EXPECT_EQ(ProductName_CopyShort(121, 1)->str(), "Hub Pro");
  EXPECT_EQ(ProductName_CopyShort(999, 1)->str(), "Base Station");  // unknown products get the generic name
}

TEST_F(ProductNameTest, ScanRecordsNameAccessoriesByTheirFriendlyName) {
  ScanRecordFields fields;
  // Element 0 is the network name in 802.11. It says "Hub" here while the record is expected to
  // show as "Net", so the check below can tell which of the two a list displays.
  fields.ie = Cat({IE(0, Text("Hub")), DeviceInfoIE(120, 0x0002)});
  const Ref<wb::Dictionary> unconfigured = MakeRecord(fields);
  EXPECT_EQ(ProductName_CopyForScanInfo(unconfigured.get(), 120, true)->str(), "Wavebox Hub (model 120)");
  EXPECT_EQ(DisplayName_ForScanInfo(unconfigured.get(), true)->str(), "Wavebox Hub");
  EXPECT_EQ(DisplayName_ForScanInfo(unconfigured.get(), false)->str(), "Net");
  EXPECT_EQ(DisplayName_ForScanInfo(nullptr, true)->str(), "");
  // The address is given in upper case so that the lower-casing of the last three bytes shows in
  // the result.
  EXPECT_EQ(DisplayName_DefaultForUnconfiguredDevice(unconfigured.get(), 120, "00:11:22:AA:BB:CC")->str(),
            "Wavebox Hub aabbcc");
  EXPECT_EQ(DisplayName_DefaultForUnconfiguredDevice(unconfigured.get(), 120, "garbage")->str(), "Wavebox Hub");
}

TEST(LocalizedStrings, MissingKeysAndTables) {
  // A value without a text gives the empty string, while a plain lookup gives its key back, so
  // callers have to test for a missing text differently in the two cases.
  EXPECT_EQ(LocString_SettingValueName("syWV", 4242)->str(), "");
  EXPECT_EQ(LocString_FromTable("noSuchKey", "WaveboxSettings")->str(), "noSuchKey");
  // "syWV.0" does have a text in "WaveboxSettings", so getting the key back shows that a lookup in
  // a named table does not fall through to another one.
  EXPECT_EQ(LocString_FromTable("syWV.0", "NoSuchTable")->str(), "syWV.0");
  // The guest table answers what the main table lacks.
  EXPECT_EQ(LocString_SettingValueNameForCode(Code("bsGS"), 5)->str(), "WPA/WPA2 Personal");
  EXPECT_EQ(LocString_SettingValueNameForCode(Code("bsSM"), 7)->str(), "WPA2 Personal");
  EXPECT_EQ(LocString_SettingValueNameForCode(Code("bsSM"), 12)->str(), "WPA2 Enterprise");
  EXPECT_EQ(LocString_ForSettingCode(Code("bsGN"))->str(), "Guest Network Name");
  EXPECT_EQ(LocString_ForSettingKey("noSuchSetting")->str(), "noSuchSetting");
}

// Every key the program looks up by name has its own text; the two keychain
// texts by which stored items are found keep the texts they shipped with.
TEST(LocalizedStrings, KeysUsedByNameHaveTexts) {
  const char* keys[] = {"LabelColon", "UnitizedSizeNumericalFormat", "genericUserOwnership", "genericWiFiNetwork",
                        "GuestNetworkNameDefault", "longGenericSonacastDeviceName", "shortGenericSonacastDeviceName",
                        "FLNKRequiresPPPoEAlwaysOn", "SelectPPPoEAlwaysOn", "PPPoE_COD_ID_WAB_Conflict",
                        "SelectPPPoEAlwaysOnOrManual", "SelectPPPoEIdleNever", "keychainBaseStationType",
                        "keychainWavedriveDescription", "keychainBaseStationDescription", "keychainNetworkType",
                        "syWV.0", "bsSP.0"};
  // A missing text comes back as its key, so differing from the key is what proves the entry
  // exists. An entry whose text equals its key would fail here too.
  for (const char* key : keys) EXPECT_NE(LocString_FromTable(key, kStringTable_WaveboxSettings)->str(), key);
  EXPECT_EQ(LocString_FromTable("keychainBaseStationType", kStringTable_WaveboxSettings)->str(),
            "Wavebox Base Station Password");
  EXPECT_EQ(LocString_FromTable("keychainWavedriveDescription", kStringTable_WaveboxSettings)->str(),
            "Wavebox Shared Disk Password");
  EXPECT_EQ(LocString_FromTable("keychainNetworkType", kStringTable_WaveboxSettings)->str(), "Wi-Fi Network Password");
}

TEST(LocalizedStrings, CodesKeysAndSmallFormats) {
  EXPECT_EQ(FourCCToNSString(Code("raNm"))->str(), "raNm");
  EXPECT_EQ(FourCCFromNSString("raNm"), Code("raNm"));
  // The cast gives the null the same type as the other elements; a bare nullptr would stop the
  // list's element type from being deduced.
  for (const char* text : {"abc", "abcde", "", static_cast<const char*>(nullptr)}) {
    // Streaming a null char pointer is undefined, hence the substitute word in the message.
    EXPECT_EQ(FourCCFromNSString(text), 0u) << (text ? text : "null");
  }
  // "vErr.pubP" is cut to "pubP" and "a.b.opNW" to "opNW", while the four characters of "gErA" are
  // taken whole. "toolong" is still seven characters after the cut and "abc" is only three, so
  // both give 0.
  struct { const char* key; uint32_t code; } problems[] = {
      {"vErr.pubP", Code("pubP")}, {"gErA", Code("gErA")}, {"a.b.opNW", Code("opNW")},
      {"vErr.toolong", 0}, {"abc", 0}};
  for (const auto& c : problems) EXPECT_EQ(ProblemCode_FromString(c.key), c.code) << c.key;
  EXPECT_EQ(BSSettingKeyForRadio(Code("raNm"), 1)->str(), "WiFi.radios.[1].raNm");
  EXPECT_EQ(BSSettingKeyForRadio(Code("bsSM"), -1)->str(), "WiFi.radios.[*].bsSM");

  EXPECT_EQ(LocString_AppendLabelColon("Name")->str(), "Name:");
  EXPECT_EQ(LocString_AppendLabelColon("Name:")->str(), "Name:");
  // The units are powers of 1000: 1500000 / 1000000 is 1.5, and 999 stays just below the first
  // step.
  EXPECT_EQ(LocString_FileSizeDescription(1500000)->str(), "1.5 MB");
  EXPECT_EQ(LocString_FileSizeDescription(999)->str(), "999 bytes");
  // Units after the first are padded to two digits: 65 is 1 * 60 + 5 and becomes "1:05". 90061 is
  // 86400 + 3600 + 60 + 1, one of each unit from days down.
  struct { uint64_t seconds; const char* text; } durations[] = {
      {5, "5"}, {65, "1:05"}, {3665, "1:01:05"}, {90061, "1:01:01:01"}};
  for (const auto& c : durations) EXPECT_EQ(LocString_DurationDescription(c.seconds)->str(), c.text);
  EXPECT_EQ(LocString_FromInteger(-42)->str(), "-42");

  // The current table is shared by the whole process, so this first check also relies on earlier
  // tests having left it cleared, as this one does at its end.
  EXPECT_EQ(LocString_CopyCurrentTable(), nullptr);
  LocString_SetCurrentTable("Assistant");
  EXPECT_EQ(LocString_CopyCurrentTable()->str(), "Assistant");
  LocString_ClearCurrentTable();
  EXPECT_EQ(LocString_CopyCurrentTable(), nullptr);
}

// Names from devices and the air go in as they stand; only the format's own
// placeholders are filled, and a miscounted format still gives a text.
TEST(LocStringFillFormat, FillsPlaceholdersAndNeverReadsAnArgument) {
  // The arguments hold string views, not copies. The rows can keep them because string literals
  // live as long as the program.
  struct Case {
    const char* format;
    std::vector<LocFormatArgument> arguments;
    const char* text;
    // Each row counts one line for a placeholder without an argument and one for unused arguments,
    // however many there are: "%3$@!" with two arguments logs 2. "%l" is no complete placeholder,
    // so it stays as text and its argument counts as unused.
    int logLines;
  } cases[] = {
      {"%@ joins %@", {"Box", "Home"}, "Box joins Home", 0},
      {"%2$@ before %1$@", {"one", "two"}, "two before one", 0},
      {"%1$@ and %1$@ again, %2$d", {"Box", 3}, "Box and Box again, 3", 0},
      {"%d devices, %i left, %u free", {-2, 7, 9u}, "-2 devices, 7 left, 9 free", 0},
      {"%ld %lld %qd %hu %lu", {1, 2, 3, 4u, 5u}, "1 2 3 4 5", 0},
      {"100%% of %@", {"Box"}, "100% of Box", 0},
      {"50% off, %s and %n stay, 100%", {}, "50% off, %s and %n stay, 100%", 0},
      {"%@ and %@", {"Box"}, "Box and ", 1},             // a placeholder without an argument
      {"%3$@!", {"a", "b"}, "!", 2},                      // ... also by position; both arguments unused
      {"only %@", {"Box", "extra"}, "only Box", 1},       // an argument without a placeholder
      {"%@ / %@", {"%@%s%n%d", "%1$@%%"}, "%@%s%n%d / %1$@%%", 0},  // arguments are never formats
      {"%d of %@", {"Box", 4}, "Box of 4", 0},            // each argument as its own kind gives it
      {"ends with %", {}, "ends with %", 0},
      {"%l", {"x"}, "%l", 1},
  };
  // The category must be on for the lines to reach the capture; it is switched off again after the
  // loop because the setting outlives the test.
  LogUtils_ApplyConfigString("localized_strings:level=all");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    // Made anew for each row, so that the count covers that row's lines alone.
    SystemLogCapture log;
    EXPECT_EQ(LocString_FillFormat(c.format, c.arguments)->str(), c.text);
    EXPECT_EQ(static_cast<int>(log.texts().size()), c.logLines);
    for (const std::string& line : log.texts()) {
      for (const LocFormatArgument& argument : c.arguments) {
        // Device and network names must not leak into the log. One-letter arguments such as "a"
        // are left out, since they would turn up in the wording of a log line by chance.
        if (argument.kind == LocFormatArgument::Kind::Text && argument.text.size() > 1) {
          EXPECT_EQ(line.find(argument.text), std::string::npos) << line;
        }
      }
    }
  }
  LogUtils_ApplyConfigString("localized_strings:level=off");
}

// Every message key a validator reports has its own text in the shipped table.
TEST(ValidationErrorText, EveryProblemHasItsText) {
  const char* generic[] = {"gErA", "gErB", "gErC", "gErD", "gErE", "gErF", "gErG", "gErH"};
  const char* specific[] = {"pubP", "rWAB", "waSN", "waCF", "slCI", "slLI", "iw4K", "iw1K", "iWPA", "iTSN", "opNW",
                            "wsMU", "mxNS", "wdNS", "smNS", "ktTS", "ktTL", "w1Nd", "mxEm", "gnRn", "wwNS", "wdEn",
                            "wdFi", "DHSt", "nDNS", "rsMM", "dcWW", "dhRa", "gnDh", "rmST", "rmBP", "WPND"};
  std::set<std::string> texts;
  for (const char* key : generic) {
    // A bare generic code carries no setting, so the message comes back with its placeholder still
    // unfilled.
    const std::string text = LocString_ValidationErrorText(key)->str();
    EXPECT_NE(text, key);
    EXPECT_NE(text.find("%@"), std::string::npos) << key;  // filled with the setting's name
    texts.insert(text);
  }
  for (const char* code : specific) {
    const std::string key = std::string("vErr.") + code;
    const std::string text = LocString_ValidationErrorText(key.c_str())->str();
    EXPECT_NE(text, key);
    // These messages are shown as they are, so a placeholder left in one would reach the user.
    EXPECT_EQ(text.find("%@"), std::string::npos) << key;
    texts.insert(text);
  }
  // The set drops duplicates: 8 generic and 32 specific keys must leave 40 texts. Listing a code
  // twice in the arrays above would fail here as well.
  EXPECT_EQ(texts.size(), std::size(generic) + std::size(specific));  // no two share a text
}

TEST(ValidationErrorText, GeneralFormsAndCombinedTexts) {
  // The letter after the dot picks the generic message and the part before it the name: "bsGN.C"
  // is "gErC" filled with "Guest Network Name".
  EXPECT_EQ(LocString_ValidationErrorText("bsGN.C")->str(), "Guest Network Name is too long.");
  EXPECT_EQ(LocString_ValidationErrorText("syNm.A")->str(), "Base station name can\u2019t be empty.");
  EXPECT_EQ(LocString_ValidationErrorText("vErr.BPAC")->str(),
            "This option needs the PPPoE connection to stay on. Choose \u201cAlways On\u201d for the PPPoE connection.");
  EXPECT_EQ(LocString_ValidationErrorText("vErr.WPNA")->str(),
            "PPPoE can\u2019t connect on demand or disconnect when idle while wide-area access is on. "
            "Choose \u201cAlways On\u201d or \u201cManually\u201d for the PPPoE connection.");
  EXPECT_EQ(LocString_ValidationErrorText("vErr.WPND")->str(),
            "PPPoE can\u2019t connect on demand or disconnect when idle while wide-area access is on. "
            "Set the PPPoE connection never to disconnect when idle.");
  // An unknown problem code gives back the whole key, prefix included, and a null key gives an
  // empty string, not a null reference.
  EXPECT_EQ(LocString_ValidationErrorText("vErr.none")->str(), "vErr.none");
  EXPECT_EQ(LocString_ValidationErrorText(nullptr)->str(), "");
}

// Byte limits of the name properties, as the device layer lends them.
uint32_t gNameLimit = 0;
// Ignores the property code, so one limit applies to all the names at once. The limit is a global
// because the service is a plain function pointer, which cannot carry state.
uint32_t NameLimit(uint32_t) { return gNameLimit; }

class DefaultNameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LocalizedNamesServices services;
    services.propertyMaxLength = &NameLimit;
    // Registration copies the structure, so the local may go out of scope here.
    LocalizedNamesServices_Register(&services);
  }
  void TearDown() override {
    LocalizedNamesServices_Register(nullptr);
    UserContactNames_Release();
    _UserContactNames_SetSourceForTesting(nullptr);
    gNameLimit = 0;
  }
  // Returns void because ASSERT_EQ needs it. A failed assertion leaves only this helper, and the
  // calling test goes on. The load runs on a thread of its own, and get() waits for it, so the
  // names are there before the test asks for them.
  static void LoadFirstName(std::optional<std::string> givenName) {
    // The name is captured by value because the source stays registered after this function
    // returns.
    _UserContactNames_SetSourceForTesting([givenName] { return UserContactCard{givenName, std::nullopt, std::nullopt}; });
    ASSERT_EQ(std::async(std::launch::async, UserContactNames_Load).get(), kMXPStatus_NoError);
  }
};

TEST_F(DefaultNameTest, NoFirstNameLeavesOnlyThePlainGuestName) {
  LoadFirstName(std::nullopt);
  EXPECT_EQ(DefaultName_ForBaseStation(120, 1)->str(), "");
  EXPECT_EQ(DefaultName_ForWiFiNetwork()->str(), "");
  EXPECT_EQ(DefaultName_ForGuestNetwork()->str(), "Guest Network");
  // The product name needs no owner, so it survives where the personalised names are empty.
  EXPECT_EQ(DefaultName_ProductNameClipped(120, 1)->str(), "Wavebox Hub");
}

TEST_F(DefaultNameTest, PersonalisedNamesAreClippedToTheByteLimit) {
  LoadFirstName("Zoë");  // 4 bytes; the apostrophe takes 3
  const std::string hub = "Zo\u00eb\u2019s Wavebox Hub";  // 20 bytes
  // A filled name may be exactly as long as the limit, but the plain name has to stay below it.
  // "Zoë’s " is 4 + 3 + 2 = 9 bytes, so the hub name has 9 + 11 = 20 and the guest name 9 + 13 =
  // 22. At limit 20 the hub name just fits, while the guest name is 2 bytes over and falls back to
  // its 13 plain bytes. At 13 those reach the limit and nothing is left.
  struct {
    uint32_t limit;
    const char* baseStation;
    const char* clippedProduct;
    const char* guest;
  } cases[] = {
      {0, "Zo\u00eb\u2019s Wavebox Hub", "Wavebox Hub", "Zo\u00eb\u2019s Guest Network"},
      {22, "Zo\u00eb\u2019s Wavebox Hub", "Wavebox Hub", "Zo\u00eb\u2019s Guest Network"},
      {20, "Zo\u00eb\u2019s Wavebox Hub", "Wavebox Hub", "Guest Network"},  // the guest name falls back
      {19, "", "Wavebox Hub", "Guest Network"},  // one byte over: empty
      {13, "", "Wavebox Hub", ""},               // the plain guest name reaches the limit
      {11, "", "", ""},                           // the product name alone reaches the limit
  };
  // The limits in the rows are worked out from this length, so a wrong encoding of the literals
  // shows up here first.
  ASSERT_EQ(hub.size(), 20u);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limit);
    // NameLimit reads the global on each call, so a new limit needs no new registration.
    gNameLimit = c.limit;
    EXPECT_EQ(DefaultName_ForBaseStation(120, 1)->str(), c.baseStation);
    EXPECT_EQ(DefaultName_ProductNameClipped(120, 1)->str(), c.clippedProduct);
    EXPECT_EQ(DefaultName_ForGuestNetwork()->str(), c.guest);
  }
  // Lifts the limit of 11 left by the last row, which would empty the names checked below.
  gNameLimit = 0;
  EXPECT_EQ(DefaultName_ForWiFiNetwork()->str(), "Zo\u00eb\u2019s Wi-Fi Network");
  EXPECT_EQ(DefaultName_WithUserOwnership("Office", 0)->str(), "Zo\u00eb\u2019s Office");
}

struct MACCase {
  const char* text;
  bool upper;
  const char* expected;  // null: not a 6-byte address
};
// Covers the separators, single digits padded to two ("0:1:2" becomes "00:01:02") and no
// separators at all. Among the refused texts, "base station" starts with the valid hex digits
// "ba", and "00:1A:2B:3C:4D:" ends in a separator after only five bytes.
constexpr MACCase kMACCases[] = {
    {"00:1A:2B:3C:4D:5E", false, "00:1a:2b:3c:4d:5e"},
    {"00:1a:2b:3c:4d:5e", true, "00:1A:2B:3C:4D:5E"},
    {"00-1A-2B-3C-4D-5E", false, "00:1a:2b:3c:4d:5e"},
    {"00 1a 2b 3c 4d 5e", true, "00:1A:2B:3C:4D:5E"},
    {"0:1:2:3:4:5", false, "00:01:02:03:04:05"},
    {"001a2b3c4d5e", false, "00:1a:2b:3c:4d:5e"},
    {"00:1a:2b:3c:4d:5e:6f", false, "00:1a:2b:3c:4d:5e"},  // text after the sixth byte is ignored
    {"00:1A:2B:3C:4D", false, nullptr},
    {"00:1A:2B:3C:4D:", true, nullptr},
    {"base station", false, nullptr},
    {"00:1g:2b:3c:4d:5e", false, nullptr},
    {"", false, nullptr},
    {nullptr, true, nullptr},
};

TEST(MACAddressString, NormalizeRewritesSixBytesInTheCaseAsked) {
  for (const MACCase& c : kMACCases) {
    SCOPED_TRACE(c.text ? c.text : "null");
    Ref<String> normalized = MACAddressString_Normalize(c.text, c.upper);
    // Compares only whether each side is null. It has to be an assertion, because going on after a
    // mismatch could dereference a null result below; the price is that the remaining rows do not
    // run.
    ASSERT_EQ(normalized != nullptr, c.expected != nullptr);
    if (c.expected) { EXPECT_EQ(normalized->str(), c.expected); }
  }
}

TEST(MACAddressString, CheckGivesTheParseStatus) {
  // Null and empty texts get different statuses here, although MACAddressString_Normalize answers
  // null for both.
  EXPECT_EQ(MACAddressString_Check(nullptr), kMXPStatus_BadArgument);
  EXPECT_EQ(MACAddressString_Check("00-1a-2b-3c-4d-5e"), kMXPStatus_NoError);
  EXPECT_EQ(MACAddressString_Check("00:1a:2b"), kMXPStatus_Malformed);
  EXPECT_EQ(MACAddressString_Check(""), kMXPStatus_Malformed);
}

}  // namespace
