/*
 * Carries out setting changes that span several properties of the device model behind a settings
 * context: DHCP ranges with their dependent hosts, merged firewall entries, and wireless security.
 * The exported functions, apart from the scanned-network one, call a worker in the anonymous
 * namespace, log a failed status and return it unchanged. Workers given a context fetch its target
 * first, so a null context and one without a target end alike. Incomplete addresses are handled as
 * text parts, while moves between networks work on 32-bit values with a /24 mask. A range move
 * settles the start before the end, because the start's host octet decides whether the end may
 * stay.
 */
#include "settings/settings_compound_updates.h"

#include "core/values/cf_typed_value.h"
#include "core/wifi/wifi_utils_bridge.h"
#include "device/bsref/bs_radios.h"
#include "device/bsref/bs_settings.h"
#include "device/bsref/bsref.h"
#include "device/bsref/bsref_dhcp_portmap.h"
#include "device/bsref/bsref_radios.h"
#include "settings/settings_context_internal.h"
#include "settings/settings_possible_values.h"

#include <string>
#include <string_view>
#include <vector>

using wb::Ref;
using wb::ValuePtr;

namespace {

// The setting at the radio key path without an index (the device's default radio).
std::string _RadioPath(MXPPropertyCode code) {
  // The index -1 asks for the path without a radio index. The result is copied into a std::string,
  // so callers don't depend on this local buffer.
  char path[32] = {};
  return BSBuildRadioKeyPath(path, sizeof(path), -1, code);
}

// Pairs a range start with its end property. The 0 for any other code doubles as the validity
// check: the match and move workers reject a range code that has no end.
MXPPropertyCode _RangeEndCode(MXPPropertyCode rangeCode) {
  if (rangeCode == MXPCode("dhBg")) return MXPCode("dhEn");
  if (rangeCode == MXPCode("gnBg")) return MXPCode("gnEn");
  return 0;
}

// Splits at each dot and keeps empty parts, so "172.16.4." gives four parts with the last one
// empty, while an absent or empty address gives none. The views point into the string's own
// storage, so the string must outlive the result.
std::vector<std::string_view> _SplitAddress(const wb::String* address) {
  std::vector<std::string_view> parts;
  if (!address || address->empty()) return parts;
  std::string_view rest = address->view();
  for (;;) {
    const size_t dot = rest.find('.');
    // Without a further dot, substr with npos takes the whole remainder, which is the last part.
    parts.push_back(rest.substr(0, dot));
    if (dot == std::string_view::npos) break;
    rest.remove_prefix(dot + 1);
  }
  return parts;
}

// A decimal octet: one to three digits, at most 255.
bool _ParseOctet(std::string_view part, int* outValue) {
  // The length limit also keeps the sum below small: three digits reach 999 at most, so the int
  // cannot overflow before the 255 check. Leading zeros count as digits, so "005" passes as 5 and
  // "0005" fails.
  if (part.empty() || part.size() > 3) return false;
  int value = 0;
  for (char c : part) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value > 255) return false;
  *outValue = value;
  return true;
}

// The range's current address text; none for an absent or empty one.
MXPStatus _CopyAddress(BSRef target, MXPPropertyCode code, Ref<wb::String>* outAddress) {
  ValuePtr value;
  const MXPStatus status = BSCopyPropertyCFByCode(target, code, &value);
  // An absent property is not an error here. The out reference stays as the caller passed it, and
  // the callers pass an empty one.
  if (status == kMXPStatus_NotFound) return kMXPStatus_NoError;
  if (status != kMXPStatus_NoError) return status;
  const wb::String* text = value ? value->asString() : nullptr;
  // Retained because `value` releases its own reference on return. A value that is not a string is
  // treated like an absent one.
  if (text && !text->empty()) *outAddress = Ref<wb::String>::retain(const_cast<wb::String*>(text));
  return kMXPStatus_NoError;
}

MXPStatus _StoreAddress(BSRef target, MXPPropertyCode code, uint32_t address) {
  Ref<wb::String> text = BSSettings_CopyIPv4String(address);
  if (!text) return kMXPStatus_NoMemory;
  return BSSetPropertyCFByCode(target, code, text.get());
}

