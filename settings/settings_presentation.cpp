/*
 * Turns the raw value of a setting into the value shown for it.
 * SettingsContext_CopyPresentationValue looks for a rule, first under the key's property code and
 * then under the key text, and runs it on a short-lived Presentation that holds the context and
 * the raw value. A key without a rule shows its raw value unchanged, and kMXPStatus_NotFound from
 * a rule means there is nothing to show. Some rules go beyond the raw value: they read the device,
 * use or fill caches in the context, and the guest network rule also writes to the device. The
 * last three functions can be called on their own, and rules here use them too.
 */
#include "settings/settings_presentation.h"

#include "core/platform/localized_strings.h"
#include "core/platform/user_contact_names.h"
#include "core/text/name_text.h"
#include "core/text/timed_access.h"
#include "core/text/weekday_mask.h"
#include "core/values/cf_typed_value.h"
#include "device/basestation/basestation_converters.h"
#include "device/bsref/bs_dhcp_portmap.h"
#include "device/bsref/bs_radios.h"
#include "device/bsref/bs_settings.h"
#include "device/bsref/bsref.h"
#include "device/bsref/bsref_radios.h"
#include "device/mxp/mxp_product_table.h"
#include "device/properties/property_queries.h"
#include "settings/settings_compound_updates.h"
#include "settings/settings_context_internal.h"
#include "settings/settings_values.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

using wb::Array;
using wb::Dictionary;
using wb::Ref;
using wb::Value;
using wb::ValuePtr;

namespace {

// One conversion: the raw value, and the context's target, found once when
// a rule needs it.
class Presentation {
 public:
  // The raw value is kept as a plain pointer without a reference of its own, so it has to outlive
  // this object. That holds for the one use below, where the object lives for a single rule call.
  Presentation(SettingsContextRef context, const Value* raw) : m_context(context), m_raw(raw) {}

  SettingsContextRef context() const { return m_context; }
  const Value* raw() const { return m_raw; }
  // Hands back the caller's own object with one more reference, not a copy. A rule that wants to
  // change something has to deep copy first, or it would alter the raw setting.
  ValuePtr retainedRaw() const { return ValuePtr::retain(const_cast<Value*>(m_raw)); }
  bool editing() const { return SettingsContext_IsEditing(m_context); }

  // kMXPStatus_BadArgument without a configuration or target.
  MXPStatus target(BSRef* outTarget) {
    // The flag is kept apart from the pointer so that a lookup that found nothing is remembered
    // too. Testing m_target for null would repeat the failed lookup at each call.
    if (!m_targetLooked) {
      m_targetLooked = true;
      m_target = SettingsContext_GetTarget(m_context);
    }
    *outTarget = m_target;
    return m_target ? kMXPStatus_NoError : kMXPStatus_BadArgument;
  }
  // The target has the capability; false without one.
  bool has(MXPPropertyCode feature) {
    // True implies that a target exists. Code that has seen dualBand() return true can therefore
    // call target() again and ignore its status.
    BSRef device = nullptr;
    return target(&device) == kMXPStatus_NoError && BSHasFeature(device, feature);
  }
  bool dualBand() { return has(MXPCode("sbDB")); }

