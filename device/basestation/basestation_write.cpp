// Bringing the settings into shape for a write or an export, and the time
// zone setting "bsTZ".
#include "device/basestation/basestation.h"

#include "core/text/time_calendar.h"
#include "device/basestation/basestation_internal.h"
#include "device/basestation/basestation_log.h"
#include "device/basestation/settings_override_service.h"
#include "device/basestation/time_zone.h"
#include "host/runtime/clock.h"

#include <ctime>

// A stored "timz" that is not a dictionary gives success with a null *outValue, so callers must
// check both. Otherwise the result is the dictionary's own name value, or the default "GMT" when
// there is no usable name.
MXPStatus BaseStation::GetBSTimeZone(const char* path, wb::Value** outValue, int which) {
  if (!outValue) return kMXPStatus_MissingOrWrongType;
  Locker lock(*this);
  *outValue = nullptr;
  wb::Value* stored = nullptr;
  MXPStatus status = GetPropertyForCode(MXPCode("timz"), &stored, which);
  if (status != kMXPStatus_NoError) return status;
  const wb::Dictionary* zone = stored ? stored->asDictionary() : nullptr;
  if (!zone) return kMXPStatus_NoError;
  wb::Value* name = zone->get("zoneName");
  if (name && name->asString() && !name->asString()->empty()) {
    *outValue = name;
    return kMXPStatus_NoError;
  }
  return _StoreDefault(path, wb::MakeString("GMT"), outValue);
}

// The name itself is not stored: it is expanded into a full zone dictionary that replaces "timz".
// A name the lookup refuses returns its error before anything is set.
MXPStatus BaseStation::SetBSTimeZone(const char* path, wb::Value* value, int which) {
  (void)path;
  if (!value) return kMXPStatus_BadArgument;
  const wb::String* name = value->asString();
  if (!name) return kMXPStatus_MissingOrWrongType;
  wb::Ref<wb::Dictionary> info;
  MXPStatus status = TimeZone_CopyInfoDict(name->str().c_str(), &info);
  if (status != kMXPStatus_NoError) return status;
  return SetPropertyForCode(MXPCode("timz"), info.get(), which);
}

MXPStatus BaseStation::FixUpSettingsAfterConfig() {
  Locker lock(*this);
  if (!HasFeature(MXPCode("SDuW"))) return kMXPStatus_NoError;
  bool nat = false;
  MXPStatus status = GetPropertyBoolForCode(MXPCode("raNA"), &nat, eWhichValue_Current);
  // Two exits in one: a failed read returns its error, and with "raNA" true the status is already
  // success and "waSD" stays as it is.
  if (status != kMXPStatus_NoError || nat) return status;
  int32_t wan = 0;
  status = GetPropertyIntForCode(MXPCode("waSD"), &wan, eWhichValue_Current);
  if (status != kMXPStatus_NoError) return status;
  // The low four bits decide: 0x21 gives 1 and is reset, while 0x20 gives 0 and is kept. A reset
  // stores 0 for the whole value, upper bits included.
  if ((wan & 0xF) == 0) return kMXPStatus_NoError;
  WB_LOG(basestation_core, kLogLevelWarning, "%s: WAN was not Auto in bridge mode, so setting to Auto\n", __func__);
  return SetPropertyIntForCode(MXPCode("waSD"), 0, eWhichValue_Current);
}

void BaseStation::SetCurrentTimeProperty() {
  // The device clock counts from 2001-01-01 00:00 local time.
  const time_t now = static_cast<time_t>(Clock_WallSecondsSinceUnix());
  struct tm local {};
  uint32_t seconds = 0;
  // This value is sent when the local time can't be had or can't be expressed as seconds since
  // 2001.
  int64_t value = -1;
  // For Unix time 1781000000 in a zone nine hours ahead, the value is 1781000000 + 32400 -
  // 978307200 = 802725200.
  if (localtime_r(&now, &local) && Time_SecondsSince2001(&local, &seconds) == kMXPStatus_NoError) value = seconds;
  SetPropertyForCode(MXPCode("ctim"), wb::MakeNumber(value).get(), eWhichValue_Current);
}

namespace {

// "bsTZ" for the device's "timz": a legacy name's zone, the device's own
// zone when the host's data is newer, or the host's zone when the device has
// none. Empty: nothing to write.
std::string _ZoneToWrite(const wb::Dictionary& zone) {
  const wb::Value* nameValue = zone.get("zoneName");
  const std::string name = nameValue && nameValue->asString() ? nameValue->asString()->str() : std::string();
  std::string mapped;
  // Comes before the version check, so a legacy name is replaced even when the device's zone data
  // is newer than the host's.
  if (!name.empty() && TimeZone_MapLegacyName(name.c_str(), &mapped) && !mapped.empty()) return mapped;
  // A dictionary with entries but no name gives an empty result; the host's zone is used when the
  // dictionary has no entries at all.
  if (!zone.empty()) return !name.empty() && TimeZone_DeviceDataIsOlder(&zone) ? name : std::string();
  return TimeZone_CopySystemName();
}

}  // namespace

