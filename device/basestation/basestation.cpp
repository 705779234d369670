/*
 * Keeps a device's settings as an original set, a set of pending changes and a cache of computed
 * defaults, keyed by the text of the property code. A read tries the changes, then the originals,
 * then a default; a write lands in the changes and is dropped again once it equals the original.
 * Derived codes take a separate path for both. Methods call one another with the lock already
 * held, so the lock must be one that its owner can take again.
 */
#include "device/basestation/basestation.h"

#include "core/values/cf_build_format.h"
#include "device/basestation/basestation_internal.h"
#include "device/basestation/basestation_log.h"
#include "device/discovery/bs_utilities.h"
#include "host/runtime/clock.h"

#include <utility>

BaseStation::BaseStation() {
  m_creationTime = static_cast<int64_t>(Clock_WallSecondsSinceUnix());
  // The three dictionaries must exist before Reset() below, which empties them without a null
  // check.
  m_original = wb::Dictionary::create();
  m_changes = wb::Dictionary::create();
  m_defaults = wb::Dictionary::create();
  wb::ValuePtr changeLog;
  const auto versionKey = wb::MakeString("Version");
  const auto configurationsKey = wb::MakeString("Configurations");
  const auto contextKey = wb::MakeString("Context");
  const auto environmentKey = wb::MakeString("Environment");
  const auto eventsKey = wb::MakeString("UIEvents");
  // Each %kO takes a key and %i the number, which gives {Version: 2, Configurations: [{Context:
  // {Environment: {}, UIEvents: []}}]}. If building fails, m_changeLog stays null.
  if (CFCreateWithFormat(&changeLog, "{%kO=%i%kO=[{%kO={%kO={}%kO=[]}}]}", versionKey.get(), 2,
                         configurationsKey.get(), contextKey.get(), environmentKey.get(),
                         eventsKey.get()) == kMXPStatus_NoError) {
    m_changeLog = wb::Ref<wb::Dictionary>::retain(changeLog->asDictionary());
  }
  Reset();
}

BaseStation::~BaseStation() {
  {
    Locker lock(*this);
    m_changes.reset();
  }
  {
    Locker lock(*this);
    m_original.reset();
  }
  m_defaults.reset();
  m_changeLog.reset();
  ClearSnapshots();
  m_browseRecord.reset();
  m_retiredFirmwareInfo.reset();
}

void BaseStation::Lock() const {
  m_lock.lock();
  // Raised after locking and lowered before unlocking, so only the thread that holds the lock
  // changes the depth.
  ++m_lockDepth;
}

void BaseStation::Unlock() const {
  --m_lockDepth;
  m_lock.unlock();
}

// Holds the lock for its whole life, so other threads that use the lock cannot run while raw
// access is on.
BaseStation::RawAccess::RawAccess(BaseStation& model) : m_model(model) {
  m_model.Lock();
  // Keeping the old flag allows nesting: an outer object saves false and an inner one true, so the
  // inner one's end leaves raw access on and the outer one's turns it off.
  m_previous = std::exchange(m_model.m_rawAccess, true);
}

BaseStation::RawAccess::~RawAccess() {
  m_model.m_rawAccess = m_previous;
  m_model.Unlock();
}

void BaseStation::Reset() {
  Locker lock(*this);
  m_diskPasswordChosen = false;
  m_convertedOnImport = false;
  m_original->removeAll();
  m_changes->removeAll();
  m_defaults->removeAll();
  m_unreadableDeviceCodes.clear();
  _DropSettingsBlob();
  ClearSnapshots();
  m_readDone = false;
  // Comes last because it fills the originals emptied above. A failure is only logged; a code left
  // without an original gets a computed default when it is read.
  MXPStatus status = LoadDefaultsAsOriginal();
  if (status != kMXPStatus_NoError) {
    WB_LOG(basestation_core, kLogLevelError, "### reset: loading the defaults failed: %d\n", status);
  }
}

void BaseStation::ClearSnapshots() {
  Locker lock(*this);
  while (!m_snapshots.empty()) m_snapshots.pop_back();
}

void BaseStation::SetBrowseRecord(const wb::Dictionary* record) {
  Locker lock(*this);
  if (m_browseRecord.get() == record) return;
  // The record is retained, not copied, so later edits to that same dictionary show up here. Null
  // clears it.
  m_browseRecord = wb::Ref<wb::Dictionary>::retain(const_cast<wb::Dictionary*>(record));
}

