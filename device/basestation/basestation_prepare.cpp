// Settling a device's differences once its settings are read: product
// family, capability list ("feat"), the supported-code list, the modem version.
#include "device/basestation/basestation.h"

#include "device/basestation/basestation_internal.h"
#include "device/basestation/basestation_log.h"
#include "device/mxp/mxp_product_table.h"
#include "device/properties/property_info.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// The capability each bit of the feature word "fe01" stands for (0: none).
constexpr const char* kFeatureWordBits[32] = {
    "SAcC", "ReDI", "DMes", "NAOL", "NoMW", "AChS", "RaRo", "SDuW", "MCRt", "AltD", "AltI",
    "WPA-", "AES-", "SysL", "NTP-", "Prof", "BSTA", nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, "RaMS", "RadD", "USB-", "TxPw", "WDS-", "NPrA", "NDeH", "POE-",
};

// The condition under which UpdateSupportedCodes takes a code into the list. The rules that name a
// feature read it from SupportRule; the others leave that field at 0.
enum class Rule : uint8_t {
  Always,
  WithoutWiPL,            // the device keeps its radios as separate properties
  WithoutWiPLWithFeature, // ... and has the feature
  WithWiPL,
  ModemHardware,          // "hw01" bit 0 clear
  DialInHardware,         // "ReDI" and "hw01" bit 0 clear
  WithoutFeature,
  WithFeature,
};

struct SupportRule {
  MXPPropertyCode code;
  Rule rule;
  MXPPropertyCode feature;
};

// Turns a list of codes separated by spaces into one rule each. Entries are cut by length and not
// at the space, so each must be exactly four characters, as in "NTP-".
void _Add(std::vector<SupportRule>* rules, const char* codes, Rule rule, const char* feature = nullptr) {
  for (const char* p = codes; *p;) {
    while (*p == ' ') ++p;
    if (!*p) break;
    const MXPPropertyCode code = BSCodeFromText(std::string_view(p, 4));
    // With WithFeature and no feature named, a code depends on the feature of the same name:
    // "tACL" is supported when the device has tACL.
    const MXPPropertyCode needed = feature ? BSCodeFromText(feature) : (rule == Rule::WithFeature ? code : 0);
    rules->push_back({code, rule, needed});
    p += 4;
  }
}

