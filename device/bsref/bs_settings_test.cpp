/*
 * Runs the settings functions that work on plain values against tables of inputs, expected
 * statuses and expected outputs, then checks how the name and Wi-Fi modules behave with the device
 * layer's services registered. Nested test values come mostly from Build, which fills the markers
 * of its format from the arguments that follow, so their order and number must agree. Failure rows
 * often pass a marked or empty out and check that it was left alone. Only the tests of the fixture
 * at the end use the registered services.
 */
#include "device/bsref/bs_settings.h"
#include "device/bsref/bs_settings_test_support.h"

#include "core/platform/localized_strings.h"
#include "core/values/cf_build_format.h"
#include "core/wifi/wifi_device_services.h"
#include "core/wifi/wifi_test_support.h"
#include "core/wifi/wifi_utils.h"
#include "device/bsref/bs_device_services.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <string>
#include <utility>
#include <vector>

namespace {

using wb::Dictionary;
using wb::Ref;

Ref<wb::String> S(const char* text) { return wb::MakeString(text); }

TEST(BSSettings, MACTextsCompareAsSixBytes) {
  // "2:11:..." equals "02:11:..." because a pair may have a single digit. "zz" is identical on
  // both sides and still unequal, since both texts must first parse as addresses; a plain text
  // comparison would get that row wrong.
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  } cases[] = {{"02:11:22:33:44:55", "02-11-22-33-44-55", true},
               {"02:11:22:33:44:55", "2:11:22:33:44:55", true},
               {"0a:bb:cc:dd:ee:ff", "0A:BB:CC:DD:EE:FF", true},
      {"0a-bb-cc-dd-ee-ff", "0A BB CC DD EE FF", true},
               {"02:11:22:33:44:55", "02:11:22:33:44:56", false},
               {"02:11:22:33:44:55", "", false},
               {"zz", "zz", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    EXPECT_EQ(BSSettings_MACAddressStringsEqual(S(c.a).get(), S(c.b).get()), c.equal);
  }
  EXPECT_FALSE(BSSettings_MACAddressStringsEqual(nullptr, S("02:11:22:33:44:55").get()));
}

// The pointer is borrowed. A temporary passed here lives until the end of the full expression, so
// the result may be used within the same call but not stored past it.
const Dictionary* D(const wb::ValuePtr& value) { return value->asDictionary(); }

TEST(BSSettings, CodesAsTextAndCodeArrays) {
  EXPECT_EQ(BSSettings_CreateStringFromCode(MXPCode("syWV"))->str(), "syWV");
  // The top byte becomes the first character, and FF cannot occur in UTF-8, so no text is made.
  EXPECT_FALSE(BSSettings_CreateStringFromCode(0xFF616263));  // not UTF-8
  EXPECT_EQ(BSSettings_GetCodeFromString(S("raNm").get()), MXPCode("raNm"));
  // 0 is the answer for every text that is not exactly four bytes long, so it cannot serve as a
  // code of its own.
  for (const char* wrong : {"abc", "abcde", ""}) EXPECT_EQ(BSSettings_GetCodeFromString(S(wrong).get()), 0u) << wrong;
  EXPECT_EQ(BSSettings_GetCodeFromString(nullptr), 0u);

  // The final 0 ends the list and is not an element, hence a count of 2 below.
  const MXPPropertyCode codes[] = {MXPCode("raNm"), MXPCode("syWV"), 0};
  wb::Ref<wb::Array> array;
  ASSERT_EQ(BSSettings_CreateCodeArray(codes, &array), 0);
  ASSERT_EQ(array->count(), 2u);
  EXPECT_EQ(array->at(1)->asString()->str(), "syWV");
  const MXPPropertyCode none[] = {0};
  EXPECT_EQ(BSSettings_CreateCodeArray(none, &array), kMXPStatus_WrongSize);
  EXPECT_EQ(BSSettings_CreateCodeArray(nullptr, &array), kMXPStatus_BadArgument);
}


// A null array gives an empty list, so rows without changed keys can be compared in the same way;
// the test checks for null separately. Every item must be text.
std::vector<std::string> Texts(const wb::Array* array) {
  std::vector<std::string> texts;
  if (array) {
    for (const auto& item : array->items()) texts.push_back(item->asString()->str());
  }
  return texts;
}

TEST(BSSettings, ChangedKeysAreTheKeysOfTheFirstThatTheSecondLacksOrChanges) {
  using Keys = std::vector<std::string>;
  // "walk order" expects b, c, a, the order in which the first dictionary holds its keys, not a
  // sorted one. In "changed value and kind", b goes from 2 to 3 and c from a text to a number,
  // while a stays equal. "nested" reports the outer key only, although the difference lies one
  // level down.
  struct Case {
    const char* name;
    wb::ValuePtr a, b;
    Keys keys;
  } cases[] = {
      {"one missing", Build("{a=%ib=%i}", 1, 2), Build("{a=%i}", 1), {"b"}},
      {"equal", Build("{a=%ib=%i}", 1, 2), Build("{b=%ia=%i}", 2, 1), {}},
      {"walk order", Build("{b=%ic=%ia=%i}", 2, 3, 1), Build("{}"), {"b", "c", "a"}},
      {"changed value and kind", Build("{a=%ib=%ic=x;}", 1, 2), Build("{a=%ib=%ic=%i}", 1, 3, 0), {"b", "c"}},
      {"nested", Build("{WiFi={raCh=%i}}", 6), Build("{WiFi={raCh=%i}}", 11), {"WiFi"}},
      {"keys only in the second", Build("{a=%i}", 1), Build("{a=%ib=%i}", 1, 2), {}},
      {"first empty", Build("{}"), Build("{a=%i}", 1), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    wb::Ref<wb::Array> keys = BSSettings_CopyChangedKeys(D(c.a), D(c.b));
    EXPECT_EQ(Texts(keys.get()), c.keys);
    EXPECT_EQ(keys == nullptr, c.keys.empty());  // none rather than an empty array
  }
  // A missing second dictionary is not the same as an empty one: against an empty one every key
  // counts as changed, against none there is no result.
  EXPECT_FALSE(BSSettings_CopyChangedKeys(D(Build("{a=%i}", 1)), nullptr));
}

TEST(BSSettings, AddressTexts) {
  // Rows with this mark accept any nonzero status; the other rows require the exact one.
  constexpr MXPStatus kFails = 1;  // any failing status
  struct Case {
    const char* text;
    MXPStatus ipv4Status;
    uint32_t ipv4;
    bool ipv6;
    bool mac;
  } cases[] = {
      {"10.0.1.1", 0, 0x0A000101, false, false},
      {"255.255.255.255", 0, 0xFFFFFFFF, false, false},
      {"10.0.1", kMXPStatus_Underrun, 0, false, false},
      {"10.0.1.256", kMXPStatus_OutOfRange, 0, false, false},
      {"10.0.1.1:5009", kMXPStatus_EmptyOrForbidden, 0, false, false},
      {"10.0.1.1/24", kMXPStatus_EmptyOrForbidden, 0, false, false},
      {"10.0.1.1 and more", kMXPStatus_Malformed, 0, false, false},
      {"fe80::1", kFails, 0, true, false},
      {"::ffff:10.0.0.1", kFails, 0, true, false},
      {"1::2::3", kFails, 0, false, false},
      {"fe80::1%4", kFails, 0, false, false},
      {"[fe80::1]:80", kFails, 0, false, false},
      {"fe80::1 x", kFails, 0, false, false},
      {"02:11:22:33:44:55", kFails, 0, false, true},
      {"021122334455", kFails, 0, false, true},
      {"02:11:22:33:44", kFails, 0, false, false},
      {"02:11:22:33:44:5x", kFails, 0, false, false},
      {"02:11:22:33:44:55:66", kFails, 0, false, false},
      {"", kFails, 0, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    uint32_t address = 0;
    const MXPStatus status = BSSettings_ParseIPv4Address(S(c.text).get(), &address);
    if (c.ipv4Status == kFails) {
      EXPECT_NE(status, 0);
    } else {
      EXPECT_EQ(status, c.ipv4Status);
    }
    // The yes-or-no check must agree with the parser on every row, including those where only some
    // failure is required.
    EXPECT_EQ(BSSettings_IsValidIPv4Address(S(c.text).get()), c.ipv4Status == 0);
    if (c.ipv4Status == 0) {
      EXPECT_EQ(address, c.ipv4);
      // The round trip works because the valid rows are written without leading zeros.
      EXPECT_EQ(BSSettings_CopyIPv4String(address)->str(), c.text);
    }
    EXPECT_EQ(BSSettings_IsValidIPv6Address(S(c.text).get()), c.ipv6);
    EXPECT_EQ(BSSettings_IsValidMACAddress(S(c.text).get()), c.mac);
  }
  // A null out is allowed and only validates, so the status here is due to the missing text.
  EXPECT_EQ(BSSettings_ParseIPv4Address(nullptr, nullptr), kMXPStatus_BadArgument);
  EXPECT_FALSE(BSSettings_IsValidIPv6Address(nullptr));
}

TEST(BSSettings, MaskNumberKeepsThirtyTwoBitValuesOnly) {
  struct Case {
    const char* name;
    wb::ValuePtr value;
    uint32_t mask;
    MXPStatus status;
    // Wider than 32 bits because 0xC0A80100 does not fit a signed 32-bit integer.
    int64_t masked;
  } cases[] = {
      {"address", wb::Number::createUnsigned(0xC0A80117), 0xFFFFFF00, 0, 0xC0A80100},
      {"negative", wb::MakeNumber(-1), 0xFF, 0, 0xFF},
      {"above 32 bits", wb::MakeNumber(int64_t{1} << 32), 0xFF, kMXPStatus_WrongSize, 0},
      {"real", wb::MakeReal(1.5), 0xFF, kMXPStatus_WrongSize, 0},
      {"text", S("12"), 0xFF, kMXPStatus_WrongSize, 0},
      {"mask 0", wb::MakeNumber(7), 0, kMXPStatus_BadArgument, 0},
      {"no value", nullptr, 0xFF, kMXPStatus_BadArgument, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    wb::Ref<wb::Number> masked;
    ASSERT_EQ(BSSettings_MaskNumber(c.value.get(), c.mask, &masked), c.status);
    if (c.status == 0) { EXPECT_EQ(masked->int64Value(), c.masked); }
  }
}

TEST(BSSettings, ProblemListsAddFindAndRemoveByCode) {
  auto problems = wb::Array::create();
  ASSERT_EQ(BSProblems_Add(problems.get(), MXPCode("opNW")), 0);
  ASSERT_EQ(BSProblems_Add(problems.get(), MXPCode("pubP")), 0);
  // Adding a code that is already present succeeds but leaves the list alone, so the count stays
  // 2.
  ASSERT_EQ(BSProblems_Add(problems.get(), MXPCode("opNW")), 0);
  ASSERT_EQ(problems->count(), 2u);
  EXPECT_EQ(problems->at(0)->asDictionary()->get("code")->asString()->str(), "opNW");
  EXPECT_EQ(BSProblems_IndexOf(problems.get(), MXPCode("pubP")), 1);
  EXPECT_EQ(BSProblems_IndexOf(problems.get(), MXPCode("waSN")), -1);
  ASSERT_EQ(BSProblems_Remove(problems.get(), MXPCode("opNW")), 0);
  // Removing the entry before it moved "pubP" from 1 to 0; an index is good only until the next
  // removal.
  EXPECT_EQ(BSProblems_IndexOf(problems.get(), MXPCode("pubP")), 0);
  EXPECT_EQ(BSProblems_Remove(problems.get(), MXPCode("opNW")), 0);
  EXPECT_EQ(problems->count(), 1u);

  // Codes read as the device writes them; an entry without one ends the search.
  auto fromDevice = wb::Array::create();
  // The first code is a number and the last a text, and the search has to read both forms. The
  // entry between them has no code, so "nDNS" is not found although it is in the list.
  fromDevice->append(Build("{code=%i}", static_cast<int>(MXPCode("waSN"))));
  fromDevice->append(Build("{other=%i}", 1));
  fromDevice->append(Build("{code=nDNS;}"));
  EXPECT_EQ(BSProblems_IndexOf(fromDevice.get(), MXPCode("waSN")), 0);
  EXPECT_EQ(BSProblems_IndexOf(fromDevice.get(), MXPCode("nDNS")), -1);

  EXPECT_EQ(BSProblems_Add(nullptr, MXPCode("opNW")), kMXPStatus_MissingOrWrongType);
  EXPECT_EQ(BSProblems_Remove(problems.get(), 0), kMXPStatus_MissingOrWrongType);
}

// An attached disk with two partitions, then a locked built-in one.
wb::ValuePtr TwoDisks() {
  // The adjacent literals form one format. Its arguments are, in order: 0 for the first disk's
  // "builtin"; 1, 100, 40, 60 for P1; 1, 1 for the second disk's "builtin" and "locked"; 3, 2000,
  // 500, 1500 for its partition. The first disk has no "locked" and P2 has only a name, which the
  // tests below rely on.
  return Build(
      "[{builtin=%binfo={kind=usb;}partitions=[{name=P1;users=%isize=%isizeUsed=%isizeFree=%i}{name=P2;}]}"
      "{builtin=%blocked=%binfo={kind=internal;}partitions=[{uuid=u-1;deviceName=dk1;name=Internal;"
      "users=%isize=%isizeUsed=%isizeFree=%i}]}]",
      0, 1, 100, 40, 60, 1, 1, 3, 2000, 500, 1500);
}

// Accepts null or a value that is not a dictionary, so the result of another lookup can be passed
// straight in.
std::string TextIn(const wb::Value* dictionary, const char* key) {
  const wb::Value* value = dictionary && dictionary->asDictionary() ? dictionary->asDictionary()->get(key) : nullptr;
  return value && value->asString() ? value->asString()->str() : "<none>";
}

// An absent key and a value that is not a boolean also read as false, so a false result does not
// show that the key exists. The argument itself must be a dictionary.
bool FlagIn(const wb::Value* dictionary, const char* key) {
  const wb::Value* value = dictionary->asDictionary()->get(key);
  return value && value->asBoolean() && value->asBoolean()->value();
}

TEST(BSSettings, BuiltinDiskUsageAndPartitionInfo) {
  const wb::ValuePtr disks = TwoDisks();
  int64_t users = 0, size = 0, used = 0, free = 0;
  ASSERT_EQ(BSSettings_GetBuiltinDiskUsage(disks.get(), &users, &size, &used, &free), 0);
  // The built-in disk is second in the array. Taking the first disk regardless would give 1, 100,
  // 40, 60.
  EXPECT_EQ((std::vector<int64_t>{users, size, used, free}), (std::vector<int64_t>{3, 2000, 500, 1500}));
  EXPECT_EQ(BSSettings_GetBuiltinDiskUsage(disks.get(), nullptr, nullptr, &used, nullptr), 0);

  wb::ValuePtr uuid, deviceName, name;
  ASSERT_EQ(BSSettings_CopyBuiltinDiskPartitionInfo(disks.get(), &uuid, &deviceName, &name), 0);
  EXPECT_EQ(uuid->asString()->str(), "u-1");
  EXPECT_EQ(deviceName->asString()->str(), "dk1");
  EXPECT_EQ(name->asString()->str(), "Internal");

  // Without a built-in disk nothing is reported as found, and the outs stay.
  struct Case {
    const char* name;
    wb::ValuePtr disks;
    MXPStatus status;
  } failures[] = {
      {"no array", Build("{builtin=%b}", 1), kMXPStatus_MissingOrWrongType},
      {"empty", Build("[]"), kMXPStatus_Absent},
      {"no built-in disk", Build("[{builtin=%bpartitions=[{users=%isize=%isizeUsed=%isizeFree=%i}]}{name=x;}]", 0, 1, 2, 3, 4),
       kMXPStatus_Absent},
      {"built-in without partitions", Build("[{builtin=%b}]", 1), kMXPStatus_NotFound},
      {"partition without sizes", Build("[{builtin=%bpartitions=[{users=%i}]}]", 1, 1), kMXPStatus_NotFound},
  };
  for (const auto& c : failures) {
    SCOPED_TRACE(c.name);
    // All four outs share this variable, so a single early write would show. The last row has
    // "users" but no sizes, and even the value that was found must not be written.
    int64_t untouched = 77;
    EXPECT_EQ(BSSettings_GetBuiltinDiskUsage(c.disks.get(), &untouched, &untouched, &untouched, &untouched), c.status);
    EXPECT_EQ(untouched, 77);
  }
  EXPECT_EQ(BSSettings_GetBuiltinDiskUsage(nullptr, &users, nullptr, nullptr, nullptr), kMXPStatus_MissingOrWrongType);
  EXPECT_EQ(BSSettings_CopyBuiltinDiskPartitionInfo(Build("[]").get(), &uuid, nullptr, nullptr), kMXPStatus_Absent);
}

TEST(BSSettings, DiskPartitionListFlattensPartitionsWithTheirDisk) {
  const wb::ValuePtr disks = TwoDisks();
  wb::Ref<wb::Array> list;
  ASSERT_EQ(BSSettings_CopyDiskPartitionList(disks.get(), false, &list), 0);
  // The count is of partitions, not disks: both belong to the one attached disk.
  ASSERT_EQ(list->count(), 2u);
  EXPECT_EQ(TextIn(list->at(0), "name"), "P1");
  EXPECT_EQ(TextIn(list->at(1), "name"), "P2");
  // P2 has no "info" of its own, so this one must have been taken from its disk.
  EXPECT_EQ(TextIn(list->at(1)->asDictionary()->get("info"), "kind"), "usb");
  EXPECT_FALSE(FlagIn(list->at(1), "locked"));  // absent on the disk
  EXPECT_FALSE(FlagIn(list->at(1), "builtin"));

  ASSERT_EQ(BSSettings_CopyDiskPartitionList(disks.get(), true, &list), 0);
  // The list already held two entries. Three, not five, shows that the call replaces the array and
  // does not append to it.
  ASSERT_EQ(list->count(), 3u);
  const wb::Value* internal = list->at(2);
  EXPECT_EQ(TextIn(internal, "name"), "Internal");
  EXPECT_EQ(TextIn(internal, "uuid"), "u-1");
  EXPECT_TRUE(FlagIn(internal, "builtin"));
  EXPECT_TRUE(FlagIn(internal, "locked"));
  EXPECT_EQ(TextIn(internal->asDictionary()->get("info"), "kind"), "internal");

  // An empty "partitions" array adds nothing and ends as not found, while a disk without the key
  // fails with a different status. The row with only a built-in disk is complete, but leaving that
  // disk out makes the result empty.
  struct Case {
    const char* name;
    wb::ValuePtr disks;
    bool includeBuiltin;
    MXPStatus status;
  } failures[] = {
      {"no array", Build("{}"), true, kMXPStatus_BadArgument},
      {"empty", Build("[]"), true, kMXPStatus_NotFound},
      {"only a built-in disk", Build("[{builtin=%binfo={}partitions=[{}]}]", 1), false, kMXPStatus_NotFound},
      {"no partitions", Build("[{info={}partitions=[]}]"), true, kMXPStatus_NotFound},
      {"disk without info", Build("[{partitions=[{}]}]"), true, kMXPStatus_NoMemory},
      {"disk without partitions", Build("[{info={}}]"), true, kMXPStatus_NoMemory},
  };
  for (const auto& c : failures) {
    SCOPED_TRACE(c.name);
    wb::Ref<wb::Array> untouched;
    EXPECT_EQ(BSSettings_CopyDiskPartitionList(c.disks.get(), c.includeBuiltin, &untouched), c.status);
    EXPECT_FALSE(untouched);
  }
}

TEST(BSSettings, DefaultNameFromProductAndMAC) {
  // The suffix is the last three bytes in lower-case hex without separators: "33:AA:bb" becomes
  // "33aabb", whatever separators the address uses. A product without a row still gets a name;
  // product 0, and an address that is empty or too short, get none.
  struct Case {
    uint32_t product;
    const char* mac;
    const char* name;  // nullptr: none
  } cases[] = {
      {106, "02:11:22:33:AA:bb", "Wavebox Vaultbox 33aabb"},
      {120, "02-11-22-0a-0b-0c", "Base Station 0a0b0c"},
      {9999, "021122334455", "Base Station 334455"},  // a product without a row
      {0, "02:11:22:33:44:55", nullptr},
      {120, "", nullptr},
      {120, "02:11:22", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mac);
    // The mark shows that a refused call leaves the caller's string alone.
    std::string name = "untouched";
    EXPECT_EQ(BSSettings_FormatDefaultName(c.product, S(c.mac).get(), &name), c.name != nullptr);
    EXPECT_EQ(name, c.name ? c.name : "untouched");
  }
}

TEST(BSSettings, CountryLookupTakesTheLastMatchingRowAndNeverReadsPastTheText) {
  // 0 is also the answer when no row matches, so a row expecting 0 does not by itself show that a
  // country was found.
  struct Case {
    std::string_view code;
    int32_t region;
  } cases[] = {
      {"USA", 0},  {"US", 0},   {"JAP", 7},  {"JP", 7},   {"IL", 137}, {"ISL", 19}, {"ISR", 137},
      {"MAC", 149},  // "MA" of Morocco comes after Macau's "MAC"
      {"GBR", 36}, {"ZW", 164}, {"us", 0},   {"", 0},     {"X", 0},
      // Texts cut short inside a longer buffer match only what they hold.
      {std::string_view("ISR", 2), 0},
      {std::string_view("ILX", 1), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.code));
    // The shortened views have more letters behind them. Reading past the end would turn "IS" into
    // "ISR" and "I" into "IL", and both of those give 137, not 0.
    EXPECT_EQ(BSSettings_LookupCountry(c.code), c.region);
  }
  const auto table = BSSettings_CountryTable();
  ASSERT_EQ(table.size(), 163u);
  for (const BSCountry& country : table) {
    EXPECT_NE(country.region, 50);
    EXPECT_NE(country.region, 51);
  }
}

struct URLStations {
  std::string scheme, host;
  std::vector<std::vector<std::pair<std::string, std::string>>> stations;
  // Compares stations and their pairs by position, so the order of the URL's pairs is checked too.
  bool operator==(const URLStations&) const = default;
};

// "baseStations" must be present even when the URL has no query; an empty array is fine, but a
// missing key would be a null access here.
URLStations Stations(const wb::Dictionary* dictionary) {
  URLStations out{TextIn(dictionary, "scheme"), TextIn(dictionary, "host"), {}};
  for (const auto& station : dictionary->get("baseStations")->asArray()->items()) {
    out.stations.emplace_back();
    for (const auto& entry : *station->asDictionary()) {
      out.stations.back().emplace_back(entry.key->asString()->str(), entry.value->asString()->str());
    }
  }
  return out;
}

TEST(BSSettings, DictionaryFromURL) {
  // The limit of 255 applies to decoded bytes, so this value passes although its escaped form is
  // longer.
  std::string hundredEscapes;  // 300 bytes that decode to 100
  for (int i = 0; i < 100; ++i) hundredEscapes += "%41";
  // A second "address" opens a second station. In the setup row "name" comes first and opens a
  // station itself, "addr" joins it because only the full word "address" starts a new one, and
  // both %20 and '+' become spaces. "flag" has no '=', so the walk ends there and name=x is
  // dropped while the status stays 0.
  struct Case {
    std::string url;
    URLStations expected;
  } cases[] = {
      {"wavebox://open?address=10.0.1.1&name=x&address=10.0.1.2",
       {"wavebox", "open", {{{"address", "10.0.1.1"}, {"name", "x"}}, {{"address", "10.0.1.2"}}}}},
      {"wavebox://setup?name=Front%20Room+1&addr=5&address=10.0.1.9",
       {"wavebox", "setup", {{{"name", "Front Room 1"}, {"addr", "5"}}, {{"address", "10.0.1.9"}}}}},
      {"wavebox://open?address=10.0.1.1&flag&name=x", {"wavebox", "open", {{{"address", "10.0.1.1"}}}}},
      {"wavebox://open", {"wavebox", "open", {}}},
      {"wavebox://open?address=" + std::string(255, 'a'), {"wavebox", "open", {{{"address", std::string(255, 'a')}}}}},
      {"wavebox://open?name=" + hundredEscapes,
       {"wavebox", "open", {{{"name", std::string(100, 'A')}}}}},
      {"wavebox://open?name=caf%C3%A9", {"wavebox", "open", {{{"name", "caf\xc3\xa9"}}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    wb::Ref<Dictionary> dictionary;
    ASSERT_EQ(BSCreateDictionaryFromURL(c.url, &dictionary), 0);
    EXPECT_EQ(Stations(dictionary.get()), c.expected);
  }

  // 255 bytes fit and 256 do not; each '+' counts as one byte, so 85 + 171 = 256 is over as well.
  // "%zz" has two characters that are not hex digits, whereas "%4" runs out of text, hence the
  // different statuses.
  struct Failure {
    std::string url;
    MXPStatus status;
  } failures[] = {
      {"", kMXPStatus_BadArgument},
      {"wavebox://open?address=" + std::string(256, 'a'), kMXPStatus_TooLarge},
      {"wavebox://open?address=" + std::string(85, 'a') + std::string(171, '+'), kMXPStatus_TooLarge},
      {"wavebox://open?address=10.0.1.1%00evil", kMXPStatus_Malformed},
      {"wavebox://open?address=%zz", kMXPStatus_Malformed},
      {"wavebox://open?address=%4", kMXPStatus_Underrun},
      {"wavebox://open?name=%ff", kMXPStatus_NotUTF8},
  };
  for (const auto& c : failures) {
    SCOPED_TRACE(c.url);
    // Starts out null for each row, so a partly built dictionary handed out on failure would be
    // noticed.
    wb::Ref<Dictionary> untouched;
    EXPECT_EQ(BSCreateDictionaryFromURL(c.url, &untouched), c.status);
    EXPECT_FALSE(untouched);
  }
}

// Once registered, the Wi-Fi module applies the device layer's rules.
class DeviceServicesTest : public ::testing::Test {
 protected:
  void SetUp() override { BSDeviceServices_Register(); }
  // The registrations outlast a single test, so both are set back to none; otherwise tests run
  // later in the same process would depend on the order.
  void TearDown() override {
    WiFiDeviceServices_Register(nullptr);
    LocalizedNamesServices_Register(nullptr);
  }
};

TEST_F(DeviceServicesTest, LocalizedNamesTakeFamiliesAndBrowseRecordsFromTheDeviceLayer) {
  // Product 999 gets a suffix with kind 4 and an empty one with kind 1, so the kind can decide
  // when the product does not. The comparison needs an empty string there, not null.
  struct {
    uint32_t productID;
    int32_t kind;
    const char* suffix;
  } cases[] = {{120, 1, ".WaveboxHub"}, {102, 1, ".WaveboxRoam"}, {119, 1, ".Vaultbox"},
               {118, 2, ".Sonacast"},   {999, 4, ".PaxAccessory"}, {999, 1, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.productID);
    EXPECT_STREQ(ProductName_GetKeySuffix(c.productID, c.kind), c.suffix);
  }

  // The product and flags appear both at the top level and inside "txt", always with the same
  // values, so these checks do not show which of the two is read.
  auto record = [](uint32_t flags) {
    Ref<Dictionary> txt = Dictionary::create();
    txt->set("syWV", wb::Number::create(120));
    txt->set("syFl", wb::Number::create(flags));
    Ref<Dictionary> browse = Dictionary::create();
    browse->set("txt", txt);
    browse->set("syWV", wb::Number::create(120));
    browse->set("syFl", wb::Number::create(flags));
    browse->set("name", S("Office"));
    browse->set("services", wb::Array::create());
    return browse;
  };
  // The records differ only in the flag 0x40. The product's name replaces "Office" only when that
  // flag is set and the second argument is true.
  const Ref<Dictionary> unconfigured = record(0x40), configured = record(0);
  EXPECT_EQ(DisplayName_ForBrowseRecord(unconfigured.get(), true)->str(), "Wavebox Hub");
  EXPECT_EQ(DisplayName_ForBrowseRecord(unconfigured.get(), false)->str(), "Office");
  EXPECT_EQ(DisplayName_ForBrowseRecord(configured.get(), true)->str(), "Office");
  EXPECT_EQ(DisplayName_ForBrowseRecord(nullptr, true)->str(), "");
}

TEST_F(DeviceServicesTest, WiFiModuleComparesMACsAsSixBytes) {
  // The entries use dashes and the queries colons, so comparing texts would find nothing. The
  // match is the second entry, so the search must go past the first.
  auto list = wb::Array::create();
  list->append(S("02-00-00-00-00-09"));
  list->append(S("02-00-00-00-00-01"));
  EXPECT_TRUE(WiFiUtils::stringArrayContainsBSSID(list.get(), S("02:00:00:00:00:01").get()));
  EXPECT_FALSE(WiFiUtils::stringArrayContainsBSSID(list.get(), S("02:00:00:00:00:02").get()));
}

TEST_F(DeviceServicesTest, WiFiModulePrefersOursThenNotOldProductsThenTwoPointFourGHz) {
  // Product 0 leaves out the device element, which makes the record foreign. Channel 36 is in the
  // 5 GHz band, 6 and 11 in the 2.4 GHz band.
  auto record = [](int product, int channel) {
    ScanRecordFields fields;
    fields.ie = Cat({IE(0, Text("Net")), product ? DeviceInfoIE(static_cast<uint8_t>(product), 0) : Bytes()});
    fields.channel = channel;
    return MakeRecord(fields);
  };
  // The question is whether `a` should displace `b`, so a tie is false. The product rules outrank
  // the band: 120 on channel 36 wins against a foreign record and against product 102, both on
  // channel 6. The band decides only between two records of product 120, and then only for 2.4 GHz
  // over 5 GHz.
  struct Case {
    const char* name;
    Ref<Dictionary> a;
    Ref<Dictionary> b;
    bool preferA;
  } cases[] = {
      {"ours over foreign", record(120, 36), record(0, 6), true},
      {"foreign never", record(0, 6), record(120, 36), false},
      {"old product never", record(3, 6), record(120, 36), false},
      {"over an old product", record(120, 36), record(102, 6), true},
      {"5 GHz not over anything", record(120, 36), record(120, 6), false},
      {"2.4 GHz over 5 GHz", record(120, 6), record(120, 36), true},
      {"2.4 GHz not over 2.4 GHz", record(120, 6), record(120, 11), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WiFiDeviceServices_ShouldPreferScanRecord(c.a.get(), c.b.get()), c.preferA);
  }
}

}  // namespace