// Reads the flag as a 64-bit integer and takes any nonzero value as IPv6. An entry without the
// flag gives the read error instead of counting as IPv4.
MXPStatus _IsIPv6Entry(const wb::Value* entry, bool* outIsIPv6) {
  int64_t flag = 0;
  const MXPStatus status = CFDictionaryGetTypedValue(entry, &flag, "firewallEntryIsIPv6:int64");
  if (status != kMXPStatus_NoError) return status;
  *outIsIPv6 = flag != 0;
  return kMXPStatus_NoError;
}

MXPStatus _MergeFirewallEntries(SettingsContextRef context, const wb::Value* entries, bool forDisplay,
                                Ref<wb::Array>* outEntries) {
  BSRef target = context ? SettingsContext_GetTarget(context) : nullptr;
  if (!target || !outEntries) return kMXPStatus_BadArgument;
  const wb::Array* list = entries ? entries->asArray() : nullptr;
  if (!list) return kMXPStatus_WrongKind;
  const bool ipv4Applies = BSSettingAppliesByCode(target, MXPCode("fire"));
  const bool ipv6Applies = BSSettingAppliesByCode(target, MXPCode("6fwl"));
  // With equal answers there is no inactive family to hide or to preserve. The caller then gets
  // another reference to its own array, not a copy, even for writing.
  if (ipv4Applies == ipv6Applies) {
    *outEntries = Ref<wb::Array>::retain(const_cast<wb::Array*>(list));
    return kMXPStatus_NoError;
  }

  Ref<wb::Array> merged;
  const wb::Array* kept = nullptr;  // the entries of the other family are taken from here
  // Declared outside the branch because `kept` may point into it and the loop below still reads
  // from there.
  ValuePtr current;
  if (forDisplay) {
    merged = wb::Array::create();
    kept = list;
  } else {
    // The copy lets the device's entries be appended without changing the caller's list.
    ValuePtr copy = wb::ValueDeepCopy(list, wb::Mutability::MutableContainers);
    merged = copy && copy->asArray() ? Ref<wb::Array>::retain(copy->asArray()) : nullptr;
    // A device without stored entries is fine: `kept` stays null, the loop has nothing to visit
    // and the edited entries are returned alone.
    MXPStatus status = BSCopyPropertyCFByCode(target, MXPCode("bsFE"), &current);
    if (status != kMXPStatus_NoError && status != kMXPStatus_NotFound) return status;
    kept = current ? current->asArray() : nullptr;
  }
  if (!merged) return kMXPStatus_NoMemory;
  // Display keeps the active family; writing adds the device's entries of the inactive one.
  const bool keepIPv6 = forDisplay ? ipv6Applies : !ipv6Applies;
  // With only the IPv4 firewall active, display has keepIPv6 false and picks the IPv4 entries of
  // the given list, whereas writing has it true and picks the device's IPv6 entries. The given
  // entries are not checked for their family when writing.
  for (const ValuePtr& entry : kept ? kept->items() : std::span<const ValuePtr>()) {
    bool isIPv6 = false;
    const MXPStatus status = _IsIPv6Entry(entry.get(), &isIPv6);
    if (status != kMXPStatus_NoError) return status;
    if (isIPv6 == keepIPv6 && !merged->append(entry)) return kMXPStatus_NoMemory;
  }
  *outEntries = std::move(merged);
  // The out array is assigned only after the last entry was handled, so a failure midway leaves it
  // untouched.
  return kMXPStatus_NoError;
}

MXPStatus _ComposeDHCPAddress(const wb::String* address, const wb::String* prefix, bool* outHadHostOctet,
                              Ref<wb::String>* outAddress) {
  if (!outAddress) return kMXPStatus_BadArgument;
  if (!address && !prefix) return kMXPStatus_BadArgument;
  const std::vector<std::string_view> parts = _SplitAddress(address);
  if (parts.size() > 4) return kMXPStatus_OutOfRange;
  std::string network;
  if (prefix) {
    // The prefix is used as given, and the address's own first two parts are then not parsed at
    // all.
    network = prefix->str();
  } else {
    if (parts.size() < 2) return kMXPStatus_BadArgument;
    int first = 0, second = 0;
    if (!_ParseOctet(parts[0], &first) || !_ParseOctet(parts[1], &second)) return kMXPStatus_OutOfRange;
    network = std::to_string(first) + "." + std::to_string(second);
  }
  int third = 1;
  if (parts.size() > 2 && !parts[2].empty() && !_ParseOctet(parts[2], &third)) return kMXPStatus_OutOfRange;
  int host = 2;
  bool hadHostOctet = false;
  if (parts.size() > 3 && !parts[3].empty()) {
    if (!_ParseOctet(parts[3], &host)) return kMXPStatus_OutOfRange;
    // Taken from the parsed number before it is raised: host 1 becomes 2 and reports false, while
    // host 2 stays 2 and reports true.
    hadHostOctet = host >= 2;
    if (host < 3) host = 2;
  }
  Ref<wb::String> composed = wb::MakeString(network + "." + std::to_string(third) + "." + std::to_string(host));
  if (!composed) return kMXPStatus_NoMemory;
  if (outHadHostOctet) *outHadHostOctet = hadHostOctet;
  *outAddress = std::move(composed);
  return kMXPStatus_NoError;
}