// Builds the rules sorted by code, as the binary search in _FindRule needs. List a code only once:
// the search returns a single row, and the sort doesn't keep the order of equal codes.
std::vector<SupportRule> _BuildRules() {
  std::vector<SupportRule> r;
  _Add(&r,
       "srcv syNm syDN syPW syPR syCt syLo syVs syVr syFl syAM syWV sySN sySK syUT minS raLC raLF raMA raDS raNA "
       "raWB raPx raTr raSL raSR peSN peUN pePW peSC peAC peID peAO waCV waIn waD1 waD2 waD3 waC1 waC2 waC3 waIP "
       "waSM waRA waDC waDS waMA waDN waCD laIP laSM laMA dhBg dhEn dhSN dhLe dhSL naBg naEn naSN naRo pmPI pmPS "
       "pmPR snAF snLW snLL snRW snWW snRL snWL usbF seFl cver ctim LLnk WLnk PHYS isAC maAl lcVs WBVs lcVr lcmV "
       "lcMV auPr fe01 feat hw01 6CWa 6CWp 6CWg 6CLa 6NSa 6NSb 6CPa 6CPl",
       Rule::Always);
  _Add(&r,
       "raNm raCl raSk raWM raWE raCr raKT raCh ra1C raMd raSt mxEn raFl raI1 raTm raAu raAc raSe raRe raF2 raI2 "
       "raT2 raU2 raC2 raS2 raR2 raCi",
       Rule::WithoutWiPL);
  // Code first, then its feature: on a device without wiPL, raEA is taken only when WPA- is
  // present.
  const char* gated[][2] = {{"raEA", "WPA-"}, {"raRo", "RaRo"}, {"raCA", "AChS"}, {"raWC", "WdCh"},
                            {"raDe", "RadD"}, {"raMu", "MCRt"}, {"raPo", "TxPw"}, {"rTSN", "TSN-"},
                            {"wdFl", "WDS-"}, {"wdLs", "WDS-"}, {"dWDS", "DWDS"}, {"dwFl", "dwNC"}};
  for (const auto& g : gated) _Add(&r, g[0], Rule::WithoutWiPLWithFeature, g[1]);
  _Add(&r, "WiFi", Rule::WithWiPL);
  _Add(&r, "moPN moAP moUN moPW moID moDT moPD moAD moCC moCI moVs moMP moMF", Rule::ModemHardware);
  _Add(&r, "pdFl pdUN pdPW pdAR pdID pdMC", Rule::DialInHardware);
  _Add(&r, "waRO", Rule::WithoutFeature, "SySt");
  _Add(&r, "pmTa", Rule::WithoutFeature, "FrWl");
  _Add(&r, "mxTa", Rule::WithoutFeature, "tACL");
  _Add(&r, "dh95 DRes IGMP snCS suPR tACL 6pmp 6trd 6sec", Rule::WithFeature);
  // The left side may hold several codes that share the feature on the right: syRe and syLR both
  // need 802n.
  const char* others[][2] = {
      {"DynS", "nmUD"}, {"fire", "FrWl"}, {"syRe syLR", "802n"}, {"sySt syIg", "SySt"}, {"time timz", "RTCl"},
      {"usrd", "UsDb"}, {"sttE sttF stat", "AnSt"}, {"waNM", "NoMW"}, {"waSD", "SDuW"}, {"dhMg", "DMes"},
      {"gnBg gnEn gnSN gnRo gnLe gnMg gn95 trCo", "GstN"}, {"naFl", "NPMP"}, {"naAF", "NAOL"}, {"nDMZ", "NDeH"},
      {"ntSV", "NTP-"}, {"slCl slvl", "SysL"}, {"prnI prnR", "USB-"}, {"RUdv RUfl", "FUSB"},
      {"MaSt SMBw SMBs fssp", "MSto"}, {"deSt", "EraI"}, {"daSt", "ArcI"}, {"dmSt", "MgRt"}, {"IDNm", "IntD"},
      {"Prof maPr", "Prof"}, {"leAc", "LEDC"}, {"wsci", "WSC-"}, {"auNN auNP aWan auRR", "sOnc"}, {"auHE", "SC20"},
      {"6cfg 6aut 6Wad 6Wfx 6Wgw 6Wte 6Lfw 6Lad 6Lfx 6sfw 6PDa 6PDl", "ip6N"}, {"6fwl", "ip6F"},
      {"6NS1 6NS2", "i6G2"}, {"wbEn wbHN wbHU wbHP wbRD wbRU wbRP wbAC", "wHLN"}, {"nMbr", "nMBR"},
      {"SUEn SUFq SUSv", "ChUp"}, {"TPSt tpst", "TPSr"}, {"awce wcgu wcgs", "awic"}};
  for (const auto& o : others) _Add(&r, o[0], Rule::WithFeature, o[1]);
  std::sort(r.begin(), r.end(), [](const SupportRule& a, const SupportRule& b) { return a.code < b.code; });
  return r;
}

const SupportRule* _FindRule(MXPPropertyCode code) {
  // Built on the first call and never changed after that, so the pointers handed out stay valid. A
  // code without a rule gives null.
  static const std::vector<SupportRule> rules = _BuildRules();
  auto it = std::lower_bound(rules.begin(), rules.end(), code,
                             [](const SupportRule& rule, MXPPropertyCode c) { return rule.code < c; });
  return it != rules.end() && it->code == code ? &*it : nullptr;
}

}  // namespace

// The list is a run of four-byte codes. Stepping by 4 keeps a match from starting in the middle of
// an entry, and one to three bytes left at the end are ignored. Null data holds no feature.
bool BaseStation::FeatureDataContains(const wb::Data* feat, MXPPropertyCode code) {
  if (!feat) return false;
  for (size_t offset = 0; offset + 4 <= feat->size(); offset += 4) {
    if (BSCodeFromText(std::string_view(reinterpret_cast<const char*>(feat->bytes() + offset), 4)) == code) {
      return true;
    }
  }
  return false;
}

