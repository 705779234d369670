// Change tracking, bulk copies and snapshots of the pending changes.
#include "device/basestation/basestation.h"

#include "core/values/cf_dictionary_set.h"
#include "device/basestation/basestation_internal.h"
#include "device/basestation/basestation_log.h"
#include "device/bsref/bs_settings.h"
#include "device/basestation/time_zone.h"

namespace {

// CopyChangedCodes and CopyDirtyProperties both skip these two codes, so they are neither listed
// nor sent. They still sit in m_changes and count for HasChanges.
bool _IsLeftOutOfChanges(MXPPropertyCode code) { return code == MXPCode("seFl") || code == MXPCode("time"); }

}  // namespace

bool BaseStation::IsDiskPasswordEdited() const {
  Locker lock(*this);
  return m_diskPasswordChosen;
}

// The flag lives outside m_changes: PushSnapshot does not record it and ClearChanges does not
// reset it, but PopSnapshot(true) sets it back to false.
void BaseStation::SetDiskPasswordEdited(bool edited) {
  Locker lock(*this);
  m_diskPasswordChosen = edited;
}

// Lists the keys of the pending changes in an array that is emptied first, so a reused one keeps
// nothing stale. Whether the device supports a code is not checked here, and a failure midway
// leaves the keys appended so far.
MXPStatus BaseStation::CopyChangedCodes(wb::Array* outCodes) {
  if (!outCodes) return kMXPStatus_MissingOrWrongType;
  Locker lock(*this);
  outCodes->removeAll();
  if (!m_changes) return kMXPStatus_NoError;
  const bool withProfiles = m_profilesChanged || HasRestoreProfile();
  for (const wb::Dictionary::Entry& entry : *m_changes) {
    const MXPPropertyCode code = CodeFromKey(entry.key.get());
    if (!code) return kMXPStatus_Absent;
    if (_IsLeftOutOfChanges(code) || code == MXPCode("ctim")) continue;
    // "Prof" can be pending although no profile was edited. It counts only with the flag set or a
    // restore profile present.
    if (code == MXPCode("Prof") && !withProfiles) continue;
    if (!outCodes->append(entry.key)) return kMXPStatus_DeviceNoMemory;
  }
  return kMXPStatus_NoError;
}

MXPStatus BaseStation::CopyDirtyProperties(wb::Dictionary* outProperties) {
  if (!outProperties) return kMXPStatus_MissingOrWrongType;
  Locker lock(*this);
  outProperties->removeAll();
  if (!m_changes) return kMXPStatus_NoError;
  const bool withProfiles = m_profilesChanged || HasRestoreProfile();
  // The reads below may add computed values; walk a list of the keys.
  std::vector<wb::ValuePtr> keys;
  keys.reserve(m_changes->count());
  for (const wb::Dictionary::Entry& entry : *m_changes) keys.push_back(entry.key);
  for (const wb::ValuePtr& key : keys) {
    const MXPPropertyCode code = CodeFromKey(key.get());
    if (!code) return kMXPStatus_Absent;
    if (_IsLeftOutOfChanges(code)) continue;
    if (code == MXPCode("Prof")) {
      // "Prof" is gated by the profile state alone; the capability check below is for the other
      // codes.
      if (!withProfiles) continue;
    } else if (!IsCapabilitySupported(code)) {
      // The setting is passed over, not dropped: it stays in m_changes and CopyChangedCodes still
      // lists it.
      continue;
    }
    // The device takes each value in its own form (radios, tables, pass phrases).
    wb::ValuePtr value;
    MXPStatus status = CopyPropertyForDevice(code, &value, eWhichValue_Current);
    if (status == kMXPStatus_NotInUse && code == MXPCode("Prof")) continue;  // no profile data to send
    if (status != kMXPStatus_NoError) return status;
    if (!outProperties->set(key, std::move(value))) return kMXPStatus_DeviceNoMemory;
  }
  // The version pair is added even when every pending value was skipped, so a filled dictionary is
  // no proof of a change. HasChanges answers that question.
  char version[16];
  MXPStatus status = CopyClientVersionString(version, sizeof(version));
  if (status != kMXPStatus_NoError) return status;
  if (!outProperties->set("lcVs", wb::MakeString(version)) ||
      !outProperties->set("lcVr", wb::MakeNumber(kBSClientVersionNumber))) {
    return kMXPStatus_DeviceNoMemory;
  }
  return kMXPStatus_NoError;
}

