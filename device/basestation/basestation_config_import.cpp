// Importing a settings dictionary (from a configuration file's model, from
// defaults or from a change log) into a live model as pending changes.
#include "device/basestation/basestation.h"

#include "device/basestation/basestation_internal.h"
#include "device/basestation/basestation_log.h"
#include "device/bsref/bs_radios.h"
#include "device/properties/property_info.h"

#include <exception>
#include <string>

namespace {

// PropertyInfo_GetTypeInfo reports this UI type for settings whose imported value has to be a
// number and is checked against a list of allowed values; settings of other types skip both
// checks.
constexpr uint32_t kUITypePopUp = 6;
// Flags the device keeps above the connection choice of "waCV".
constexpr int64_t kWANConfigDeviceBits = 0x18000;

// The code of a key: the whole key of four characters, else the last four
// characters after the last ".".
MXPPropertyCode _CodeOfKey(const wb::Value* key) {
  const wb::String* text = key ? key->asString() : nullptr;
  // Code 0 from here makes the import fail with kMXPStatus_Absent; the entry is not skipped.
  if (!text) return 0;
  std::string_view view = text->view();
  // "a.b.waCV" is cut to "waCV"; a key without a dot is passed on whole.
  const size_t dot = view.rfind('.');
  if (dot != std::string_view::npos) view.remove_prefix(dot + 1);
  return BSCodeFromText(view);
}

}  // namespace

// An import that fails leaves the pending changes as they were before it:
// the settings it merged before the failure are undone, so that a later
// write sends nothing of a half-done import.
MXPStatus BaseStation::ImportFromDictionary(const wb::Dictionary* settings, const wb::Dictionary* reference,
                                            int choice) {
  if (!settings) return kMXPStatus_MissingOrWrongType;
  // Held across the copy, the merge and the restore: a change made by another thread in between
  // would be lost when the copy is put back.
  Locker lock(*this);
  wb::Ref<wb::Dictionary> before = m_changes ? CopyChangedSettings() : nullptr;
  // Without a copy there would be nothing to go back to, so the import ends before it touches a
  // setting.
  if (m_changes && !before) return kMXPStatus_NoMemory;
  const MXPStatus status = _ImportFromDictionary(settings, reference, choice);
  if (status != kMXPStatus_NoError && before) {
    WB_LOG(basestation_core, kLogLevelError, "### %s: import failed (%d): its changes are undone\n", __func__, status);
    m_changes = std::move(before);
  }
  return status;
}

