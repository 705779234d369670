/*
 * Answers address and port questions from the settings of a base station, and moves stored
 * addresses into a new network. Settings are read by four-character code as current values; list
 * settings are edited in a deep copy, which the rebasing functions store back only after the whole
 * walk succeeded. The port checks compare port-list texts with the ports the device uses and with
 * existing mappings. Status 0 is success throughout, which is why calls chain as "if status,
 * return it". The rest builds new values from legacy records or a fixed table.
 */
#include "device/bsref/bs_dhcp_portmap.h"

#include "core/log/log.h"
#include "core/platform/mutable_deep_copy.h"
#include "core/values/cf_typed_value.h"
#include "core/values/range_list.h"
#include "device/basestation/basestation.h"
#include "device/bsref/bs_settings.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <unordered_set>

WB_LOG_CATEGORY_DEFINE(bs_dhcp_portmap, "bs_dhcp_portmap", kLogLevelOff, 0);

namespace {

// Addresses of a DHCP range walked at most.
constexpr uint64_t kMaxRangeWalk = 65536;

// Null stands for a missing dictionary or list, which callers treat as no reservations.
const wb::Array* _Reservations(const wb::Dictionary* reservations) {
  const wb::Value* value = reservations ? reservations->get("dhcpReservations") : nullptr;
  return value ? value->asArray() : nullptr;
}

// Null when the entry is missing or has no address; such an entry reserves nothing.
const wb::String* _ReservedAddress(const wb::Value* entry) {
  const wb::Dictionary* reservation = entry ? entry->asDictionary() : nullptr;
  const wb::Value* address = reservation ? reservation->get("ipv4Address") : nullptr;
  return address ? address->asString() : nullptr;
}

// The model's value of the code, retained.
MXPStatus _Read(BaseStation* model, const char (&code)[5], wb::ValuePtr* outValue) {
  // The array parameter takes exactly four characters and the terminator, so a code of another
  // length does not compile. Callers still test the value after status 0, because it can be null.
  MXPStatus status = model->GetPropertyForCodeLocked(MXPCode(code), outValue, eWhichValue_Current);
  if (status) WB_LOG(bs_dhcp_portmap, kLogLevelError, "### %s cannot be read: %d\n", code, status);
  return status;
}

MXPStatus _ReadAddress(BaseStation* model, const char (&code)[5], uint32_t* outAddress) {
  wb::ValuePtr value;
  if (MXPStatus status = _Read(model, code, &value)) return status;
  // A setting without a value goes to the parser as null, and the parser's status is what the
  // caller gets.
  const MXPStatus status =
      BSSettings_ParseIPv4Address(value ? value->asString() : nullptr, outAddress);
  if (status)
    WB_LOG(bs_dhcp_portmap, kLogLevelError, "### %s is not an address: %d\n", code, status);
  return status;
}

MXPStatus _ReadInt(BaseStation* model, const char (&code)[5], int32_t* outValue) {
  const MXPStatus status =
      model->GetPropertyIntForCode(MXPCode(code), outValue, eWhichValue_Current);
  if (status) WB_LOG(bs_dhcp_portmap, kLogLevelError, "### %s cannot be read: %d\n", code, status);
  return status;
}

// A non-empty address moved into the network; none when it stays as it is.
wb::Ref<wb::String> _Moved(const wb::Value* value, const wb::String* network) {
  const wb::String* address = value ? value->asString() : nullptr;
  if (!address || address->empty()) return nullptr;
  auto moved = BSSettings_CopyIPv4WithHostPart(network, address, 3);
  // Empty means that one of the two did not parse. That and an unchanged text both give null, so
  // the caller neither writes the address nor marks the setting as changed.
  if (moved->empty() || moved->view() == address->view()) return nullptr;
  return moved;
}

MXPStatus _StoreRebased(BaseStation* model, const char (&code)[5], wb::Dictionary* copy) {
  const MXPStatus status = model->SetPropertyForCode(MXPCode(code), copy, eWhichValue_Current);
  if (status)
    WB_LOG(bs_dhcp_portmap, kLogLevelError, "### %s cannot be stored: %d\n", code, status);
  return status;
}

// A deep copy of the model's setting; kMXPStatus_NoMemory when it has no value.
MXPStatus _CopySetting(BaseStation* model, const char (&code)[5],
                       wb::Ref<wb::Dictionary>* outCopy) {
  wb::ValuePtr value;
  if (MXPStatus status = _Read(model, code, &value)) return status;
  if (!value) return kMXPStatus_NoMemory;
  // Tested before the copy, so that a value of another kind is told apart from a missing one.
  if (!value->isDictionary()) return kMXPStatus_WrongKind;
  *outCopy = mutableCopyDeep(value->asDictionary());
  return *outCopy ? kMXPStatus_NoError : kMXPStatus_NoMemory;
}

// A setting or list that is not there has nothing to move, so rebasing it counts as success.
MXPStatus _NotFoundIsNone(MXPStatus status) {
  return status == kMXPStatus_NotFound ? kMXPStatus_NoError : status;
}

// Moves the addresses of each element of the setting's list in a copy, and
// stores the copy as a pending change when any moved. A not-found status
// ends the walk without a change and is reported as 0.
template <class MoveEntry>
MXPStatus _RebaseEntries(BaseStation* model, const char (&code)[5], const char* listPath,
                         MoveEntry moveEntry) {
  // The moves are made in this copy. If a later element fails, the copy is dropped and the model
  // keeps its addresses, with no half-moved list.
  wb::Ref<wb::Dictionary> copy;
  if (MXPStatus status = _CopySetting(model, code, &copy)) return _NotFoundIsNone(status);
  wb::Array* entries = nullptr;
  // The list belongs to the copy and is not retained here, so the copy must outlive the loop.
  // Changes made through the list are changes to the copy.
  if (MXPStatus status = CFDictionaryGetTypedValue(copy.get(), &entries, listPath))
    return _NotFoundIsNone(status);
  bool changed = false;
  for (const wb::ValuePtr& entry : entries->items()) {
    if (MXPStatus status = moveEntry(entry.get(), &changed)) return _NotFoundIsNone(status);
  }
  // Without this test, a setting whose addresses all stayed the same would still become a pending
  // change.
  return changed ? _StoreRebased(model, code, copy.get()) : kMXPStatus_NoError;
}

// One row of the ports the device uses itself.
MXPStatus _CheckRow(const char* ports, const char* used, const char* key, const char** outKey) {
  // The key is written only for a collision; with any other status the caller's pointer keeps its
  // old value. A caller that needs no key passes null.
  const MXPStatus status = RangeList_CheckOverlap(ports, used);
  if (status == kMXPStatus_InUse && outKey) *outKey = key;
  return status;
}

// The file-sharing row, tried when file sharing can be on: with "DisF"
// unless bit 0x4 of "usbF" turns it off, without "DisF" when the device has
// a disk ("MSto"), which gives the key that the user cannot switch off.
MXPStatus _CheckFileSharing(BaseStation* model, const char* ports, const char* used,
                            const char* key, const char* keyNoDisable, const char** outKey) {
  int32_t usbFlags = 0;
  // The flags are read before the features are looked at, so a failing read ends the check even on
  // a device without "DisF", where the bit is not used.
  if (MXPStatus status = _ReadInt(model, "usbF", &usbFlags)) return status;
  const bool canDisable = model->HasFeature(MXPCode("DisF"));
  const bool possible = canDisable ? (usbFlags & 0x4) == 0 : model->HasFeature(MXPCode("MSto"));
  if (!possible) return kMXPStatus_NoError;
  // Only the key depends on whether sharing can be switched off; the ports compared are the same.
  return _CheckRow(ports, used, canDisable ? key : keyNoDisable, outKey);
}

MXPStatus _EntryCollides(const wb::Value* entry, const char* key, const char* ports,
                         bool* outCollides) {
  wb::String* entryPorts = nullptr;
  // The key is an argument of the path, so one helper serves both the TCP and the UDP list of a
  // mapping.
  if (MXPStatus status = CFDictionaryGetTypedValue(entry, &entryPorts, "%ks:CFString", key))
    return status;
  // Only a collision counts: a list that does not parse names no port.
  *outCollides = RangeList_CheckOverlap(ports, entryPorts->str().c_str()) == kMXPStatus_InUse;
  return kMXPStatus_NoError;
}

// One row of the service table. The port texts are lists of single ports and ranges separated by
// commas, such as "139, 445" or "137-138", and each serves as both the private and the public
// list.
struct SharedService {
  const char* name;
  const char* tcpPorts;
  const char* udpPorts;
  const char* serviceType;
};

// The order of the rows is the order of the array that BSSettings_CopySharedFirewallServices
// returns.
constexpr SharedService kSharedServices[] = {
    {"Personal File Sharing", "548", "", "_vfpovertcp._tcp"},
    {"Windows Sharing", "139, 445", "137-138", ""},
    {"Personal Web Sharing", "80", "", "_http._tcp"},
    {"Remote Login - SSH", "22", "", "_ssh._tcp"},
    {"FTP Access", "21", "", "_ftp._tcp"},
    {"Vanto Remote Desktop", "3283, 5900", "3283, 5900", ""},
    {"Screen Sharing - VNC", "88, 5900", "88, 5900", "_rfb._tcp"},
    {"Windows Remote Desktop", "3389", "", ""},
    {"Remote Vanto Events", "3031", "", ""},
    {"Printer Sharing", "631, 515", "", ""},
    {"POP Mail", "110", "", "_pop3._tcp"},
    {"POP Mail with SSL", "995", "", ""},
    {"IMAP Mail", "143", "", "_imap._tcp"},
    {"IMAP Mail with SSL", "993", "", ""},
    {"SMTP Mail", "25", "", ""},
    {"Vidora Streaming Server", "554, 7070", "", ""},
    {"XMPP - Jabber", "5222, 5269", "", ""},
    {"Parley File Transfer Proxy", "7777", "", ""},
    {"DeskelOS Server VPN - ISAKMP/IKE", "", "500", ""},
    {"DeskelOS Server VPN - L2TP", "", "1701", ""},
    {"DeskelOS Server VPN - PPTP", "1723", "", ""},
    {"DeskelOS Server VPN - NAT Traversal", "", "4500", ""},
    {"Remote Server Administration", "311", "", ""},
    {"Lights Out Monitoring", "", "623", ""},
    {"Remote Directory Access", "625", "", ""},
};

}  // namespace

