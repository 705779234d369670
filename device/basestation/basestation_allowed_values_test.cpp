/*
 * Checks the values and the status that the allowed-values builders give for chosen device
 * configurations. Most checks are rows of a table: RunCases builds a fresh model from a row's
 * features, radios and settings, asks for the list by path, and compares status, contents and
 * order. Region limits are optional and are shared by the rows of one RunCases call. A few checks
 * call the builders directly, where the table cannot express them: string lists, a null out
 * argument, or an out argument that already holds a list.
 */
#include "device/basestation/basestation_allowed_values.h"

#include "core/values/cf_build_format.h"
#include "device/basestation/basestation.h"
#include "device/basestation/basestation_internal.h"
#include "device/properties/property_info.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using wb::ValuePtr;

constexpr int kOriginal = eWhichValue_Original;
// Appears inside the expected lists as an element of its own. Lists are compared exactly, so one
// that is misplaced, doubled or left out fails the case just as a wrong value would.
constexpr int64_t kDiv = 8888;

// One stored value. Inside a Radios entry the path is a bare code such as raMd, because it becomes
// a dictionary key; in a case's settings it is a full path such as WiFi.radios.[0].bsNM.
struct Setting {
  const char* path;
  int64_t value;
};

// A model with the features, the "WiFi" of the format (no arguments) and the
// settings, stored as they stand: derived codes are stored values here, so a
// case fixes the inputs a builder reads.
using Radios = std::vector<std::vector<Setting>>;

// Flags are stored as booleans, everything else as numbers.
ValuePtr Stored(const std::string& path, int64_t value) {
  // Only the last four characters matter, so WiFi.radios.[0].dWDS and a bare dWDS are treated
  // alike. The length test is needed because size() - 4 would wrap for a shorter path and substr
  // would throw.
  const std::string code = path.size() >= 4 ? path.substr(path.size() - 4) : path;
  // A case that uses another flag needs its code added here, or the flag is stored as a number.
  if (code == "bsGE" || code == "dWDS" || code == "raWC") return wb::ValuePtr::retain(BSBooleanValue(value != 0));
  return wb::MakeNumber(value);
}

// Builds the dictionary {radios: [...]}. The position in the vector becomes the radio's index in
// paths, so the first entry is the one read as WiFi.radios.[0].
ValuePtr MakeWiFi(const Radios& radios) {
  wb::Ref<wb::Array> list = wb::Array::create();
  for (const auto& radio : radios) {
    wb::Ref<wb::Dictionary> entry = wb::Dictionary::create();
    for (const Setting& s : radio) entry->set(s.path, Stored(s.path, s.value));
    list->append(entry);
  }
  wb::Ref<wb::Dictionary> wifi = wb::Dictionary::create();
  wifi->set("radios", list);
  return wifi;
}

// The order of the steps matters: the settings may write into a radio, so the WiFi value that
// holds the radios has to be there first, and storing it later would replace what they wrote. The
// checks use EXPECT because gtest's ASSERT macros return without a value and cannot be used in a
// function that returns one.
std::unique_ptr<BaseStation> MakeModel(const std::string& features, const Radios& wifi,
                                       const std::vector<Setting>& settings) {
  auto model = std::make_unique<BaseStation>();
  // The features are four-character codes run together with no separator: SDuWgigEDisE is SDuW,
  // gigE and DisE. A code must therefore be exactly four characters long, padded as in AES-, or
  // those after it shift.
  EXPECT_EQ(model->SetPropertyForCode(MXPCode("feat"), wb::MakeData(features.data(), features.size()).get(), kOriginal),
            0);
  EXPECT_EQ(model->SetPropertyForCode(MXPCode("WiFi"), MakeWiFi(wifi).get(), kOriginal), 0);
  // Has to stay in scope for the whole loop. It ends when this function returns, which is why
  // RunCases takes another one before it asks for the list.
  BaseStation::RawAccess raw(*model);
  for (const Setting& s : settings) {
    EXPECT_EQ(model->SetPropertyCF(s.path, Stored(s.path, s.value).get(), kOriginal), 0) << s.path;
  }
  return model;
}