void BaseStation::SetRetiredFirmwareInfo(const wb::Dictionary* info) {
  Locker lock(*this);
  m_retiredFirmwareInfo = wb::Ref<wb::Dictionary>::retain(const_cast<wb::Dictionary*>(info));
}

wb::Ref<wb::Dictionary> BaseStation::CopyRetiredFirmwareInfo() const {
  Locker lock(*this);
  // Hands out the shared dictionary itself, not a deep copy as CopyOriginalSettings does.
  return m_retiredFirmwareInfo;
}

void BaseStation::SetHostAddress(const std::string& address) {
  Locker lock(*this);
  m_hostAddress = address;
}

std::string BaseStation::GetHostAddress(uint32_t connectionSelector) const {
  Locker lock(*this);
  // An address that was set wins over the browse record's DNS name; an empty result means neither
  // is known.
  if (!m_hostAddress.empty()) return m_hostAddress;
  const wb::String* name = nullptr;
  if (m_browseRecord &&
      BSUtilities_GetDNSNameForConnection(m_browseRecord.get(), connectionSelector, &name) == kMXPStatus_NoError &&
      name) {
    return name->str();
  }
  return std::string();
}

bool BaseStation::IsDeviceFormUnderstood(MXPPropertyCode code) const {
  Locker lock(*this);
  return m_unreadableDeviceCodes.count(code) == 0;
}

// Takes no lock, so the caller must hold it. The returned pointer is borrowed from m_defaults, and
// storing under the same key again can free it.
MXPStatus BaseStation::_StoreDefault(const std::string& key, wb::ValuePtr value, wb::Value** outValue) {
  if (!m_defaults->set(key, value)) return kMXPStatus_NoMemory;
  *outValue = m_defaults->get(key);
  return kMXPStatus_NoError;
}

// The result is borrowed and may be replaced once the lock is released; use
// GetPropertyForCodeLocked to keep a value.
MXPStatus BaseStation::GetPropertyForCode(MXPPropertyCode code, wb::Value** outValue, int which) {
  if (!outValue) return kMXPStatus_BadArgument;
  Locker lock(*this);
  *outValue = nullptr;
  const std::string key = BSCodeText(code);
  if (IsDerivedCode(code)) {
    MXPStatus status = GetDerivedProperty(key.c_str(), outValue, which);
    if (status != kMXPStatus_NoError) return status;
    if (*outValue) return kMXPStatus_NoError;
  } else {
    // Success with a null value is possible here, so callers must check the pointer as well as the
    // status.
    if (!m_original || !m_changes) return kMXPStatus_NoError;
    if (which == eWhichValue_Current || which == eWhichValue_New) *outValue = m_changes->get(key);
    if (!*outValue && which != eWhichValue_New) *outValue = m_original->get(key);
  }
  if (!*outValue) {
    // A default is not a change, so a request for the new value alone stops here.
    if (which == eWhichValue_New) return kMXPStatus_Absent;
    wb::ValuePtr computed;
    MXPStatus status = CopyDefaultValueForCode(code, &computed);
    if (status != kMXPStatus_NoError) return status;
    status = _StoreDefault(key, std::move(computed), outValue);
    if (status != kMXPStatus_NoError) return status;
  }
  if (code == MXPCode("waCV")) {
    // Only the low twelve bits are the connection choice; the device keeps
    // its own flags above them.
    const wb::Number* number = (*outValue)->asNumber();
    if (!number) return kMXPStatus_WrongSize;
    // For example, 0x1203 is returned as 0x203. The masked number goes into the defaults cache, so
    // the original keeps its flags; each such read also replaces the value the previous one
    // returned.
    return _StoreDefault(key, wb::MakeNumber(number->int64Value() & 0xFFF), outValue);
  }
  return kMXPStatus_NoError;
}

MXPStatus BaseStation::GetPropertyForCodeLocked(MXPPropertyCode code, wb::ValuePtr* outValue, int which) {
  if (!outValue) return kMXPStatus_BadArgument;
  // Held over both the read and the retain, so no other thread can replace the value between them.
  Locker lock(*this);
  wb::Value* value = nullptr;
  MXPStatus status = GetPropertyForCode(code, &value, which);
  *outValue = wb::ValuePtr::retain(value);
  return status;
}