MXPStatus BSSettings_FindFirstUnreservedAddress(BaseStation* model,
                                                const wb::Dictionary* reservations,
                                                uint32_t* outAddress) {
  if (!model || !outAddress) return kMXPStatus_MissingOrWrongType;
  // Tested before any setting is read, so a device without reservations gets this status and not a
  // read error.
  if (!model->HasFeature(MXPCode("DRes"))) return kMXPStatus_NoDHCPReservations;
  uint32_t first = 0;
  if (MXPStatus status = _ReadAddress(model, "dhBg", &first)) return status;
  // With no reservations the first address is free, so the end of the range is not read and cannot
  // cause a failure.
  if (!reservations) {
    *outAddress = first;
    return kMXPStatus_NoError;
  }
  uint32_t last = 0;
  if (MXPStatus status = _ReadAddress(model, "dhEn", &last)) return status;
  // Addresses are compared as text. A reservation blocks an address only when it is written as
  // BSSettings_CopyIPv4String writes it.
  std::unordered_set<std::string> reserved;
  if (const wb::Array* entries = _Reservations(reservations)) {
    for (const wb::ValuePtr& entry : entries->items()) {
      if (const wb::String* address = _ReservedAddress(entry.get()))
        reserved.insert(address->str());
    }
  }
  // 64 bits, so that a range ending at 255.255.255.255 ends.
  const uint64_t end = std::min<uint64_t>(uint64_t{last} + 1, uint64_t{first} + kMaxRangeWalk);
  for (uint64_t address = first; address < end; ++address) {
    auto text = BSSettings_CopyIPv4String(static_cast<uint32_t>(address));
    if (text && !reserved.contains(text->str())) {
      *outAddress = static_cast<uint32_t>(address);
      return kMXPStatus_NoError;
    }
  }
  WB_LOG(bs_dhcp_portmap, kLogLevelError, "### DHCP: no unreserved address in the range\n");
  // Covers a full range, a range whose walked part is full, and one that ends before it begins.
  return kMXPStatus_DHCPRangeReserved;
}

