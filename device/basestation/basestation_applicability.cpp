// Whether a setting applies to the device's current configuration: the
// settings panes hide, and the validators skip, settings that do not.
#include "device/basestation/basestation.h"
#include "device/basestation/basestation_internal.h"
#include "device/bsref/bs_radios.h"
#include "device/mxp/mxp_product_table.h"
#include "device/properties/property_info.h"

#include <string>
#include <string_view>
#include <unordered_map>

namespace {

// The configuration the rules look at, read afresh for every question.
struct ApplicabilityConfig {
  bool dualBand = false;  // feature sbDB
  bool guestFeature = false;  // GstN
  bool guestOnRelay = false;  // GNEx
  bool accessList = false;  // tACL
  bool ipv6 = false;  // ip6F
  int32_t connection = 0;  // IC: bsIC
  int32_t networkMode = 0;  // NM: bsNM
  int32_t radioMode = 0;  // M8: bs8M
  int32_t securityMode = 0;  // SM: bsSM
  bool guestEnabled = false;  // GE
  // 1 is also the fallback when bsGS cannot be read, and it is the value for which bsGP does not
  // apply.
  int32_t guestSecurity = 1;  // GS
  bool nat = false;  // NA: raNA
  bool dhcp = false;  // DS: raDS
  bool fileSharing = false;  // FS: bsFS
  bool remoteAccess = false;  // RR: auRR
  bool pppoeStayOn = false;  // PC: peSC
  bool remoteFiles = false;  // RF: bsRF
  // 2 matches neither the fssp rule, which wants 1, nor the usrd rule, which wants 0, so it serves
  // as the neutral value while file sharing is off.
  int32_t fileMode = 2;  // FM: bsFM
  int32_t ipv6Mode = 0;  // C6: 6cfg
  bool ipv6Automatic = false;  // A6: 6aut
  bool ipv6Firewall = false;  // S6: 6sfw
  bool webAccess = false;  // WB: wbEn
  int32_t accessType = 0;  // AT: bsAT

  bool nm0() const { return networkMode == 0 || networkMode == 10; }
  // True for modes 9 to 12 with one comparison. Mode 12 gives 3, mode 13 gives 4 and fails, and a
  // mode below 9 turns negative, which the cast makes a very large number.
  bool enterprise() const { return static_cast<uint32_t>(securityMode - 9) < 4; }
  bool fiveGHzNClass() const {
    if (dualBand) {
      // The upper half holds the 5 GHz radio's mode. Clearing bit 1 lets one comparison accept
      // both 8 and 10, so 0xa0006 has upper = 10 and passes, while 0x40002 has upper = 4 and does
      // not.
      const uint32_t upper = static_cast<uint32_t>(radioMode) >> 16;
      return upper == 5 || (upper & ~2u) == 8;
    }
    return radioMode == 5 || radioMode == 8 || radioMode == 10;
  }
};

// Reads the configuration; false when a value that must be read is not.
class ConfigReader {
 public:
  // Keeps a reference to the model, so a reader must not outlive it.
  ConfigReader(BaseStation& model, std::string prefix) : m_model(model), m_prefix(std::move(prefix)) {}

  // Only kMXPStatus_NoError counts as read. A caller that carries on after false has to put its
  // own default back into *out.
  bool Int(const char (&code)[5], int32_t* out) { return m_model.GetPropertyInt(Path(code).c_str(), out, eWhichValue_Current) == kMXPStatus_NoError; }
  bool Bool(const char (&code)[5], bool* out) { return m_model.GetPropertyBool(Path(code).c_str(), out, eWhichValue_Current) == kMXPStatus_NoError; }

 private:
  std::string Path(const char (&code)[5]) const {
    // Settings that belong to a radio are looked up under the prefix and the others by their bare
    // code, so one rule set can answer for any radio.
    return BaseStation::IsRadioSettingCode(MXPCode(code)) ? m_prefix + code : std::string(code);
  }

