// Profiles: named copies of the device's settings kept in "Prof", the
// current one, and the restore profile.
#include "device/basestation/basestation.h"

#include "device/basestation/basestation_internal.h"
#include "device/basestation/basestation_log.h"

#include <exception>
#include <mutex>

namespace {

// Function-local, so that a call from another file's static initializer
// finds them constructed.
std::mutex& _DefaultProfileNameLock() {
  static std::mutex lock;
  return lock;
}

// Returns a reference to the shared string, so a caller has to hold the lock for as long as it
// uses it.
std::string& _DefaultProfileName() {
  static std::string name;  // guarded by the lock; set once
  return name;
}

// The result points into the given dictionary and is usable only while that lives. Null stands for
// a missing dictionary, a missing entry or one that is no array.
wb::Array* _ProfileList(wb::Dictionary* profiles) {
  wb::Value* list = profiles ? profiles->get("profiles") : nullptr;
  return list ? list->asArray() : nullptr;
}

// Null means either an index outside the list or an entry that is no dictionary. Callers that
// report the two differently check the range themselves first.
wb::Dictionary* _ProfileAt(wb::Array* list, int32_t index) {
  if (!list || index < 0 || static_cast<size_t>(index) >= list->count()) return nullptr;
  wb::Value* entry = list->at(static_cast<size_t>(index));
  return entry ? entry->asDictionary() : nullptr;
}

}  // namespace

// The first non-empty name wins and later calls change nothing. Null and "" are ignored and don't
// use up that one chance.
void BaseStation::SetDefaultProfileName(const char* name) {
  if (!name || !*name) return;
  std::lock_guard<std::mutex> guard(_DefaultProfileNameLock());
  if (_DefaultProfileName().empty()) _DefaultProfileName() = name;
}

// Returns a copy, so nothing refers to the shared string after the lock is released. The result is
// "" until a name is set.
std::string BaseStation::CopyDefaultProfileName() {
  std::lock_guard<std::mutex> guard(_DefaultProfileNameLock());
  return _DefaultProfileName();
}

int32_t BaseStation::GetCurrentProfileIndex() const {
  Locker lock(*this);
  return m_currentProfileIndex;
}

// Builds a new dictionary from the supported settings, keyed by code text, plus "name". The list
// in "Prof" isn't touched; callers insert the result themselves. outProfile is written only on
// success.
MXPStatus BaseStation::SaveProfile(const char* name, wb::Ref<wb::Dictionary>* outProfile) {
  if (!name || !*name || !outProfile) return kMXPStatus_BadArgument;
  try {
    Locker lock(*this);
    wb::Ref<wb::Dictionary> profile = wb::Dictionary::create();
    UpdateSupportedCodes(false);
    // Without supported codes the profile would hold nothing but its name.
    if (m_supportedCodes.empty()) return kMXPStatus_NotReady;
    // Loops over a copy, so a change to m_supportedCodes during the reads can't invalidate the
    // iteration.
    const std::vector<BSSupportedCode> codes = m_supportedCodes;
    for (const BSSupportedCode& row : codes) {
      if (!MXPPropertyInfo_IsSavedInProfile(row.code)) continue;
      wb::ValuePtr value;
      // A value that can't be read is left out and doesn't fail the save. ApplyProfile skips
      // missing keys, so such a setting later keeps its current value.
      if (CopyPropertyForCodeLocked(row.code, &value) != kMXPStatus_NoError || !value) continue;
      if (!profile->set(BSCodeText(row.code), std::move(value))) return kMXPStatus_NoMemory;
    }
    if (!profile->set("name", wb::MakeString(name))) return kMXPStatus_NoMemory;
    *outProfile = std::move(profile);
    return kMXPStatus_NoError;
  } catch (const std::exception&) {
    WB_LOG(basestation_core, kLogLevelError, "%s: exception thrown\n", __PRETTY_FUNCTION__);
    return kMXPStatus_NoMemory;
  }
}