MXPStatus BSSettings_GetFirstUnreservedDHCPAddress(BaseStation* model, uint32_t* outAddress) {
  if (!model || !outAddress) return kMXPStatus_MissingOrWrongType;
  if (!model->HasFeature(MXPCode("DRes"))) return kMXPStatus_NoDHCPReservations;
  wb::ValuePtr reservations;
  if (MXPStatus status = _Read(model, "DRes", &reservations)) return status;
  // Without a stored value this passes null, and the result is the first address of the range.
  return BSSettings_FindFirstUnreservedAddress(
      model, reservations ? reservations->asDictionary() : nullptr, outAddress);
}

// Compares the texts, not the parsed addresses. The first of several equal reservations wins; -1
// means no match, no address or no list.
int BSSettings_IndexOfReservation(const wb::String* address, const wb::Dictionary* reservations) {
  const wb::Array* entries = _Reservations(reservations);
  if (!address || !entries) return -1;
  for (size_t i = 0; i < entries->count(); ++i) {
    const wb::String* reserved = _ReservedAddress(entries->at(i));
    if (reserved && reserved->view() == address->view()) return static_cast<int>(i);
  }
  return -1;
}

// Folds a failed read, a missing setting and an unreserved address into false. The index is then
// left untouched, and it may be null when only the answer matters.
bool BSSettings_IndexOfReservationForAddress(BaseStation* model, const wb::String* address,
                                             int* outIndex) {
  if (!model || !address) return false;
  wb::ValuePtr reservations;
  if (_Read(model, "DRes", &reservations) || !reservations) return false;
  const int index = BSSettings_IndexOfReservation(address, reservations->asDictionary());
  if (index < 0) return false;
  if (outIndex) *outIndex = index;
  return true;
}