MXPStatus _DHCPRangeMatchesPrefix(SettingsContextRef context, MXPPropertyCode rangeCode, const wb::String* prefix,
                                  int thirdOctet, bool* outMatches) {
  BSRef target = context ? SettingsContext_GetTarget(context) : nullptr;
  if (!target || !prefix || !outMatches || !_RangeEndCode(rangeCode)) return kMXPStatus_BadArgument;
  if (rangeCode == MXPCode("gnBg") && !BSHasFeature(target, MXPCode("GstN"))) return kMXPStatus_NoError;
  Ref<wb::String> address;
  const MXPStatus status = _CopyAddress(target, rangeCode, &address);
  if (status != kMXPStatus_NoError) return status;
  // The prefix names whole address parts: "172.16" does not begin 172.160.0.2.
  const std::string_view text = address ? address->view() : std::string_view();
  // The length test comes first because it makes the index in the last test valid. That last test
  // demands a dot right after the prefix, and an absent address, compared as empty text, simply
  // does not match.
  if (text.size() <= prefix->size() || !text.starts_with(prefix->view()) || text[prefix->size()] != '.') {
    *outMatches = false;
    return kMXPStatus_NoError;
  }
  const std::vector<std::string_view> parts = _SplitAddress(address.get());
  // Reached only for an address inside the prefix, so a malformed address elsewhere is a plain
  // mismatch. `outMatches` is not written on this path.
  if (parts.size() != 4) return kMXPStatus_WrongSize;
  int third = -1;
  *outMatches = _ParseOctet(parts[2], &third) && third == thirdOctet;
  return kMXPStatus_NoError;
}

MXPStatus _RebaseNetworkHosts(SettingsContextRef context, const wb::String* rangeStart) {
  BSRef target = context ? SettingsContext_GetTarget(context) : nullptr;
  if (!target || !rangeStart) return kMXPStatus_BadArgument;
  MXPStatus status = BSSettings_RebaseDHCPReservations(target, rangeStart);
  if (status == kMXPStatus_NoError) status = BSSettings_RebaseFirewallHosts(target, rangeStart);
  if (status == kMXPStatus_NoError) status = BSSettings_RebaseDMZHost(target, rangeStart);
  return status;
}