// Brings "Prof" into the form the other methods rely on: a dictionary with a non-empty "profiles"
// list, a name on its first entry and a "currentProfile" number. fromOriginal only chooses which
// value is read; the result is stored as the current value in both cases. m_currentProfileIndex is
// set from it on the way.
MXPStatus BaseStation::EnsureProfileList(bool fromOriginal) {
  Locker lock(*this);
  wb::Value* stored = nullptr;
  MXPStatus status =
      GetPropertyForCode(MXPCode("Prof"), &stored, fromOriginal ? eWhichValue_Original : eWhichValue_Current);
  if (status != kMXPStatus_NoError) return status;
  if (stored && !stored->asDictionary()) {
    // Still the device's blob: it was not decoded, so there is no list to keep.
    WB_LOG(basestation_core, kLogLevelError, "### the profile value is no dictionary\n");
    return kMXPStatus_WrongKind;
  }
  // A device with no profile value starts from an empty dictionary, which the steps below fill.
  wb::ValuePtr copy = stored ? wb::ValueDeepCopy(stored, wb::Mutability::MutableContainers)
                             : wb::ValuePtr(wb::Dictionary::create());
  wb::Dictionary* profiles = copy ? copy->asDictionary() : nullptr;
  if (!profiles) return kMXPStatus_NoMemory;
  wb::Array* list = _ProfileList(profiles);
  if (!list) {
    if (!profiles->set("profiles", wb::Array::create())) return kMXPStatus_NoMemory;
    // Looked up again because the new array was handed to the dictionary.
    list = _ProfileList(profiles);
  }
  const std::string defaultName = CopyDefaultProfileName();
  // An empty list gets one profile made from the present settings. This needs a default name: with
  // "" SaveProfile returns BadArgument, and so does this method.
  if (list->empty()) {
    wb::Ref<wb::Dictionary> first;
    status = SaveProfile(defaultName.c_str(), &first);
    if (status != kMXPStatus_NoError) return status;
    if (!list->append(std::move(first))) return kMXPStatus_NoMemory;
  } else if (fromOriginal) {
    m_profilesChanged = true;  // the device already keeps a list
  }
  wb::Dictionary* first = _ProfileAt(list, 0);
  if (!first) return kMXPStatus_Malformed;
  // An existing name is kept. A missing one is filled with the default name, and without a default
  // the list counts as malformed.
  if (!first->contains("name") && (defaultName.empty() || !first->set("name", wb::MakeString(defaultName)))) {
    return kMXPStatus_Malformed;
  }
  if (const wb::Value* current = profiles->get("currentProfile")) {
    int64_t index = 0;
    const wb::Number* number = current->asNumber();
    // Accepts only a whole number that fits 32 bits; 2^40, for example, gives WrongSize. Whether
    // the index names an entry is tested by _ProfileAt when it is used.
    if (!number || !number->exactInt64(&index) || index < INT32_MIN || index > INT32_MAX) {
      return kMXPStatus_WrongSize;
    }
    m_currentProfileIndex = static_cast<int32_t>(index);
  } else {
    // With no stored index the first profile is the current one, and the dictionary is given the
    // same 0 so that both agree.
    m_currentProfileIndex = 0;
    if (!profiles->set("currentProfile", wb::MakeNumber(0))) return kMXPStatus_NoMemory;
  }
  return SetPropertyForCode(MXPCode("Prof"), profiles, eWhichValue_Current);
}

// Decodes the profile blob if needed, then completes the list. The order matters:
// EnsureProfileList refuses a value that is still a blob with WrongKind.
MXPStatus BaseStation::LoadProfiles() {
  Locker lock(*this);
  if (!m_blobLoaded) {
    wb::Value* stored = nullptr;
    MXPStatus status = GetPropertyForCode(MXPCode("Prof"), &stored, eWhichValue_Original);
    if (status != kMXPStatus_NoError) return status;
    if (stored && stored->asData()) {
      // The decoded list is what the device holds: it replaces the blob as
      // the original value, so that no blob is read as a list.
      wb::ValuePtr blob = wb::ValuePtr::retain(stored);
      // This call replaces the value that stored points to, so blob holds its own reference to
      // keep the data alive meanwhile.
      status = SetPropertyFromDevice(MXPCode("Prof"), blob.get(), eWhichValue_Original);
      if (status != kMXPStatus_NoError) return status;
    }
  }
  return EnsureProfileList(true);
}

