/*
 * Judges what the user is typing against the setting's rules and the device's current settings,
 * without storing anything. Each public function runs an internal check and logs a failing status
 * through _Fail, then returns that status unchanged. A check turns the key into its property code:
 * with a metadata key the field rules decide, without one a trial conversion to the device's form
 * does. The answer travels in the out parameter and the status beside it, so a plain "invalid" or
 * "conflict" is no failure and is not logged.
 */
#include "settings/settings_validation.h"

#include "device/bsref/bs_settings.h"
#include "device/bsref/bsref.h"
#include "device/bsref/bsref_dhcp_portmap.h"
#include "settings/settings_changes.h"
#include "settings/settings_context_internal.h"
#include "settings/settings_values.h"

#include <string_view>

using wb::Dictionary;
using wb::ValuePtr;

namespace {

// No value of a setting, password or not, ever reaches a log line: only its key.
MXPStatus _Fail(const char* what, const char* key, const char* field, MXPStatus status) {
  // A null key is replaced by "(none)" and a null field drops out together with its dot, so no
  // null reaches %s. The key "fire" with the field "tcpPublicPorts" gives "### validating
  // fire.tcpPublicPorts: " and the status.
  WB_LOG(settings_protocol, kLogLevelWarning, "### %s %s%s%s: %d\n", what, key ? key : "(none)", field ? "." : "",
         field ? field : "", status);
  return status;
}

// A field counts as given when it is not a string or is a non-empty one.
bool _IsPresent(const wb::Value* value) { return value && (!value->asString() || !value->asString()->empty()); }

// These settings share the entry rules for port fields. The conflict check uses a narrower set,
// without "6fwl".
bool _IsPortMappingSetting(MXPPropertyCode code) {
  return code == MXPCode("6fwl") || code == MXPCode("fire") || code == MXPCode("bsFE");
}

// A MAC address as typed: "00:00:00:00:00:00", every byte in two digits.
bool _IsFullMACAddress(const wb::Value* value) {
  // sizeof counts the terminating null, so the text must have exactly 17 characters.
  // "0:1a:22:33:44:55" has 16 and is refused before its content is looked at.
  const wb::String* text = value ? value->asString() : nullptr;
  return text && text->size() == sizeof("00:00:00:00:00:00") - 1 && BSSettings_IsValidMACAddress(text);
}

bool _IsIPv4Address(const wb::Value* value) {
  const wb::String* text = value ? value->asString() : nullptr;
  return text && BSSettings_IsValidIPv4Address(text);
}

// The field a port field of a mapping needs beside it: `whenGiven` while
// the field holds ports, `whenEmpty` while it holds none (null: valid as it is).
struct PortCompanion {
  // Being a view, it is compared by its text; the two companions are plain pointers because they
  // are handed on as dictionary keys and may be null.
  std::string_view field;
  const char* whenGiven;
  const char* whenEmpty;
};
// A filled public or private field needs the other side of the same protocol; an empty one needs
// the same side of the other protocol. So "udpPublicPorts" with "53" looks for "udpPrivatePorts",
// and when empty for "tcpPublicPorts". "tcpPorts" and "udpPorts" have no other side and stand
// alone when filled. Each field has one row, since the first match decides.
constexpr PortCompanion kPortCompanions[] = {
    {"udpPublicPorts", "udpPrivatePorts", "tcpPublicPorts"},
    {"tcpPublicPorts", "tcpPrivatePorts", "udpPublicPorts"},
    {"udpPrivatePorts", "udpPublicPorts", "tcpPrivatePorts"},
    {"tcpPrivatePorts", "tcpPublicPorts", "udpPrivatePorts"},
    {"tcpPorts", nullptr, "udpPorts"},
    {"udpPorts", nullptr, "tcpPorts"},
};

// Whether the entry's field holds a non-empty text; an absent field holds none.
MXPStatus _IsFilled(const Dictionary* record, const char* field, bool* outFilled) {
  *outFilled = false;
  const wb::Value* value = record->get(field);
  if (!value) return kMXPStatus_NoError;
  const wb::String* text = value->asString();
  // A companion that is no string, such as the number 80, is an error and not just unfilled.
  if (!text) return kMXPStatus_WrongKind;
  *outFilled = !text->empty();
  return kMXPStatus_NoError;
}

// A field of a port-mapping or firewall entry, checked against its entry.
MXPStatus _IsValidMappingField(MXPPropertyCode code, std::string_view field, const wb::Value* value,
                               const Dictionary* record, bool* outValid) {
  const bool present = _IsPresent(value);
  *outValid = present;
  // Comes after the answer is set, so a caller without a record still learns whether the value is
  // present.
  if (!record) return kMXPStatus_BadArgument;
  for (const PortCompanion& rule : kPortCompanions) {
    if (rule.field != field) continue;
    const char* companion = present ? rule.whenGiven : rule.whenEmpty;
    // Reached only for a filled "tcpPorts" or "udpPorts".
    if (!companion) {
      *outValid = true;
      return kMXPStatus_NoError;
    }
    bool filled = false;
    // An absent or empty companion makes the field invalid with no error; one of the wrong kind
    // makes it invalid and passes its status up.
    const MXPStatus status = _IsFilled(record, companion, &filled);
    *outValid = status == kMXPStatus_NoError && filled;
    return status;
  }
  // Only fields without a row above get here, and presence has already decided them. The host must
  // also be an IPv4 address, except under "6fwl", where "fe80::1" passes by being present.
  if (present && field == "kMetaDataKey_FirewallSingleHost" && code != MXPCode("6fwl")) {
    *outValid = _IsIPv4Address(value);
  }
  return kMXPStatus_NoError;
}

MXPStatus _IsValidField(MXPPropertyCode code, std::string_view field, const wb::Value* value,
                        const Dictionary* record, bool* outValid) {
  // The record matters only on this path; the fields below are judged by the value alone.
  if (_IsPortMappingSetting(code)) return _IsValidMappingField(code, field, value, record, outValid);
  const bool present = _IsPresent(value);
  // A value that is not text counts as present, so the address checks have to refuse it
  // themselves: the number 17 is no MAC address.
  if ((code == MXPCode("DRes") || code == MXPCode("tACL")) && field == "macAddress") {
    *outValid = present && _IsFullMACAddress(value);
  } else if (code == MXPCode("DRes") && field == "ipv4Address") {
    *outValid = present && _IsIPv4Address(value);
  } else {
    *outValid = present;
  }
  return kMXPStatus_NoError;
}

MXPStatus _IsValidValue(SettingsContextRef context, const char* key, const wb::Value* value, const char* metadataKey,
                        const Dictionary* record, bool* outValid) {
  if (!outValid) return kMXPStatus_BadArgument;
  *outValid = false;
  if (!context || !key || !value) return kMXPStatus_BadArgument;
  const MXPPropertyCode code = SettingKey_GetPropertyCode(key);
  // Taken before the code is tested, so a field of a key without a property code is judged by
  // presence.
  if (metadataKey) return _IsValidField(code, metadataKey, value, record, outValid);
  // A key without a property code has no device form to convert to, so any value will do.
  if (!code) {
    *outValid = true;
    return kMXPStatus_NoError;
  }
  // The converted value is thrown away; that the conversion succeeds is the answer. A refusal
  // leaves the answer false and returns the conversion's own status.
  ValuePtr stored;
  const MXPStatus status = SettingsContext_CopyDeviceValue(context, key, value, &stored);
  if (status != kMXPStatus_NoError) return status;
  if (!stored) return kMXPStatus_NoMemory;
  *outValid = true;
  return kMXPStatus_NoError;
}

MXPStatus _IsValidMetaDataRecord(SettingsContextRef context, const Dictionary* record, int index, const char* key,
                                 bool* outValid) {
  if (!outValid) return kMXPStatus_BadArgument;
  *outValid = false;
  if (!context || !record || !key) return kMXPStatus_BadArgument;
  // Leaves before the address is read, so records of other settings need no "ipv4Address".
  if (SettingKey_GetPropertyCode(key) != MXPCode("DRes")) {
    *outValid = true;
    return kMXPStatus_NoError;
  }
  const wb::Value* value = record->get("ipv4Address");
  if (!value) return kMXPStatus_NoMemory;
  const wb::String* address = value->asString();
  if (!address) return kMXPStatus_WrongKind;
  BSRef target = SettingsContext_GetTarget(context);
  if (!target) return kMXPStatus_BadArgument;
  // -1 is also the index of a new record. The test of `index` below keeps a new record from ever
  // counting as the owner of an address.
  int reservation = -1;
  if (!BSSettings_IndexOfReservationForAddress(target, address, &reservation)) {
    *outValid = true;
    return kMXPStatus_NoError;
  }
  // A reserved address belongs to the record only when the record is that reservation.
  *outValid = index != -1 && index == reservation;
  return kMXPStatus_NoError;
}

MXPStatus _IsConflictingValue(SettingsContextRef context, const char* key, const wb::Value* value,
                              const char* metadataKey, int index, bool* outConflict, const char** outMessageKey) {
  // Cleared ahead of every check, so that no early return leaves the caller an old message.
  if (outMessageKey) *outMessageKey = nullptr;
  if (!outConflict) return kMXPStatus_BadArgument;
  *outConflict = false;
  if (!context || !key || !value) return kMXPStatus_BadArgument;
  const MXPPropertyCode code = SettingKey_GetPropertyCode(key);
  if (code != MXPCode("fire") && code != MXPCode("bsFE")) return kMXPStatus_NoError;
  // An empty port list cannot collide with anything.
  if (!_IsPresent(value)) return kMXPStatus_NoError;
  if (!metadataKey) return kMXPStatus_BadArgument;
  const std::string_view field = metadataKey;
  const bool tcp = field == "tcpPublicPorts";
  // Private ports are not compared; just the two public fields can conflict.
  if (!tcp && field != "udpPublicPorts") return kMXPStatus_NoError;
  const wb::String* ports = value->asString();
  if (!ports) return kMXPStatus_WrongKind;
  BSRef target = SettingsContext_GetTarget(context);
  if (!target) return kMXPStatus_BadArgument;

  const char* messageKey = nullptr;
  // The device's own ports come first, so their message wins when a port also clashes with a
  // mapping. Port 5009 stops here for TCP; 8080 passes and may then turn out to be a duplicate.
  MXPStatus status = tcp ? BSSettings_CheckTCPPortConflict(target, ports->str().c_str(), &messageKey)
                         : BSSettings_CheckUDPPortConflict(target, ports->str().c_str(), &messageKey);
  if (status == kMXPStatus_NoError) {
    // Only the list of the protocol being typed is passed, the other is null: TCP 7005 does not
    // clash with a mapping of UDP 7000-7010.
    status = BSSettings_CheckPortConflictWithPortMappings(target, index, tcp ? ports->str().c_str() : nullptr,
                                                          tcp ? nullptr : ports->str().c_str());
    messageKey = "duplicatePortMapping";
  }
  // "In use" is the finding and becomes a conflict with a good status. Any other status, success
  // included, returns here with no conflict and no message.
  if (status != kMXPStatus_InUse) return status;
  *outConflict = true;
  if (outMessageKey) *outMessageKey = messageKey;
  return kMXPStatus_NoError;
}

}  // namespace