 private:
  SettingsContextRef m_context;
  const Value* m_raw;
  BSRef m_target = nullptr;
  bool m_targetLooked = false;
};

using Rule = MXPStatus (*)(Presentation& presentation, ValuePtr* outValue);

// The array under `field` of a dictionary value; null when there is none.
const Array* _ListOf(const Value* value, std::string_view field) {
  // Each step passes null on, so a null value, a value of another kind, a missing field and a
  // field that is no array all give null. The array is borrowed from `value` and must not be used
  // after it is gone.
  const Dictionary* dictionary = value ? value->asDictionary() : nullptr;
  const Value* list = dictionary ? dictionary->get(field) : nullptr;
  return list ? list->asArray() : nullptr;
}

ValuePtr _Count(size_t count) { return wb::MakeNumber(static_cast<int64_t>(count)); }

// A copy whose containers are mutable; kMXPStatus_WrongKind for no list.
MXPStatus _DeepCopyList(const Array* list, Ref<Array>* outCopy) {
  if (!list) return kMXPStatus_WrongKind;
  // Nested dictionaries and arrays have to be writable as well, because _AddSingleHosts and
  // _TimedAccessEntries store into the entries. With a shallow copy those writes would land in the
  // raw value.
  ValuePtr copy = wb::ValueDeepCopy(list, wb::Mutability::MutableContainers);
  if (!copy || !copy->asArray()) return kMXPStatus_NoMemory;
  *outCopy = Ref<Array>::retain(copy->asArray());
  return kMXPStatus_NoError;
}

// An empty list is not shown outside editing.
MXPStatus _HiddenWhenEmpty(Presentation& presentation, const Array* list) {
  // The list is used without a null check, so callers test the status of _DeepCopyList first.
  return list->empty() && !presentation.editing() ? kMXPStatus_NotFound : kMXPStatus_NoError;
}

// An empty list is passed on as an empty list here, editing or not, unlike in _FirewallList. On
// failure `outValue` keeps what it had.
MXPStatus _DeepCopyOfField(Presentation& presentation, std::string_view field, ValuePtr* outValue) {
  Ref<Array> copy;
  const MXPStatus status = _DeepCopyList(_ListOf(presentation.raw(), field), &copy);
  if (status == kMXPStatus_NoError) *outValue = std::move(copy);
  return status;
}

// Each firewall entry whose "hosts" has a first element gets it as its single host.
MXPStatus _AddSingleHosts(Array* entries) {
  for (const ValuePtr& element : entries->items()) {
    Dictionary* entry = element->asDictionary();
    const Value* hosts = entry ? entry->get("hosts") : nullptr;
    const Array* hostList = hosts ? hosts->asArray() : nullptr;
    // Entries without a usable host list stay as they are and do not fail the whole list. For
    // hosts "a" and "b" the single host becomes "a", and the "hosts" array itself is kept.
    if (!hostList || hostList->empty()) continue;
    if (!entry->set(kMetaDataKey_FirewallSingleHost, ValuePtr::retain(hostList->at(0)))) return kMXPStatus_NoMemory;
  }
  return kMXPStatus_NoError;
}

// Each step runs when the one before it succeeded, and the result is stored last, so a failure
// leaves `outValue` alone. The copy comes first because _AddSingleHosts writes into the entries.
MXPStatus _FirewallList(Presentation& presentation, const Array* list, ValuePtr* outValue) {
  Ref<Array> copy;
  MXPStatus status = _DeepCopyList(list, &copy);
  if (status == kMXPStatus_NoError) status = _HiddenWhenEmpty(presentation, copy.get());
  if (status == kMXPStatus_NoError) status = _AddSingleHosts(copy.get());
  if (status == kMXPStatus_NoError) *outValue = std::move(copy);
  return status;
}

// Shared by the "bsFE" list and "bsFE.count", so that both work from the same merged entries.
MXPStatus _DisplayedFirewallEntries(Presentation& presentation, Ref<Array>* outEntries) {
  return SettingsContext_MergeFirewallEntries(presentation.context(), presentation.raw(), true, outEntries);
}

// The integer at the radio key path of a band's radio (-1: no index).
MXPStatus _RadioInt(BSRef target, int radioIndex, MXPPropertyCode code, int32_t* outValue) {
  // Zeroed so that a builder that writes nothing leaves an empty path, which is the failure tested
  // below.
  char path[21] = {};
  BSBuildRadioKeyPath(path, sizeof(path), radioIndex, code);
  if (!path[0]) return kMXPStatus_NoMemory;
  return BSGetPropertyInt(target, path, outValue);
}

// "bsRC" of the band's radio is 3000 on a dual-band device.
enum class Band { FiveGHz, TwoGHz };
MXPStatus _BandChannelIsRestricted(Presentation& presentation, Band band, bool* outRestricted) {
  *outRestricted = false;
  // A single-band device counts as unrestricted with a good status, so _BandChannel then shows the
  // raw channel.
  if (!presentation.dualBand()) return kMXPStatus_NoError;
  BSRef target = nullptr;
  // The status can be dropped because dualBand() has just succeeded, which it cannot do without a
  // target.
  presentation.target(&target);
  const int radio = band == Band::FiveGHz ? BSGet5GHzRadioIndex(target) : BSGet24GHzRadioIndex(target);
  int32_t channelRule = 0;
  // A failed read is returned as an error and not taken as "unrestricted", so no channel is shown
  // when the rule is unknown.
  const MXPStatus status = _RadioInt(target, radio, MXPCode("bsRC"), &channelRule);
  *outRestricted = status == kMXPStatus_NoError && channelRule == 3000;
  return status;
}

// What a channel setting, or its automatic flag, shows: 3000 and false
// while the band's radio has channel rule 3000.
template <Band band, bool automaticFlag>
MXPStatus _BandChannel(Presentation& presentation, ValuePtr* outValue) {
  // Band and flag are template arguments because a Rule is a plain function pointer and cannot
  // carry data. Each of the four channel keys gets its own instance.
  bool restricted = false;
  const MXPStatus status = _BandChannelIsRestricted(presentation, band, &restricted);
  if (status != kMXPStatus_NoError) return status;
  if (!restricted) {
    *outValue = presentation.retainedRaw();
  } else if (automaticFlag) {
    *outValue = wb::MakeBoolean(false);
  } else {
    *outValue = wb::MakeNumber(3000);
  }
  return kMXPStatus_NoError;
}

// Whether the wireless mode is the device's default: the context's cache
// once known, else the raw mode compared with the default, which fills the
// cache.
MXPStatus _AutomaticMode(Presentation& presentation, ValuePtr* outValue) {
  SettingsContextRef context = presentation.context();
  // Serves both "80211Mode.automatic" and, on dual-band devices, "bs8M". A known state answers at
  // once, without looking at the raw mode or the target.
  switch (SettingsContext_GetAutomaticModeState(context)) {
    case kSettingsAutomaticMode_Automatic:
      *outValue = wb::MakeBoolean(true);
      return kMXPStatus_NoError;
    case kSettingsAutomaticMode_Manual:
      *outValue = wb::MakeBoolean(false);
      return kMXPStatus_NoError;
    // The state is not known yet, so it is worked out below.
    default:
      break;
  }
  const wb::Number* mode = presentation.raw()->asNumber();
  if (!mode) return kMXPStatus_WrongSize;
  BSRef target = nullptr;
  if (const MXPStatus status = presentation.target(&target); status != kMXPStatus_NoError) return status;
  const int32_t defaultMode = BSSettings_GetDefaultWirelessModeCode(target);
  if (defaultMode < 0) {
    // Only a failed read of the default radio's mode makes it unknown.
    int32_t current = 0;
    // The default mode comes back as a bare negative number with no status, so the read is
    // repeated to learn why it failed. If it succeeds this time, the answer is
    // kMXPStatus_NotFound.
    const MXPStatus status = _RadioInt(target, -1, MXPCode("bs8M"), &current);
    return status != kMXPStatus_NoError ? status : kMXPStatus_NotFound;
  }
  // With a default mode of 5, a raw mode of 5 gives true and a raw mode of 6 gives false.
  const bool automatic = mode->int64Value() == defaultMode;
  // From here on the stored state decides, and a different raw mode no longer changes the answer
  // while that state stands. Code that changes the mode has to keep this state in step.
  SettingsContext_SetAutomaticModeState(context,
                                        automatic ? kSettingsAutomaticMode_Automatic : kSettingsAutomaticMode_Manual);
  *outValue = wb::MakeBoolean(automatic);
  return kMXPStatus_NoError;
}

// The profile rules: kMXPStatus_NotFound without profiles to show.
MXPStatus _ProfileTarget(Presentation& presentation, BSRef* outTarget, int32_t* outCount) {
  // The target and count may already be filled in when this returns kMXPStatus_NotFound, so
  // callers use them after kMXPStatus_NoError and not before.
  MXPStatus status = presentation.target(outTarget);
  if (status != kMXPStatus_NoError) return status;
  bool profiles = false;
  status = BSGetPropertyBoolByCode(*outTarget, MXPCode("bsPU"), &profiles);
  if (status != kMXPStatus_NoError) return status;
  *outCount = BSGetProfileCount(*outTarget);
  // Both are needed: the "bsPU" flag must be set and there must be at least one profile. This also
  // keeps a negative count away from the size_t cast in _Profiles.
  return profiles && *outCount > 0 ? kMXPStatus_NoError : kMXPStatus_NotFound;
}

MXPStatus _Profiles(Presentation& presentation, ValuePtr* outValue) {
  BSRef target = nullptr;
  int32_t count = 0;
  if (const MXPStatus status = _ProfileTarget(presentation, &target, &count); status != kMXPStatus_NoError) {
    return status;
  }
  const int32_t current = BSGetCurrentProfileIndex(target);
  Ref<Array> entries = Array::create(true, size_t(count));
  for (int32_t index = 0; index < count; ++index) {
    Ref<wb::String> name;
    // A profile whose name can't be read is left out, so the list can be shorter than the count.
    // The stored index is the device's index, not the position in the list: if the second of three
    // is skipped, the entries carry 0 and 2.
    if (BSCopyProfileName(target, index, &name) != kMXPStatus_NoError || !name) continue;
    Ref<Dictionary> entry = Dictionary::create(true, 3);
    if (!entry->set(kMetaDataKey_Name, name) || !entry->set(kMetaDataKey_Index, wb::MakeNumber(index)) ||
        !entry->set(kSettingsKey_MetaData_IsSelected, wb::MakeBoolean(index == current)) ||
        !entries->append(entry)) {
      return kMXPStatus_NoMemory;
    }
  }
  *outValue = std::move(entries);
  return kMXPStatus_NoError;
}

MXPStatus _CurrentProfileName(Presentation& presentation, ValuePtr* outValue) {
  BSRef target = nullptr;
  int32_t count = 0;
  if (const MXPStatus status = _ProfileTarget(presentation, &target, &count); status != kMXPStatus_NoError) {
    return status;
  }
  Ref<wb::String> name;
  // Should the copy succeed without giving a name, the null result is turned into
  // kMXPStatus_NoMemory by SettingsContext_CopyPresentationValue.
  const MXPStatus status = BSCopyProfileName(target, BSGetCurrentProfileIndex(target), &name);
  if (status == kMXPStatus_NoError) *outValue = std::move(name);
  return status;
}

// The largest number of users of a partition of the device's disks.
MXPStatus _FileSharingUsers(Presentation& presentation, ValuePtr* outValue) {
  const wb::Boolean* enabled = presentation.raw()->asBoolean();
  // The user count replaces the flag when sharing is on, on a base station, outside editing. In
  // the other cases the raw value is shown, so a reader of "bsFS" must be ready for a boolean as
  // well as a number.
  if (presentation.context()->deviceKind != kSettingsDeviceKind_BaseStation || presentation.editing() || !enabled ||
      !enabled->value()) {
    *outValue = presentation.retainedRaw();
    return kMXPStatus_NoError;
  }
  BSRef target = nullptr;
  if (const MXPStatus status = presentation.target(&target); status != kMXPStatus_NoError) return status;
  ValuePtr disks;
  MXPStatus status = BSCopyPropertyCFByCode(target, MXPCode("MaSt"), &disks);
  Ref<Array> partitions;
  if (status == kMXPStatus_NoError) status = BSSettings_CopyDiskPartitionList(disks.get(), true, &partitions);
  // kMXPStatus_NotFound is let through: without disks or partitions the list stays null and the
  // result is 0 users, not an error.
  if (status != kMXPStatus_NoError && status != kMXPStatus_NotFound) return status;
  int64_t users = 0;
  if (partitions) {
    for (const ValuePtr& partition : partitions->items()) {
      const Dictionary* entry = partition->asDictionary();
      const Value* count = entry ? entry->get("users") : nullptr;
      // Takes the maximum and not the sum, so partitions with 2, 5 and 3 users give 5. A partition
      // without a numeric "users" adds nothing.
      if (count && count->asNumber()) users = std::max(users, count->asNumber()->int64Value());
    }
  }
  *outValue = wb::MakeNumber(users);
  return kMXPStatus_NoError;
}

// An empty guest network name shows the default name, which also becomes
// the device's current name, so that a write sends it.
MXPStatus _GuestNetworkName(Presentation& presentation, ValuePtr* outValue) {
  const wb::String* name = presentation.raw()->asString();
  // A raw value that is no string is shown as it is, like a name that is already set.
  if (!name || !name->empty()) {
    *outValue = presentation.retainedRaw();
    return kMXPStatus_NoError;
  }
  BSRef target = nullptr;
  if (const MXPStatus status = presentation.target(&target); status != kMXPStatus_NoError) return status;
  // Called for what it stores in the context, so its result is dropped. An owned reference is
  // taken next, and a missing name shows up there as null.
  SettingsContext_GetDefaultGuestWiFiName(presentation.context());
  Ref<wb::String> defaultName = SettingsContext_CopyCachedGuestNetworkName(presentation.context());
  if (!defaultName) return kMXPStatus_NotInitialized;
  // At the radio the wildcard path reads it from: a write through the
  // wildcard would go to every radio, and one without guest networks
  // refuses it.
  char path[21] = {};
  BSBuildRadioKeyPath(path, sizeof(path), BSGet24GHzRadioIndex(target), MXPCode("bsGN"));
  // Showing this setting changes the device's current values. The name is handed out after the
  // write has succeeded, so the shown name and the current one agree.
  if (const MXPStatus status = BSSetPropertyCF(target, path, defaultName.get()); status != kMXPStatus_NoError) {
    return status;
  }
  *outValue = std::move(defaultName);
  return kMXPStatus_NoError;
}

// The timed access list: descriptions of the two fixed kinds localized,
// access times as time descriptions.
MXPStatus _TimedAccessEntries(Presentation& presentation, ValuePtr* outValue) {
  Ref<Array> entries;
  MXPStatus status = _DeepCopyList(_ListOf(presentation.raw(), "entries"), &entries);
  // Runs before the loop, so an empty list ends here with kMXPStatus_NotFound outside editing and
  // goes through unchanged while editing.
  if (status == kMXPStatus_NoError) status = _HiddenWhenEmpty(presentation, entries.get());
  if (status != kMXPStatus_NoError) return status;
  for (const ValuePtr& element : entries->items()) {
    Dictionary* entry = element->asDictionary();
    const Value* description = entry ? entry->get("description") : nullptr;
    // One entry without a description fails the whole list. This also catches an element that is
    // no dictionary, so `entry` is not null below this line.
    if (!description) return kMXPStatus_NotFound;
    const wb::String* text = description->asString();
    // The two fixed words serve as lookup keys in the string table. Any other description is kept
    // as it stands.
    if (text && (text->view() == "NoAccess" || text->view() == "FullAccess")) {
      Ref<wb::String> localized = LocString_FromTable(text->str().c_str(), kStringTable_WaveboxSettings);
      if (!localized || !entry->set("description", localized)) return kMXPStatus_NoMemory;
    }
    Value* times = entry->get("wirelessAccessTimes");
    Array* timeList = times ? times->asArray() : nullptr;
    if (!timeList) continue;
    // Walks by index because each rule text is replaced in place by its description dictionary.
    // The count does not change, and elements that are no strings are left alone.
    for (size_t i = 0; i < timeList->count(); ++i) {
      const wb::String* rule = timeList->at(i)->asString();
      if (!rule) continue;
      Ref<Dictionary> time;
      // One rule that can't be parsed fails the whole list. The raw value is untouched, since the
      // changes so far went into the copy.
      if ((status = Settings_CreateTimeDescription(rule->str().c_str(), &time)) != kMXPStatus_NoError) return status;
      if (!timeList->set(i, time)) return kMXPStatus_NoMemory;
    }
  }
  *outValue = std::move(entries);
  return kMXPStatus_NoError;
}

// Compares with fixed characters where isspace would depend on the locale and is undefined for
// negative char values, such as bytes of UTF-8 text where char is signed.
bool _IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

MXPStatus _SerialNumber(Presentation& presentation, ValuePtr* outValue) {
  const wb::String* text = presentation.raw()->asString();
  if (!text) return kMXPStatus_WrongKind;
  // A view into the raw string, so trimming copies nothing. A new string is made when something
  // was cut off: " AB12 " gives a new "AB12", while "AB12" returns the raw object.
  std::string_view serial = text->view();
  while (!serial.empty() && _IsSpace(serial.front())) serial.remove_prefix(1);
  while (!serial.empty() && _IsSpace(serial.back())) serial.remove_suffix(1);
  // Text made up of nothing but white space counts as no serial number.
  if (serial.empty()) return kMXPStatus_NotFound;
  *outValue = serial.size() == text->size() ? presentation.retainedRaw() : ValuePtr(wb::MakeString(serial));
  return kMXPStatus_NoError;
}

// Whether the status value lists any problem at all.
bool _ListsProblems(const Value* status) {
  const Array* problems = _ListOf(status, "problems");
  return problems && !problems->empty();
}

MXPStatus _ActiveProblemCount(Presentation& presentation, ValuePtr* outValue) {
  // Has to come before the call below, which reports a missing "problems" array as
  // kMXPStatus_NoMemory. With this test a status without problems is simply not shown, and no
  // error is logged.
  if (!_ListsProblems(presentation.raw())) return kMXPStatus_NotFound;
  uint32_t active = 0;
  // No record list is asked for, so the problems are counted without building dictionaries. If
  // every problem is ignored, the result is the number 0 and not kMXPStatus_NotFound.
  const MXPStatus status = SettingsContext_CopyProblemRecords(presentation.context(), presentation.raw(),
                                                              kProblemRecords_None, nullptr, &active, nullptr);
  if (status == kMXPStatus_NoError) *outValue = _Count(active);
  return status;
}

// The mode is a template argument so that each instance fits the Rule function pointer.
template <uint32_t mode>
MXPStatus _ProblemList(Presentation& presentation, ValuePtr* outValue) {
  if (!_ListsProblems(presentation.raw())) return kMXPStatus_NotFound;
  Ref<Array> records;
  const MXPStatus status =
      SettingsContext_CopyProblemRecords(presentation.context(), presentation.raw(), mode, nullptr, nullptr, &records);
  if (status != kMXPStatus_NoError) return status;
  // Problems may be listed and still none match the mode, for example when active ones are wanted
  // and all are ignored. That counts as nothing to show.
  if (records->empty()) return kMXPStatus_NotFound;
  *outValue = std::move(records);
  return kMXPStatus_NoError;
}

MXPStatus _Version(Presentation& presentation, ValuePtr* outValue) {
  Ref<wb::String> newest;
  // Not knowing the newest version is no error here: the current version is then shown by itself.
  // The result is thus either the raw value or a dictionary of both versions, and readers have to
  // tell them apart.
  if (SettingsContext_CopyNewestFirmwareVersion(presentation.context(), &newest) != kMXPStatus_NoError || !newest) {
    *outValue = presentation.retainedRaw();
    return kMXPStatus_NoError;
  }
  Ref<Dictionary> pair = Dictionary::create(true, 2);
  if (!pair->set(kSettingsKey_SpecialVersion_Current, presentation.retainedRaw()) ||
      !pair->set(kSettingsKey_SpecialVersion_Newest, newest)) {
    return kMXPStatus_NoMemory;
  }
  *outValue = std::move(pair);
  return kMXPStatus_NoError;
}

// The speaker name, else the device name cut to the speaker name's length.
MXPStatus _SpeakerNameSummary(Presentation& presentation, ValuePtr* outValue) {
  const wb::String* name = presentation.raw()->asString();
  if (name && !name->empty()) {
    *outValue = presentation.retainedRaw();
    return kMXPStatus_NoError;
  }
  BSRef target = nullptr;
  if (const MXPStatus status = presentation.target(&target); status != kMXPStatus_NoError) return status;
  ValuePtr deviceName;
  if (const MXPStatus status = BSCopyPropertyCFByCode(target, MXPCode("syNm"), &deviceName);
      status != kMXPStatus_NoError) {
    return status;
  }
  const wb::String* text = deviceName->asString();
  if (!text) return kMXPStatus_WrongKind;
  const size_t limit = BSGetPropertyMaxLength(MXPCode("auNN"));
  // A limit of 0 means no limit. With a limit of 8 bytes, the 11-byte "Living Room" would become
  // "Living R". When nothing is cut, the device name object itself is returned.
  const size_t length = limit ? UTF8_TruncatedLength(text->str().c_str(), text->size(), limit) : text->size();
  *outValue = length == text->size() ? deviceName : ValuePtr(wb::MakeString(text->view().substr(0, length)));
  return kMXPStatus_NoError;
}

const std::unordered_map<MXPPropertyCode, Rule>& _CodeRules() {
  // Built once at first use, which C++ makes thread-safe for a local static, and not destroyed, so
  // it stays usable while other statics are torn down at exit. The lambdas capture nothing, which
  // lets them convert to Rule.
  static const auto* rules = new std::unordered_map<MXPPropertyCode, Rule>{
      {MXPCode("6fwl"), [](Presentation& p, ValuePtr* out) { return _DeepCopyOfField(p, "entries", out); }},
      {MXPCode("DRes"), [](Presentation& p, ValuePtr* out) { return _DeepCopyOfField(p, "dhcpReservations", out); }},
      {MXPCode("usrd"), [](Presentation& p, ValuePtr* out) { return _DeepCopyOfField(p, "users", out); }},
      {MXPCode("pmTa"),
       [](Presentation& p, ValuePtr* out) {
         *out = wb::ValueDeepCopy(p.raw(), wb::Mutability::MutableContainers);
         return *out ? kMXPStatus_NoError : kMXPStatus_NoMemory;
       }},
      {MXPCode("prnR"),
       [](Presentation& p, ValuePtr* out) {
         const Array* printers = p.raw()->asArray();
         // An empty printer list is hidden even while editing, unlike the lists that go through
         // _HiddenWhenEmpty. A value that is no array is copied without this test.
         if (printers && printers->empty()) return kMXPStatus_NotFound;
         *out = wb::ValueDeepCopy(p.raw(), wb::Mutability::MutableContainers);
         return *out ? kMXPStatus_NoError : kMXPStatus_NoMemory;
       }},
      {MXPCode("MaSt"),
       [](Presentation& p, ValuePtr* out) {
         Ref<Array> partitions;
         const MXPStatus status = BSSettings_CopyDiskPartitionList(p.raw(), true, &partitions);
         if (status == kMXPStatus_NoError) *out = std::move(partitions);
         return status;
       }},
      {MXPCode("raSL"),
       [](Presentation& p, ValuePtr* out) {
         const Dictionary* lists = p.raw()->asDictionary();
         if (!lists) return kMXPStatus_WrongKind;
         Ref<Array> all;
         const MXPStatus status = BSSettings_CopyFlattenedArrayValues(lists, &all);
         if (status == kMXPStatus_NoError) *out = std::move(all);
         return status;
       }},
      {MXPCode("auNP"),
       [](Presentation& p, ValuePtr* out) {
         // Outside editing an empty password is shown as the boolean false, so the kind of the
         // result differs from the raw string. While editing the string itself is kept.
         const wb::String* password = p.raw()->asString();
         *out = password && password->empty() && !p.editing() ? ValuePtr(wb::MakeBoolean(false)) : p.retainedRaw();
         return kMXPStatus_NoError;
       }},
      {MXPCode("bs5S"),
       [](Presentation& p, ValuePtr* out) {
         BSRef target = nullptr;
         if (const MXPStatus status = p.target(&target); status != kMXPStatus_NoError) return status;
         // Starts as true so that a single-band device shows the raw value without "bs5N" being
         // read.
         bool separate = true;
         if (p.dualBand()) {
           if (const MXPStatus status = BSGetPropertyBoolByCode(target, MXPCode("bs5N"), &separate);
               status != kMXPStatus_NoError) {
             return status;
           }
         }
         *out = separate ? p.retainedRaw() : ValuePtr(wb::MakeString(""));
         return kMXPStatus_NoError;
       }},
      {MXPCode("bs8M"),
       [](Presentation& p, ValuePtr* out) {
         // On a dual-band device the result is a boolean that tells whether the mode is the
         // default. On others it is the raw mode.
         if (p.dualBand()) return _AutomaticMode(p, out);
         *out = p.retainedRaw();
         return kMXPStatus_NoError;
       }},
      {MXPCode("bsRC"),
       [](Presentation& p, ValuePtr* out) {
         if (!p.dualBand()) {
           *out = p.retainedRaw();
           return kMXPStatus_NoError;
         }
         BSRef target = nullptr;
         // The target is known to exist, because dualBand() was true above.
         p.target(&target);
         int32_t rule5 = 0;
         int32_t rule24 = 0;
         MXPStatus status = _RadioInt(target, BSGet5GHzRadioIndex(target), MXPCode("bsRC"), &rule5);
         if (status == kMXPStatus_NoError) {
           status = _RadioInt(target, BSGet24GHzRadioIndex(target), MXPCode("bsRC"), &rule24);
         }
         // Both radios must have rule 1000 for 1000 to be shown. Any other pair, such as 1000 and
         // 3000, shows as 2000.
         if (status == kMXPStatus_NoError) *out = wb::MakeNumber(rule5 == 1000 && rule24 == 1000 ? 1000 : 2000);
         return status;
       }},
      {MXPCode("bsFS"), _FileSharingUsers},
      {MXPCode("bsGN"), _GuestNetworkName},
      {MXPCode("fire"), [](Presentation& p, ValuePtr* out) { return _FirewallList(p, _ListOf(p.raw(), "entries"), out); }},
      {MXPCode("bsFE"),
       [](Presentation& p, ValuePtr* out) {
         Ref<Array> shown;
         const MXPStatus status = _DisplayedFirewallEntries(p, &shown);
         // A failed merge returns at once, before `shown` is used. The merged list then gets the
         // same treatment as the "fire" entries.
         return status != kMXPStatus_NoError ? status : _FirewallList(p, shown.get(), out);
       }},
      {MXPCode("tACL"), _TimedAccessEntries},
      {MXPCode("Prof"), _Profiles},
      {MXPCode("sySN"), _SerialNumber},
      {MXPCode("sySt"), _ActiveProblemCount},
      {MXPCode("syVs"), _Version},
      {MXPCode("waCV"),
       [](Presentation& p, ValuePtr* out) {
         const wb::Number* version = p.raw()->asNumber();
         // The low 12 bits of the number are kept, so 0x1234 is shown as 0x234.
         if (!version) return kMXPStatus_WrongSize;
         *out = wb::MakeNumber(version->int64Value() & 0xFFF);
         return kMXPStatus_NoError;
       }},
  };
  return *rules;
}

// A missing list counts as 0 with a good status, while the rule that shows the list itself fails
// on it.
MXPStatus _CountOfField(Presentation& p, std::string_view field, ValuePtr* out) {
  const Array* list = _ListOf(p.raw(), field);
  *out = _Count(list ? list->count() : 0);
  return kMXPStatus_NoError;
}

// Ignores the raw value. It still has to store a result, since a null one would be reported as
// kMXPStatus_NoMemory.
MXPStatus _EmptyString(Presentation&, ValuePtr* out) {
  *out = wb::MakeString("");
  return kMXPStatus_NoError;
}

const std::unordered_map<std::string_view, Rule>& _KeyRules() {
  // The map keys are views of string literals, which last as long as the program. A key built at
  // run time would have to be kept alive separately.
  static const auto* rules = new std::unordered_map<std::string_view, Rule>{
      {"connectedClientsData", [](Presentation&, ValuePtr*) { return kMXPStatus_NotFound; }},
      {"connectedClients",
       [](Presentation& p, ValuePtr* out) {
         const Dictionary* clients = p.raw()->asDictionary();
         if (!clients) return kMXPStatus_WrongKind;
         *out = _Count(clients->count());
         return kMXPStatus_NoError;
       }},
      {"problemCodes", _ProblemList<kProblemRecords_Active>},
      {"problemCodes.ignored", _ProblemList<kProblemRecords_Ignored>},
      {"connectionStats",
       [](Presentation& p, ValuePtr* out) {
         // The raw value becomes the single element of a new array, shared and not copied.
         Ref<Array> wrapped = Array::create(true, 1);
         if (!wrapped->append(p.retainedRaw())) return kMXPStatus_NoMemory;
         *out = std::move(wrapped);
         return kMXPStatus_NoError;
       }},
      {"Prof.summary", _CurrentProfileName},
      {"usrd.count", [](Presentation& p, ValuePtr* out) { return _CountOfField(p, "users", out); }},
      {"DRes.count", [](Presentation& p, ValuePtr* out) { return _CountOfField(p, "dhcpReservations", out); }},
      {"fire.count", [](Presentation& p, ValuePtr* out) { return _CountOfField(p, "entries", out); }},
      {"6fwl.count", [](Presentation& p, ValuePtr* out) { return _CountOfField(p, "entries", out); }},
      {"tACL.count", [](Presentation& p, ValuePtr* out) { return _CountOfField(p, "entries", out); }},
      {"pmTa.count",
       [](Presentation& p, ValuePtr* out) {
         const Array* mappings = p.raw()->asArray();
         *out = _Count(mappings ? mappings->count() : 0);
         return kMXPStatus_NoError;
       }},
      {"bsBT.count",
       [](Presentation& p, ValuePtr* out) {
         // Tells whether there is anything in the list, not how much: a list of three gives 1, and
         // an empty or missing one gives 0.
         const Array* list = p.raw()->asArray();
         *out = _Count(list && !list->empty() ? 1 : 0);
         return kMXPStatus_NoError;
       }},
      {"prnR.count",
       [](Presentation& p, ValuePtr* out) {
         BSRef target = nullptr;
         if (const MXPStatus status = p.target(&target); status != kMXPStatus_NoError) return status;
         // Asks the device and leaves the raw value unused. Zero and negative answers are both
         // treated as nothing to show, so the cast to size_t below sees a positive number.
         const int32_t printers = BSCountConnectedUSBPrinters(target);
         if (printers <= 0) return kMXPStatus_NotFound;
         *out = _Count(size_t(printers));
         return kMXPStatus_NoError;
       }},
      {"bsFE.count",
       [](Presentation& p, ValuePtr* out) {
         Ref<Array> shown;
         const MXPStatus status = _DisplayedFirewallEntries(p, &shown);
         // An empty merge gives the count 0, whereas the "bsFE" list is then hidden outside
         // editing.
         if (status == kMXPStatus_NoError) *out = _Count(shown->count());
         return status;
       }},
      {"auNN.summary", _SpeakerNameSummary},
      {"80211Mode.automatic", _AutomaticMode},
      {"ipv6config.label", _EmptyString},
      {"ipv6firewall.label", _EmptyString},
      {"simplefirewall.label", _EmptyString},
      {"radioChannel5GHz", _BandChannel<Band::FiveGHz, false>},
      {"radioChannel2_4GHz", _BandChannel<Band::TwoGHz, false>},
      {"radioChannel5GHz.automatic", _BandChannel<Band::FiveGHz, true>},
      {"radioChannel2_4GHz.automatic", _BandChannel<Band::TwoGHz, true>},
  };
  return *rules;
}

Rule _FindRule(std::string_view key) {
  // A code of 0 means the key has no property code. A key whose code has no rule still goes on to
  // the text lookup, so when both tables could match, the code rule wins.
  if (const MXPPropertyCode code = SettingKey_GetPropertyCode(key)) {
    const auto& codeRules = _CodeRules();
    if (auto found = codeRules.find(code); found != codeRules.end()) return found->second;
  }
  const auto& keyRules = _KeyRules();
  auto found = keyRules.find(key);
  return found == keyRules.end() ? nullptr : found->second;
}

Ref<Dictionary> _ProblemRecord(MXPPropertyCode code, bool ignored) {
  const bool ignorable = MXPProblemCode_IsIgnorable(code);
  const MXPPropertyCode setting = ProblemCode_GetSettingCode(code);
  // Room for seven: the six keys stored for each problem, and the ignored flag that depends on the
  // code.
  Ref<Dictionary> record = Dictionary::create(true, 7);
  // The chain stops at the first store that fails, and the function then returns null. A setting
  // code of 0 means that no setting belongs to the problem, so it is marked as not editable.
  bool stored = record->set(kMetaDataKey_ProblemDesc, FourCCToNSString(code)) &&
                record->set(kMetaDataKey_ProblemCanIgnore, wb::MakeBoolean(ignorable)) &&
                record->set(kMetaDataKey_ProblemMoreInfo,
                            wb::MakeBoolean(code == MXPCode("waNL") || code == MXPCode("waNI"))) &&
                record->set(kMetaDataKey_ProblemLaunchStore, wb::MakeBoolean(!MXPProblemCode_IsKnown(code))) &&
                record->set(kMetaDataKey_ProblemCanEdit, wb::MakeBoolean(setting != 0)) &&
                record->set(kMetaDataKey_ProblemSetting, FourCCToNSString(setting));
  // A problem that can't be ignored gets no such key at all, so readers must treat a missing flag
  // differently from a failed record.
  if (stored && ignorable) stored = record->set(kMetaDataKey_ProblemIgnored, wb::MakeBoolean(ignored));
  return stored ? record : nullptr;
}

}  // namespace