wb::Ref<wb::String> BSSettings_CopyIPv4WithHostPart(const wb::String* network,
                                                    const wb::String* host, int addressClass) {
  uint32_t networkAddress = 0;
  uint32_t hostAddress = 0;
  if (BSSettings_ParseIPv4Address(network, &networkAddress) ||
      BSSettings_ParseIPv4Address(host, &hostAddress)) {
    // An empty string, not null, so callers can test the result with empty() without a null check
    // first.
    return wb::MakeString("");
  }
  // Keeps the shift below in range: class 0 would shift a 32-bit value by 32, which is undefined.
  // A class outside 1 to 3 yields the text of address 0.
  if (addressClass < 1 || addressClass > 3) return BSSettings_CopyIPv4String(0);
  // Classes 1, 2 and 3 shift by 24, 16 and 8 bits, giving 0xFF000000, 0xFFFF0000 and 0xFFFFFF00.
  const uint32_t mask = ~uint32_t{0} << (32 - 8 * addressClass);
  return BSSettings_CopyIPv4String((networkAddress & mask) | (hostAddress & ~mask));
}

MXPStatus BSSettings_RebaseDHCPReservations(BaseStation* model, const wb::String* network) {
  if (!model || !network) return kMXPStatus_BadArgument;
  return _RebaseEntries(model, "DRes", "dhcpReservations:CFArray",
                        [network](wb::Value* item, bool* changed) {
                          wb::Dictionary* reservation = item ? item->asDictionary() : nullptr;
                          if (!reservation) return kMXPStatus_NoMemory;
                          // Null leaves the reservation as it is, whether its address is missing,
                          // empty, unparsable or already in the network.
                          auto moved = _Moved(reservation->get("ipv4Address"), network);
                          if (moved && !reservation->set("ipv4Address", moved))
                            return kMXPStatus_NoMemory;
                          *changed |= bool(moved);
                          return kMXPStatus_NoError;
                        });
}

