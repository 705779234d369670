/*
 * Turns a value set on a settings screen into the form the device keeps, writes it, and then
 * brings the settings that depend on it into line. SettingsContext_SetValueForSettingKey runs
 * these three steps in that order, and an error in one stops the rest. The consequences read the
 * device again, so they need the new value to be written already. A result of
 * kMXPStatus_SettingsChanged counts as success and tells the caller to read the values again. DHCP
 * range choices take a path of their own, which the consequences of other settings also use to
 * move a range.
 */
#include "settings/settings_changes.h"

#include "core/platform/localized_strings.h"
#include "core/text/weekday_mask.h"
#include "core/values/cf_typed_value.h"
#include "device/bsref/bs_radios.h"
#include "device/bsref/bs_settings.h"
#include "device/bsref/bsref.h"
#include "device/bsref/bsref_config_file.h"
#include "device/bsref/bsref_radios.h"
#include "device/discovery/bs_utilities.h"
#include "device/properties/property_queries.h"
#include "settings/settings_compound_updates.h"
#include "settings/settings_context_internal.h"
#include "settings/settings_presentation.h"
#include "settings/settings_values.h"

#include <string>
#include <string_view>

using wb::Array;
using wb::Dictionary;
using wb::Ref;
using wb::String;
using wb::Value;
using wb::ValuePtr;

