/*
 * Turns a browse record into an entry keyed by MAC address and merges it into the stored
 * dictionary of configured devices. On request the merged dictionary is also written to the
 * agent's domain and synchronized, and only then is the notification posted, so that an agent
 * reading its filter on hearing it finds the new one. The refusals come before the first write, so
 * a rejected record changes neither store.
 */
#include "document/records/monitoring_prefs_record.h"

#include "core/log/log.h"
#include "setup/controllers/monitoring_prefs.h"

WB_LOG_CATEGORY_DEFINE(monitoring_prefs, "monitoring_prefs", kLogLevelNotice, 0);

using wb::Dictionary;
using wb::Ref;
using wb::Value;

namespace {

MXPStatus _RecordWithProgramPreferences(const Dictionary* record, bool notifyAgent) {
  return MonitoringPrefsRecord_RecordConfiguredDevice(wb::Preferences::Standard(),
                                                      wb::DistributedNotificationCenter::Default(), record,
                                                      notifyAgent);
}

// The record's MAC address: at the top level, else under "txt".
MXPStatus _MACAddress(const Dictionary* record, Ref<wb::String>* outAddress) {
  const Value* value = record->get("raMA");
  // The fallback needs the key to be absent: a top-level value of another kind is refused below,
  // even if "txt" holds a proper address.
  if (!value) {
    const Value* txt = record->get("txt");
    value = txt && txt->asDictionary() ? txt->asDictionary()->get("raMA") : nullptr;
  }
  if (!value) return kMXPStatus_NotFound;
  if (!value->asString()) return kMXPStatus_WrongKind;
  // An empty address would otherwise become a dictionary key, and devices without an address would
  // overwrite one another under it.
  if (value->asString()->empty()) return kMXPStatus_NoMemory;
  *outAddress = Ref<wb::String>::retain(const_cast<wb::String*>(value->asString()));
  return kMXPStatus_NoError;
}

}  // namespace

void MonitoringPrefsRecord_Register() { MonitoringPrefs_SetRecorder(_RecordWithProgramPreferences); }

MXPStatus MonitoringPrefsRecord_RecordConfiguredDevice(wb::Preferences& preferences,
                                                       wb::DistributedNotificationCenter& center,
                                                       const Dictionary* record, bool notifyAgent) {
  if (!record) return kMXPStatus_BadArgument;
  Ref<wb::String> address;
  MXPStatus status = _MACAddress(record, &address);
  if (status != kMXPStatus_NoError) {
    WB_LOG(monitoring_prefs, kLogLevelNotice, "### configured device without a MAC address: %#m\n", status);
    return status;
  }
  const Value* name = record->get("name");
  if (!name || !name->asString()) {
    WB_LOG(monitoring_prefs, kLogLevelNotice, "### configured device without a name\n");
    return kMXPStatus_NotFound;
  }
  wb::ValuePtr stored = preferences.copyValue(kMonitoringPrefs_ConfiguredDevicesKey);
  // The entry is added in place, so the stored value is copied with mutable containers; adopt()
  // takes over the reference that leak() gives up. A missing value, or one that is no dictionary,
  // starts an empty one.
  Ref<Dictionary> devices =
      stored && stored->asDictionary()
          ? Ref<Dictionary>::adopt(wb::ValueDeepCopy(stored.get(), wb::Mutability::MutableContainers).leak()->asDictionary())
          : Dictionary::create();
  // A new entry is built instead of editing the old one, so recording a device again also sets its
  // monitorProblems back to true.
  auto entry = Dictionary::create();
  entry->set(kMonitoringPrefs_DeviceNameKey, wb::ValuePtr::retain(const_cast<Value*>(name)));
  entry->set(kMonitoringPrefs_MonitorProblemsKey, wb::MakeBoolean(true));
  devices->set(address, entry);
  status = preferences.setValue(kMonitoringPrefs_ConfiguredDevicesKey, devices.get());
  if (status != kMXPStatus_NoError) {
    WB_LOG(monitoring_prefs, kLogLevelError, "### storing the configured devices: %#m\n", status);
  }
  if (!notifyAgent) return kMXPStatus_NoError;
  status = preferences.setDomainValue(kMonitoringPrefs_AgentDomain, kMonitoringPrefs_AgentFilterKey, devices.get());
  if (status == kMXPStatus_NoError) status = preferences.synchronize(kMonitoringPrefs_AgentDomain);
  if (status != kMXPStatus_NoError) {
    WB_LOG(monitoring_prefs, kLogLevelError, "### storing the agent's filter: %#m\n", status);
    return kMXPStatus_NoError;
  }
  status = center.post(kMonitoringPrefs_AgentNotification, nullptr);
  if (status != kMXPStatus_NoError) {
    WB_LOG(monitoring_prefs, kLogLevelNotice, "### telling the agent: %#m\n", status);
  }
  return kMXPStatus_NoError;
}
