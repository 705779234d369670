#include "engines/stepbystep/sbs_candidates.h"

MXPStatus _CopyScanRecords(StepByStepContextRef, wb::Ref<wb::Array>*) { return kMXPStatus_Unsupported; }
MXPStatus _CopyFilteredScanRecords(const wb::Array*, uint32_t, const wb::Dictionary*, wb::Ref<wb::Array>*) {
  return kMXPStatus_Unsupported;
}
MXPStatus _CopyBrowseRecords(StepByStepContextRef, bool, wb::Ref<wb::Array>*) { return kMXPStatus_Unsupported; }
MXPStatus _CopyTargetRemoteBrowseRecords(StepByStepContextRef, wb::Ref<wb::Array>*) { return kMXPStatus_Unsupported; }
MXPStatus _CopyLocalRecordsSeenRemotely(const wb::Array*, const wb::Array*, wb::Ref<wb::Array>*) {
  return kMXPStatus_Unsupported;
}
bool _IsSeenFromTargetWAN(StepByStepContextRef, const wb::Dictionary*) { return false; }
MXPStatus _CopyNarrowedDownBrowseRecords(StepByStepContextRef, const wb::Array*, const wb::Dictionary*, bool, bool,
                                         bool, const wb::String*, wb::Ref<wb::Array>*) {
  return kMXPStatus_Unsupported;
}
MXPStatus _CopyChangeLogsWithoutTarget(const wb::Array*, const wb::Dictionary*, wb::Ref<wb::Array>*) {
  return kMXPStatus_Unsupported;
}