MXPStatus BaseStation::SetPropertyForCode(MXPPropertyCode code, wb::Value* value, int which) {
  Locker lock(*this);
  const std::string key = BSCodeText(code);
  if (IsDerivedCode(code)) return SetDerivedProperty(key.c_str(), value, which);
  if (!m_original || !m_changes) return kMXPStatus_NoMemory;
  if (!value) {
    // Null drops the pending change, which brings the original back; an original itself cannot be
    // removed this way.
    if (which >= eWhichValue_Original) return kMXPStatus_BadArgument;
    m_changes->remove(key);
    return kMXPStatus_NoError;
  }
  wb::ValuePtr conformed;
  MXPStatus status = ConformValueType(key.c_str(), value, &conformed);
  // Only changes have their nested values checked, against the value now in force; originals skip
  // this step.
  if (status == kMXPStatus_NoError && code == MXPCode("WiFi") && which < eWhichValue_Original) {
    wb::Value* held = nullptr;
    GetPropertyForCode(code, &held, eWhichValue_Current);
    status = CheckContainedValueTypes(conformed.get(), held);
  }
  if (status != kMXPStatus_NoError) return status;
  if (which >= eWhichValue_Original) {
    if (!m_original->set(key, conformed)) return kMXPStatus_NoMemory;
    return kMXPStatus_NoError;
  }
  wb::Value* original = nullptr;
  if (code == MXPCode("waCV")) {
    // Read through the getter so the flag bits are masked off: against an original of 0x1203,
    // setting 0x203 then counts as no change.
    status = GetPropertyForCode(code, &original, eWhichValue_Original);
    if (status != kMXPStatus_NoError) return status;
  } else {
    original = m_original->get(key);
  }
  wb::ValuePtr keepOriginal = wb::ValuePtr::retain(original);  // the waCV read replaces its cache entry
  const wb::Value* pending = m_changes->get(key);
  // A differing pending value must not stop here. With original 1 and pending 2, setting 1
  // replaces the pending value, which then equals the original and is removed below.
  if (original && (!pending || pending->equals(*conformed)) && original->equals(*conformed)) {
    return kMXPStatus_NoError;
  }
  // A code the device does not support is not stored, yet the call still reports success.
  if (code == MXPCode("WiFi") || IsCapabilitySupported(code)) {
    if (!m_changes->set(key, conformed)) return kMXPStatus_NoMemory;
  }
  // Looked up again because the set above may have replaced the earlier value.
  pending = m_changes->get(key);
  if (original && pending && pending->equals(*original)) m_changes->remove(key);
  return kMXPStatus_NoError;
}

bool BaseStation::IsConvertedOnImport() const {
  Locker lock(*this);
  return m_convertedOnImport;
}

bool BaseStation::IsImportedFromFile() const {
  Locker lock(*this);
  return m_importedFromFile;
}

void BaseStation::SetImportedFromFile(bool imported) {
  Locker lock(*this);
  m_importedFromFile = imported;
}

bool BaseStation::IsBlobLoaded() const {
  Locker lock(*this);
  return m_blobLoaded;
}

bool BaseStation::AreProfilesChanged() const {
  Locker lock(*this);
  return m_profilesChanged;
}

void BaseStation::SetProfilesChanged(bool changed) {
  Locker lock(*this);
  m_profilesChanged = changed;
}

// Another thread waits here until a RawAccess object is gone, so only the thread that holds one
// sees true.
bool BaseStation::IsRawAccess() const {
  Locker lock(*this);
  return m_rawAccess;
}

wb::Ref<wb::Dictionary> BaseStation::CopyOriginalSettings() const {
  Locker lock(*this);
  // A deep copy with mutable containers lets the caller edit the result without touching the
  // model.
  wb::ValuePtr copy = wb::ValueDeepCopy(m_original.get(), wb::Mutability::MutableContainers);
  return wb::Ref<wb::Dictionary>::retain(copy ? copy->asDictionary() : nullptr);
}

wb::Ref<wb::Dictionary> BaseStation::CopyChangedSettings() const {
  Locker lock(*this);
  wb::ValuePtr copy = wb::ValueDeepCopy(m_changes.get(), wb::Mutability::MutableContainers);
  return wb::Ref<wb::Dictionary>::retain(copy ? copy->asDictionary() : nullptr);
}

void BaseStation::SetConnectionPassword(const std::string& password) {
  Locker lock(*this);
  m_connectionPassword = password;
}

bool BaseStation::HasReadSettings() const {
  Locker lock(*this);
  return m_readDone;
}

// Stays set until Reset() clears it.
void BaseStation::SetReadSettingsDone() {
  Locker lock(*this);
  m_readDone = true;
}

uint32_t BaseStation::GetProductFamily() const {
  Locker lock(*this);
  return m_productFamily;
}

int32_t BaseStation::GetModemVersionNumber() const {
  Locker lock(*this);
  return m_modemVersion;
}
