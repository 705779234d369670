#include "engines/configuration/bs_configuration_verify.h"

#include "engines/configuration/bs_configuration_internal.h"

MXPStatus _CopyAndWaitResultsDictFromConnectionStatusUpdate(AssistantCallbackContextRef, int32_t, MXPStatus,
                                                            const wb::Dictionary*, wb::Ref<wb::Dictionary>*) {
  return kMXPStatus_Unsupported;
}
MXPStatus _SendAndNoWaitResultsDictFromConnectionStatusUpdate(AssistantCallbackContextRef, int32_t) {
  return kMXPStatus_Unsupported;
}
MXPStatus _CopyAndWaitResultsDictFromUIConfigPrompt(AssistantCallbackContextRef, int32_t, const wb::Dictionary*,
                                                    wb::Ref<wb::Dictionary>*) {
  return kMXPStatus_Unsupported;
}
MXPStatus _VerifyConnectionWithSystemFlags(BSConfigurationContextRef, BSRef, uint32_t) { return kMXPStatus_Unsupported; }
MXPStatus _VerifyConnections(BSConfigurationContextRef, BSRef, const wb::Dictionary*, wb::Ref<wb::Dictionary>*) {
  return kMXPStatus_Unsupported;
}
MXPStatus _VerifyPPPoEConnection(BSConfigurationContextRef, BSRef, const wb::String*) { return kMXPStatus_Unsupported; }
MXPStatus _VerifyPPPoECredentials(BSConfigurationContextRef) { return kMXPStatus_Unsupported; }
void _ImportPPPoESettings(BSRef, const wb::Dictionary*) {}
MXPStatus _VerifyInternetConnection(BSConfigurationContextRef, BSRef) { return kMXPStatus_Unsupported; }
void __InternetCheckTimerFiredCallback(AssistantCallbackContextRef) {}
MXPStatus _SwapConnections(BSConfigurationContextRef) { return kMXPStatus_Unsupported; }
MXPStatus _PluginAudioCabling(BSConfigurationContextRef) { return kMXPStatus_Unsupported; }
MXPStatus _ShowAdditionalConfigurationUI(BSConfigurationContextRef) { return kMXPStatus_Unsupported; }