  BaseStation& m_model;
  std::string m_prefix;
};

// Fills *c, stopping at the first required value that cannot be read. On false the structure is
// only partly filled and must not be given to a rule. A new required read here affects all
// settings with a rule, because SettingApplies then answers true for each of them on a device that
// lacks the value.
bool _ReadConfig(BaseStation& model, const std::string& prefix, ApplicabilityConfig* c) {
  c->dualBand = model.HasFeature(MXPCode("sbDB"));
  c->guestFeature = model.HasFeature(MXPCode("GstN"));
  c->guestOnRelay = model.HasFeature(MXPCode("GNEx"));
  c->accessList = model.HasFeature(MXPCode("tACL"));
  c->ipv6 = model.HasFeature(MXPCode("ip6F"));
  ConfigReader read(model, prefix);
  if (!read.Int("bsIC", &c->connection) || !read.Int("bsNM", &c->networkMode) || !read.Int("bs8M", &c->radioMode) ||
      !read.Int("bsSM", &c->securityMode)) {
    return false;
  }
  c->guestEnabled = model.IsGuestNetworkEnabled();
  c->guestSecurity = 1;
  // The one read whose failure is tolerated: the guest network then counts as having security mode
  // 1, and the rest of the configuration stays usable.
  if (c->guestEnabled && !read.Int("bsGS", &c->guestSecurity)) c->guestSecurity = 1;
  int32_t natFlags = 0;
  if (!read.Bool("raNA", &c->nat) || !read.Int("naFl", &natFlags) || !read.Bool("raDS", &c->dhcp) ||
      !read.Bool("bsFS", &c->fileSharing) || !read.Bool("auRR", &c->remoteAccess) ||
      !read.Bool("peSC", &c->pppoeStayOn)) {
    return false;
  }
  // These two are read only while file sharing is on, so a device that does not hold them can
  // still answer for its other settings.
  if (c->fileSharing) {
    if (!read.Bool("bsRF", &c->remoteFiles) || !read.Int("bsFM", &c->fileMode)) return false;
  } else {
    c->remoteFiles = false;
    c->fileMode = 2;
  }
  if (c->ipv6) {
    if (!read.Int("6cfg", &c->ipv6Mode) || !read.Bool("6aut", &c->ipv6Automatic) ||
        !read.Bool("6sfw", &c->ipv6Firewall)) {
      return false;
    }
  } else {
    // Mode 0 is enough to turn off the IPv6 rules, since they test the mode before they look at
    // ipv6Automatic or ipv6Firewall.
    c->ipv6Mode = 0;
  }
  return read.Bool("wbEn", &c->webAccess) && read.Int("bsAT", &c->accessType);
}

using Rule = bool (*)(BaseStation& model, const ApplicabilityConfig& c);

// The array reference accepts only a literal of exactly four characters plus its terminator, so a
// code of the wrong length does not compile.
bool _Has(BaseStation& model, const char (&feature)[5]) { return model.HasFeature(MXPCode(feature)); }

// Modes 1 and 20 rule these settings out and other modes except 3 allow them. In mode 3 the
// product decides: they apply unless it has exactly one Ethernet port, and also when the product
// number cannot be read.
bool _RouterModeApplies(BaseStation& model, const ApplicabilityConfig& c) {
  if (c.networkMode == 1 || c.networkMode == 20) return false;
  if (c.networkMode != 3) return true;
  int32_t product = 0;
  if (model.GetPropertyIntForCode(MXPCode("syWV"), &product, eWhichValue_Current) != kMXPStatus_NoError) return true;
  return MXPProduct_GetEthernetPortCount(static_cast<uint32_t>(product)) != 1;
}

bool _RoamingApplies(BaseStation& model, const ApplicabilityConfig& c) {
  if (!c.nm0()) return false;
  const auto modes = static_cast<uint32_t>(c.radioMode);
  // Each band needs its own feature, and one matching pair is enough. A mode covering both bands
  // on a device with just RRFG still applies, through 5 GHz.
  return (BSPhyModeIncludes24GHz(modes) && _Has(model, "RaRo")) || (BSPhyModeIncludes5GHz(modes) && _Has(model, "RRFG"));
}

// The rules are plain function pointers, so a lambda in the table cannot capture; whatever it
// needs must come from the model or the configuration.
struct RuleRow {
  std::string_view codes;  // four characters each, separated by spaces
  Rule applies;
};

// The rule of each setting whose applicability depends on the configuration.
const RuleRow kRules[] = {
    {"dWDS bsRC bsGK bsMu raKT raMu raPo", [](BaseStation&, const ApplicabilityConfig& c) { return c.nm0(); }},
    {"bs5N bs5S raCl syRe", [](BaseStation&, const ApplicabilityConfig& c) { return c.nm0() || c.networkMode == 20; }},
    {"bsSM raNm", [](BaseStation&, const ApplicabilityConfig& c) { return c.networkMode != 3; }},
    {"bsAT", [](BaseStation&, const ApplicabilityConfig& c) { return c.networkMode != 1; }},
    {"bs8M raMd", [](BaseStation& m, const ApplicabilityConfig& c) { return c.nm0() && !_Has(m, "no8M"); }},
    {"bsRM raDS raNA", _RouterModeApplies},
    {"bsrT bsP1 bsP2 raAu raCi raFl raF2 raI1 raI2 raS2 raSe raU2",
     [](BaseStation&, const ApplicabilityConfig& c) { return c.accessType == 2 || c.enterprise(); }},
    {"bsSK",
     [](BaseStation&, const ApplicabilityConfig& c) {
       // Besides mode 1, the modes 9 to 12 are excluded: with mode 7 this setting applies, while
       // with mode 10 it gives way to the row above, which holds for those modes.
       return c.securityMode != 1 && c.networkMode != 3 && !c.enterprise();
     }},
    {"bsPC peAC pePW peSC peSN peUN", [](BaseStation&, const ApplicabilityConfig& c) { return c.connection == 2; }},
    {"peID", [](BaseStation&, const ApplicabilityConfig& c) { return c.connection == 2 && !c.pppoeStayOn; }},
    {"waCD", [](BaseStation&, const ApplicabilityConfig& c) { return c.connection != 2 && c.connection != 7; }},
    {"bsSW bsWC bsWU bsRP fire laIP nDMZ naFl waSD", [](BaseStation&, const ApplicabilityConfig& c) { return c.nat; }},
    {"bsRF", [](BaseStation&, const ApplicabilityConfig& c) { return c.nat && c.fileSharing; }},
    {"aWan", [](BaseStation&, const ApplicabilityConfig& c) { return c.remoteAccess && c.nat; }},
    {"auNN auNP", [](BaseStation&, const ApplicabilityConfig& c) { return c.remoteAccess; }},
    {"DRes dh95 dhBg dhEn dhLe dhMg", [](BaseStation&, const ApplicabilityConfig& c) { return c.dhcp; }},
    {"bsGD gnBg gnEn", [](BaseStation&, const ApplicabilityConfig& c) { return c.guestEnabled && c.dhcp; }},
    {"bsGN bsGS", [](BaseStation&, const ApplicabilityConfig& c) { return c.guestEnabled; }},
    {"bsGP", [](BaseStation&, const ApplicabilityConfig& c) { return c.guestEnabled && c.guestSecurity != 1; }},
    {"SMBs SMBw bsGA", [](BaseStation&, const ApplicabilityConfig& c) { return c.fileSharing; }},
    {"fssp", [](BaseStation&, const ApplicabilityConfig& c) { return c.fileSharing && c.fileMode == 1; }},
    {"usrd", [](BaseStation&, const ApplicabilityConfig& c) { return c.fileSharing && c.fileMode == 0; }},
    {"bsWF", [](BaseStation&, const ApplicabilityConfig& c) { return c.remoteFiles; }},
    {"wbHN wbHP wbHU wbRD wbRP wbRU", [](BaseStation&, const ApplicabilityConfig& c) { return c.webAccess; }},
    {"wbEn", [](BaseStation& m, const ApplicabilityConfig&) { return _Has(m, "wHLN"); }},
    {"awce wcgs wcgu", [](BaseStation& m, const ApplicabilityConfig&) { return _Has(m, "awic"); }},
    {"stat sttE", [](BaseStation& m, const ApplicabilityConfig&) { return _Has(m, "AnSt"); }},
    {"IGMP", [](BaseStation& m, const ApplicabilityConfig&) { return _Has(m, "IGMP"); }},
    {"pmTa", [](BaseStation& m, const ApplicabilityConfig& c) { return !_Has(m, "FrWl") && c.nat; }},
    {"mxTa",
     [](BaseStation&, const ApplicabilityConfig& c) {
       // Cannot hold together with the tACL rule below, which needs the access list feature that
       // this one forbids.
       return c.accessType == 1 && !c.accessList && c.networkMode != 1;
     }},
    {"tACL",
     [](BaseStation&, const ApplicabilityConfig& c) { return c.accessList && c.accessType == 3 && c.networkMode != 1; }},
    {"raWC",
     [](BaseStation& m, const ApplicabilityConfig& c) {
       // Asks the model about the region last, after the cheaper tests on values already read.
       return c.nm0() && c.fiveGHzNClass() && m.IsAllowedInRegion("ht40_5GHz");
     }},
    {"raRo", _RoamingApplies},
    {"bsGE",
     [](BaseStation&, const ApplicabilityConfig& c) {
       // In modes 0 and 10 NAT and DHCP must be both on or both off; NAT on with DHCP off rules
       // the guest network out. Mode 20 ignores that pair and needs GNEx instead.
       return c.guestFeature && ((c.nm0() && c.nat == c.dhcp) || (c.networkMode == 20 && c.guestOnRelay));
     }},
    {"6Wgw 6aut bs6M", [](BaseStation&, const ApplicabilityConfig& c) { return c.ipv6Mode != 0; }},
    {"6Wad bs6A", [](BaseStation&, const ApplicabilityConfig& c) { return c.ipv6Mode != 0 && !c.ipv6Automatic; }},
    {"bsCA", [](BaseStation&, const ApplicabilityConfig& c) { return c.ipv6Mode != 0 && c.ipv6Automatic; }},
    {"6Lad 6sfw", [](BaseStation&, const ApplicabilityConfig& c) { return c.ipv6Mode == 3 || c.ipv6Mode == 5; }},
    {"6fwl 6sec 6trd",
     [](BaseStation&, const ApplicabilityConfig& c) { return (c.ipv6Mode == 3 || c.ipv6Mode == 5) && c.ipv6Firewall; }},
    {"bsCP",
     [](BaseStation&, const ApplicabilityConfig& c) { return (c.ipv6Mode == 3 || c.ipv6Mode == 5) && c.ipv6Automatic; }},
    {"bs6P",
     [](BaseStation&, const ApplicabilityConfig& c) { return (c.ipv6Mode == 3 || c.ipv6Mode == 5) && !c.ipv6Automatic; }},
    {"6Wte", [](BaseStation&, const ApplicabilityConfig& c) { return c.ipv6Mode == 3 && !c.ipv6Automatic; }},
    {"6Wfx",
     [](BaseStation&, const ApplicabilityConfig& c) { return (c.ipv6Mode == 1 || c.ipv6Mode == 5) && !c.ipv6Automatic; }},
    {"bs6S",
     [](BaseStation& m, const ApplicabilityConfig& c) {
       // Client mode is asked of the model rather than worked out from networkMode, so this rule
       // uses the model argument that most others ignore.
       return (c.ipv6Mode == 1 || c.ipv6Mode == 5) && !m.IsWirelessClientMode();
     }},
    {"bsFE",
     [](BaseStation&, const ApplicabilityConfig& c) {
       // Either kind of filtering is enough: NAT alone, or the IPv6 firewall, which counts only in
       // modes 3 and 5.
       return c.nat || ((c.ipv6Mode == 3 || c.ipv6Mode == 5) && c.ipv6Firewall);
     }},
};

// Built on first use and kept for the life of the program; C++ makes the initialization of a local
// static safe between threads.
const std::unordered_map<MXPPropertyCode, Rule>& _RuleMap() {
  static const std::unordered_map<MXPPropertyCode, Rule> map = [] {
    std::unordered_map<MXPPropertyCode, Rule> out;
    for (const RuleRow& row : kRules) {
      // Steps by five, four characters and one space, so a double space in a row would misalign
      // the codes after it. The last code needs no space: a row of 19 characters is read at 0, 5,
      // 10 and 15. emplace keeps the first rule for a code, so repeating a code in a later row has
      // no effect.
      for (size_t at = 0; at + 4 <= row.codes.size(); at += 5) out.emplace(BSCodeFromText(row.codes.substr(at, 4)), row.applies);
    }
    return out;
  }();
  return map;
}

// The radio prefix of a radio path ("WiFi.radios.[n]."), else the default radio's.
std::string _RadioPrefix(const char* path) {
  const std::string_view text(path);
  const std::string_view radios = "WiFi.radios.[";
  if (text.substr(0, radios.size()) == radios) {
    // For WiFi.radios.[1].raMd the bracket closes at position 14, and keeping 16 characters gives
    // "WiFi.radios.[1]." with its final dot, ready for a code to be appended. Whatever stands
    // between the brackets is kept, * included.
    const size_t end = text.find("].", radios.size());
    if (end != std::string_view::npos) return std::string(text.substr(0, end + 2));
  }
  // Also reached when a radio path has no closing bracket and dot.
  return BaseStation::RadioPathForIndex(-1);
}

}  // namespace

// In doubt the answer is true: a null path, a path without a code, a setting without a rule and a
// configuration that cannot be read all count as applying. False comes only from a missing
// required feature or from a rule that says no.
bool BaseStation::SettingApplies(const char* path) {
  if (!path) return true;
  const MXPPropertyCode code = CodeFromPath(path);
  if (code == 0) return true;
  // Held until the rule has answered, because the rule may ask the model again and should see the
  // same state as the configuration just read.
  Locker lock(*this);
  const PropertyInfo* row = PropertyInfoMap_Get().find(code);
  // Comes before the rules so that a setting the device does not support is turned down without
  // reading the configuration. A code with no row in the map skips this test and can still have a
  // rule.
  if (row && row->requiredFeature != 0 && !HasFeature(row->requiredFeature)) return false;
  const auto& rules = _RuleMap();
  const auto rule = rules.find(code);
  // Settings without a rule apply whatever the configuration holds, so the
  // configuration is read only for those with one.
  if (rule == rules.end()) return true;
  ApplicabilityConfig config;
  // An unreadable value leaves the setting visible rather than hiding it on incomplete
  // information.
  if (!_ReadConfig(*this, _RadioPrefix(path), &config)) return true;
  return rule->second(*this, config);
}
