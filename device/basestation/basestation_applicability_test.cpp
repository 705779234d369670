#include "device/basestation/basestation.h"

#include "core/values/cf_build_format.h"
#include "device/basestation/basestation_internal.h"
#include "device/properties/property_info.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using wb::ValuePtr;

constexpr int kOriginal = eWhichValue_Original;

struct Setting {
  const char* code;
  int64_t value;
};

const std::set<std::string> kBooleans = {"raNA", "raDS", "bsFS", "auRR", "peSC", "bsRF", "6aut", "6sfw", "wbEn", "bsGE"};

// Router mode, WPA2 personal on a 2.4 GHz 802.11n radio, NAT and DHCP on,
// disk sharing off, IPv6 mode 3 with its firewall, region 1 allowing wide
// 5 GHz channels. Derived codes are stored values here (raw access), so a
// case sets exactly the configuration it tests.
const std::vector<Setting> kBase = {
    {"bsIC", 6}, {"bsNM", 0}, {"bs8M", 6},  {"bsSM", 7},  {"bsGS", 1},  {"bsGE", 0}, {"bsAT", 1},
    {"raNA", 1}, {"naFl", 0}, {"raDS", 1},  {"bsFS", 0},  {"auRR", 0},  {"peSC", 0}, {"bsRF", 0},
    {"bsFM", 1}, {"6cfg", 3}, {"6aut", 0},  {"6sfw", 1},  {"wbEn", 0},  {"syWV", 120}, {"syRe", 1},
};

void Store(BaseStation& model, const Setting& s) {
  const std::string path = BaseStation::IsRadioSettingCode(BSCodeFromText(s.code))
                               ? BaseStation::RadioPathForIndex(0) + s.code
                               : std::string(s.code);
  ValuePtr value = kBooleans.count(s.code) ? wb::ValuePtr::retain(BSBooleanValue(s.value != 0))
                                           : wb::ValuePtr(wb::MakeNumber(s.value));
  EXPECT_EQ(model.SetPropertyCF(path.c_str(), value.get(), kOriginal), 0) << path;
}

std::unique_ptr<BaseStation> MakeModel(const std::string& features, const std::vector<Setting>& changes,
                                       bool withConnection = true) {
  auto model = std::make_unique<BaseStation>();
  EXPECT_EQ(model->SetPropertyForCode(MXPCode("feat"), wb::MakeData(features.data(), features.size()).get(), kOriginal),
            0);
  ValuePtr wifi, limits;
  EXPECT_EQ(CFCreateWithFormat(&wifi, "{radios=[{raMd=6}]}"), 0);
  EXPECT_EQ(model->SetPropertyForCode(MXPCode("WiFi"), wifi.get(), kOriginal), 0);
  EXPECT_EQ(CFCreateWithFormat(&limits, "{regions=[{region=%iht40_5GHz=%b}]}", 1, 1), 0);
  EXPECT_EQ(model->SetPropertyForCode(MXPCode("syLR"), limits.get(), kOriginal), 0);
  BaseStation::RawAccess raw(*model);
  for (const Setting& s : kBase) {
    if (withConnection || std::string(s.code) != "bsIC") Store(*model, s);
  }
  for (const Setting& s : changes) Store(*model, s);
  return model;
}