// Runs in a fixed order, and a failing step returns at once without undoing the changes that
// earlier steps made. The fix-up and the time zone come before the profiles are saved, and the
// overrides come last.
MXPStatus BaseStation::PrepareSettingsForWrite() {
  Locker lock(*this);
  ClearSnapshots();
  MXPStatus status = FixUpSettingsAfterConfig();
  if (status != kMXPStatus_NoError) return status;

  if (HasFeature(MXPCode("RTCl"))) {
    wb::Value* stored = nullptr;
    status = GetPropertyForCode(MXPCode("timz"), &stored, eWhichValue_Current);
    const wb::Dictionary* zone = stored ? stored->asDictionary() : nullptr;
    // The caller gets kMXPStatus_NotFound whatever the read returned; the log line keeps the
    // original status. This stops the write before profiles, clocks and version are set.
    if (status != kMXPStatus_NoError || !zone) {
      WB_LOG(basestation_core, kLogLevelError, "### prepare for write: no time zone (%d)\n", status);
      return kMXPStatus_NotFound;
    }
    // The pointer is borrowed from the settings, and setting "bsTZ" below puts a new dictionary
    // under "timz". The reference keeps the old one alive meanwhile.
    wb::Ref<wb::Dictionary> keep = wb::Ref<wb::Dictionary>::retain(const_cast<wb::Dictionary*>(zone));
    const std::string name = _ZoneToWrite(*keep);
    // With an empty name "timz" is left as it was read, so no change arises from it.
    if (!name.empty()) {
      status = SetPropertyForCode(MXPCode("bsTZ"), wb::MakeString(name).get(), eWhichValue_Current);
      if (status != kMXPStatus_NoError) return status;
    }
  }

  if (HasFeature(MXPCode("Prof"))) {
    status = UpdateCurrentProfile();
    if (status != kMXPStatus_NoError) return status;
  }

  if (HasFeature(MXPCode("rsPr"))) {
    // Into a pending copy, so that the restore profile is a change that a
    // revert undoes, whichever dictionary holds "Prof".
    wb::Ref<wb::Dictionary> profiles;
    // If the profiles can't be copied, a new dictionary is used and the restore profile becomes
    // its single entry.
    if (CopyProfiles(&profiles) != kMXPStatus_NoError) profiles = wb::Dictionary::create();
    wb::Ref<wb::Dictionary> restore;
    status = SaveProfile("restoreProfile", &restore);
    if (status != kMXPStatus_NoError) return status;
    if (!profiles->set("restoreProfile", std::move(restore))) return kMXPStatus_NoMemory;
    status = SetPropertyForCode(MXPCode("Prof"), profiles.get(), eWhichValue_Current);
    if (status != kMXPStatus_NoError) return status;
  }

  SetCurrentTimeProperty();

  const double now = Clock_WallSecondsSinceUnix();
  const time_t seconds = static_cast<time_t>(now);
  struct tm utc {};
  // tm_year counts from 1900, so 106 means 2006. A host clock set earlier than that is taken as
  // wrong, and "time" is left out.
  if (gmtime_r(&seconds, &utc) && utc.tm_year >= 106) {
    status = SetPropertyForCode(MXPCode("time"), wb::MakeNumber(static_cast<uint32_t>(seconds)).get(),
                                eWhichValue_Current);
    if (status != kMXPStatus_NoError) return status;
  }

  char version[16];
  status = CopyClientVersionString(version, sizeof(version));
  if (status != kMXPStatus_NoError) return status;
  status = SetPropertyForCode(MXPCode("WBVs"), wb::MakeString(version).get(), eWhichValue_Current);
  if (status != kMXPStatus_NoError) return status;
  status = SetPropertyForCode(MXPCode("lcVr"), wb::MakeNumber(kBSClientVersionNumber).get(), eWhichValue_Current);
  if (status != kMXPStatus_NoError) return status;

  // Done after the steps above, so an override replaces a value they set under the same key. The
  // entries go straight into m_changes, and a null result means there is nothing to add.
  if (m_retiredFirmwareInfo) {
    // Overrides are written as given, even where they equal the original.
    const wb::Ref<wb::Dictionary> overrides =
        SettingsOverrideService_CopyChangedValues(m_retiredFirmwareInfo.get(), m_original.get(), m_changes.get());
    if (overrides) {
      for (const wb::Dictionary::Entry& entry : *overrides) {
        if (!m_changes->set(entry.key, entry.value)) return kMXPStatus_NoMemory;
      }
    }
  }
  return kMXPStatus_NoError;
}