MXPStatus SettingsContext_IsValidValue(SettingsContextRef context, const char* key, const wb::Value* value,
                                       const char* metadataKey, const Dictionary* record, bool* outValid) {
  // The answer is already written when the status fails, and logging leaves it alone.
  const MXPStatus status = _IsValidValue(context, key, value, metadataKey, record, outValid);
  if (status != kMXPStatus_NoError) return _Fail("validating", key, metadataKey, status);
  return status;
}

MXPStatus SettingsContext_IsValidMetaDataRecord(SettingsContextRef context, const Dictionary* record, int index,
                                                const char* key, bool* outValid) {
  // The check concerns the whole record, so the log line names no field.
  const MXPStatus status = _IsValidMetaDataRecord(context, record, index, key, outValid);
  if (status != kMXPStatus_NoError) return _Fail("validating the record of", key, nullptr, status);
  return status;
}

MXPStatus SettingsContext_IsConflictingValue(SettingsContextRef context, const char* key, const wb::Value* value,
                                             const char* metadataKey, int index, bool* outConflict,
                                             const char** outMessageKey) {
  // A conflict that was found comes back as success and so logs nothing.
  const MXPStatus status = _IsConflictingValue(context, key, value, metadataKey, index, outConflict, outMessageKey);
  if (status != kMXPStatus_NoError) return _Fail("port conflicts of", key, metadataKey, status);
  return status;
}