MXPStatus SettingsContext_CopyPresentationValue(SettingsContextRef context, const char* key, const Value* rawValue,
                                                ValuePtr* outValue) {
  // After this check `outValue` is null on each failing return, so a caller does not see an old
  // value there.
  if (!context || !key || !rawValue || !outValue) return kMXPStatus_BadArgument;
  *outValue = nullptr;
  const Rule rule = _FindRule(key);
  if (!rule) {
    *outValue = ValuePtr::retain(const_cast<Value*>(rawValue));
    return kMXPStatus_NoError;
  }
  Presentation presentation(context, rawValue);
  // The rule writes to a local value, so whatever a failing rule left behind does not reach the
  // caller.
  ValuePtr shown;
  MXPStatus status = rule(presentation, &shown);
  // Some rules store the result of a create call without testing it. A null result with a good
  // status is caught here for all of them.
  if (status == kMXPStatus_NoError && !shown) status = kMXPStatus_NoMemory;
  if (status != kMXPStatus_NoError) {
    // kMXPStatus_NotFound is the ordinary answer for a setting that should not be shown, so it is
    // returned without a log entry.
    if (status != kMXPStatus_NotFound) {
      WB_LOG(settings_protocol, kLogLevelError, "### presentation value of %s: %d\n", key, status);
    }
    return status;
  }
  *outValue = std::move(shown);
  return kMXPStatus_NoError;
}

