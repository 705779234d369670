// The configuration change log of a device model: the record of what a write
// changed ("Changed": code -> {"Current", "Previous"}; "Unchanged": code ->
// value, both in the values' device form), merged at the head of the log
// kept in the device's change-log file. Passwords never enter a record:
// secure codes and the profiles (which hold every setting) get an empty
// entry, and every "WiFi" value loses its radio and guest-network secrets
// first.
#include "device/basestation/basestation.h"

#include "core/text/time_calendar.h"
#include "core/values/cf_dictionary_set.h"
#include "core/values/cf_typed_value.h"
#include "device/basestation/basestation_internal.h"
#include "device/basestation/basestation_log.h"
#include "device/bsref/bs_radios.h"

#include <algorithm>
#include <ctime>
#include <exception>
#include <vector>

namespace {

constexpr char kVersionKey[] = "Version";
constexpr char kConfigurationsKey[] = "Configurations";
constexpr char kDateKey[] = "Date";
constexpr char kChangedKey[] = "Changed";
constexpr char kUnchangedKey[] = "Unchanged";
constexpr char kCurrentKey[] = "Current";
constexpr char kPreviousKey[] = "Previous";
constexpr int64_t kLogVersion = 2;

// The device clock counts seconds from 2001-01-01 in the device's local
// time: the record's date is that wall-clock time here.
wb::Ref<wb::Date> _DateFromDeviceClock(int64_t clock) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  Time_SecondsToDateComponents(clock + kTime_SecondsFromYear1To2001, &year, &month, &day, &hour, &minute, &second);
  struct tm wall {};
  wall.tm_year = year - 1900;
  wall.tm_mon = month - 1;
  wall.tm_mday = day;
  wall.tm_hour = hour;
  wall.tm_min = minute;
  wall.tm_sec = second;
  wall.tm_isdst = -1;
  return wb::Date::createFromUnix(static_cast<double>(mktime(&wall)));
}

const wb::Dictionary* _Dictionary(const wb::Dictionary* in, const char* key) {
  const wb::Value* value = in ? in->get(key) : nullptr;
  return value ? value->asDictionary() : nullptr;
}

// A legacy log keeps the device clock as an integer among its values.
MXPStatus _LegacyClock(const wb::Dictionary* changed, const wb::Dictionary* unchanged, int64_t* outClock) {
  MXPStatus status = kMXPStatus_NotFound;
  for (const wb::Dictionary* values : {changed, unchanged}) {
    const wb::Value* clock = values->get("ctim");
    if (!clock || !clock->isNumber()) continue;
    status = CFGetInt64(clock, outClock);
    if (status == kMXPStatus_NoError) break;
  }
  return status;
}

// Settings whose values a change record leaves out: the secure codes, and
// the profiles, which keep every setting of the device, passwords among them.
bool _RecordsNoValue(MXPPropertyCode code) {
  return BaseStation::IsSecureProperty(code) || code == MXPCode("Prof");
}

}  // namespace

// A value as a change record may hold it: "WiFi" on a copy without the
// secrets of its radios and guest networks.
static MXPStatus _RecordedValue(BaseStation& model, MXPPropertyCode code, wb::ValuePtr* inOutValue) {
  if (code != MXPCode("WiFi") || !*inOutValue || !(*inOutValue)->isDictionary()) return kMXPStatus_NoError;
  wb::ValuePtr copy = wb::ValueDeepCopy(inOutValue->get(), wb::Mutability::MutableContainers);
  if (!copy || !copy->asDictionary()) return kMXPStatus_NoMemory;
  const MXPStatus status = model.ConvertVAPs(copy->asDictionary());
  if (status != kMXPStatus_NoError && status != kMXPStatus_Absent) return status;  // no radios: nothing to strip
  *inOutValue = std::move(copy);
  return kMXPStatus_NoError;
}