MXPStatus BSSettings_RebaseFirewallHosts(BaseStation* model, const wb::String* network) {
  if (!model || !network) return kMXPStatus_BadArgument;
  return _RebaseEntries(
      model, "fire", "entries:CFArray", [network](wb::Value* entry, bool* changed) {
        wb::Array* hosts = nullptr;
        if (MXPStatus status = CFDictionaryGetTypedValue(entry, &hosts, "hosts:CFArray"))
          return status;
        // An entry can list several hosts. Each is moved on its own, and one moved host is enough
        // to have the setting stored.
        for (size_t i = 0; i < hosts->count(); ++i) {
          auto moved = _Moved(hosts->at(i), network);
          if (moved && !hosts->set(i, moved)) return kMXPStatus_NoMemory;
          *changed |= bool(moved);
        }
        return kMXPStatus_NoError;
      });
}

MXPStatus BSSettings_RebaseDMZHost(BaseStation* model, const wb::String* network) {
  if (!model || !network) return kMXPStatus_BadArgument;
  wb::ValuePtr value;
  if (MXPStatus status = _Read(model, "nDMZ", &value)) return _NotFoundIsNone(status);
  const wb::String* host = value ? value->asString() : nullptr;
  // No DMZ host is set, so there is nothing to move.
  if (!host || host->empty()) return kMXPStatus_NoError;
  // The setting is a single string, so it needs no copy to edit. Unlike the list settings, it is
  // stored even when the address stays the same.
  auto moved = BSSettings_CopyIPv4WithHostPart(network, host, 3);
  // Either the network or the host did not parse. Stopping here keeps an empty text from replacing
  // the stored host.
  if (moved->empty()) {
    WB_LOG(bs_dhcp_portmap, kLogLevelError, "### DMZ host cannot be moved into the new network\n");
    return kMXPStatus_NoMemory;
  }
  const MXPStatus status =
      model->SetPropertyForCode(MXPCode("nDMZ"), moved.get(), eWhichValue_Current);
  if (status) WB_LOG(bs_dhcp_portmap, kLogLevelError, "### nDMZ cannot be stored: %d\n", status);
  return status;
}

// The rows are tried in a fixed order and the first clash ends the check, so its key is the one
// reported. With the SNMP row active, "161,5353" gives ConflictingPortUDPSNMP and the last row is
// not reached.
MXPStatus BSSettings_CheckUDPPortConflict(BaseStation* model, const char* ports,
                                          const char** outKey) {
  if (!model || !ports) return kMXPStatus_MissingOrWrongType;
  if (MXPStatus status = _CheckFileSharing(model, ports, "137-138", "ConflictingPortUDPFileSharing",
                                           "ConflictingPortUDPFileSharingNoDisable", outKey)) {
    return status;
  }
  if (!model->HasFeature(MXPCode("noSN"))) {
    int32_t snmpFlags = 0;
    if (MXPStatus status = _ReadInt(model, "snAF", &snmpFlags)) return status;
    // The SNMP port counts as used unless bit 0x2 is set.
    if ((snmpFlags & 0x2) == 0) {
      if (MXPStatus status = _CheckRow(ports, "161", "ConflictingPortUDPSNMP", outKey))
        return status;
    }
  }
  if (model->HasFeature(MXPCode("nMBR"))) {
    wb::ValuePtr accounts;
    if (MXPStatus status = _Read(model, "nMbr", &accounts)) return status;
    const wb::Array* users = nullptr;
    // These two ports are taken only while at least one user exists. A user list that cannot be
    // read counts as no users, whereas a failed read of the setting itself ends the check.
    if (accounts &&
        CFDictionaryGetTypedValue(accounts.get(), &users, "users:CFArray") == kMXPStatus_NoError &&
        !users->empty()) {
      if (MXPStatus status = _CheckRow(ports, "500,4500", "ConflictingPortUDPNimbra", outKey))
        return status;
    }
  }
  // Compared on every device, whatever its features and flags.
  return _CheckRow(ports, "5351, 5353", "ConflictingPortUDP", outKey);
}

MXPStatus BSSettings_CheckTCPPortConflict(BaseStation* model, const char* ports,
                                          const char** outKey) {
  if (!model || !ports) return kMXPStatus_MissingOrWrongType;
  if (MXPStatus status =
          _CheckFileSharing(model, ports, "139, 445, 548", "ConflictingPortTCPFileSharing",
                            "ConflictingPortTCPFileSharingNoDisable", outKey)) {
    return status;
  }
  // This port does not depend on a feature or flag, so it is compared whenever the file-sharing
  // row did not return first.
  return _CheckRow(ports, "5009", "ConflictingPortTCPMXP", outKey);
}