MXPStatus _MoveDHCPRangeToNetwork(SettingsContextRef context, MXPPropertyCode rangeCode, const wb::String* address) {
  BSRef target = context ? SettingsContext_GetTarget(context) : nullptr;
  const MXPPropertyCode endCode = _RangeEndCode(rangeCode);
  if (!target || !address || !endCode) return kMXPStatus_BadArgument;
  uint32_t network = 0;
  MXPStatus status = BSSettings_ParseIPv4Address(address, &network);
  if (status != kMXPStatus_NoError) return status;
  // The host octet of the given address is dropped here, so any address of the target network will
  // do.
  network &= 0xFFFFFF00u;

  Ref<wb::String> startText;
  status = _CopyAddress(target, rangeCode, &startText);
  if (status != kMXPStatus_NoError) return status;
  uint32_t start = 0;
  status = BSSettings_ParseIPv4Address(startText.get(), &start);
  if (status != kMXPStatus_NoError) return status;
  // A start already in the network is neither written again nor are the hosts rebased. The end is
  // still examined below.
  if ((start & 0xFFFFFF00u) != network) {
    start = network | (start & 0xFFu);
    Ref<wb::String> moved = BSSettings_CopyIPv4String(start);
    if (!moved) return kMXPStatus_NoMemory;
    status = BSSetPropertyCFByCode(target, rangeCode, moved.get());
    if (status != kMXPStatus_NoError) return status;
    // Only the main range takes hosts along; a guest range moves alone.
    if (rangeCode == MXPCode("dhBg")) {
      status = _RebaseNetworkHosts(context, moved.get());
      if (status != kMXPStatus_NoError) return status;
    }
  }

  Ref<wb::String> endText;
  status = _CopyAddress(target, endCode, &endText);
  if (status != kMXPStatus_NoError) return status;
  bool endHadHostOctet = false;
  Ref<wb::String> composedEnd;
  status = _ComposeDHCPAddress(endText.get(), nullptr, &endHadHostOctet, &composedEnd);
  if (status != kMXPStatus_NoError) return status;
  uint32_t end = 0;
  status = BSSettings_ParseIPv4Address(composedEnd.get(), &end);
  if (status != kMXPStatus_NoError) return status;

  const uint32_t startHost = start & 0xFFu;
  // Equality counts as not above: a range from 20 to 20 ends at 200, and one from 210 to 205 ends
  // at 211.
  if ((end & 0xFFu) <= startHost) {
    const uint32_t endHost = startHost < 200 ? 200 : (startHost + 1) & 0xFFu;
    return _StoreAddress(target, endCode, network | endHost);
  }
  // Nothing needs writing when the stored end is in the network and names its own host octet. A
  // default octet exists only in the composed text, so that end is stored.
  if (endHadHostOctet && (end & 0xFFFFFF00u) == network) return kMXPStatus_NoError;
  return _StoreAddress(target, endCode, network | (end & 0xFFu));
}

MXPStatus _ConformSecurityModes(SettingsContextRef context) {
  BSRef target = context ? SettingsContext_GetTarget(context) : nullptr;
  if (!target) return kMXPStatus_BadArgument;
  // The temporary path string lives until the call returns, which keeps its c_str() valid.
  MXPStatus status = BSConformSettingToAllowedValues(target, _RadioPath(MXPCode("bsSM")).c_str());
  if (status == kMXPStatus_NoError) status = BSConformSettingToAllowedValues(target, _RadioPath(MXPCode("bsGS")).c_str());
  return status;
}

// Names the code for the log lines. Rejected codes are logged too, so there has to be a text for
// those.
const char* _RangeName(MXPPropertyCode rangeCode) {
  return rangeCode == MXPCode("dhBg") ? "dhBg" : rangeCode == MXPCode("gnBg") ? "gnBg" : "(not a range)";
}

}  // namespace

MXPStatus SettingsContext_MergeFirewallEntries(SettingsContextRef context, const wb::Value* entries, bool forDisplay,
                                               Ref<wb::Array>* outEntries) {
  const MXPStatus status = _MergeFirewallEntries(context, entries, forDisplay, outEntries);
  if (status != kMXPStatus_NoError) {
    WB_LOG(settings_protocol, kLogLevelWarning, "### firewall entries for %s: %d\n", forDisplay ? "display" : "writing",
           status);
  }
  return status;
}

MXPStatus Settings_ComposeDHCPAddress(const wb::String* address, const wb::String* prefix, bool* outHadHostOctet,
                                      Ref<wb::String>* outAddress) {
  const MXPStatus status = _ComposeDHCPAddress(address, prefix, outHadHostOctet, outAddress);
  if (status != kMXPStatus_NoError) {
    WB_LOG(settings_protocol, kLogLevelWarning, "### DHCP address from \"%s\" in \"%s\": %d\n",
           address ? address->str().c_str() : "(none)", prefix ? prefix->str().c_str() : "(none)", status);
  }
  return status;
}

MXPStatus SettingsContext_DHCPRangeMatchesPrefix(SettingsContextRef context, MXPPropertyCode rangeCode,
                                                 const wb::String* prefix, int thirdOctet, bool* outMatches) {
  const MXPStatus status = _DHCPRangeMatchesPrefix(context, rangeCode, prefix, thirdOctet, outMatches);
  if (status != kMXPStatus_NoError) {
    WB_LOG(settings_protocol, kLogLevelWarning, "### DHCP range %s in \"%s\": %d\n", _RangeName(rangeCode),
           prefix ? prefix->str().c_str() : "(none)", status);
  }
  return status;
}