// A null list gives an empty vector, so a failing case can simply expect {}. That makes no list
// and an empty list look alike here; RunCases tells them apart for failures with its own null
// check.
std::vector<int64_t> Numbers(const wb::Array* list) {
  std::vector<int64_t> out;
  for (size_t i = 0; list && i < list->count(); ++i) {
    int64_t n = 0;
    // An element that is not a whole number is reported and then pushed as 0, so the later
    // elements keep their positions in the failure message.
    EXPECT_TRUE(list->at(i)->asNumber() && list->at(i)->asNumber()->exactInt64(&n));
    out.push_back(n);
  }
  return out;
}

// One table row. The radios come last and have a default, so rows that need no special radio can
// leave them out; a row with a nonzero status expects an empty list.
struct Case {
  const char* name;
  const char* path;
  const char* features;
  std::vector<Setting> settings;
  bool includeAll;
  MXPStatus status;
  std::vector<int64_t> expected;
  // A row that gives its own radios replaces this default completely. The "missing input" case
  // relies on that: its radio holds just raMd, with no wdFl or raSt to fall back on.
  Radios wifi = {{{"raMd", 3}, {"wdFl", 0}, {"raSt", 0}}};
};

// Each case gets a model of its own, so nothing stored by one row reaches the next. Without limits
// neither syLR nor syRe is set.
void RunCases(const std::vector<Case>& cases, const ValuePtr& limits = nullptr) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto model = MakeModel(c.features, c.wifi, c.settings);
    if (limits) {
      ASSERT_EQ(model->SetPropertyForCode(MXPCode("syLR"), limits.get(), kOriginal), 0);
      // The region chosen here must be the one Limits() writes, 1, or the limits would describe
      // some other region.
      ASSERT_EQ(model->SetPropertyIntForCode(MXPCode("syRe"), 1, kOriginal), 0);
    }
    BaseStation::RawAccess raw(*model);
    wb::Ref<wb::Array> list;
    // Going through the path also checks that the setting is bound to the right builder, which a
    // direct call would not show.
    EXPECT_EQ(PropertyInfo_CopyAllowedValues(model.get(), c.path, &list, c.includeAll), c.status);
    EXPECT_EQ(Numbers(list.get()), c.expected);
    if (c.status != 0) { EXPECT_FALSE(list); }
  }
}