// Reads the original list, which is also the one AddFeature and RemoveFeature write, so a pending
// change to feat has no effect here. A list that is missing or unreadable means no feature.
// Callers such as AddFeature already hold the lock, so Locker has to allow nesting.
bool BaseStation::HasFeature(MXPPropertyCode capability) {
  Locker lock(*this);
  wb::Value* feat = nullptr;
  if (GetPropertyForCode(MXPCode("feat"), &feat, eWhichValue_Original) != kMXPStatus_NoError || !feat) return false;
  return FeatureDataContains(feat->asData(), capability);
}

void BaseStation::AddFeature(MXPPropertyCode capability) {
  Locker lock(*this);
  // Keeps a code from being listed twice and spares the rebuild of the supported codes when
  // nothing changes.
  if (HasFeature(capability)) return;
  wb::ValuePtr feat;
  if (GetPropertyForCodeLocked(MXPCode("feat"), &feat, eWhichValue_Current) != kMXPStatus_NoError || !feat) return;
  const wb::Data* data = feat->asData();
  if (!data) return;
  std::vector<uint8_t> bytes = data->vector();
  // High byte first, so that the four bytes spell the code: 0x41424344 is appended as "ABCD".
  for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<uint8_t>(capability >> shift));
  if (SetPropertyForCode(MXPCode("feat"), wb::Data::create(std::move(bytes)).get(), eWhichValue_Original) ==
      kMXPStatus_NoError) {
    // The rules depend on the features, so the list has to be rebuilt by force even though it is
    // already filled.
    UpdateSupportedCodes(true);
  }
}

void BaseStation::RemoveFeature(MXPPropertyCode capability) {
  Locker lock(*this);
  if (!HasFeature(capability)) return;
  wb::ValuePtr feat;
  if (GetPropertyForCodeLocked(MXPCode("feat"), &feat, eWhichValue_Current) != kMXPStatus_NoError || !feat) return;
  const wb::Data* data = feat->asData();
  if (!data) return;
  std::vector<uint8_t> bytes;
  for (size_t offset = 0; offset + 4 <= data->size(); offset += 4) {
    const uint8_t* entry = data->bytes() + offset;
    // Each entry but the removed code is copied, so duplicates of it go too, as do loose bytes
    // after the last full entry.
    if (BSCodeFromText(std::string_view(reinterpret_cast<const char*>(entry), 4)) != capability) {
      bytes.insert(bytes.end(), entry, entry + 4);
    }
  }
  if (SetPropertyForCode(MXPCode("feat"), wb::Data::create(std::move(bytes)).get(), eWhichValue_Original) ==
      kMXPStatus_NoError) {
    UpdateSupportedCodes(true);
  }
}

// Rebuilds the list of codes this device supports from its features and hw01. Without force, a
// list that already has entries is kept. If hw01 can't be read, the old list stays as it was.
void BaseStation::UpdateSupportedCodes(bool force) {
  Locker lock(*this);
  if (!force && !m_supportedCodes.empty()) return;
  int32_t hardware = 0;
  if (GetPropertyIntForCode(MXPCode("hw01"), &hardware, eWhichValue_Current) != kMXPStatus_NoError) return;
  const bool wiPL = HasFeature(MXPCode("wiPL"));
  const bool modemHardware = (hardware & 1) == 0;
  const bool dialIn = HasFeature(MXPCode("ReDI")) && modemHardware;
  std::vector<BSSupportedCode> codes;
  // The property table supplies the order, type and flags, while the rules only decide whether a
  // code is taken. A code in the table without a rule is left out.
  for (const MXPPropertyInfo& row : MXPPropertyTable()) {
    const SupportRule* rule = _FindRule(row.code);
    if (!rule) continue;
    bool applies = false;
    switch (rule->rule) {
      case Rule::Always: applies = true; break;
      case Rule::WithoutWiPL: applies = !wiPL; break;
      case Rule::WithoutWiPLWithFeature: applies = !wiPL && HasFeature(rule->feature); break;
      case Rule::WithWiPL: applies = wiPL; break;
      case Rule::ModemHardware: applies = modemHardware; break;
      case Rule::DialInHardware: applies = dialIn; break;
      case Rule::WithoutFeature: applies = !HasFeature(rule->feature); break;
      case Rule::WithFeature: applies = HasFeature(rule->feature); break;
    }
    if (applies) codes.push_back({row.code, row.type, row.flags});
  }
  m_supportedCodes = std::move(codes);
}

