#include "settings/settings_list_metadata.h"

MXPStatus SettingsContext_CopyListMetaData(SettingsContextRef, const char*, wb::Ref<wb::Dictionary>*) {
  return kMXPStatus_Unsupported;
}