TEST(BaseStationAllowedValues, SimpleLists) {
  const std::string r0 = "WiFi.radios.[0].";
  const std::string any = "WiFi.radios.[*].";
  // Many rows come in pairs that differ in a single input, so a failure points at the condition
  // behind it. For example, bsGS gives {1, 5, 7} with bs8M = 6, but {1, 7} with 0x80007, whose low
  // half is 7.
  RunCases({
      {"SUFq with updates", "SUFq", "ChUp", {}, false, 0, {86400, 604800, 2592000}},
      {"SUFq without", "SUFq", "", {}, false, 0, {}},
      {"syWV", "syWV", "", {}, false, 0, {1, 3, 102, 104, 105, 106, 107, 108, 109, 113, 114, 115, 116, 117, 118, 119, 120}},
      {"syRe without limits", "syRe", "", {}, false, 0, {0}},
      {"slvl", "slvl", "SysL", {}, false, 0, {0, 1, 2, 3, 4, 5, 6, 7}},
      {"slvl without SysL", "slvl", "", {}, false, kMXPStatus_NoDHCPReservations, {}},
      {"raPo", "WiFi.radios.[0].raPo", "TxPw", {}, false, 0, {10, 25, 50, 100}},
      {"raPo fixed", "WiFi.radios.[0].raPo", "", {}, false, 0, {100}},
      {"raSt", "WiFi.radios.[0].raSt", "BSTADisW", {}, false, 0, {0, 1, 3}},
      {"waCV", "waCV", "", {}, false, 0, {768, 1024}},
      {"waCV all", "waCV", "", {}, true, 0, {768, 1024, 2304}},
      {"waIn hw01 bit 0 set", "waIn", "", {{"hw01", 1}}, false, 0, {16}},
      {"waIn hw01 bit 0 clear", "waIn", "", {{"hw01", 2}}, false, 0, {16, 4}},
      {"waSD", "waSD", "SDuWgigEDisE", {}, false, 0, {0, 2, 3, 5, 6, 9, 15}},
      {"6cfg", "6cfg", "ip6Nip6Gi6NR", {}, false, 0, {0, kDiv, 1, 3, 5}},
      {"moID", "moID", "", {}, false, 0, {30, 60, 120, 300, 600, 900, 1200, 1800, kDiv, 0}},
      {"pdMC", "pdMC", "", {}, false, 0, {900, 1800, 3600, 7200, 14400, 28800, kDiv, 0}},
      {"bsWM", "bsWM", "", {}, false, 0, {0, kDiv, 1, 2, 3}},
      {"raKT", "dhLe", "", {}, false, 0, {3600, 7200, 14400, 28800, 43200, 86400, 604800, 2592000, 31536000}},
      {"bsTP hw01 bit 0 clear", "bsTP", "", {{"hw01", 0}}, false, 0, {1, 2}},
      {"moMP hw01 bit 0 set", "moMP", "", {{"hw01", 1}}, false, 0, {}},
      {"leAc without LEDC", "leAc", "", {}, false, 0, {}},
      {"bsNP", "bsNP", "NTP-", {}, false, 0, {1, 2, 3}},
      {"bsAT with access list", "bsAT", "tACL", {}, false, 0, {0, 3}},
      {"bsAT all", "bsAT", "", {}, true, 0, {0, 1, 2}},
      {"bsIC router", "bsIC", "", {{"WiFi.radios.[0].bsNM", 3}}, false, 0, {6, 7, 2}},
      {"bsIC client", "bsIC", "", {{"WiFi.radios.[0].bsNM", 1}}, false, 0, {6, 7}},
      {"bsRM guest on", "bsRM", "GstN", {{"WiFi.radios.[0].bsNM", 0}}, false, 0, {0, 3},
       {{{"raMd", 3}, {"bsGE", 1}}}},
      {"bsRM all", "bsRM", "", {{"WiFi.radios.[0].bsNM", 1}}, true, 0, {0, 1, 2, 3}},
      {"bsNM family 10", "bsNM", "BSTADWDSDisW", {{"syWV", 115}}, false, 0, {0, 1, 20, kDiv, 3}},
      {"bsNM all", "bsNM", "BSTAWDS-", {{"syWV", 120}}, true, 0, {0, 10, 1}},
      {"bsNM family 7", "bsNM", "BSTAWDS-", {{"syWV", 120}}, false, 0, {0}},
      {"bsGS", "bsGS", "", {{"WiFi.radios.[0].bs8M", 6}}, false, 0, {1, 5, 7}},
      {"bsGS n only", "bsGS", "", {{"WiFi.radios.[0].bs8M", 0x80007}}, false, 0, {1, 7}},
      {"bsGS noMM", "bsGS", "noMM", {}, false, 0, {1, 7}},
      {"bs6M client", "bs6M", "", {{"WiFi.radios.[0].bsNM", 1}}, false, 0, {2}},
      {"bs6M PPPoE", "bs6M", "", {{"bsIC", 2}}, false, 0, {1}},
      {"bs6M PPPoE all", "bs6M", "", {{"bsIC", 2}}, true, 0, {0, 1}},
      {"bsMu dual band", "WiFi.radios.[0].bsMu", "sbDB", {}, false, 0, {1000, 2000, 3000}},
      {"bsMu rates", "WiFi.radios.[0].bsMu", "MCRt", {}, false, 0, {1, 2, 85, 17, 6, 9, 18, 24, 36}},
      {"bsMu without rates", "WiFi.radios.[0].bsMu", "", {{"syWV", 120}}, false, 0, {}},
      {"bsCC", "bsCC", "", {}, false, 0, [] {
         // 37 comes first and is followed by 1 to 36, which makes 37 elements; the order is part
         // of the check.
         std::vector<int64_t> v{37};
         for (int i = 1; i <= 36; ++i) v.push_back(i);
         return v;
       }()},
  });
  (void)r0;
  (void)any;
}