bool BaseStation::IsCapabilitySupported(MXPPropertyCode code) {
  Locker lock(*this);
  UpdateSupportedCodes(false);
  return std::any_of(m_supportedCodes.begin(), m_supportedCodes.end(),
                     [code](const BSSupportedCode& row) { return row.code == code; });
}

// The span points into m_supportedCodes and the lock ends with the call. A later rebuild, which
// AddFeature, RemoveFeature and Prepare can start, replaces that storage, so don't keep the span
// across them.
std::span<const BSSupportedCode> BaseStation::GetCapabilityList() {
  Locker lock(*this);
  UpdateSupportedCodes(false);
  return m_supportedCodes;
}

bool BaseStation::IsFeatureAvailableForCode(MXPPropertyCode code) {
  const PropertyInfo* row = PropertyInfoMap_Get().find(code);
  // A code that has no row, or whose row names no feature, counts as available.
  if (!row || row->requiredFeature == 0) return true;
  return HasFeature(row->requiredFeature);
}

// Lists the current value of feat, whereas HasFeature goes by the original one. On failure the
// caller gets an empty array, never null.
wb::Ref<wb::Array> BaseStation::CopyFeatureList() {
  Locker lock(*this);
  auto list = wb::Array::create();
  wb::Value* feat = nullptr;
  if (GetPropertyForCode(MXPCode("feat"), &feat, eWhichValue_Current) != kMXPStatus_NoError || !feat) return list;
  const wb::Data* data = feat->asData();
  for (size_t offset = 0; data && offset + 4 <= data->size(); offset += 4) {
    list->append(wb::MakeString(BSCodeText(
        BSCodeFromText(std::string_view(reinterpret_cast<const char*>(data->bytes() + offset), 4)))));
  }
  return list;
}

MXPStatus BaseStation::Prepare(bool full) {
  Locker lock(*this);
  MXPStatus status = _Prepare(full);
  if (status != kMXPStatus_NoError) WB_LOG(basestation_core, kLogLevelError, "### prepare: %d\n", status);
  return status;
}