namespace {

// The two selector keys are not written at a path of their own: _Write hands them to
// SettingsContext_ApplyDHCPRangeSelector, which changes the addresses behind the choice.
constexpr char kMainRangeSelector[] = "DHCPRange.selector";
constexpr char kGuestRangeSelector[] = "DHCPGuestRange.selector";

// The radio a radio setting is written at: the band's radio on a dual-band
// device, else the device's default radio ("[*]").
enum class Band : uint8_t { Default, FiveGHz, TwoGHz };

// Virtual keys that stand for one radio setting.
struct RadioKey {
  // Compared as a whole with the setting key, so "radioChannel5GHz" and
  // "radioChannel5GHz.automatic" need a row each.
  std::string_view key;
  // The property written below the radio, which may differ from the one read back: channels are
  // written as "bsRC", while _CopyAutomaticChannel reads the current one from "raCh".
  MXPPropertyCode code;
  Band band;
};
// A key listed here is written at its radio path whatever property code the key itself yields,
// because _Write looks here first. A new virtual radio key needs a row here, and a test in
// _ApplyConsequences if other settings follow it.
constexpr RadioKey kRadioKeys[] = {
    {"80211Mode.automatic", MXPCode("bs8M"), Band::Default},
    {"80211Mode5GHz", MXPCode("raMd"), Band::FiveGHz},
    {"80211Mode2_4GHz", MXPCode("raMd"), Band::TwoGHz},
    {"radioChannel5GHz.automatic", MXPCode("bsRC"), Band::FiveGHz},
    {"radioChannel5GHz", MXPCode("bsRC"), Band::FiveGHz},
    {"radioChannel2_4GHz.automatic", MXPCode("bsRC"), Band::TwoGHz},
    {"radioChannel2_4GHz", MXPCode("bsRC"), Band::TwoGHz},
    {"raNm.choose", MXPCode("raNm"), Band::Default},
};

// Null means that the key is no virtual radio key, and _Write then goes on to its other cases.
const RadioKey* _FindRadioKey(std::string_view key) {
  for (const RadioKey& row : kRadioKeys) {
    if (row.key == key) return &row;
  }
  return nullptr;
}

// "WiFi.radios.[n].<code>" for the band's radio; kMXPStatus_NoMemory when it does not fit.
MXPStatus _RadioPath(BSRef target, Band band, MXPPropertyCode code, std::string* outPath) {
  // An index of -1 selects the default radio. It also stays in place for a band key on a device
  // without "sbDB", so "radioChannel5GHz" then addresses the default radio.
  int radioIndex = -1;
  if (band != Band::Default && BSHasFeature(target, MXPCode("sbDB"))) {
    radioIndex = band == Band::FiveGHz ? BSGet5GHzRadioIndex(target) : BSGet24GHzRadioIndex(target);
  }
  // The size fits a one-character index exactly: "WiFi.radios." takes 12 characters, "[0]" or
  // "[*]" 3, the dot 1 and a four-character code 4, which makes 20 and the terminating null. A
  // longer index or code needs a larger buffer.
  char path[21] = {};
  BSBuildRadioKeyPath(path, sizeof(path), radioIndex, code);
  // An empty path is the sign that the builder could not fit its text, so it must be caught before
  // the path is used for a read or write.
  if (path[0] == '\0') return kMXPStatus_NoMemory;
  *outPath = path;
  return kMXPStatus_NoError;
}

// Reads at the path _RadioPath also gives to _Write, so a value read here for a band belongs to
// the radio that a write for this band and code would reach.
MXPStatus _GetRadioInt(BSRef target, Band band, MXPPropertyCode code, int32_t* outValue) {
  std::string path;
  const MXPStatus status = _RadioPath(target, band, code, &path);
  return status != kMXPStatus_NoError ? status : BSGetPropertyInt(target, path.c_str(), outValue);
}

// A switch given by the screens: a Boolean or an integer number.
MXPStatus _ReadSwitch(const Value* value, bool* outOn) {
  if (const wb::Boolean* flag = value->asBoolean()) {
    *outOn = flag->value();
    return kMXPStatus_NoError;
  }
  int64_t number = 0;
  // Text, containers and numbers that exactInt64 refuses are rejected here, before anything is
  // written. Any number other than 0 means on, so 2 counts as on too.
  if (!value->asNumber() || !value->asNumber()->exactInt64(&number)) return kMXPStatus_WrongKind;
  *outOn = number != 0;
  return kMXPStatus_NoError;
}

// A value a consequence needs as a number (a Boolean counts as 0 or 1).
MXPStatus _ReadNumber(const Value* value, int64_t* outNumber) {
  if (const wb::Boolean* flag = value->asBoolean()) {
    *outNumber = flag->value() ? 1 : 0;
    return kMXPStatus_NoError;
  }
  // Here the number itself matters, as with the network modes 1 and 20, so it is passed on
  // unreduced. A value of another kind gives kMXPStatus_WrongSize, where _ReadSwitch gives
  // kMXPStatus_WrongKind.
  if (!value->asNumber() || !value->asNumber()->exactInt64(outNumber)) return kMXPStatus_WrongSize;
  return kMXPStatus_NoError;
}

// The firewall and access list conversions edit entries in place, and the mutable deep copy keeps
// those edits away from the caller's array. Null stands for a failed copy as well as for a value
// that is no array.
Ref<Array> _MutableArrayCopy(const Value* value) {
  ValuePtr copy = wb::ValueDeepCopy(value, wb::Mutability::MutableContainers);
  return copy && copy->asArray() ? Ref<Array>::retain(copy->asArray()) : nullptr;
}

// {listKey = the array}: the form the device keeps a list in.
MXPStatus _CopyWrappedList(const Value* value, const char* listKey, ValuePtr* outStored) {
  if (!value->asArray()) return kMXPStatus_WrongKind;
  Ref<Dictionary> stored = Dictionary::create(true, 1);
  // The array goes in as it is, retained and not copied, which is enough because nothing here
  // edits it. The const_cast is there for the reference count.
  if (!stored->set(listKey, ValuePtr::retain(const_cast<Value*>(value)))) return kMXPStatus_NoMemory;
  *outStored = std::move(stored);
  return kMXPStatus_NoError;
}

// A screen's single host of a firewall entry becomes its one-element "hosts".
MXPStatus _MoveSingleHostToHosts(Dictionary* entry) {
  // An entry without a single host is left alone, including any "hosts" it already has. With one,
  // the new one-element array replaces an existing "hosts".
  Value* host = entry->get(kMetaDataKey_FirewallSingleHost);
  if (!host) return kMXPStatus_NoError;
  Ref<Array> hosts = Array::create(true, 1);
  if (!hosts->append(ValuePtr::retain(host)) || !entry->set("hosts", std::move(hosts))) return kMXPStatus_NoMemory;
  // The host is removed after the new array has retained it; the other way round, the pointer
  // could refer to a value already released.
  entry->remove(kMetaDataKey_FirewallSingleHost);
  return kMXPStatus_NoError;
}

// An access time as a rule text: a time description {"timedesc.day",
// "timedesc.time"} becomes "days=<day string>;<time>" ("days=<day string>"
// without a time); a rule text stays as
// it is; any other entry gives its own "wirelessAccessTimes" value.
MXPStatus _CopyAccessTimeRule(const Value* element, ValuePtr* outRule) {
  // Rule texts pass through unchanged, so a list may mix rules already converted with time
  // descriptions from the screens.
  if (element->asString()) {
    *outRule = ValuePtr::retain(const_cast<Value*>(element));
    return kMXPStatus_NoError;
  }
  const Dictionary* record = element->asDictionary();
  if (!record) return kMXPStatus_WrongKind;
  const Value* day = record->get(kTimeDescKey_Day);
  const Value* time = record->get(kTimeDescKey_Time);
  int64_t mask = 0;
  // Both keys must be present and the day must be a number for the record to count as a time
  // description. A record with a day but no time key goes on to its "wirelessAccessTimes" value
  // below.
  if (day && time && day->asNumber() && day->asNumber()->exactInt64(&mask)) {
    if (!time->asString()) return kMXPStatus_WrongKind;
    // A mask beyond the seven days has no day string.
    Ref<String> days = mask >= 0 && mask <= 127 ? WeekdayMask_CopyDayString(static_cast<uint32_t>(mask)) : nullptr;
    // The range test comes before the cast to unsigned, so a negative mask cannot turn into a
    // large positive one. A mask of 127 is the highest accepted; 128 gives kMXPStatus_OutOfRange.
    if (!days) return kMXPStatus_OutOfRange;
    // An empty time text leaves out the semicolon as well: day string D with time T gives
    // "days=D;T", and with an empty time "days=D".
    const std::string& timePart = time->asString()->str();
    *outRule = wb::MakeString("days=" + days->str() + (timePart.empty() ? "" : ";" + timePart));
    return kMXPStatus_NoError;
  }
  const Value* own = record->get("wirelessAccessTimes");
  if (!own) return kMXPStatus_NotFound;
  *outRule = ValuePtr::retain(const_cast<Value*>(own));
  return kMXPStatus_NoError;
}

MXPStatus _CopyAccessControlList(const Value* value, ValuePtr* outStored) {
  if (!value->asArray()) return kMXPStatus_WrongKind;
  Ref<Array> entries = _MutableArrayCopy(value);
  if (!entries) return kMXPStatus_NoMemory;
  // An empty list ends with kMXPStatus_NotFound, so _SetValue returns before it writes and the
  // device keeps its present list.
  if (entries->empty()) return kMXPStatus_NotFound;
  for (const ValuePtr& item : entries->items()) {
    Dictionary* entry = item->asDictionary();
    // Entries that are no dictionaries, or that have no array of times, stay in the list as they
    // are. The array found here lies inside the copy, so replacing its elements changes the list
    // that will be stored.
    Array* times = entry ? entry->get("wirelessAccessTimes") ? entry->get("wirelessAccessTimes")->asArray() : nullptr
                         : nullptr;
    if (!times) continue;
    for (size_t i = 0; i < times->count(); ++i) {
      ValuePtr rule;
      const MXPStatus status = _CopyAccessTimeRule(times->at(i), &rule);
      // One time that cannot be converted rejects the whole list, so the device never gets a list
      // with some of its rules left out.
      if (status != kMXPStatus_NoError) return status;
      if (!times->set(i, std::move(rule))) return kMXPStatus_NoMemory;
    }
  }
  Ref<Dictionary> stored = Dictionary::create(true, 1);
  if (!stored->set("entries", std::move(entries))) return kMXPStatus_NoMemory;
  *outStored = std::move(stored);
  return kMXPStatus_NoError;
}

// The IPv4 firewall: the entries with their single hosts as "hosts", and the firewall on.
MXPStatus _CopyIPv4Firewall(const Value* value, ValuePtr* outStored) {
  if (!value->asArray()) return kMXPStatus_BadArgument;
  Ref<Array> entries = _MutableArrayCopy(value);
  if (!entries) return kMXPStatus_NoMemory;
  // Unlike the access list, this one accepts no entry that is not a dictionary. An empty array is
  // valid and gives an empty "entries" with the firewall still switched on.
  for (const ValuePtr& item : entries->items()) {
    if (!item->asDictionary()) return kMXPStatus_WrongKind;
    const MXPStatus status = _MoveSingleHostToHosts(item->asDictionary());
    if (status != kMXPStatus_NoError) return status;
  }
  Ref<Dictionary> stored = Dictionary::create(true, 2);
  if (!stored->set("entries", std::move(entries)) || !stored->set("firewallEnabled", wb::MakeBoolean(true))) {
    return kMXPStatus_NoMemory;
  }
  *outStored = std::move(stored);
  return kMXPStatus_NoError;
}

// The combined firewall list: merged with the entries of the family the
// screen does not show, then each entry cleaned to the fields of its family.
MXPStatus _CopyCombinedFirewall(SettingsContextRef context, const Value* value, ValuePtr* outStored) {
  if (!value->asArray()) return kMXPStatus_BadArgument;
  Ref<Array> merged;
  // The merge comes first because the value holds the entries of one family; storing it alone
  // would drop those of the other. The cleaning below then covers the given and the added entries
  // alike.
  MXPStatus status = SettingsContext_MergeFirewallEntries(context, value, false, &merged);
  if (status != kMXPStatus_NoError) return status;
  Ref<Array> entries = merged ? _MutableArrayCopy(merged.get()) : nullptr;
  if (!entries) return kMXPStatus_NoMemory;
  static constexpr const char* kIPv4Only[] = {"entryEnabled",    "type",           "hosts",          "tcpPrivatePorts",
                                              "tcpPublicPorts",  "udpPrivatePorts", "udpPublicPorts"};
  static constexpr const char* kScreenOnly[] = {"host", "allowAll", "udpPorts", "tcpPorts"};
  for (const ValuePtr& item : entries->items()) {
    Dictionary* entry = item->asDictionary();
    if (!entry) return kMXPStatus_WrongKind;
    bool isIPv6 = false;
    int64_t family = 0;
    // The flag may arrive as a number or a Boolean and is stored as a Boolean, so 1 becomes true.
    // An entry whose flag cannot be read is treated as IPv4, and the flag is not added.
    if (CFGetInt64(entry->get("firewallEntryIsIPv6"), &family) == kMXPStatus_NoError) {
      isIPv6 = family != 0;
      if (!entry->set("firewallEntryIsIPv6", wb::MakeBoolean(isIPv6))) return kMXPStatus_NoMemory;
    }
    if (isIPv6) {
      // IPv6 entries lose the IPv4 fields and skip the rest of the loop, so they get no
      // "entryEnabled" default and keep their "host", "allowAll" and port fields.
      for (const char* key : kIPv4Only) entry->remove(key);
      continue;
    }
    // An "entryEnabled" that is already there is kept, even when it is false; an entry without one
    // counts as enabled.
    if (!entry->contains("entryEnabled") && !entry->set("entryEnabled", wb::MakeBoolean(true))) {
      return kMXPStatus_NoMemory;
    }
    status = _MoveSingleHostToHosts(entry);
    if (status != kMXPStatus_NoError) return status;
    // The screen's fields go last, after the single host has been moved into "hosts". The finished
    // list is stored as a bare array, without the dictionary that the "fire" and "6fwl" lists are
    // wrapped in.
    for (const char* key : kScreenOnly) entry->remove(key);
  }
  *outStored = std::move(entries);
  return kMXPStatus_NoError;
}

// Switching to automatic stores the device's default mode code, and switching to manual stores the
// mode the radio has now, so leaving automatic does not change the mode by itself. Converting this
// key also records the choice in the context, which makes it more than a plain conversion.
MXPStatus _CopyAutomaticMode(SettingsContextRef context, const Value* value, ValuePtr* outStored) {
  bool automatic = false;
  MXPStatus status = _ReadSwitch(value, &automatic);
  if (status != kMXPStatus_NoError) return status;
  SettingsContext_SetAutomaticModeState(context, automatic ? kSettingsAutomaticMode_Automatic
                                                           : kSettingsAutomaticMode_Manual);
  BSRef target = SettingsContext_GetTarget(context);
  if (!target) return kMXPStatus_BadArgument;
  int32_t mode = 0;
  if (automatic) {
    mode = BSSettings_GetDefaultWirelessModeCode(target);
    // A default of -1 means there is no mode to store, and it must not reach the device as a
    // number.
    if (mode == -1) return kMXPStatus_NotFound;
  } else {
    status = _GetRadioInt(target, Band::Default, MXPCode("bs8M"), &mode);
    if (status != kMXPStatus_NoError) return status;
  }
  *outStored = wb::MakeNumber(mode);
  return kMXPStatus_NoError;
}

// The automatic channel (1000), or the radio's current channel.
MXPStatus _CopyAutomaticChannel(SettingsContextRef context, Band band, const Value* value, ValuePtr* outStored) {
  bool automatic = false;
  MXPStatus status = _ReadSwitch(value, &automatic);
  if (status != kMXPStatus_NoError) return status;
  // Switching to automatic needs no target, as the stored number is fixed. Switching it off pins
  // the channel in use: with "raCh" at 36, the value stored is 36.
  int32_t channel = 1000;
  if (!automatic) {
    BSRef target = SettingsContext_GetTarget(context);
    if (!target) return kMXPStatus_BadArgument;
    status = _GetRadioInt(target, band, MXPCode("raCh"), &channel);
    if (status != kMXPStatus_NoError) return status;
  }
  *outStored = wb::MakeNumber(channel);
  return kMXPStatus_NoError;
}

MXPStatus _CopyDeviceValue(SettingsContextRef context, std::string_view key, const Value* value,
                           ValuePtr* outStored) {
  // List settings are told apart by property code, the virtual switches after it by their full
  // key. What matches neither is stored as given, with a new reference to the same value and no
  // copy.
  switch (SettingKey_GetPropertyCode(key)) {
    case MXPCode("DRes"):
      return _CopyWrappedList(value, "dhcpReservations", outStored);
    case MXPCode("usrd"):
      return _CopyWrappedList(value, "users", outStored);
    case MXPCode("6fwl"):
      return _CopyWrappedList(value, "entries", outStored);
    case MXPCode("tACL"):
      return _CopyAccessControlList(value, outStored);
    case MXPCode("bsFE"):
      return _CopyCombinedFirewall(context, value, outStored);
    case MXPCode("fire"):
      return _CopyIPv4Firewall(value, outStored);
    default:
      break;
  }
  if (key == "80211Mode.automatic") return _CopyAutomaticMode(context, value, outStored);
  if (key == "radioChannel5GHz.automatic") return _CopyAutomaticChannel(context, Band::FiveGHz, value, outStored);
  if (key == "radioChannel2_4GHz.automatic") return _CopyAutomaticChannel(context, Band::TwoGHz, value, outStored);
  *outStored = ValuePtr::retain(const_cast<Value*>(value));
  return kMXPStatus_NoError;
}

// Profiles: the screens' list of {"kMetaDataKey_Name", "kMetaDataKey_Index",
// "kSettingsKey_MetaData_IsSelected"} against the device's profiles. One
// more record adds a profile named like the last; as many renames and
// switches; one fewer deletes the first profile whose record is missing or
// out of place.
MXPStatus _RecordIndex(const Array* records, size_t i, int32_t* outIndex) {
  // The path format takes the position first and then the key name, so i is the place in the
  // screens' list, while the result is the profile index kept in that record.
  return CFDictionaryGetTypedValue(records, outIndex, "[*].%ks:int", static_cast<int>(i), kMetaDataKey_Index);
}

MXPStatus _SetProfiles(BSRef target, const Value* value) {
  const Array* records = value->asArray();
  // An empty list is refused, so a call cannot ask for the removal of every profile.
  if (!records || records->empty()) return kMXPStatus_BadArgument;
  const int32_t count = static_cast<int32_t>(records->count());
  const int32_t profiles = BSGetProfileCount(target);
  MXPStatus status = kMXPStatus_NoError;
  if (count > profiles) {
    const String* name = nullptr;
    // Just the last record is read when the list is longer. With two profiles and three records,
    // the name at position 2 is used, one profile is added and the device switches to it; renames
    // in the other records are not looked at.
    if (CFDictionaryGetTypedValue(records, &name, "[*].%ks:CFString", count - 1, kMetaDataKey_Name) !=
        kMXPStatus_NoError) {
      return kMXPStatus_NoMemory;
    }
    int32_t index = -1;
    status = BSAddProfile(target, name->str().c_str(), &index);
    return status != kMXPStatus_NoError ? status : BSSwitchToProfile(target, index, true);
  }
  if (count == profiles) {
    for (int32_t i = 0; i < count; ++i) {
      int32_t index = 0;
      bool selected = false;
      const String* name = nullptr;
      status = _RecordIndex(records, i, &index);
      if (status == kMXPStatus_NoError) {
        status = CFDictionaryGetTypedValue(records, &selected, "[*].%ks:bool", i, kSettingsKey_MetaData_IsSelected);
      }
      if (status == kMXPStatus_NoError) {
        status = CFDictionaryGetTypedValue(records, &name, "[*].%ks:CFString", i, kMetaDataKey_Name);
      }
      if (status != kMXPStatus_NoError) return status;
      Ref<String> current;
      status = BSCopyProfileName(target, i, &current);
      if (status != kMXPStatus_NoError) return status;
      if (!current) return kMXPStatus_NoMemory;
      // Names are compared by position, and an equal name causes no rename call. Records before a
      // failing one keep the changes already made, since the loop returns at the first error.
      if (current->view() != name->view()) {
        status = BSRenameProfile(target, i, name->str().c_str());
        if (status != kMXPStatus_NoError) return status;
      }
      if (selected) {
        // The switch uses the index kept in the record, while the rename above uses the position
        // in the list.
        status = BSSwitchToProfile(target, index, true);
        if (status != kMXPStatus_NoError) return status;
      }
    }
    return kMXPStatus_NoError;
  }
  for (int32_t i = 0; i < profiles; ++i) {
    int32_t index = 0;
    status = _RecordIndex(records, i, &index);
    const bool missing = status == kMXPStatus_NotFound || status == kMXPStatus_OutOfRange;
    // Finds the gap by comparing positions with indexes. With profiles 0, 1 and 2 and records
    // holding 0 and 2, position 1 holds index 2, so profile 1 is deleted. A record whose index
    // cannot be read for another reason is passed over and not taken as a deletion.
    if (!missing && (status != kMXPStatus_NoError || index == i)) continue;
    // The device moves to a neighbour before the deletion, so the profile being deleted is not the
    // current one: the one before it, or profile 1 when profile 0 goes. One call deletes at most
    // one profile.
    const int32_t current = i > 0 ? i - 1 : 1;
    if (current < profiles) {
      status = BSSwitchToProfile(target, current, true);
      if (status != kMXPStatus_NoError) return status;
    }
    return BSDeleteProfile(target, i);
  }
  return kMXPStatus_NoError;
}

MXPStatus _Write(SettingsContextRef context, BSRef target, std::string_view key, MXPPropertyCode code,
                 Value* stored) {
  std::string path;
  MXPStatus status = kMXPStatus_NoError;
  // The order of these tests matters. Virtual keys and selectors are recognised by name before a
  // missing property code is refused, and "Prof" is taken out before its list could be written as
  // a plain property.
  if (const RadioKey* row = _FindRadioKey(key)) {
    status = _RadioPath(target, row->band, row->code, &path);
  } else if (key == kMainRangeSelector || key == kGuestRangeSelector) {
    return SettingsContext_ApplyDHCPRangeSelector(context, std::string(key).c_str(), stored);
  } else if (!code) {
    return kMXPStatus_NotFound;
  } else if (code == MXPCode("Prof")) {
    return _SetProfiles(target, stored);
  } else if (BSIsRadioPropertyCode(code)) {
    status = _RadioPath(target, Band::Default, code, &path);
  } else {
    // For other settings the key itself serves as the device path.
    path = key;
  }
  if (status != kMXPStatus_NoError) return status;
  return BSSetPropertyCF(target, path.c_str(), stored);
}

// The choice a DHCP range selector reads now, applied again.
MXPStatus _ReapplyRangeSelector(SettingsContextRef context, const char* selectorKey) {
  ValuePtr choice;
  const MXPStatus status = SettingsContext_CopyDHCPRangeSelector(context, selectorKey, &choice);
  if (status != kMXPStatus_NoError) return status;
  return SettingsContext_ApplyDHCPRangeSelector(context, selectorKey, choice.get());
}

// "bsRM" from the two network switches, and the main range following the
// WAN network (bridged) or the chosen private network (NAT).
MXPStatus _FollowNetworkSwitches(SettingsContextRef context, BSRef target, MXPPropertyCode code) {
  // Both switches are read back from the device, so the one just written counts with its new
  // value.
  bool natted = false, distributing = false;
  MXPStatus status = BSGetPropertyBoolByCode(target, MXPCode("raNA"), &natted);
  if (status == kMXPStatus_NoError) status = BSGetPropertyBoolByCode(target, MXPCode("raDS"), &distributing);
  if (status != kMXPStatus_NoError) return status;
  if (code != MXPCode("bsRM")) {
    // The four combinations are 0 for both on, 2 for "raNA" alone, 1 for "raDS" alone and 3 for
    // both off. When "bsRM" itself was set, this step is skipped so that the user's own value is
    // not overwritten.
    const int32_t mode = natted ? (distributing ? 0 : 2) : (distributing ? 1 : 3);
    status = BSSetPropertyIntByCode(target, MXPCode("bsRM"), mode);
    if (status != kMXPStatus_NoError) return status;
  }
  if (!natted && distributing) {
    ValuePtr wanAddress;
    status = BSCopyPropertyCFByCode(target, MXPCode("waIP"), &wanAddress);
    if (status != kMXPStatus_NoError) return status;
    return SettingsContext_MoveDHCPRangeToNetwork(context, MXPCode("dhBg"),
                                                  wanAddress ? wanAddress->asString() : nullptr);
  }
  if (natted && distributing) return _ReapplyRangeSelector(context, kMainRangeSelector);
  return kMXPStatus_NoError;
}

// A range address set by hand: with NAT the range's private network is
// chosen again; otherwise an address without host octet is completed and
// its range follows it (a guest address moves the guest range), and a main
// range end moves the main range into its network.
MXPStatus _FollowRangeAddress(SettingsContextRef context, BSRef target, MXPPropertyCode code) {
  const bool guest = code == MXPCode("gnBg") || code == MXPCode("gnEn");
  bool natted = false;
  MXPStatus status = BSGetPropertyBoolByCode(target, MXPCode("raNA"), &natted);
  if (status != kMXPStatus_NoError) return status;
  // With NAT on, the typed address is not completed here; the range selector starts from the
  // stored one and fits it to the chosen network.
  if (natted) return _ReapplyRangeSelector(context, guest ? kGuestRangeSelector : kMainRangeSelector);
  ValuePtr current;
  status = BSCopyPropertyCFByCode(target, code, &current);
  if (status != kMXPStatus_NoError) return status;
  bool hadHostOctet = false;
  Ref<String> address;
  status = Settings_ComposeDHCPAddress(current ? current->asString() : nullptr, nullptr, &hadHostOctet, &address);
  if (status != kMXPStatus_NoError) return status;
  // An address without host octet is stored again in its completed form before the range follows,
  // so the device does not keep the partial text.
  if (!hadHostOctet) {
    status = BSSetPropertyCFByCode(target, code, address.get());
    if (status != kMXPStatus_NoError) return status;
    return SettingsContext_MoveDHCPRangeToNetwork(context, guest ? MXPCode("gnBg") : MXPCode("dhBg"), address.get());
  }
  // A main range end typed in full pulls the main range into its network. A full "dhBg", "gnBg" or
  // "gnEn" needs no further step here.
  if (code == MXPCode("dhEn")) return SettingsContext_MoveDHCPRangeToNetwork(context, MXPCode("dhBg"), address.get());
  return kMXPStatus_NoError;
}

// A host name ("syDN") derived from the device name follows a new name; one
// the user chose stays.
MXPStatus _FollowDeviceName(BSRef target, const Value* value) {
  ValuePtr hostName, oldName;
  // Without a host name there is nothing to follow. The host name and the old device name both
  // come from the Orig calls, because _Write has already put the new name in "syNm".
  if (BSCopyPropertyCFOrigByCode(target, MXPCode("syDN"), &hostName) != kMXPStatus_NoError || !hostName ||
      !hostName->asString() || hostName->asString()->empty()) {
    return kMXPStatus_NoError;
  }
  BSCopyPropertyCFOrigByCode(target, MXPCode("syNm"), &oldName);
  std::string oldLabel, newLabel;
  const String* oldText = oldName ? oldName->asString() : nullptr;
  if (!BSSettings_CopyDiskPasswordServerName(target, oldText ? oldText->str().c_str() : nullptr, &oldLabel)) {
    return kMXPStatus_NoMemory;
  }
  // The old device name is turned into a host name the same way as the new one. If the result
  // differs from the present host name, the user chose that name and it stays.
  if (hostName->asString()->view() != oldLabel) return kMXPStatus_NoError;
  const String* newText = value->asString();
  if (!BSSettings_CopyDiskPasswordServerName(target, newText ? newText->str().c_str() : nullptr, &newLabel)) {
    return kMXPStatus_NoMemory;
  }
  return BSSetPropertyCFByCode(target, MXPCode("syDN"), wb::MakeString(newLabel).get());
}

// Wide-area Bonjour on or off: the two services it carries follow, each
// where the device allows it.
MXPStatus _FollowWideArea(BSRef target, const Value* value) {
  int64_t on = 0;
  MXPStatus status = _ReadNumber(value, &on);
  if (status != kMXPStatus_NoError) return status;
  bool remoteFiles = false, remoteConfig = false;
  // Switching off needs no reads, since both services then go off regardless. Switching on with
  // "bsRF" true and "bsWC" false sets "bsWF" to true and "wbAC" to false.
  if (on) {
    status = BSGetPropertyBoolByCode(target, MXPCode("bsRF"), &remoteFiles);
    if (status == kMXPStatus_NoError) status = BSGetPropertyBoolByCode(target, MXPCode("bsWC"), &remoteConfig);
    if (status != kMXPStatus_NoError) return status;
  }
  status = BSSetPropertyBoolByCode(target, MXPCode("bsWF"), on && remoteFiles);
  return status != kMXPStatus_NoError ? status : BSSetPropertyBoolByCode(target, MXPCode("wbAC"), on && remoteConfig);
}

// IPv6 over PPPoE needs "PPE6": without it IPv6 and a PPPoE connection
// ("bsIC" 2) exclude each other.
MXPStatus _FollowIPv6AndPPPoE(BSRef target, MXPPropertyCode code, const Value* value) {
  int64_t given = 0;
  MXPStatus status = _ReadNumber(value, &given);
  if (status != kMXPStatus_NoError) return status;
  if (BSHasFeature(target, MXPCode("PPE6"))) return kMXPStatus_NoError;
  int32_t other = 0;
  if (code == MXPCode("bs6C")) {
    if (given == 0) return kMXPStatus_NoError;
    status = BSGetPropertyIntByCode(target, MXPCode("bsIC"), &other);
    if (status != kMXPStatus_NoError || other != 2) return status;
  } else {
    if (given != 2) return kMXPStatus_NoError;
    status = BSGetPropertyIntByCode(target, MXPCode("bs6C"), &other);
    if (status != kMXPStatus_NoError || other == 0) return status;
  }
  // Whichever side was changed, IPv6 gives way: setting "bs6C" to 1 while "bsIC" is 2 puts "bs6C"
  // back to 0, and so does setting "bsIC" to 2 while "bs6C" is not 0.
  return BSSetPropertyIntByCode(target, MXPCode("bs6C"), 0);
}

// The network mode: joining or extending a network makes the device a
// bridge; no network at all ("bsNM" 0) brings back the restore defaults.
MXPStatus _FollowNetworkMode(BSRef target, const Value* value) {
  int64_t mode = 0;
  MXPStatus status = _ReadNumber(value, &mode);
  if (status != kMXPStatus_NoError) return status;
  if (mode == 1 || mode == 20) {
    // Mode 3 is the value _FollowNetworkSwitches gives when both network switches are off. Mode 20
    // ends after this write; mode 1 goes on to "bsPE" and "IGMP", each depending on a device
    // feature.
    status = BSSetPropertyIntByCode(target, MXPCode("bsRM"), 3);
    if (status != kMXPStatus_NoError || mode != 1 || !BSHasFeature(target, MXPCode("pSTA"))) return status;
    std::string path;
    status = _RadioPath(target, Band::Default, MXPCode("bsPE"), &path);
    if (status == kMXPStatus_NoError) status = BSSetPropertyBool(target, path.c_str(), true);
    if (status != kMXPStatus_NoError || !BSHasFeature(target, MXPCode("IGMP"))) return status;
    return BSSetPropertyBoolByCode(target, MXPCode("IGMP"), false);
  }
  if (mode != 0) return kMXPStatus_NoError;
  Ref<Dictionary> defaults, settings;
  // Defaults and current settings are both fetched before the import, so a failure in either
  // leaves the settings as they are.
  status = BSSettings_CopyDefaultRestoreSettings(target, &defaults);
  if (status == kMXPStatus_NoError) status = BSCopySettingsDictionary(target, &settings);
  if (status != kMXPStatus_NoError) return status;
  if (!defaults || !settings) return kMXPStatus_NoMemory;
  return BSImportFromDictionary(target, settings.get(), defaults.get(), 1);
}

// Settings after which the screens always read every value again.
bool _AlwaysRefreshes(std::string_view key, MXPPropertyCode code) {
  switch (code) {
    case MXPCode("6sfw"): case MXPCode("Prof"): case MXPCode("bsAT"): case MXPCode("bsBT"):
    case MXPCode("auRR"): case MXPCode("bs6S"): case MXPCode("bsFS"): case MXPCode("bsGE"):
    case MXPCode("nMbr"): case MXPCode("naFl"):
      return true;
    default:
      break;
  }
  // The channel and selector keys are compared by name, so they refresh the screens whatever
  // property code they yield.
  return key == "radioChannel5GHz.automatic" || key == "radioChannel2_4GHz.automatic" || key == "radioChannel5GHz" ||
         key == "radioChannel2_4GHz" || key == kMainRangeSelector || key == kGuestRangeSelector;
}

// What the settings that follow the key need; -7790 when any may have changed.
MXPStatus _ApplyConsequences(SettingsContextRef context, BSRef target, std::string_view key, MXPPropertyCode code,
                             const Value* value) {
  // Turns success into the refresh status and lets errors through. The helpers report success even
  // when they changed nothing, so the screens may read again without need.
  const auto refreshed = [](MXPStatus status) {
    return status == kMXPStatus_NoError ? kMXPStatus_SettingsChanged : status;
  };
  // These tests by name stand before the switch, where a virtual key without a property code would
  // end in case 0 with no consequences.
  if (code == MXPCode("raNm") || key == "raNm.choose") {
    return SettingsContext_AdoptScannedNetworkSecurity(context, value->asString()) ? kMXPStatus_SettingsChanged
                                                                                   : kMXPStatus_NoError;
  }
  if (code == MXPCode("bs8M") || key == "80211Mode.automatic" || key == "80211Mode5GHz" || key == "80211Mode2_4GHz") {
    return refreshed(SettingsContext_ConformSecurityModes(context));
  }
  if (_AlwaysRefreshes(key, code)) return kMXPStatus_SettingsChanged;
  switch (code) {
    case 0:
      return kMXPStatus_NoError;
    case MXPCode("raNA"):
    case MXPCode("raDS"):
    case MXPCode("bsRM"):
      return refreshed(_FollowNetworkSwitches(context, target, code));
    case MXPCode("dhBg"): {
      // The hosts follow the start as it is kept: completed when it was typed without host octet.
      bool hadHostOctet = false;
      Ref<String> start;
      MXPStatus status = Settings_ComposeDHCPAddress(value->asString(), nullptr, &hadHostOctet, &start);
      // The hosts are rebased before the range is touched, and an error here returns with the
      // range not yet followed.
      if (status == kMXPStatus_NoError) status = SettingsContext_RebaseNetworkHosts(context, start.get());
      if (status != kMXPStatus_NoError) return status;
      return refreshed(_FollowRangeAddress(context, target, code));
    }
    case MXPCode("dhEn"):
    case MXPCode("gnBg"):
    case MXPCode("gnEn"):
      return refreshed(_FollowRangeAddress(context, target, code));
    case MXPCode("syNm"):
      // Returned without the refresh status, so a changed "syDN" does not by itself make the
      // screens read again.
      return _FollowDeviceName(target, value);
    case MXPCode("wbEn"):
      return refreshed(_FollowWideArea(target, value));
    case MXPCode("bs6C"):
    case MXPCode("bsIC"):
      return refreshed(_FollowIPv6AndPPPoE(target, code, value));
    case MXPCode("bsNM"):
      return refreshed(_FollowNetworkMode(target, value));
    default:
      break;
  }
  const PropertyInfo* row = nullptr;
  const MXPStatus status = PropertyInfo_Lookup(code, &row);
  // A code without a property row has no known dependants and ends in plain success; other lookup
  // errors are passed on.
  if (status == kMXPStatus_Absent) return kMXPStatus_NoError;
  if (status != kMXPStatus_NoError) return status;
  return row->uiType == 6 || row->uiType == 10 ? kMXPStatus_SettingsChanged : kMXPStatus_NoError;
}

MXPStatus _SetValue(SettingsContextRef context, const char* key, const Value* value) {
  ValuePtr stored;
  // Going through the public function means that a failed conversion is logged twice, once as
  // "converting" and once as "setting".
  MXPStatus status = SettingsContext_CopyDeviceValue(context, key, value, &stored);
  if (status != kMXPStatus_NoError) return status;
  if (!stored) return kMXPStatus_NoMemory;
  BSRef target = SettingsContext_GetTarget(context);
  if (!target) return kMXPStatus_BadArgument;
  const std::string_view name = key;
  const MXPPropertyCode code = SettingKey_GetPropertyCode(name);
  status = _Write(context, target, name, code, stored.get());
  if (status != kMXPStatus_NoError) return status;
  // The consequences get the caller's value, not the converted one. The write has already taken
  // place, so an error from here does not mean that the key kept its old value.
  return _ApplyConsequences(context, target, name, code, value);
}

// The network prefix of a private-network choice, from the "WaveboxSettings"
// strings; none for a choice without one.
Ref<String> _CopyChoicePrefix(const Value* choice) {
  // A text "10" and a number 10 both look up "DHCPPrivateRange.10". The result holds the first two
  // octets, as the address built from it in _ApplyDHCPRangeSelector shows.
  std::string name = "DHCPPrivateRange.";
  int64_t number = 0;
  if (choice->asString()) {
    name += choice->asString()->str();
  } else if (choice->asNumber() && choice->asNumber()->exactInt64(&number)) {
    name += std::to_string(number);
  } else {
    return nullptr;
  }
  // The strings table answers a key it lacks with the key itself.
  Ref<String> prefix = BSUtilities_CopyLocalizedString(name.c_str(), kStringTable_WaveboxSettings);
  return prefix && prefix->view() != name ? prefix : nullptr;
}

MXPStatus _ApplyDHCPRangeSelector(SettingsContextRef context, const char* selectorKey, const Value* choice) {
  BSRef target = SettingsContext_GetTarget(context);
  if (!target || !selectorKey || !choice) return kMXPStatus_BadArgument;
  const std::string_view key = selectorKey;
  const bool guest = key == kGuestRangeSelector;
  if (!guest && key != kMainRangeSelector) return kMXPStatus_BadArgument;
  const MXPPropertyCode range = guest ? MXPCode("gnBg") : MXPCode("dhBg");
  Ref<String> prefix = _CopyChoicePrefix(choice);
  if (!prefix) return kMXPStatus_NotFound;

  ValuePtr begin;
  MXPStatus status = BSCopyPropertyCFByCode(target, range, &begin);
  if (status != kMXPStatus_NoError) return status;
  bool hadHostOctet = false;
  Ref<String> address;
  // The present start of the range is combined with the chosen prefix; hadHostOctet tells whether
  // that start was complete or still has to be stored below.
  status = Settings_ComposeDHCPAddress(begin ? begin->asString() : nullptr, prefix.get(), &hadHostOctet, &address);
  if (status != kMXPStatus_NoError) return status;
  uint32_t number = 0;
  status = BSSettings_ParseIPv4Address(address.get(), &number);
  if (status != kMXPStatus_NoError) return status;
  int thirdOctet = static_cast<int>((number >> 8) & 0xFF);

  if (guest) {
    // A guest network never shares the main network: it moves on to the next third octet.
    bool shared = false;
    status = SettingsContext_DHCPRangeMatchesPrefix(context, MXPCode("dhBg"), prefix.get(), thirdOctet, &shared);
    if (status != kMXPStatus_NoError) return status;
    if (shared) {
      thirdOctet = thirdOctet < 254 ? thirdOctet + 1 : 2;
      address = BSSettings_CopyIPv4String((number & ~0xFF00u) | (static_cast<uint32_t>(thirdOctet) << 8));
      if (!address) return kMXPStatus_NoMemory;
    }
  } else {
    // The device's own address is host 1 of the chosen network: prefix "10.0" and third octet 1
    // give 10.0.1.1. A guest choice does not change "laIP".
    const std::string lanAddress = prefix->str() + "." + std::to_string(thirdOctet) + ".1";
    status = BSSetPropertyCFByCode(target, MXPCode("laIP"), wb::MakeString(lanAddress).get());
    if (status != kMXPStatus_NoError) return status;
  }
  if (!hadHostOctet) {
    status = BSSetPropertyCFByCode(target, range, address.get());
    if (status != kMXPStatus_NoError) return status;
  }
  status = SettingsContext_MoveDHCPRangeToNetwork(context, range, address.get());
  // A guest choice ends here, which also limits the call at the end of the function to one level.
  if (guest || status != kMXPStatus_NoError) return status;

  bool guestShares = false;
  status = SettingsContext_DHCPRangeMatchesPrefix(context, MXPCode("gnBg"), prefix.get(), thirdOctet, &guestShares);
  if (status != kMXPStatus_NoError) return status;
  // The guest range is checked after the main one has moved, because the guest branch compares
  // itself with the new "dhBg". If both now share a network, the same choice is applied to the
  // guest range, which steps to the next third octet.
  return guestShares ? _ApplyDHCPRangeSelector(context, kGuestRangeSelector, choice) : kMXPStatus_NoError;
}

void _LogFailure(const char* what, const char* key, MXPStatus status) {
  // The refresh status is a success and is not logged. The key may be null here, since the range
  // selector entry point logs before its null check has been told apart from other errors.
  if (status == kMXPStatus_NoError || status == kMXPStatus_SettingsChanged) return;
  WB_LOG(settings_protocol, kLogLevelWarning, "### %s %s: %d\n", what, key ? key : "(none)", status);
}

}  // namespace

