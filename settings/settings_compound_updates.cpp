#include "settings/settings_compound_updates.h"

MXPStatus SettingsContext_MergeFirewallEntries(SettingsContextRef, const wb::Value*, bool, wb::Ref<wb::Array>*) {
  return kMXPStatus_Unsupported;
}
MXPStatus Settings_ComposeDHCPAddress(const wb::String*, const wb::String*, bool*, wb::Ref<wb::String>*) {
  return kMXPStatus_Unsupported;
}
MXPStatus SettingsContext_DHCPRangeMatchesPrefix(SettingsContextRef, MXPPropertyCode, const wb::String*, int, bool*) {
  return kMXPStatus_Unsupported;
}
MXPStatus SettingsContext_MoveDHCPRangeToNetwork(SettingsContextRef, MXPPropertyCode, const wb::String*) {
  return kMXPStatus_Unsupported;
}
MXPStatus SettingsContext_RebaseNetworkHosts(SettingsContextRef, const wb::String*) { return kMXPStatus_Unsupported; }
MXPStatus SettingsContext_ConformSecurityModes(SettingsContextRef) { return kMXPStatus_Unsupported; }
bool SettingsContext_AdoptScannedNetworkSecurity(SettingsContextRef, const wb::String*) { return false; }