// The order counts: the features are settled first, since the supported codes and the POE- and
// Prof checks depend on them. A run that isn't full stops after the supported codes and leaves the
// modem version and profiles alone. Prepare holds the lock and logs the error.
MXPStatus BaseStation::_Prepare(bool full) {
  int32_t value = 0;
  MXPStatus status = GetPropertyIntForCode(MXPCode("syWV"), &value, eWhichValue_Current);
  if (status != kMXPStatus_NoError) return status;
  const uint32_t productID = static_cast<uint32_t>(value);
  m_productFamily = MXPProduct_GetProductFamily(productID);
  if (m_productFamily == 0) {
    WB_LOG(basestation_core, kLogLevelWarning, "### no product family for product ID %d\n",
           static_cast<int>(productID));
  }

  status = GetPropertyIntForCode(MXPCode("fe01"), &value, eWhichValue_Current);
  if (status != kMXPStatus_NoError) return status;
  uint32_t features = static_cast<uint32_t>(value);
  // Low product IDs get these bits whatever fe01 says. In kFeatureWordBits they are bit 24,
  // "RaMS", and bits 26 to 30, "USB-" to "NDeH". IDs 0 and 1 also get bit 25, "RadD", and ID 0
  // gets bit 7, "SDuW", and bits 11 to 16, "WPA-" to "BSTA".
  if (productID <= 103) features |= 0x01000000u | 0x7C000000u;
  if (productID <= 1) features |= 0x02000000u;
  if (productID == 0) features |= 0x0001F880u;
  // Only IDs below 104 have the word turned into features, and only in a full run. Bits without a
  // name in the table are passed over.
  if (full && productID < 104) {
    for (int bit = 0; bit < 32; ++bit) {
      if ((features & (1u << bit)) && kFeatureWordBits[bit]) AddFeature(BSCodeFromText(kFeatureWordBits[bit]));
    }
  }
  if (productID == 102) {
    for (const char* code : {"sOnc", "LEDI", "LEDC"}) AddFeature(BSCodeFromText(code));
  } else if (productID >= 104 && productID <= 109 && productID != 107) {
    AddFeature(MXPCode("RTCp"));
  }

  status = GetPropertyIntForCode(MXPCode("syFl"), &value, eWhichValue_Current);
  if (status != kMXPStatus_NoError) return status;
  if ((value & 0x8) || productID == 104) AddFeature(MXPCode("LEDI"));
  // Taken out on each run that gets this far, even when the device's own list names it.
  RemoveFeature(MXPCode("CAMO"));

  if (m_convertedOnImport) {
    wb::ValuePtr address;
    if (CopyRadioPropertyForCode("raMA", -1, &address, eWhichValue_Original) == kMXPStatus_NoError) {
      SetPropertyForCode(MXPCode("raMA"), address.get(), eWhichValue_Original);
    }
    // Cleared whether or not an address was found, so the copy is tried once and not again at the
    // next prepare.
    m_convertedOnImport = false;
  }
  // Forced because AddFeature and RemoveFeature rebuild the list only when they change something,
  // and hw01 may differ since the last run.
  UpdateSupportedCodes(true);
  if (!full) return kMXPStatus_NoError;

  m_modemVersion = -1;
  std::string modem;
  // The status is not looked at: without a moVs the text stays empty, no marker is found and the
  // default below applies.
  GetPropertyStringForCode(MXPCode("moVs"), &modem, eWhichValue_Current);
  static constexpr std::string_view kMarker = "VANTO VERSION ";
  if (const size_t at = modem.find(kMarker); at != std::string::npos) {
    // -1 means no digit yet, which keeps a real version 0 apart from a marker with nothing after
    // it. For "VANTO VERSION 42" the number goes from -1 to 4 to 42.
    int64_t number = -1;
    for (size_t i = at + kMarker.size(); i < modem.size() && modem[i] >= '0' && modem[i] <= '9'; ++i) {
      number = (number < 0 ? 0 : number) * 10 + (modem[i] - '0');
      // Stops a long run of digits before the 64-bit number can overflow. A number this large
      // isn't stored, so the version falls back to 7.
      if (number > INT32_MAX) break;
    }
    if (number >= 0 && number <= INT32_MAX) m_modemVersion = static_cast<int32_t>(number);
  }
  // Covers a missing text, a missing marker, no digits and a number that is too large.
  if (m_modemVersion < 0) m_modemVersion = 7;

  if (!HasFeature(MXPCode("POE-"))) {
    // Stored as an original value, so it doesn't show up among the changes to send.
    status = SetPropertyForCode(MXPCode("isAC"), wb::Boolean::trueValue(), eWhichValue_Original);
    if (status != kMXPStatus_NoError) return status;
  }
  if (HasFeature(MXPCode("Prof"))) return LoadProfiles();
  return kMXPStatus_NoError;
}

// True only if the device has the rsPr feature and its Prof dictionary holds a "restoreProfile"
// entry. A missing Prof, or one that isn't a dictionary, gives false.
bool BaseStation::HasRestoreProfile() {
  Locker lock(*this);
  if (!HasFeature(MXPCode("rsPr"))) return false;
  wb::Value* profiles = nullptr;
  if (GetPropertyForCode(MXPCode("Prof"), &profiles, eWhichValue_Current) != kMXPStatus_NoError || !profiles) {
    return false;
  }
  const wb::Dictionary* settings = profiles->asDictionary();
  return settings && settings->get("restoreProfile");
}