MXPStatus SettingsContext_CopyProblemRecords(SettingsContextRef context, const Value* statusValue, uint32_t mode,
                                             uint32_t* outIgnoredCount, uint32_t* outActiveCount,
                                             Ref<Array>* outRecords) {
  // At least one output must be asked for. Each of the three may be null by itself.
  if (!context || (!outIgnoredCount && !outActiveCount && !outRecords)) return kMXPStatus_BadArgument;
  const BSRef target = SettingsContext_GetTarget(context);
  if (!target) return kMXPStatus_BadArgument;
  const Array* problems = _ListOf(statusValue, "problems");
  if (!problems) return kMXPStatus_NoMemory;
  if (problems->empty()) return kMXPStatus_NotFound;

  // One test looks at a bit and the other at the numeric order of the constants. Changing the
  // values of the kProblemRecords constants can therefore change which records are collected.
  const bool wantIgnored = (mode & kProblemRecords_Ignored) != 0;
  const bool wantActive = mode >= kProblemRecords_Active;
  // Stays null when no list is wanted, which makes the loop below count without building records.
  Ref<Array> records = outRecords ? Array::create(true, problems->count()) : nullptr;
  uint32_t ignoredCount = 0;
  uint32_t activeCount = 0;
  for (const ValuePtr& problem : problems->items()) {
    uint32_t code = 0;
    bool ignored = false;
    // A problem without a readable code, or one that BSHasProblem does not confirm for the target,
    // enters neither count. The two counts can thus add up to less than the length of the list.
    if (CFDictionaryGetTypedValue(problem.get(), &code, "code:code") != kMXPStatus_NoError ||
        !BSHasProblem(target, code, &ignored)) {
      continue;
    }
    // Counting comes before the mode filter, so both counts are complete whatever records the mode
    // selects. With two active and one ignored problem, a request for ignored records lists one
    // and still counts 2 and 1.
    ++(ignored ? ignoredCount : activeCount);
    if (!records || !(ignored ? wantIgnored : wantActive)) continue;
    Ref<Dictionary> record = _ProblemRecord(code, ignored);
    if (!record || !records->append(record)) return kMXPStatus_NoMemory;
  }
  // Outputs are stored after the loop, so a failure on the way leaves the caller's variables
  // unchanged.
  if (outIgnoredCount) *outIgnoredCount = ignoredCount;
  if (outActiveCount) *outActiveCount = activeCount;
  if (outRecords) *outRecords = std::move(records);
  return kMXPStatus_NoError;
}