// Writes the whole dictionary back as the current value and leaves the original alone. It takes no
// lock itself; its callers hold it from the copy to this store, so no other change falls between.
MXPStatus BaseStation::_StoreProfiles(wb::Dictionary* profiles) {
  return SetPropertyForCode(MXPCode("Prof"), profiles, eWhichValue_Current);
}

// Gives an editable copy and its list. outList points into outProfiles, which must outlive it, and
// edits take effect only through _StoreProfiles.
MXPStatus BaseStation::_CopyProfileList(wb::Ref<wb::Dictionary>* outProfiles, wb::Array** outList) {
  MXPStatus status = CopyProfiles(outProfiles);
  if (status != kMXPStatus_NoError) return status;
  *outList = _ProfileList(outProfiles->get());
  return *outList ? kMXPStatus_NoError : kMXPStatus_NotReady;
}

// Saves the present settings over the current entry. The entry is replaced whole, so keys that
// SaveProfile doesn't write are dropped.
MXPStatus BaseStation::UpdateCurrentProfile() {
  Locker lock(*this);
  wb::Ref<wb::Dictionary> profiles;
  wb::Array* list = nullptr;
  MXPStatus status = _CopyProfileList(&profiles, &list);
  if (status != kMXPStatus_NoError) return status;
  wb::Dictionary* current = _ProfileAt(list, m_currentProfileIndex);
  if (!current) return kMXPStatus_NotReady;
  const wb::Value* name = current->get("name");
  // The name has to be carried over by hand, as the fresh profile takes it from the argument.
  if (!name || !name->asString()) return kMXPStatus_NotFound;
  wb::Ref<wb::Dictionary> fresh;
  status = SaveProfile(name->asString()->str().c_str(), &fresh);
  if (status != kMXPStatus_NoError) return status;
  if (!list->set(static_cast<size_t>(m_currentProfileIndex), std::move(fresh))) return kMXPStatus_NoMemory;
  return _StoreProfiles(profiles.get());
}

// The deep copy lets the caller edit freely without touching the stored value. A value that is
// missing or still a blob gives NotReady.
MXPStatus BaseStation::CopyProfiles(wb::Ref<wb::Dictionary>* outProfiles) {
  if (!outProfiles) return kMXPStatus_MissingOrWrongType;
  Locker lock(*this);
  wb::Value* stored = nullptr;
  MXPStatus status = GetPropertyForCode(MXPCode("Prof"), &stored, eWhichValue_Current);
  if (status != kMXPStatus_NoError) return status;
  if (!stored || !stored->asDictionary()) return kMXPStatus_NotReady;
  wb::ValuePtr copy = wb::ValueDeepCopy(stored, wb::Mutability::MutableContainers);
  if (!copy || !copy->asDictionary()) return kMXPStatus_NoMemory;
  *outProfiles = wb::Ref<wb::Dictionary>::retain(copy->asDictionary());
  return kMXPStatus_NoError;
}

// Any failure counts as 0 profiles, so the range check in SwitchToProfile then rejects every
// index.
int32_t BaseStation::GetProfileCount() {
  Locker lock(*this);
  wb::Value* stored = nullptr;
  if (GetPropertyForCode(MXPCode("Prof"), &stored, eWhichValue_Current) != kMXPStatus_NoError || !stored) return 0;
  const wb::Array* list = _ProfileList(stored->asDictionary());
  return list ? static_cast<int32_t>(list->count()) : 0;
}

MXPStatus BaseStation::GetProfileName(int32_t index, std::string* outName) {
  if (!outName) return kMXPStatus_MissingOrWrongType;
  Locker lock(*this);
  wb::Value* stored = nullptr;
  if (GetPropertyForCode(MXPCode("Prof"), &stored, eWhichValue_Current) != kMXPStatus_NoError || !stored) {
    return kMXPStatus_OutOfRange;
  }
  wb::Array* list = _ProfileList(stored->asDictionary());
  // Checked apart from _ProfileAt, so that a bad index gives OutOfRange while an entry without a
  // usable name gives NotFound.
  if (!list || index < 0 || static_cast<size_t>(index) >= list->count()) return kMXPStatus_OutOfRange;
  const wb::Dictionary* entry = _ProfileAt(list, index);
  const wb::Value* name = entry ? entry->get("name") : nullptr;
  if (!name || !name->asString()) return kMXPStatus_NotFound;
  *outName = name->asString()->str();
  return kMXPStatus_NoError;
}