// More than a check: each enabled mapping that clashes is also switched off in the given array.
// The walk goes on after a clash, so one call handles all of them and reports kMXPStatus_InUse
// once.
MXPStatus BSSettings_CheckPortMapEntriesConflict(wb::Array* entries, int skipIndex,
                                                 const char* tcpPorts, const char* udpPorts) {
  if (!entries || (!tcpPorts && !udpPorts)) return kMXPStatus_NoError;
  MXPStatus result = kMXPStatus_NoError;
  for (size_t i = 0; i < entries->count(); ++i) {
    // Lets a mapping be checked against the others without clashing with itself. Comparing in
    // signed 64 bits makes a negative index skip nothing.
    if (static_cast<int64_t>(i) == skipIndex) continue;
    const wb::Value* entry = entries->at(i);
    bool enabled = false;
    // An unreadable flag ends the walk; mappings switched off before it stay off.
    if (MXPStatus status = CFDictionaryGetTypedValue(entry, &enabled, "entryEnabled:bool"))
      return status;
    // A mapping that is off uses no ports, so it can neither clash nor need switching off.
    if (!enabled) continue;
    bool collides = false;
    if (tcpPorts) {
      if (MXPStatus status = _EntryCollides(entry, "tcpPublicPorts", tcpPorts, &collides))
        return status;
    }
    // The helper overwrites collides, so a UDP answer of false would erase a TCP clash. UDP is
    // therefore tried only when TCP found none.
    if (udpPorts && !collides) {
      if (MXPStatus status = _EntryCollides(entry, "udpPublicPorts", udpPorts, &collides))
        return status;
    }
    if (!collides) continue;
    // Set before the switching off, so the clash is reported even when that fails and is only
    // logged.
    result = kMXPStatus_InUse;
    // In place, or through a copy that takes the place of an immutable entry.
    wb::Ref<wb::Dictionary> switchedOff =
        entry->isMutable() ? wb::Ref<wb::Dictionary>::retain(entries->at(i)->asDictionary())
                           : mutableCopyDeep(entry->asDictionary());
    // A mutable entry was changed where it stands, so the pointers are equal and nothing is
    // written to the array. A copy has to be put into the entry's place.
    if (!switchedOff || !switchedOff->set("entryEnabled", wb::MakeBoolean(false)) ||
        (switchedOff.get() != entry && !entries->set(i, switchedOff))) {
      WB_LOG(bs_dhcp_portmap, kLogLevelError,
             "### port mappings: a clashing mapping cannot be switched off\n");
    }
  }
  return result;
}

MXPStatus BSSettings_CheckPortConflictWithPortMappings(BaseStation* model, int skipIndex,
                                                       const char* tcpPorts, const char* udpPorts) {
  if (!model || (!tcpPorts && !udpPorts)) return kMXPStatus_BadArgument;
  wb::Ref<wb::Dictionary> copy;
  // Mappings are switched off in this copy only. It is dropped on return, so the model's setting
  // stays as it is and the caller learns just the status.
  if (MXPStatus status = _CopySetting(model, "fire", &copy)) return status;
  wb::Value* entries = copy->get("entries");
  if (!entries) return kMXPStatus_NoMemory;
  if (!entries->isArray()) return kMXPStatus_WrongKind;
  return BSSettings_CheckPortMapEntriesConflict(entries->asArray(), skipIndex, tcpPorts, udpPorts);
}

