#include "engines/stepbystep/sbs_engine_internal.h"

MXPStatus _CopyAndWaitResultsDictFromStep(StepByStepContextRef, int32_t, wb::Dictionary*, wb::Ref<wb::Dictionary>*) {
  return kMXPStatus_Unsupported;
}
MXPStatus _CopyAndWaitResultsDictFromStepWithCallbackContext(StepByStepContextRef, AssistantCallbackContextRef,
                                                             int32_t, wb::Dictionary*, wb::Ref<wb::Dictionary>*) {
  return kMXPStatus_Unsupported;
}
MXPStatus _SendResetContextCommand(StepByStepContextRef) { return kMXPStatus_Unsupported; }