TEST(BaseStationAllowedValues, RegionsAndFeatureGates) {
  auto model = MakeModel("", {{{"raMd", 3}}}, {});
  ValuePtr limits;
  // The arguments fill the four entries in order, so 9 belongs to a proper region entry that
  // stands after the one without a region. A builder that merely skipped the odd entry would
  // return {1, 4, 9}.
  ASSERT_EQ(CFCreateWithFormat(&limits, "{regions=[{region=%i}{region=%i}{other=%i}{region=%i}]}", 1, 4, 0, 9), 0);
  ASSERT_EQ(model->SetPropertyForCode(MXPCode("syLR"), limits.get(), kOriginal), 0);
  wb::Ref<wb::Array> list;
  ASSERT_EQ(AllowedValues_syRe(model.get(), "syRe", &list, false), 0);
  EXPECT_EQ(Numbers(list.get()), (std::vector<int64_t>{1, 4}));  // an entry without "region" ends the list
  ASSERT_EQ(CFCreateWithFormat(&limits, "{other=%i}", 1), 0);
  ASSERT_EQ(model->SetPropertyForCode(MXPCode("syLR"), limits.get(), kOriginal), 0);
  // The list still holds {1, 4} from the call above, so the null check that follows shows that a
  // failure clears the caller's array. This differs from a missing feature, which returns 0 and
  // leaves it alone.
  EXPECT_EQ(AllowedValues_syRe(model.get(), "syRe", &list, false), kMXPStatus_Absent);
  EXPECT_FALSE(list);

  // A missing feature leaves the caller's out argument as it was.
  wb::Ref<wb::Array> untouched = wb::Array::create();
  EXPECT_EQ(AllowedValues_waSD(model.get(), "waSD", &untouched, false), 0);
  EXPECT_EQ(AllowedValues_6cfg(model.get(), "6cfg", &untouched, false), 0);
  EXPECT_TRUE(untouched);
  // The model also lacks the stored inputs of bsSM, which gives kMXPStatus_Absent in
  // SecurityModes, so this status shows that the out argument is checked first.
  EXPECT_EQ(AllowedValues_bsSM(model.get(), "bsSM", nullptr, false), kMXPStatus_MissingOrWrongType);

  ASSERT_EQ(AllowedValues_bsTZ(model.get(), "bsTZ", &list, false), 0);
  // Stops the test on a wrong count, since the lines below read elements 0 and 43.
  ASSERT_EQ(list->count(), 44u);
  EXPECT_EQ(list->at(0)->asString()->str(), "Pacific/Pago_Pago");
  EXPECT_EQ(list->at(43)->asString()->str(), "Asia/Kamchatka");
  ASSERT_EQ(AllowedValues_bsTZ(model.get(), "bsTZ", &list, true), 0);
  EXPECT_GT(list->count(), 44u);
}

// Builds limits for one region, numbered 1. In the format a key follows straight after the
// two-character %i or %b, so the digits that begin 80211n_5GHz belong to the key and are not part
// of the specifier. Without channels5 the format has no place for the last argument, 36, and a
// variadic call lets it go unread.
ValuePtr Limits(bool n24, bool n5, bool channels5) {
  ValuePtr limits;
  const char* format = channels5 ? "{regions=[{region=%i80211n_2_4GHz=%b80211n_5GHz=%b5GHz_channels=[%i]}]}"
                                 : "{regions=[{region=%i80211n_2_4GHz=%b80211n_5GHz=%b}]}";
  EXPECT_EQ(CFCreateWithFormat(&limits, format, 1, n24 ? 1 : 0, n5 ? 1 : 0, 36), 0);
  return limits;
}