// Appends a snapshot of the present settings under the given name. The current profile stays the
// same.
MXPStatus BaseStation::AddProfile(const char* name, int32_t* outIndex) {
  if (!name || !*name) return kMXPStatus_BadArgument;
  Locker lock(*this);
  wb::Ref<wb::Dictionary> profile;
  MXPStatus status = SaveProfile(name, &profile);
  if (status != kMXPStatus_NoError) return status;
  wb::Ref<wb::Dictionary> profiles;
  wb::Array* list = nullptr;
  status = _CopyProfileList(&profiles, &list);
  if (status != kMXPStatus_NoError) return status;
  if (!list->append(std::move(profile))) return kMXPStatus_NoMemory;
  status = _StoreProfiles(profiles.get());
  if (status != kMXPStatus_NoError) return status;
  // The new entry is the last: with two profiles before, the count is now 3 and the index 2.
  if (outIndex) *outIndex = static_cast<int32_t>(list->count()) - 1;
  m_profilesChanged = true;
  return kMXPStatus_NoError;
}

MXPStatus BaseStation::DeleteProfile(int32_t index) {
  Locker lock(*this);
  wb::Ref<wb::Dictionary> profiles;
  wb::Array* list = nullptr;
  MXPStatus status = _CopyProfileList(&profiles, &list);
  if (status != kMXPStatus_NoError) return kMXPStatus_NotReady;
  // The current profile can't be deleted; the caller has to switch to another one first.
  if (index == m_currentProfileIndex) return kMXPStatus_BadArgument;
  if (!_ProfileAt(list, index)) return kMXPStatus_OutOfRange;
  if (!list->remove(static_cast<size_t>(index))) return kMXPStatus_NoMemory;
  // Entries behind the removed one move down by one. With index 2 current, deleting 0 makes it 1,
  // while deleting 3 leaves it at 2.
  if (index < m_currentProfileIndex) {
    --m_currentProfileIndex;
    if (!profiles->set("currentProfile", wb::MakeNumber(m_currentProfileIndex))) return kMXPStatus_NoMemory;
  }
  status = _StoreProfiles(profiles.get());
  if (status != kMXPStatus_NoError) return status;
  // As the current entry is refused above, this happens only if the current index named no entry.
  // The list is rebuilt from the current value, because the original may still hold the deleted
  // profile.
  if (list->empty()) {
    m_profilesChanged = false;
    return EnsureProfileList(false);
  }
  m_profilesChanged = true;
  return kMXPStatus_NoError;
}

// Changes only the "name" entry. Indexes stay valid, and the current profile may be renamed too.
MXPStatus BaseStation::RenameProfile(int32_t index, const char* name) {
  Locker lock(*this);
  wb::Ref<wb::Dictionary> profiles;
  wb::Array* list = nullptr;
  if (_CopyProfileList(&profiles, &list) != kMXPStatus_NoError) return kMXPStatus_NotReady;
  if (!name || !*name) return kMXPStatus_BadArgument;
  if (index < 0 || static_cast<size_t>(index) >= list->count()) return kMXPStatus_OutOfRange;
  wb::Dictionary* entry = _ProfileAt(list, index);
  if (!entry) return kMXPStatus_NotFound;
  if (!entry->set("name", wb::MakeString(name))) return kMXPStatus_Malformed;
  MXPStatus status = _StoreProfiles(profiles.get());
  if (status != kMXPStatus_NoError) return status;
  m_profilesChanged = true;
  return kMXPStatus_NoError;
}