MXPStatus SettingsContext_CopyDeviceValue(SettingsContextRef context, const char* key, const Value* value,
                                          ValuePtr* outStoredValue) {
  if (!context || !key || !value || !outStoredValue) return kMXPStatus_BadArgument;
  *outStoredValue = nullptr;
  // The result is built in a local and handed over on success, so after the argument check a
  // failure leaves the output null.
  ValuePtr stored;
  const MXPStatus status = _CopyDeviceValue(context, key, value, &stored);
  _LogFailure("converting", key, status);
  if (status == kMXPStatus_NoError) *outStoredValue = std::move(stored);
  return status;
}

// Callers must treat kMXPStatus_SettingsChanged as success, not as an error: the value is stored,
// and other values may have changed with it.
MXPStatus SettingsContext_SetValueForSettingKey(SettingsContextRef context, const char* key, const Value* value) {
  if (!context || !key || !value) return kMXPStatus_BadArgument;
  const MXPStatus status = _SetValue(context, key, value);
  _LogFailure("setting", key, status);
  return status;
}

MXPStatus SettingsContext_ApplyDHCPRangeSelector(SettingsContextRef context, const char* selectorKey,
                                                 const Value* choice) {
  if (!context) return kMXPStatus_BadArgument;
  // The selector key and the choice are checked in the inner function, so a null one ends as a
  // logged kMXPStatus_BadArgument, while a null context returns without a log line.
  const MXPStatus status = _ApplyDHCPRangeSelector(context, selectorKey, choice);
  _LogFailure("DHCP range choice", selectorKey, status);
  return status;
}