const Radios kDualBand = {{{"phymodes", 0x30}, {"wdFl", 0}}, {{"phymodes", 0x0E}, {"wdFl", 0}}};
// Differs from kDualBand only in wdFl on radio 1, so a changed list comes from that flag alone.
const Radios kDualBandWDS = {{{"phymodes", 0x30}, {"wdFl", 0}}, {{"phymodes", 0x0E}, {"wdFl", 1}}};

TEST(BaseStationAllowedValues, RadioModes) {
  const char* r0 = "WiFi.radios.[0].raMd";
  // On a dual-band device one number can hold both modes, with the 5 GHz mode in the upper 16 bits
  // and the 2.4 GHz mode in the lower. The no8M rows show it: all radios give 0xa0006, radio 0
  // alone gives 10 and radio 1 alone gives 6. Asking for all radios with sbDB needs two radios, so
  // the row with the default single one fails.
  RunCases({
      {"11n", r0, "802n", {}, false, 0, {6, 7, kDiv, 5, 8}},
      {"11n all", r0, "802nRaMS802a", {}, true, 0, {6, 7, kDiv, 5, 8, kDiv, 1, 2, 3, 4}},
      {"11n with WDS", r0, "802n", {}, false, 0, {6}, {{{"wdFl", 1}}}},
      {"legacy", r0, "RaMS802a", {}, false, 0, {1, 2, 3}},
      {"11ac", r0, "802n11ac", {}, false, 0, {6, 7, kDiv, 5, 8, 10}},
      {"5 GHz radio of a dual-band device", r0, "sbDB802n", {}, false, 0, {5, 8}, kDualBand},
      {"all radios need two", "WiFi.radios.[*].raMd", "sbDB802n", {}, false, kMXPStatus_MissingOrWrongType, {}},
      {"dual band, no 5 GHz limits", "WiFi.radios.[*].bs8M", "sbDB", {}, false, 0, {6, 7}, kDualBand},
      {"dual band all", "WiFi.radios.[*].bs8M", "sbDB", {}, true, 0, {6, 7, 1, 2, 3}, kDualBand},
      {"no8M without 11ac", r0, "no8M", {}, false, 0, {}},
      {"no8M all radios", "WiFi.radios.[*].raMd", "no8M11ac", {}, false, 0, {0xa0006}},
      {"no8M 5 GHz radio", "WiFi.radios.[0].raMd", "no8M11acsbDB", {}, false, 0, {10}, kDualBand},
      {"no8M 2.4 GHz radio", "WiFi.radios.[1].raMd", "no8M11acsbDB", {}, false, 0, {6}, kDualBand},
  });
  // Compare with the "11n" row: with n not permitted at 2.4 GHz, 6, 7 and the divider after them
  // drop out and {5, 8} is left.
  RunCases({{"region without 11n at 2.4 GHz", r0, "802nwiPL", {}, false, 0, {5, 8}}}, Limits(false, true, true));
  RunCases({{"dual band 11ac", "WiFi.radios.[*].bs8M", "sbDBwiPL11ac", {}, false, 0,
             {0xa0006, kDiv, 0xa0007, 0xa0002, 0xa0003, 0xa0001}, kDualBand}},
           Limits(true, true, true));
  RunCases({{"dual band all with WDS", "WiFi.radios.[*].bs8M", "sbDBwiPL", {}, true, 0,
             {0x50006, kDiv, 0x50002, 0x40002, kDiv, 0x50001, 0x50003, kDiv, 0x40006, 0x40001, 0x40003, kDiv, 0x80006,
              0x80002, 0x80001},
             kDualBandWDS}},
           Limits(true, true, true));
  // With n permitted at 5 GHz only, the values are plain modes with an empty upper half, not
  // pairs.
  RunCases({{"dual band 5 GHz only", "WiFi.radios.[*].bs8M", "sbDBwiPL", {}, false, 0, {8, 5, 4}, kDualBand}},
           Limits(false, true, true));
  // With n permitted in neither band there is nothing to offer, so the case expects a failure
  // status and no array, as for slvl without SysL.
  RunCases({{"dual band, neither band", "WiFi.radios.[*].bs8M", "sbDBwiPL", {}, false,
             kMXPStatus_NoDHCPReservations, {}, kDualBand}},
           Limits(false, true, false));
}

