// The settings blob: the device form of the profile value "Prof", a CFB0
// value on devices with "bpli", else an XML property list in a CFLZ block.
#include "device/basestation/basestation.h"

#include "core/values/cfl_binary.h"
#include "core/values/cflz.h"
#include "device/basestation/basestation_log.h"
#include "host/values/xml_plist.h"

#include <vector>

// CFLZ is tried first, and only its bad-magic status sends the bytes to the CFB0 reader; a damaged
// CFLZ block is an error, not a cue to try the other form. The output and m_blobLoaded are set
// only after a dictionary has been decoded, so a failed call leaves both as they were.
MXPStatus BaseStation::CopySettingsFromBlob(const wb::Data* blob, wb::Ref<wb::Dictionary>* outSettings) {
  if (!blob || !outSettings) return kMXPStatus_BadArgument;
  Locker lock(*this);
  wb::ValuePtr decoded;
  // An empty blob is valid and gives an empty dictionary, without reaching either decoder.
  if (blob->size() == 0) {
    decoded = wb::Dictionary::create();
  } else {
    std::vector<uint8_t> plist;
    MXPStatus status = CFLZ_Decompress(blob->bytes(), blob->size(), &plist, nullptr);
    if (status == kMXPStatus_BadCFLZMagic) {
      status = CFLBinary_CreateObject(blob->bytes(), blob->size(), &decoded);
      if (status != kMXPStatus_NoError) return status;
    } else if (status != kMXPStatus_NoError ||
               wb::PropertyList_ReadXML(plist, wb::Mutability::MutableContainersAndLeaves, &decoded) !=
                   kMXPStatus_NoError) {
      WB_LOG(basestation_core, kLogLevelError, "### profile blob cannot be read: %d\n", status);
      return kMXPStatus_NoMemory;
    }
  }
  // Either form can hold a value of another kind, such as an array at the top; that ends in
  // WrongKind.
  wb::Dictionary* settings = decoded ? decoded->asDictionary() : nullptr;
  if (!settings) return kMXPStatus_WrongKind;
  m_blobLoaded = true;
  *outSettings = wb::Ref<wb::Dictionary>::retain(settings);
  return kMXPStatus_NoError;
}

namespace {

// The profile list in the device's form: without the list itself and the
// current index when only the restore profile is written.
MXPStatus _EncodeSettings(const wb::Dictionary& profiles, bool restoreOnly, bool binary, wb::ValuePtr* outBlob) {
  wb::Ref<wb::Dictionary> kept = wb::Ref<wb::Dictionary>::retain(const_cast<wb::Dictionary*>(&profiles));
  if (restoreOnly) {
    // The two removals below need a new dictionary, because until here kept refers to the caller's
    // own one.
    kept = wb::Dictionary::create(true, profiles.count());
    for (const wb::Dictionary::Entry& entry : profiles) {
      if (!kept->set(entry.key, entry.value)) return kMXPStatus_NoMemory;
    }
    kept->remove("profiles");
    kept->remove("currentProfile");
  }
  if (binary) return CFLBinary_CreateData(*kept, outBlob);
  std::vector<uint8_t> xml;
  std::vector<uint8_t> block;
  if (wb::PropertyList_WriteXML(*kept, &xml) != kMXPStatus_NoError ||
      CFLZ_Compress(xml.data(), xml.size(), &block, nullptr) != kMXPStatus_NoError) {
    return kMXPStatus_NoMemory;
  }
  *outBlob = wb::Data::create(std::move(block));
  return kMXPStatus_NoError;
}

}  // namespace

// value only has to be non-null: what gets encoded is the model's current "Prof" value.
MXPStatus BaseStation::CreateSettingsBlob(const wb::Value* value, wb::ValuePtr* outBlob) {
  if (!value || !outBlob) return kMXPStatus_BadArgument;
  Locker lock(*this);
  wb::Value* profiles = nullptr;
  MXPStatus status = GetPropertyForCode(MXPCode("Prof"), &profiles, eWhichValue_Current);
  if (status != kMXPStatus_NoError) return status;
  const wb::Dictionary* settings = profiles ? profiles->asDictionary() : nullptr;
  if (!settings) return kMXPStatus_NoMemory;
  if (settings->empty()) return kMXPStatus_NotFound;
  // An unchanged list is not written back; only the restore profile is.
  const bool restoreOnly = !m_profilesChanged;
  if (restoreOnly && !HasFeature(MXPCode("rsPr"))) return kMXPStatus_NotInUse;
  const bool binary = HasFeature(MXPCode("bpli"));
  SettingsBlobCache& cache = m_settingsBlob;
  // The source is compared by address, so a replaced dictionary is noticed but one edited in place
  // is not; that case needs _DropSettingsBlob first.
  if (cache.blob && cache.source.get() == profiles && cache.restoreOnly == restoreOnly && cache.binary == binary) {
    *outBlob = cache.blob;
    return kMXPStatus_NoError;
  }
  wb::ValuePtr blob;
  status = _EncodeSettings(*settings, restoreOnly, binary, &blob);
  if (status != kMXPStatus_NoError) return status;
  // The cache holds a reference to the source, which keeps its address from being reused by
  // another dictionary while the comparison above relies on it.
  cache = {wb::ValuePtr::retain(profiles), restoreOnly, binary, blob};
  *outBlob = std::move(blob);
  return kMXPStatus_NoError;
}

// With no cached blob the next CreateSettingsBlob encodes again.
void BaseStation::_DropSettingsBlob() { m_settingsBlob = {}; }