TEST(BaseStationApplicability, RuleTable) {
  struct Case {
    const char* path;
    const char* features;
    std::vector<Setting> changes;
    bool applies;
    bool withoutRequiredFeature = false;
  } cases[] = {
      // Security key: not for open, not for enterprise modes, not in bridge mode 3.
      {"bsSK", "GstNip6F", {{"bsSM", 0}}, true},
      {"bsSK", "GstNip6F", {{"bsSM", 1}}, false},
      {"bsSK", "GstNip6F", {{"bsSM", 9}}, false},
      {"bsSK", "GstNip6F", {{"bsSM", 12}}, false},
      {"bsSK", "GstNip6F", {{"bsSM", 13}}, true},
      {"WiFi.radios.[0].bsSK", "GstNip6F", {{"bsSM", 4}, {"bsNM", 3}}, false},
      // RADIUS settings with enterprise modes or access type 2.
      {"raAu", "GstNip6F", {}, false},
      {"raAu", "GstNip6F", {{"bsSM", 10}}, true},
      {"bsP2", "GstNip6F", {{"bsAT", 2}}, true},
      // Guest network.
      {"bsGP", "GstNip6F", {{"bsGS", 4}}, false},
      {"bsGP", "GstNip6F", {{"bsGE", 1}, {"bsGS", 1}}, false},
      {"bsGP", "GstNip6F", {{"bsGE", 1}, {"bsGS", 4}}, true},
      {"bsGN", "ip6F", {{"bsGE", 1}}, false, true},  // no guest feature
      {"bsGN", "GstN", {{"bsGE", 1}}, true},
      {"bsGE", "GstNip6F", {}, true},
      {"bsGE", "GstNip6F", {{"raDS", 0}}, false},
      {"bsGE", "GstNGNEx", {{"bsNM", 20}}, true},
      {"bsGE", "GstN", {{"bsNM", 20}}, false},
      // Roaming by the radio's bands.
      {"raRo", "GstN", {{"bs8M", 1}}, false, true},
      {"raRo", "RaRo", {{"bs8M", 1}}, true},
      {"raRo", "RaRo", {{"bs8M", 4}}, false},
      {"raRo", "RRFG", {{"bs8M", 4}}, true},
      {"raRo", "RaRo", {{"bs8M", 1}, {"bsNM", 1}}, false},
      {"raWC", "", {{"bs8M", 5}}, true},
      {"raWC", "", {{"bs8M", 6}}, false},
      {"raWC", "sbDB", {{"bs8M", 0xa0006}}, true},
      // Disk sharing.
      {"fssp", "", {{"bsFS", 1}, {"bsFM", 1}}, true},
      {"fssp", "", {{"bsFM", 1}}, false},
      {"usrd", "", {{"bsFS", 1}, {"bsFM", 0}}, true},
      {"bsWF", "", {{"bsFS", 1}, {"bsRF", 1}}, true},
      {"bsWF", "", {{"bsRF", 1}}, false},
      // Internet connection.
      {"peID", "", {{"bsIC", 2}}, true},
      {"peID", "", {{"bsIC", 2}, {"peSC", 1}}, false},
      {"bsPC", "", {}, false},
      {"waCD", "", {{"bsIC", 7}}, false},
      {"waCD", "", {}, true},
      // Network modes and the one-port product.
      {"bsRM", "", {{"bsNM", 3}, {"syWV", 102}}, false},
      {"bsRM", "", {{"bsNM", 3}}, true},
      {"bsRM", "", {{"bsNM", 1}}, false},
      {"bs8M", "no8M", {}, false},
      {"raMd", "", {{"bsNM", 10}}, true},
      {"bsAT", "", {{"bsNM", 1}}, false},
      {"bs5N", "", {{"bsNM", 20}}, true},
      {"dWDS", "", {{"bsNM", 20}}, false},
      // Access lists and port mapping.
      {"mxTa", "", {}, true},
      {"mxTa", "tACL", {}, false},
      {"tACL", "tACL", {{"bsAT", 3}}, true},
      {"pmTa", "", {}, true},
      {"pmTa", "FrWl", {}, false},
      {"bsSW", "", {{"raNA", 0}}, false},
      {"aWan", "", {{"auRR", 1}}, true},
      {"dhEn", "", {{"raDS", 0}}, false},
      // IPv6 modes.
      {"6Wte", "ip6F", {}, true},
      {"bsCA", "ip6F", {}, false},
      {"bsCP", "ip6F", {{"6aut", 1}}, true},
      {"6fwl", "ip6F", {{"6cfg", 5}}, true},
      {"6fwl", "ip6F", {{"6sfw", 0}}, false},
      {"6Wfx", "ip6F", {{"6cfg", 1}}, true},
      {"bs6S", "ip6F", {{"6cfg", 1}}, true},
      {"bs6S", "ip6F", {{"6cfg", 1}, {"bsNM", 1}}, false},  // wireless client
      {"6Wgw", "", {}, false},  // without the IPv6 feature the mode reads 0
      {"bsFE", "ip6F", {{"raNA", 0}}, true},
      {"bsFE", "ip6F", {{"raNA", 0}, {"6sfw", 0}}, false},
      // Feature-only rules and codes without a rule.
      {"wbHN", "", {{"wbEn", 1}}, true},
      {"wbHN", "", {}, false},
      {"IGMP", "IGMP", {}, true},
      {"awce", "", {}, false, true},
      {"bsGL", "", {}, true},
      {"syNm", "", {}, true},
      {"WiFi.band_pref", "", {}, true},
  };
  for (const auto& c : cases) {
    std::string trace = c.path;
    for (const auto& s : c.changes) trace += std::string(" ") + s.code + "=" + std::to_string(s.value);
    SCOPED_TRACE(trace + " [" + c.features + "]");
    auto model = MakeModel(c.features, c.changes);
    // The descriptor's own feature is there unless the case is about its absence.
    const PropertyInfo* row = PropertyInfoMap_Get().find(BaseStation::CodeFromPath(c.path));
    if (row && row->requiredFeature != 0 && !c.withoutRequiredFeature) model->AddFeature(row->requiredFeature);
    BaseStation::RawAccess raw(*model);
    EXPECT_EQ(model->SettingApplies(c.path), c.applies);
  }
}

TEST(BaseStationApplicability, RequiredFeatureAndUnreadableConfiguration) {
  // A setting whose descriptor names a feature the device lacks never applies.
  auto model = MakeModel("", {{"wbEn", 1}});
  BaseStation::RawAccess raw(*model);
  EXPECT_FALSE(model->SettingApplies("wbEn"));
  model->AddFeature(MXPCode("wHLN"));
  EXPECT_TRUE(model->SettingApplies("wbEn"));
  const PropertyInfo* row = PropertyInfoMap_Get().find(MXPCode("bsGE"));
  ASSERT_NE(row, nullptr);
  if (row->requiredFeature != 0) { EXPECT_FALSE(model->SettingApplies("bsGE")); }

  // Without a readable connection type the configuration is unknown: everything applies.
  auto unknown = MakeModel("GstNMSto", {{"bsSM", 1}, {"raNA", 0}}, false);
  BaseStation::RawAccess rawUnknown(*unknown);
  for (const char* code : {"bsSK", "bsSW", "peID", "bsGP", "fssp"}) EXPECT_TRUE(unknown->SettingApplies(code)) << code;
  EXPECT_FALSE(unknown->SettingApplies("wbEn"));  // the feature rule still holds
}

}  // namespace