// Without force the present settings are first saved into the profile being left, so that
// switching back brings them back. With force that save is skipped, and so is the early return for
// the same index, which lets the current profile be applied again and its unsaved changes be
// dropped.
MXPStatus BaseStation::SwitchToProfile(int32_t index, bool force) {
  Locker lock(*this);
  if (!force) {
    if (index == m_currentProfileIndex) return kMXPStatus_NoError;
    if (index < 0 || index >= GetProfileCount()) return kMXPStatus_OutOfRange;
    // Has to come before the list is copied below; otherwise the final store would write the older
    // entry back over this update.
    MXPStatus status = UpdateCurrentProfile();
    if (status != kMXPStatus_NoError) return status;
  }
  wb::Ref<wb::Dictionary> profiles;
  wb::Array* list = nullptr;
  if (_CopyProfileList(&profiles, &list) != kMXPStatus_NoError) return kMXPStatus_NotReady;
  const wb::Dictionary* profile = _ProfileAt(list, index);
  if (!profile) return kMXPStatus_OutOfRange;
  MXPStatus status = ApplyProfile(profile);
  if (status != kMXPStatus_NoError) return status;
  // ApplyProfile leaves "Prof" alone, so the copy taken before it is still up to date here.
  if (!profiles->set("currentProfile", wb::MakeNumber(index))) return kMXPStatus_NoMemory;
  status = _StoreProfiles(profiles.get());
  if (status != kMXPStatus_NoError) return status;
  // Set last, so that after a failure the member still names the old profile.
  m_currentProfileIndex = index;
  return kMXPStatus_NoError;
}

// Writes the profile's values into the current settings. Supported codes that the profile lacks
// keep their value, and NoError is returned even if single values were not accepted.
MXPStatus BaseStation::ApplyProfile(const wb::Dictionary* profile) {
  if (!profile) return kMXPStatus_BadArgument;
  Locker lock(*this);
  UpdateSupportedCodes(false);
  if (m_supportedCodes.empty()) return kMXPStatus_NotReady;
  const std::vector<BSSupportedCode> codes = m_supportedCodes;
  for (const BSSupportedCode& row : codes) {
    // A profile must not replace the list it is kept in.
    if (row.code == MXPCode("Prof")) continue;
    wb::Value* value = profile->get(BSCodeText(row.code));
    if (!value) continue;
    // Profiles hold the device's form; a failed single store is skipped.
    wb::ValuePtr keep = wb::ValuePtr::retain(value);
    const MXPStatus status = SetPropertyFromDevice(row.code, keep.get(), eWhichValue_Current);
    if (status != kMXPStatus_NoError) {
      WB_LOG(basestation_core, kLogLevelVerbose, "profile value of %s not applied: %d\n", BSCodeText(row.code).c_str(),
             status);
    }
  }
  return kMXPStatus_NoError;
}

// With a null outProfile this only tests whether a restore profile exists. The profile value is
// checked before the feature, so NotReady comes ahead of Unsupported.
MXPStatus BaseStation::CopyRestoreProfile(wb::Ref<wb::Dictionary>* outProfile) {
  Locker lock(*this);
  wb::Value* stored = nullptr;
  if (GetPropertyForCode(MXPCode("Prof"), &stored, eWhichValue_Current) != kMXPStatus_NoError || !stored ||
      !stored->asDictionary()) {
    return kMXPStatus_NotReady;
  }
  if (!HasFeature(MXPCode("rsPr"))) return kMXPStatus_Unsupported;
  wb::Value* restore = stored->asDictionary()->get("restoreProfile");
  if (!restore || !restore->asDictionary()) return kMXPStatus_NotFound;
  if (outProfile) {
    wb::ValuePtr copy = wb::ValueDeepCopy(restore, wb::Mutability::MutableContainers);
    if (!copy) return kMXPStatus_NoMemory;
    *outProfile = wb::Ref<wb::Dictionary>::retain(copy->asDictionary());
  }
  return kMXPStatus_NoError;
}

// Applies a copy of the restore profile and leaves the current index as it is. The called methods
// take the lock again on the same thread, as elsewhere in this class, so it has to be recursive.
MXPStatus BaseStation::ApplyRestoreProfile() {
  Locker lock(*this);
  wb::Ref<wb::Dictionary> profile;
  MXPStatus status = CopyRestoreProfile(&profile);
  if (status != kMXPStatus_NoError) return status;
  return ApplyProfile(profile.get());
}