MXPStatus BaseStation::CopyConfigurationChanges(wb::Dictionary* out) {
  if (!out) return kMXPStatus_MissingOrWrongType;
  try {
    Locker lock(*this);
    wb::Value* clockValue = nullptr;
    MXPStatus status = GetPropertyForCode(MXPCode("ctim"), &clockValue, eWhichValue_Current);
    int64_t clock = 0;
    if (status == kMXPStatus_NoError) status = CFGetInt64(clockValue, &clock);
    if (status != kMXPStatus_NoError) {
      WB_LOG(basestation_core, kLogLevelError, "### %s: no device clock: %d\n", __func__, status);
      return status;
    }
    wb::Ref<wb::Dictionary> changed = wb::Dictionary::create();
    wb::Ref<wb::Dictionary> unchanged = wb::Dictionary::create();
    if (!out->set(kDateKey, _DateFromDeviceClock(clock)) || !out->set(kChangedKey, changed) ||
        !out->set(kUnchangedKey, unchanged)) {
      return kMXPStatus_NoMemory;
    }

    wb::Ref<wb::Array> codes = wb::Array::create();
    if ((status = CopyChangedCodes(codes.get())) != kMXPStatus_NoError) return status;
    std::vector<MXPPropertyCode> changedCodes;
    for (const wb::ValuePtr& key : *codes) {
      const MXPPropertyCode code = CodeFromKey(key.get());
      if (!code) return kMXPStatus_NotFound;
      changedCodes.push_back(code);
      WB_LOG(basestation_core, kLogLevelChatty, "%s: changed %C%s\n", __func__, code,
             _RecordsNoValue(code) ? " (no values recorded)" : "");
      if (_RecordsNoValue(code)) {
        if (!changed->set(key, wb::Dictionary::create())) return kMXPStatus_NoMemory;
        continue;
      }
      if (!IsExportable(code)) continue;
      wb::ValuePtr current;
      if (CopyPropertyForDevice(code, &current, eWhichValue_Current) != kMXPStatus_NoError || !current) continue;
      wb::ValuePtr previous;
      if (!m_original->get(*key) || CopyPropertyForDevice(code, &previous, eWhichValue_Original) != kMXPStatus_NoError ||
          !previous) {
        previous = wb::Dictionary::create();  // a setting the device did not have
      }
      if ((status = _RecordedValue(*this, code, &current)) != kMXPStatus_NoError ||
          (status = _RecordedValue(*this, code, &previous)) != kMXPStatus_NoError) {
        return status;
      }
      wb::Ref<wb::Dictionary> entry = wb::Dictionary::create();
      if (!entry->set(kCurrentKey, current) || !entry->set(kPreviousKey, previous) || !changed->set(key, entry)) {
        return kMXPStatus_NoMemory;
      }
    }

    const std::span<const BSSupportedCode> list = GetCapabilityList();
    const std::vector<BSSupportedCode> capabilities(list.begin(), list.end());  // reads below may rebuild the list
    for (const BSSupportedCode& row : capabilities) {
      const MXPPropertyCode code = row.code;
      if (!code || _RecordsNoValue(code) || !IsExportable(code) ||
          std::find(changedCodes.begin(), changedCodes.end(), code) != changedCodes.end()) {
        continue;
      }
      wb::ValuePtr value;
      if (BSIsRadioPropertyCode(code)) {
        char path[32];
        if (GetPropertyCF(BuildRadioKeyPath(path, sizeof(path), -1, code), &value, eWhichValue_Current) !=
                kMXPStatus_NoError ||
            !value) {
          continue;
        }
        if (HasDeviceForm(code)) {
          wb::ValuePtr deviceForm;
          if (ConvertToDevice(code, value.get(), &deviceForm) != kMXPStatus_NoError || !deviceForm) continue;
          value = std::move(deviceForm);
        }
      } else if (CopyPropertyForDevice(code, &value, eWhichValue_Current) != kMXPStatus_NoError || !value) {
        continue;
      }
      if ((status = _RecordedValue(*this, code, &value)) != kMXPStatus_NoError) return status;
      if (!unchanged->set(BSCodeText(code), value)) return kMXPStatus_NoMemory;
    }
    WB_LOG(basestation_core, kLogLevelChatty, "%s: %zu changed, %zu unchanged settings\n", __func__, changed->count(),
           unchanged->count());
    return kMXPStatus_NoError;
  } catch (const std::exception&) {
    WB_LOG(basestation_core, kLogLevelError, "%s: exception thrown\n", __PRETTY_FUNCTION__);
    return kMXPStatus_NoMemory;
  }
}