// Returns a borrowed pointer that the caller must not release. Null means that no name could be
// had, and a later call tries again because failures are not stored.
const wb::String* SettingsContext_GetDefaultGuestWiFiName(SettingsContextRef context) {
  if (!context) return nullptr;
  {
    // Held for this check alone. The delegate is asked below without the lock, since a delegate
    // that called back into this function would otherwise block on the mutex, which is not
    // recursive.
    std::lock_guard<std::mutex> lock(context->lock);
    if (context->defaultGuestNetworkName) return context->defaultGuestNetworkName.get();
  }
  // The contact names have to be loaded before the delegate is asked. If that fails, the delegate
  // is not called.
  if (UserContactNames_Load() != kMXPStatus_NoError) return nullptr;
  ValuePtr answer;
  if (SettingsContext_CopyDelegateValue(context, kSettingsKey_DefaultOwnerGuestWiFiName, &answer) !=
          kMXPStatus_NoError ||
      !answer || !answer->asString()) {
    WB_LOG(settings_protocol, kLogLevelError, "### default guest network name: the delegate has none\n");
    return nullptr;
  }
  // The first name stored stays: a name handed out lives as long as the context.
  std::lock_guard<std::mutex> lock(context->lock);
  // Checked again because another thread may have stored a name while the lock was free. Replacing
  // it would release a string whose pointer was already handed out.
  if (!context->defaultGuestNetworkName) {
    // Takes a reference for the context, because `answer` drops its own when the function returns.
    context->defaultGuestNetworkName = Ref<wb::String>::retain(answer->asString());
  }
  return context->defaultGuestNetworkName.get();
}

