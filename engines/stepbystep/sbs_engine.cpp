#include "engines/stepbystep/sbs_engine.h"

#include "engines/stepbystep/sbs_engine_internal.h"

WB_LOG_CATEGORY_DEFINE(sbs_engine, "sbs_engine", kLogLevelNotice, 0x41);

MXPStatus SBSEngine_Create(StepByStepContextRef*) { return kMXPStatus_Unsupported; }
MXPStatus SBSEngine_Release(StepByStepContextRef) { return kMXPStatus_Unsupported; }
MXPStatus SBSEngine_Cancel(StepByStepContextRef) { return kMXPStatus_Unsupported; }
MXPStatus SBSEngine_Resume(StepByStepContextRef) { return kMXPStatus_Unsupported; }
MXPStatus SBSEngine_SetProgressCallback(StepByStepContextRef, assistant_progress_t, void*) { return kMXPStatus_Unsupported; }
MXPStatus SBSEngine_SetAssistantCallback(StepByStepContextRef, assistant_callback_t, void*) { return kMXPStatus_Unsupported; }
MXPStatus SBSEngine_SetAutoGuessRecommendation(StepByStepContextRef, const wb::String*) { return kMXPStatus_Unsupported; }
MXPStatus SBSEngine_SetRestoreRecommendation(StepByStepContextRef, const wb::Dictionary*) { return kMXPStatus_Unsupported; }
MXPStatus SBSEngine_SetScanRecords(StepByStepContextRef, const wb::Array*, int32_t) { return kMXPStatus_Unsupported; }
MXPStatus SBSEngine_SetTargetBaseAndSettings(StepByStepContextRef, const wb::Dictionary*, const wb::Dictionary*) { return kMXPStatus_Unsupported; }
MXPStatus SBSEngine_StepByStepAsync(StepByStepContextRef) { return kMXPStatus_Unsupported; }

wb::Ref<wb::Dictionary> _SBSEngine_CopyTargetBase(StepByStepContextRef) { return {}; }
BSRef _SBSEngine_GetTargetRef(StepByStepContextRef) { return nullptr; }
wb::Ref<wb::Dictionary> _SBSEngine_CopyRestoreRecommendation(StepByStepContextRef) { return {}; }
wb::Ref<wb::String> _SBSEngine_CopyAutoGuessRecommendation(StepByStepContextRef) { return {}; }
wb::Ref<wb::Dictionary> _SBSEngine_CopyResultDictionary(StepByStepContextRef) { return {}; }
void _SBSEngine_SetResultDictionary(StepByStepContextRef, wb::Ref<wb::Dictionary>) {}
MXPStatus _SetTargetBase(StepByStepContextRef, const wb::Dictionary*) { return kMXPStatus_Unsupported; }
MXPStatus _PushStep(StepByStepContextRef, int32_t, const wb::Dictionary*) { return kMXPStatus_Unsupported; }
int32_t _GetCurrentStep(StepByStepContextRef) { return 0; }
MXPStatus _CopyCurrentStepParams(StepByStepContextRef, wb::Ref<wb::Dictionary>*) { return kMXPStatus_Unsupported; }
MXPStatus _SetCacheValue(StepByStepContextRef, const char*, wb::Value*) { return kMXPStatus_Unsupported; }
MXPStatus _CopyCacheValue(StepByStepContextRef, const char*, wb::ValuePtr*) { return kMXPStatus_Unsupported; }
