/*
 * Reads and edits an access control dictionary, whose "entries" array holds one dictionary per MAC
 * address with a list of schedule texts. Copying an entry and changing its schedules both start
 * with _Search, which checks the array and finds the address. Schedules are compared by their
 * parsed days and times, not by their text. The legacy conversion builds a new dictionary in the
 * same layout through _CreateEntry, which also makes the entries for new addresses.
 */
#include "device/bsref/bs_access_control.h"

#include "core/log/log.h"
#include "core/platform/mutable_deep_copy.h"
#include "core/text/timed_access.h"
#include "core/values/cf_typed_value.h"
#include "device/bsref/bs_settings.h"

WB_LOG_CATEGORY_DEFINE(bs_access, "bs_access", kLogLevelOff, 0);

namespace {

// The entries array: no value is kMXPStatus_NoMemory, an empty one
// kMXPStatus_WrongSize.
MXPStatus _GetEntries(const wb::Dictionary* accessControl, wb::Array** outEntries) {
  wb::Value* value = accessControl->get("entries");
  if (!value) return kMXPStatus_NoMemory;
  wb::Array* entries = value->asArray();
  if (!entries) return kMXPStatus_WrongKind;
  if (entries->empty()) return kMXPStatus_WrongSize;
  *outEntries = entries;
  return kMXPStatus_NoError;
}

// The index of the first entry of the address; an entry without an address
// ends the search.
MXPStatus _FindEntry(const wb::Array* entries, const wb::String* macAddress, size_t* outIndex) {
  for (size_t i = 0; i < entries->count(); ++i) {
    const wb::Value* item = entries->at(i);
    if (!item) return kMXPStatus_NoMemory;
    const wb::Dictionary* entry = item->asDictionary();
    if (!entry) return kMXPStatus_WrongKind;
    const wb::Value* address = entry->get("macAddress");
    // A damaged entry must not look like kMXPStatus_NotFound: BSSettings_SetAccessTimes answers
    // that status by appending, and could add an address that already stands further down.
    if (!address) return kMXPStatus_NoMemory;
    if (!address->isString()) return kMXPStatus_WrongKind;
    if (BSSettings_MACAddressStringsEqual(address->asString(), macAddress)) {
      *outIndex = i;
      return kMXPStatus_NoError;
    }
  }
  return kMXPStatus_NotFound;
}

// *outEntries is set even when the address is not found, and BSSettings_SetAccessTimes relies on
// that to append to the array. After a failure of _GetEntries it is left alone.
MXPStatus _Search(const wb::Dictionary* accessControl, const wb::String* macAddress,
                  wb::Array** outEntries, size_t* outIndex) {
  MXPStatus status = _GetEntries(accessControl, outEntries);
  if (status == kMXPStatus_NoError) status = _FindEntry(*outEntries, macAddress, outIndex);
  return status;
}

// A new entry starts with exactly one schedule in its list; both values passed in are handed over
// to the entry.
wb::Ref<wb::Dictionary> _CreateEntry(const char* schedule, wb::ValuePtr macAddress,
                                     wb::ValuePtr description) {
  auto times = wb::Array::create();
  times->append(wb::MakeString(schedule));
  auto entry = wb::Dictionary::create();
  entry->set("wirelessAccessTimes", times);
  entry->set("macAddress", std::move(macAddress));
  entry->set("expiryTime", wb::MakeNumber(-1));
  entry->set("description", std::move(description));
  return entry;
}

// The defaulted comparison covers the days and all six time fields, so two schedules are equal
// only if every part is.
struct Schedule {
  uint32_t days = 0;
  int times[6] = {};
  bool operator==(const Schedule&) const = default;
};

// *out may be partly filled when this returns false, so it counts only after true. A null text, as
// from a value that is no string, is simply not a schedule.
bool _ParseSchedule(const wb::String* text, Schedule* out) {
  if (!text) return false;
  const char* rule = text->str().c_str();
  int* t = out->times;
  return TimedAccess_ParseDays(rule, &out->days) == kMXPStatus_NoError &&
         TimedAccess_ParseTimeRange(rule, &t[0], &t[1], &t[2], &t[3], &t[4], &t[5]) ==
             kMXPStatus_NoError;
}

}  // namespace

MXPStatus BSSettings_CopyAccessControlEntry(const wb::Dictionary* accessControl,
                                            const wb::String* macAddress,
                                            wb::Ref<wb::Dictionary>* outEntry) {
  if (!accessControl || !macAddress || !outEntry) return kMXPStatus_BadArgument;
  wb::Array* entries = nullptr;
  size_t index = 0;
  // kMXPStatus_NoError is zero, so any other status is returned here, and both results are valid
  // below.
  if (MXPStatus status = _Search(accessControl, macAddress, &entries, &index)) return status;
  // The caller gets an entry of its own, and changing it does not alter the access control
  // dictionary.
  auto copy = mutableCopyDeep(entries->at(index)->asDictionary());
  if (!copy) {
    WB_LOG(bs_access, kLogLevelError, "### access control: the entry cannot be copied\n");
    return kMXPStatus_NoMemory;
  }
  *outEntry = std::move(copy);
  return kMXPStatus_NoError;
}