// Collects the elements of the dictionary's array values into one list and drops repeats: arrays
// holding 1, 2 and 2, 3 give three elements. Values that are not arrays are passed over.
MXPStatus BSSettings_CopyFlattenedArrayValues(const wb::Dictionary* dictionary,
                                              wb::Ref<wb::Array>* outArray) {
  if (!dictionary || !outArray) return kMXPStatus_BadArgument;
  auto flattened = wb::Array::create();
  for (const wb::Dictionary::Entry& pair : *dictionary) {
    const wb::Array* values = pair.value->asArray();
    if (!values) continue;
    for (const wb::ValuePtr& value : values->items()) {
      bool seen = false;
      // Compares by content, so equal values held by different objects count once. Each element is
      // compared with all those kept, which suits short lists.
      for (const wb::ValuePtr& kept : flattened->items()) seen = seen || kept->equals(*value);
      if (!seen) flattened->append(value);
    }
  }
  // Nothing collected is reported as not found, and the caller's array is left alone.
  if (flattened->empty()) return kMXPStatus_NotFound;
  *outArray = std::move(flattened);
  return kMXPStatus_NoError;
}

MXPStatus BSSettings_CreatePortMappingsFromLegacy(const wb::Array* legacy,
                                                  wb::Ref<wb::Dictionary>* outMappings) {
  if (!legacy || !outMappings) return kMXPStatus_MissingOrWrongType;
  auto entries = wb::Array::create(true, legacy->count());
  for (const wb::ValuePtr& record : legacy->items()) {
    wb::String* host = nullptr;
    wb::String* privatePort = nullptr;
    wb::String* publicPort = nullptr;
    // Each later read runs only while the status is 0, so the first failure is the one logged and
    // returned.
    MXPStatus status = CFDictionaryGetTypedValue(record.get(), &host, "PORT_MAP_PRIV_IP:CFString");
    if (!status)
      status = CFDictionaryGetTypedValue(record.get(), &privatePort, "PORT_MAP_PRIV_PORT:CFString");
    if (!status)
      status = CFDictionaryGetTypedValue(record.get(), &publicPort, "PORT_MAP_PUB_PORT:CFString");
    if (status) {
      WB_LOG(bs_dhcp_portmap, kLogLevelError, "### legacy port maps: a record cannot be read: %d\n",
             status);
      // The output has not been assigned yet, so one bad record leaves the caller's value
      // untouched.
      return status;
    }
    // A legacy record names one host, while a mapping holds a list, hence the array of one.
    auto hosts = wb::Array::create();
    hosts->append(wb::MakeString(host->view()));
    auto entry = wb::Dictionary::create();
    entry->set("entryEnabled", wb::MakeBoolean(true));
    // A legacy record names no protocol here, so its ports go to both TCP and UDP. Private port
    // "80" and public port "8080" give "8080" in both public lists, "80" in both private lists and
    // "80" as the description.
    entry->set("tcpPublicPorts", wb::MakeString(publicPort->view()));
    entry->set("udpPublicPorts", wb::MakeString(publicPort->view()));
    entry->set("hosts", hosts);
    entry->set("tcpPrivatePorts", wb::MakeString(privatePort->view()));
    entry->set("udpPrivatePorts", wb::MakeString(privatePort->view()));
    entry->set("description", wb::MakeString(privatePort->view()));
    entries->append(entry);
  }
  auto mappings = wb::Dictionary::create();
  mappings->set("entries", entries);
  mappings->set("firewallEnabled", wb::MakeBoolean(true));
  *outMappings = std::move(mappings);
  return kMXPStatus_NoError;
}

// Builds new dictionaries on each call, so a caller can fill in and enable a service without
// changing the table or another caller's list.
wb::Ref<wb::Array> BSSettings_CopySharedFirewallServices() {
  auto services = wb::Array::create(true, std::size(kSharedServices));
  for (const SharedService& row : kSharedServices) {
    auto service = wb::Dictionary::create();
    service->set("type", wb::MakeString(row.name));
    // Services start switched off and unadvertised; the table only supplies names, ports and
    // service types.
    service->set("entryEnabled", wb::MakeBoolean(false));
    service->set("tcpPrivatePorts", wb::MakeString(row.tcpPorts));
    service->set("tcpPublicPorts", wb::MakeString(row.tcpPorts));
    service->set("udpPrivatePorts", wb::MakeString(row.udpPorts));
    service->set("udpPublicPorts", wb::MakeString(row.udpPorts));
    service->set("advertiseService", wb::MakeBoolean(false));
    service->set("serviceType", wb::MakeString(row.serviceType));
    services->append(service);
  }
  return services;
}