MXPStatus BaseStation::AddConfigurationChangeLog(wb::Dictionary* log) {
  if (!log) return kMXPStatus_MissingOrWrongType;
  try {
    Locker lock(*this);
    wb::Value* ownValue = m_changeLog ? m_changeLog->get(kConfigurationsKey) : nullptr;
    wb::Array* own = ownValue ? ownValue->asArray() : nullptr;
    if (!own || own->empty() || !own->at(0)->asDictionary()) return kMXPStatus_NotInitialized;
    wb::Dictionary* record = own->at(0)->asDictionary();
    // The given log holds the history as the file has it, this model's
    // earlier records among it: only this model's own record stays ahead of
    // it, so that a second write through the model lists no record twice.
    while (own->count() > 1) own->remove(own->count() - 1);

    if (!log->empty()) {
      int64_t version = 0;
      if (const wb::Value* versionValue = log->get(kVersionKey)) {
        const MXPStatus status = CFGetInt64(versionValue, &version);
        if (status != kMXPStatus_NoError) return status;
      }
      if (version == kLogVersion) {
        const wb::Value* records = log->get(kConfigurationsKey);
        const wb::Array* list = records ? records->asArray() : nullptr;
        if (!list || list->empty()) return kMXPStatus_NotInitialized;
        for (const wb::ValuePtr& item : *list) {
          if (!own->append(wb::ValueDeepCopy(item.get(), wb::Mutability::MutableContainers))) return kMXPStatus_NoMemory;
        }
      } else if (version < kLogVersion) {
        const wb::Dictionary* changed = _Dictionary(log, kChangedKey);
        const wb::Dictionary* unchanged = _Dictionary(log, kUnchangedKey);
        if (!changed || !unchanged) return kMXPStatus_NotFound;
        int64_t clock = 0;
        const MXPStatus status = _LegacyClock(changed, unchanged, &clock);
        if (status != kMXPStatus_NoError) {
          WB_LOG(basestation_core, kLogLevelError, "### %s: legacy log without its clock: %d\n", __func__, status);
          return status;
        }
        wb::Ref<wb::Dictionary> legacy = wb::Dictionary::create();
        if (!legacy->set(kDateKey, _DateFromDeviceClock(clock)) ||
            !legacy->set(kChangedKey, wb::ValueDeepCopy(changed, wb::Mutability::MutableContainers)) ||
            !legacy->set(kUnchangedKey, wb::ValueDeepCopy(unchanged, wb::Mutability::MutableContainers)) ||
            !own->append(legacy)) {
          return kMXPStatus_NoMemory;
        }
      }
    }

    wb::Ref<wb::Dictionary> current = wb::Dictionary::create();
    if (!current) return kMXPStatus_NoMemory;
    MXPStatus status = CopyConfigurationChanges(current.get());
    if (status != kMXPStatus_NoError) return status;
    if ((status = CFDictionaryMergeDictionary(record, current.get())) != kMXPStatus_NoError) return status;

    wb::ValuePtr copy = wb::ValueDeepCopy(m_changeLog.get(), wb::Mutability::MutableContainers);
    if (!copy || !copy->asDictionary()) return kMXPStatus_NoMemory;
    return CFDictionaryMergeDictionary(log, copy->asDictionary());
  } catch (const std::exception&) {
    WB_LOG(basestation_core, kLogLevelError, "%s: exception thrown\n", __PRETTY_FUNCTION__);
    return kMXPStatus_NoMemory;
  }
}
