/*
 * Decides from the key alone which dictionary entries get masked, and builds the masked copies for
 * logging. The copier walks dictionaries and arrays recursively, puts the key test to each
 * dictionary entry and passes the same options down to every depth. Those options come from the
 * question's selector, because one general key carries a password in some questions and plain text
 * in others.
 */
#include "engines/assistant/assistant_redaction.h"

#include "engines/assistant/bs_assistant_callback.h"
#include "device/properties/property_info.h"

#include <array>
#include <string>
#include <string_view>

namespace {

// BSUIType of secure text: passwords, shared secrets, wireless keys.
constexpr uint32_t kSecureTextUIType = 2;

// Names are compared whole and with case. The size is spelled out: a longer list would not
// compile, while a shorter one would leave empty entries that match an empty key.
constexpr std::array<std::string_view, 12> kPasswordKeys = {
    kBSAssistantCallback_ScanInfoPassword,
    // The answers of configuration questions: PPPoE credentials among them.
    kBSAssistantCallback_Configuration_UIConfigResultsDict,
    "kBSAutoGuessSetupOptionKey_NetworkPassword",
    "kBSAutoGuessSetupOptionKey_BasePassword",
    "kBSAutoGuessSetupOptionKey_SonacastPassword",
    "kBSAutoGuessSetupOptionKey_GuestNetwork_Password",
    "kBSAutoGuessSetupOptionKey_DiskSharing_Password",
    "kSBSKey_NetworkPassword",
    "kSBSKey_BasePassword",
    "kSBSKey_SonacastPassword",
    "kSBSKey_GuestNetwork_Password",
    "kSBSKey_DiskSharing_Password",
};

}  // namespace

bool AssistantRedaction_IsSecretKey(const wb::Value* key, uint32_t options) {
  const wb::String* text = key ? key->asString() : nullptr;
  if (!text) return false;
  const std::string_view name = text->view();
  if ((options & kAssistantRedaction_StringIsSecret) && name == kBSAssistantCallback_String) return true;
  for (std::string_view passwordKey : kPasswordKeys) {
    if (name == passwordKey) return true;
  }
  // Other keys are looked up as settings paths: "syPW" is not in the list above and is masked
  // through its table row. Code 0 means the key names no property.
  const MXPPropertyCode code = PropertyInfo_CodeFromPath(text->str().c_str());
  if (code == 0) return false;
  const PropertyInfo* row = PropertyInfoMap_Get().find(code);
  return row && row->uiType == kSecureTextUIType;
}

wb::ValuePtr AssistantRedaction_CopyForLog(const wb::Value* value, uint32_t options) {
  if (!value) return nullptr;
  if (const wb::Dictionary* dictionary = value->asDictionary()) {
    auto copy = wb::Dictionary::create(true, dictionary->count());
    for (const auto& entry : *dictionary) {
      // A masked entry is not descended into, so a whole results dictionary shrinks to one mask
      // string. The key stays readable in the log.
      if (AssistantRedaction_IsSecretKey(entry.key.get(), options)) {
        copy->set(entry.key, wb::MakeString(kAssistantRedaction_Mask));
      } else {
        copy->set(entry.key, AssistantRedaction_CopyForLog(entry.value.get(), options));
      }
    }
    return copy;
  }
  if (const wb::Array* array = value->asArray()) {
    auto copy = wb::Array::create(true, array->count());
    for (const auto& item : *array) copy->append(AssistantRedaction_CopyForLog(item.get(), options));
    return copy;
  }
  // Leaves are shared by taking a reference; the cast only satisfies retain's signature, and
  // nothing is written.
  return wb::ValuePtr::retain(const_cast<wb::Value*>(value));
}

uint32_t AssistantRedaction_OptionsForQuestion(int32_t selector) {
  switch (selector) {
    case eAssistantCallback_AskUserForPassword:
    case eAssistantCallback_GetKeychainPassword:
    case eAssistantCallback_SetKeychainPassword:
      return kAssistantRedaction_StringIsSecret;
    default:
      return kAssistantRedaction_Default;
  }
}