// Entries pass one by one through the same chain: code, filter, support, pop-up value, default,
// store. An entry that does not suit this device is skipped, while a malformed one or a failed
// store ends the import with an error, and ImportFromDictionary then puts back the copy it took.
MXPStatus BaseStation::_ImportFromDictionary(const wb::Dictionary* settings, const wb::Dictionary* reference,
                                             int choice) {
  try {
    for (const wb::Dictionary::Entry& entry : *settings) {
      const MXPPropertyCode code = _CodeOfKey(entry.key.get());
      const wb::Value* value = entry.value.get();
      if (!code || !value) {
        WB_LOG(basestation_core, kLogLevelError, "### %s: a key is no setting code\n", __func__);
        return kMXPStatus_Absent;
      }
      const std::string codeText = BSCodeText(code);
      if (choice == eImportChoice_Filtered && !IsImportable(code)) continue;
      const bool derived = IsDerivedCode(code);
      // Derived codes are judged by feature and the rest by capability; "WiFi", when not derived,
      // passes without a capability test.
      if (derived ? !IsFeatureAvailableForCode(code) : code != MXPCode("WiFi") && !IsCapabilitySupported(code)) {
        continue;
      }
      std::string path = codeText;
      // Only the code of the key is left by now, so a radio setting names no radio and
      // RadioPathForIndex(-1) supplies the path in front of it. From here on, path says where the
      // value goes and codeText serves the log.
      if (BSIsRadioPropertyCode(code)) {
        path = RadioPathForIndex(-1) + codeText;
        WB_LOG(basestation_core, kLogLevelError, "%s: Just created a path %s for a WiFi setting without one.\n",
               __func__, path.c_str());
      }

      uint32_t type = 0, uiType = 0;
      // When the type lookup fails, the setting does not count as a pop-up and goes on without the
      // number check.
      if (PropertyInfo_GetTypeInfo(path.c_str(), &type, &uiType) == kMXPStatus_NoError && uiType == kUITypePopUp) {
        int64_t number = 0;
        // The kind is tested as well as the conversion, so a value that is no number ends the
        // import whatever CFGetInt64 would make of it.
        if (!value->asNumber() || CFGetInt64(value, &number) != kMXPStatus_NoError) {
          WB_LOG(basestation_core, kLogLevelError, "### %s: '%s' is no number\n", __func__, codeText.c_str());
          return kMXPStatus_MissingOrWrongType;
        }
        // Only the number being checked loses the bits: 0x18400 becomes 0x400 for the test, while
        // the value stored further down keeps its flags.
        if (code == MXPCode("waCV")) number &= ~kWANConfigDeviceBits;
        // A setting without a list of allowed values takes any number.
        wb::Ref<wb::Array> allowed;
        if (PropertyInfo_CopyAllowedValues(this, path.c_str(), &allowed, true) == kMXPStatus_NoError && allowed &&
            !IsValueAllowed(path.c_str(), static_cast<int32_t>(number), true)) {
          WB_LOG(basestation_core, kLogLevelWarning, "%s: skipping %s because possible value (%u) isn't supported.\n",
                 __func__, codeText.c_str(), static_cast<unsigned>(number));
          continue;
        }
      }

      wb::ValuePtr defaultValue;
      // The default is used in one of two ways. For a code without a validated default, a value
      // equal to it is dropped and adds no pending change. For a code with one, a usable value
      // goes on to be stored and an unusable one is replaced by the default.
      if (!derived && CopyDefaultValueForPath(path.c_str(), &defaultValue) == kMXPStatus_NoError && defaultValue) {
        if (!HasValidatedDefault(code)) {
          if (value->equals(*defaultValue)) {
            WB_LOG(basestation_core, kLogLevelWarning, "%s: skipping import of default value \"%@\" for \"%s\".\n",
                   __func__, BSLoggableValue(code, value).get(), codeText.c_str());
            continue;
          }
        } else if (!IsValueUsable(path.c_str(), value)) {
          WB_LOG(basestation_core, kLogLevelWarning,
                 "%s: skipping import of value \"%@\" for \"%s\" because it is invalid, reseting to default val: "
                 "\"%@\".\n",
                 __func__, BSLoggableValue(code, value).get(), codeText.c_str(),
                 BSLoggableValue(code, defaultValue.get()).get());
          const MXPStatus status = SetPropertyCF(path.c_str(), defaultValue.get(), eWhichValue_Current);
          if (status != kMXPStatus_NoError) return status;
          continue;
        }
      }

      if (code == MXPCode("WiFi")) {
        const wb::Dictionary* wifi = value->asDictionary();
        if (!wifi) return kMXPStatus_MissingOrWrongType;
        // An empty dictionary is passed over, whereas a "WiFi" value of another kind fails the
        // import.
        if (wifi->empty()) continue;
        // Just these four keys are read, "radios" first; other keys of the dictionary are ignored.
        for (const char* key : {"radios", "band_pref", "join_timeout", "guestnet_intrabss"}) {
          const wb::Value* item = wifi->get(key);
          if (!item) continue;
          MXPStatus status = kMXPStatus_NoError;
          if (std::string_view(key) == "radios") {
            if (!item->asArray()) return kMXPStatus_MissingOrWrongType;
            status = MergeRadiosArraySettings(settings, reference, item->asArray());
            // Works on the merged radios, and so runs only after a merge that succeeded.
            if (status == kMXPStatus_NoError) status = PostImportValidateWiFiPlistSettings();
          } else {
            const std::string wifiPath = std::string("WiFi.") + key;
            WB_LOG(basestation_core, kLogLevelError, "%s: Importing WiFi root property val: '%@' @ %s.\n", __func__,
                   item, wifiPath.c_str());
            status = SetPropertyCF(wifiPath.c_str(), const_cast<wb::Value*>(item), eWhichValue_Current);
          }
          if (status != kMXPStatus_NoError) {
            WB_LOG(basestation_core, kLogLevelError, "### %s: importing WiFi '%s' failed: %#m\n", __func__, key, status);
            return status;
          }
        }
        continue;
      }

      WB_LOG(basestation_core, kLogLevelWarning, "%s: Importing '%s' as: %@\n", __func__, path.c_str(),
             BSLoggableValue(code, value).get());
      const MXPStatus status = SetPropertyCF(path.c_str(), const_cast<wb::Value*>(value), eWhichValue_Current);
      if (status != kMXPStatus_NoError) {
        WB_LOG(basestation_core, kLogLevelError, "### %s: '%s' cannot be stored: %#m\n", __func__, path.c_str(),
               status);
        return status;
      }
    }
    // Runs once, after the last entry is merged. Its status becomes that of the import, so a
    // failure here makes the caller put back its copy too.
    return FixUpSettingsAfterConfig();
  } catch (const std::exception&) {
    // Turning the exception into a status lets ImportFromDictionary reach its restore step; an
    // exception passing through would leave half an import in m_changes.
    WB_LOG(basestation_core, kLogLevelError, "%s: exception thrown\n", __PRETTY_FUNCTION__);
    return kMXPStatus_DeviceNoMemory;
  }
}