TEST(BaseStationAllowedValues, SecurityModes) {
  const char* path = "WiFi.radios.[0].bsSM";
  // Supplies the inputs that decide the security list. syWV must stay the last element, because
  // the next helper changes it through back().
  auto radio = [](int64_t mode, int64_t station, int64_t wds) {
    return std::vector<Setting>{{"WiFi.radios.[0].bs8M", mode}, {"WiFi.radios.[0].raSt", station},
                                {"WiFi.radios.[0].wdFl", wds}, {"syWV", 120}};
  };
  // The same inputs with syWV 104 in place of 120, so that rows can differ in the product alone.
  auto old = [&](int64_t mode, int64_t station, int64_t wds) {
    auto s = radio(mode, station, wds);
    s.back().value = 104;
    return s;
  };
  // Works on its own copy of the settings and appends to it. After this the last element is no
  // longer syWV, so it has to be applied outside old(), as in withDWDS(old(6, 1, 0)).
  auto withDWDS = [&](std::vector<Setting> s) {
    s.push_back({"WiFi.radios.[0].dWDS", 1});
    return s;
  };
  // Rows are best read against each other. Modes 7 and 8 give short lists without a divider, and
  // WDS removes 12 from them. Mode 0x50006 is handled as mixed n, like 6. On the older product, a
  // client with dynamic WDS is left with {1, kDiv, 5, 7}, without the 2, 3, 8, 10 and 12 of the
  // plain client row.
  RunCases({
      {"n only", path, "", radio(7, 0, 0), false, 0, {1, 7, 12}},
      {"n only with WDS", path, "", radio(8, 0, 1), false, 0, {1, 7}},
      {"mixed n", path, "TSN-", radio(6, 0, 0), false, 0, {1, kDiv, 5, 7, kDiv, 10, 12}},
      {"mixed n, older product, client", path, "EnStTSN-grWD", old(6, 1, 0), false, 0,
       {1, kDiv, 2, 3, 8, kDiv, 5, 7, kDiv, 10, 12}},
      {"mixed n, older product", path, "TSN-", old(0x50006, 0, 0), false, 0, {1, kDiv, 8, kDiv, 5, 7, kDiv, 10, 12}},
      {"mixed n, dynamic WDS client", path, "DWDSTSN-EnSt", withDWDS(old(6, 1, 0)), false, 0, {1, kDiv, 5, 7}},
      {"legacy, all", path, "AES-noMM", radio(1, 0, 0), true, 0, {1, kDiv, 2, 3, kDiv, 6, 7, kDiv, 11, 12}},
      {"legacy, client without EnSt", path, "AES-", radio(1, 1, 0), false, 0, {1, kDiv, 5, 7}},
      {"legacy without AES", path, "WPA-", radio(3, 1, 0), false, 0, {1, 4}},
      {"legacy without AES, older", path, "WPA-EnSt", old(3, 0, 0), false, 0, {1, kDiv, 2, 3, 4, 9}},
      {"legacy, no WPA", path, "", radio(3, 0, 0), false, 0, {1}},
      {"missing input", path, "", {}, false, kMXPStatus_Absent, {}, {{{"raMd", 3}}}},
  });
}

}  // namespace