MXPStatus SettingsContext_MoveDHCPRangeToNetwork(SettingsContextRef context, MXPPropertyCode rangeCode,
                                                 const wb::String* address) {
  const MXPStatus status = _MoveDHCPRangeToNetwork(context, rangeCode, address);
  if (status != kMXPStatus_NoError) {
    WB_LOG(settings_protocol, kLogLevelWarning, "### moving DHCP range %s to \"%s\": %d\n", _RangeName(rangeCode), address ? address->str().c_str() : "(none)", status);
  }
  return status;
}

MXPStatus SettingsContext_RebaseNetworkHosts(SettingsContextRef context, const wb::String* rangeStart) {
  const MXPStatus status = _RebaseNetworkHosts(context, rangeStart);
  if (status != kMXPStatus_NoError) {
    WB_LOG(settings_protocol, kLogLevelWarning, "### hosts into the network of \"%s\": %d\n",
           rangeStart ? rangeStart->str().c_str() : "(none)", status);
  }
  return status;
}

MXPStatus SettingsContext_ConformSecurityModes(SettingsContextRef context) {
  const MXPStatus status = _ConformSecurityModes(context);
  if (status != kMXPStatus_NoError) {
    WB_LOG(settings_protocol, kLogLevelWarning, "### security modes to the wireless mode: %d\n", status);
  }
  return status;
}

// Looks up the scan record by exact name, sets the security mode from it, then tries the password.
// It returns false before changing anything when the target, the network mode, the scan or the
// name is missing.
bool SettingsContext_AdoptScannedNetworkSecurity(SettingsContextRef context, const wb::String* networkName) {
  BSRef target = context ? SettingsContext_GetTarget(context) : nullptr;
  if (!target || !networkName) return false;
  int32_t networkMode = 0;
  if (BSGetPropertyInt(target, _RadioPath(MXPCode("bsNM")).c_str(), &networkMode) != kMXPStatus_NoError) return false;
  Ref<wb::Array> records;
  if (SettingsContext_CopyScannedNetworks(context,
                                          networkMode == 20 ? kSettingsScannedNetworks_Extend
                                                            : kSettingsScannedNetworks_Join,
                                          nullptr, &records) != kMXPStatus_NoError ||
      !records) {
    return false;
  }
  const wb::Dictionary* record = nullptr;
  for (const ValuePtr& item : records->items()) {
    const wb::Dictionary* candidate = item ? item->asDictionary() : nullptr;
    const wb::Value* name = candidate ? candidate->get("SSID_STR") : nullptr;
    // The first record with the name wins. `record` is a borrowed pointer that stays valid because
    // `records` holds the array to the end of the function.
    if (name && name->asString() && name->asString()->view() == networkName->view()) {
      record = candidate;
      break;
    }
  }
  if (!record) return false;

  int securityMode = 0;
  WiFiUtilsBridge_NetworkIsSecure(record, &securityMode, nullptr);
  const MXPStatus status = BSSetPropertyInt(target, _RadioPath(MXPCode("bsSM")).c_str(), securityMode);
  if (status != kMXPStatus_NoError) {
    WB_LOG(settings_protocol, kLogLevelWarning, "### security mode %d of the scanned network: %d\n", securityMode,
           status);
    // The password is not touched when the mode could not be set, so "bsSK" does not change
    // without its mode.
    return false;
  }
  // Open and enterprise networks have no network password to take.
  switch (securityMode) {
    case 1: case 9: case 10: case 11: case 12:
      return true;
    default:
      break;
  }
  Ref<wb::String> password;
  // Without a stored password "bsSK" keeps its current value. Neither that nor a failed store
  // changes the result, which speaks for the security mode alone.
  if (WiFiUtilsBridge_CopyNetworkPassword(record, &password) == kMXPStatus_NoError && password) {
    const MXPStatus stored = BSSetPropertyCF(target, _RadioPath(MXPCode("bsSK")).c_str(), password.get());
    if (stored != kMXPStatus_NoError) {
      WB_LOG(settings_protocol, kLogLevelWarning, "### the stored password of the scanned network: %d\n", stored);
    }
  }
  return true;
}