// An index of 0 or more replaces that schedule, -1 appends one, and -2 drops the whole list in
// favour of the given schedule. The description is used only when a new entry is made; an existing
// entry keeps its own.
MXPStatus BSSettings_SetAccessTimes(wb::Dictionary* accessControl, const wb::String* schedule,
                                    int index, const wb::String* description,
                                    const wb::String* macAddress) {
  if (!accessControl || !schedule || !description || !macAddress) return kMXPStatus_BadArgument;
  wb::Array* entries = nullptr;
  size_t found = 0;
  MXPStatus status = _Search(accessControl, macAddress, &entries, &found);
  // The address is new: its entry is appended with kBSAccessTimeAlways, and neither the schedule
  // nor the index is used on this path.
  if (status == kMXPStatus_NotFound) {
    auto entry = _CreateEntry(kBSAccessTimeAlways, wb::MakeString(macAddress->view()),
                              wb::MakeString(description->view()));
    if (entries->append(entry)) return kMXPStatus_NoError;
    WB_LOG(bs_access, kLogLevelError, "### access times: the entries cannot be changed\n");
    return kMXPStatus_MissingOrWrongType;
  }
  if (status) {
    WB_LOG(bs_access, kLogLevelError, "### access times: the entries cannot be searched: %d\n",
           status);
    return status;
  }
  wb::Dictionary* entry = entries->at(found)->asDictionary();
  const wb::Value* value = entry->get("wirelessAccessTimes");
  if (!value) return kMXPStatus_NoMemory;
  const wb::Array* times = value->asArray();
  if (!times) return kMXPStatus_WrongKind;
  // With two schedules, -2 to 1 are accepted and 2 is out of range. The sign is tested before the
  // cast, which would turn a negative index into a huge number.
  if (index < -2 || (index >= 0 && static_cast<size_t>(index) >= times->count())) {
    WB_LOG(bs_access, kLogLevelError, "### access times: index %d past %zu schedules\n", index,
           times->count());
    return kMXPStatus_OutOfRange;
  }
  // A new list set on the entry, so that an immutable list can change too.
  auto changed = wb::Array::create(true, times->count() + 1);
  // For -2 the new list stays empty, so the append below leaves the given schedule as its only
  // item.
  if (index != -2) {
    for (const wb::ValuePtr& item : times->items()) changed->append(item);
  }
  wb::ValuePtr text = wb::MakeString(schedule->view());
  const bool ok =
      index >= 0 ? changed->set(static_cast<size_t>(index), text) : changed->append(text);
  // The entry still holds its old list until this set, so a failure before it changes nothing.
  if (!ok || !entry->set("wirelessAccessTimes", changed)) {
    WB_LOG(bs_access, kLogLevelError, "### access times: the entry cannot be changed\n");
    return kMXPStatus_MissingOrWrongType;
  }
  return kMXPStatus_NoError;
}

// Texts that cannot be parsed are equal to nothing, not even to themselves.
bool BSSettings_AccessTimesEqual(const wb::String* a, const wb::String* b) {
  Schedule first, second;
  return _ParseSchedule(a, &first) && _ParseSchedule(b, &second) && first == second;
}

bool BSSettings_HasUnrestrictedAccessTime(const wb::Dictionary* entry) {
  if (!entry) return false;
  const wb::Value* value = entry->get("wirelessAccessTimes");
  const wb::Array* times = value ? value->asArray() : nullptr;
  if (!times) return false;
  // The constant goes through the same parser as the entry's schedules, so another spelling of the
  // same days and times is recognised too.
  auto always = wb::MakeString(kBSAccessTimeAlways);
  for (const wb::ValuePtr& item : times->items()) {
    if (item->isString() && BSSettings_AccessTimesEqual(item->asString(), always.get()))
      return true;
  }
  return false;
}

// The output is assigned only at the end: one unreadable record fails the whole conversion and
// leaves it untouched.
MXPStatus BSSettings_CreateAccessControlFromLegacy(const wb::Array* legacy,
                                                   wb::Ref<wb::Dictionary>* outAccessControl) {
  if (!legacy || !outAccessControl) return kMXPStatus_MissingOrWrongType;
  auto entries = wb::Array::create(true, legacy->count() + 1);
  // This entry comes first even for an empty legacy list, so the result never has the empty array
  // that _GetEntries rejects. Three records give four entries, hence the capacity of count plus
  // one.
  entries->append(_CreateEntry(kBSAccessTimeNever, wb::MakeString("00:00:00:00:00:00"),
                               wb::MakeString("NoAccess")));
  for (const wb::ValuePtr& record : legacy->items()) {
    wb::String* mac = nullptr;
    wb::String* description = nullptr;
    MXPStatus status = CFDictionaryGetTypedValue(record.get(), &mac, "PeerMAC:CFString");
    // The description is read only if the address was, so the status logged below is that of the
    // first failure.
    if (status == kMXPStatus_NoError)
      status = CFDictionaryGetTypedValue(record.get(), &description, "Description:CFString");
    if (status) {
      WB_LOG(bs_access, kLogLevelError, "### legacy access list: a record cannot be read: %d\n",
             status);
      return status;
    }
    entries->append(_CreateEntry(kBSAccessTimeAlways, wb::MakeString(mac->view()),
                                 wb::MakeString(description->view())));
  }
  auto accessControl = wb::Dictionary::create();
  accessControl->set("entries", entries);
  *outAccessControl = std::move(accessControl);
  return kMXPStatus_NoError;
}