// Two or more entries count without a look at their keys, since at most one of them is "Prof". A
// single entry counts unless it is an unflagged "Prof": {"syNm"} gives true, {"Prof"} gives
// m_profilesChanged.
bool BaseStation::HasChanges() {
  Locker lock(*this);
  if (!m_changes || m_changes->empty()) return false;
  if (m_changes->count() >= 2) return true;
  return m_profilesChanged || !m_changes->contains("Prof");
}

// Makes the pending values the original ones, then empties the changes. If a value cannot be
// stored, m_original is partly updated and m_changes is kept whole. A lone unflagged "Prof"
// returns early and stays pending.
MXPStatus BaseStation::CommitChanges() {
  // HasChanges and ClearChanges take the lock again, so Locker has to allow nesting within one
  // thread.
  Locker lock(*this);
  if (!m_changes) return kMXPStatus_BadArgument;
  if (!HasChanges()) return kMXPStatus_NoError;
  for (const wb::Dictionary::Entry& entry : *m_changes) {
    if (!m_original->set(entry.key, entry.value)) return kMXPStatus_NoMemory;
  }
  return ClearChanges();
}

// Drops the pending changes but leaves the snapshots alone. A profile list that cannot be reloaded
// is only logged; the revert itself still succeeds.
MXPStatus BaseStation::ClearChanges() {
  Locker lock(*this);
  if (m_changes) m_changes->removeAll();
  if (HasFeature(MXPCode("Prof"))) {
    m_profilesChanged = false;
    m_blobLoaded = false;
    // m_changes is already empty here, so the reload finds the original profiles instead of the
    // pending ones.
    const MXPStatus status = LoadProfiles();
    if (status != kMXPStatus_NoError) {
      WB_LOG(basestation_core, kLogLevelWarning, "### revert: the profile list cannot be reloaded: %d\n", status);
    }
  }
  m_convertedOnImport = false;
  return kMXPStatus_NoError;
}

// Only the flag goes. A pending "Prof" stays in m_changes but no longer counts as a change by
// itself.
void BaseStation::ClearProfilesChanged() {
  Locker lock(*this);
  m_profilesChanged = false;
}

// Compares the pending and the original value at the path itself, so a pending parent does not
// make its untouched children count as changed. A path with no original value returns that status,
// not "changed".
MXPStatus BaseStation::IsPathChanged(const char* path, bool* outChanged) {
  if (!path || !outChanged) return kMXPStatus_MissingOrWrongType;
  Locker lock(*this);
  wb::ValuePtr changed;
  MXPStatus status = GetPropertyCF(path, &changed, eWhichValue_New);
  if (status == kMXPStatus_Absent) {
    *outChanged = false;
    return kMXPStatus_NoError;
  }
  if (status != kMXPStatus_NoError) return status;
  if (!changed) return kMXPStatus_Absent;
  wb::ValuePtr original;
  status = GetPropertyCF(path, &original, eWhichValue_Original);
  if (status != kMXPStatus_NoError) return status;
  if (!original) return kMXPStatus_Absent;
  *outChanged = !changed->equals(*original);
  return kMXPStatus_NoError;
}

// Lays the pending values over a copy of the original ones, so neither of the model's dictionaries
// is altered. The result is handed over only on success.
MXPStatus BaseStation::CopySettings(wb::Ref<wb::Dictionary>* outSettings) {
  if (!outSettings) return kMXPStatus_BadArgument;
  Locker lock(*this);
  wb::Ref<wb::Dictionary> merged = CopyOriginalSettings();
  wb::Ref<wb::Dictionary> changes = CopyChangedSettings();
  if (!merged || !changes || CFDictionaryMergeDictionary(merged.get(), changes.get()) != kMXPStatus_NoError) {
    return kMXPStatus_NoMemory;
  }
  *outSettings = std::move(merged);
  return kMXPStatus_NoError;
}

MXPStatus BaseStation::CopySupportedSettings(wb::Ref<wb::Dictionary>* outSettings) {
  if (!outSettings) return kMXPStatus_BadArgument;
  Locker lock(*this);
  wb::Ref<wb::Dictionary> merged;
  if (CopySettings(&merged) != kMXPStatus_NoError) return kMXPStatus_Absent;
  return _CopySupported(merged.get(), outSettings);
}