MXPStatus Settings_CreateTimeDescription(const char* accessTime, Ref<Dictionary>* outDescription) {
  if (!accessTime || !outDescription) return kMXPStatus_BadArgument;
  const std::string_view text = accessTime;
  const size_t separator = text.find(';');
  // One separator at most is accepted, so "a;b" passes and "a;b;c" is refused.
  if (separator != std::string_view::npos && text.find(';', separator + 1) != std::string_view::npos) {
    return kMXPStatus_EmptyOrForbidden;
  }
  // Without a separator the length is npos, and substr then takes the whole text as the single
  // part.
  std::vector<std::string> parts{std::string(text.substr(0, separator))};
  if (separator != std::string_view::npos) parts.emplace_back(text.substr(separator + 1));
  // The days field may stand first or last, the other part is the time; a
  // rule of days alone has no time. Of two other fields the first gives the
  // days (every day, as it has none).
  auto isDays = [](const std::string& part) {
    const char* value = nullptr;
    size_t length = 0;
    // The status alone matters here. The value and length are received because the call takes
    // them, and are then dropped.
    return TimedAccess_FindField(part.c_str(), "days", &value, &length, nullptr) == kMXPStatus_NoError;
  };
  // Stands when a single part is not a days field: the time then applies to every day.
  uint32_t days = kTimedAccessEveryDay;
  std::string time;
  if (parts.size() == 1) {
    if (isDays(parts[0])) days = WeekdayMask_FromDaysString(parts[0].c_str());
    else time = parts[0];
  } else {
    // True when the second part alone is a days field. If both are, the first gives the days and
    // the second is stored as the time. For a time followed by days, parts[1] gives the mask and
    // parts[0] the time.
    const bool daysLast = !isDays(parts[0]) && isDays(parts[1]);
    days = WeekdayMask_FromDaysString(parts[daysLast ? 1 : 0].c_str());
    time = parts[daysLast ? 0 : 1];
  }
  Ref<Dictionary> description = Dictionary::create(true, 2);
  // Both keys are stored even for a rule of days alone, where the time is an empty string, so
  // readers find the time key in each description.
  if (!description->set(kTimeDescKey_Day, wb::MakeNumber(days)) ||
      !description->set(kTimeDescKey_Time, wb::MakeString(time))) {
    return kMXPStatus_NoMemory;
  }
  *outDescription = std::move(description);
  return kMXPStatus_NoError;
}