MXPStatus BaseStation::CopySupportedOriginalSettings(wb::Ref<wb::Dictionary>* outSettings) {
  if (!outSettings) return kMXPStatus_BadArgument;
  Locker lock(*this);
  wb::Ref<wb::Dictionary> original = CopyOriginalSettings();
  if (!original) return kMXPStatus_NoMemory;
  return _CopySupported(original.get(), outSettings);
}

// Filters by capability, with "WiFi" let through unchecked. A key that is no property code fails
// the whole copy, while an unsupported one is merely skipped.
MXPStatus BaseStation::_CopySupported(const wb::Dictionary* settings, wb::Ref<wb::Dictionary>* outSettings) {
  if (!settings || !outSettings) return kMXPStatus_BadArgument;
  Locker lock(*this);
  wb::Ref<wb::Dictionary> supported = wb::Dictionary::create(true, settings->count());
  for (const wb::Dictionary::Entry& entry : *settings) {
    const MXPPropertyCode code = CodeFromKey(entry.key.get());
    if (!code) return kMXPStatus_Absent;
    if (code == MXPCode("WiFi") || IsCapabilitySupported(code)) {
      if (!supported->set(entry.key, entry.value)) return kMXPStatus_DeviceNoMemory;
    } else {
      // The value stays out of the log: it may be a password.
      WB_LOG(basestation_core, kLogLevelWarning, "%s: skipping key: %s because it isn't supported.\n",
             __func__, BSCodeText(code).c_str());
    }
  }
  *outSettings = std::move(supported);
  return kMXPStatus_NoError;
}

MXPStatus BaseStation::PushSnapshot() {
  Locker lock(*this);
  if (!m_changes) return kMXPStatus_BadArgument;
  // This has to be a copy: later edits go into m_changes and must not reach the snapshot.
  wb::Ref<wb::Dictionary> snapshot = CopyChangedSettings();
  if (!snapshot) return kMXPStatus_NoMemory;
  m_snapshots.push_back(std::move(snapshot));
  return kMXPStatus_NoError;
}

MXPStatus BaseStation::PopSnapshot(bool restore) {
  Locker lock(*this);
  if (!m_changes) return kMXPStatus_BadArgument;
  if (m_snapshots.empty()) return kMXPStatus_NotFound;
  if (restore) {
    // The newest snapshot becomes the pending changes as a whole, so edits made since are lost. It
    // is moved out before pop_back removes its slot.
    m_changes = std::move(m_snapshots.back());
    m_diskPasswordChosen = false;
  }
  m_snapshots.pop_back();
  return kMXPStatus_NoError;
}

bool BaseStation::IsChangedSinceSnapshot() {
  Locker lock(*this);
  return !m_snapshots.empty() && m_changes && !m_snapshots.back()->equals(*m_changes);
}

// With no snapshot, or nothing changed since the newest one, the result is NotFound, even for a
// null outKeys, because that test comes first.
MXPStatus BaseStation::CopySnapshotChangedKeys(wb::Ref<wb::Array>* outKeys) {
  Locker lock(*this);
  if (!IsChangedSinceSnapshot()) return kMXPStatus_NotFound;
  if (!outKeys) return kMXPStatus_BadArgument;
  const wb::Dictionary* snapshot = m_snapshots.back().get();
  // Both directions: a setting edited back to its original value leaves the
  // changes and has changed since the snapshot as well.
  wb::Ref<wb::Array> keys = BSSettings_CopyChangedKeys(m_changes.get(), snapshot);
  wb::Ref<wb::Array> dropped = BSSettings_CopyChangedKeys(snapshot, m_changes.get());
  if (!keys) keys = std::move(dropped);
  else if (dropped) {
    for (const wb::ValuePtr& key : *dropped) {
      // A key present on both sides with different values is in both lists, so only keys gone from
      // m_changes are added. With a snapshot of {"syNm", "WiFi"} and changes holding just a new
      // "syNm", the result is "syNm", then "WiFi".
      if (!m_changes->get(*key) && !keys->append(key)) return kMXPStatus_NoMemory;
    }
  }
  if (!keys || keys->empty()) return kMXPStatus_NotFound;
  *outKeys = std::move(keys);
  return kMXPStatus_NoError;
}
