#include "engines/stepbystep/sbs_steps.h"

namespace {

struct StepRow {
  int32_t step;
  const char* name;
  bool configuration;
};

constexpr StepRow kSteps[] = {
    {eSBSStep_CreateExtendOrReplace, "eSBSStep_CreateExtendOrReplace", false},
    {eSBSStep_Create_Config, "eSBSStep_Create_Config", true},
    {eSBSStep_Guest_Config, "eSBSStep_Guest_Config", false},
    {eSBSStep_ExtendWiredOrWireless, "eSBSStep_ExtendWiredOrWireless", false},
    {eSBSStep_ExtendWired_Connections, "eSBSStep_ExtendWired_Connections", false},
    {eSBSStep_ExtendWired_Config, "eSBSStep_ExtendWired_Config", true},
    {eSBSStep_ExtendNetworkChoice, "eSBSStep_ExtendNetworkChoice", false},
    {eSBSStep_ExtendWireless_Config, "eSBSStep_ExtendWireless_Config", true},
    {eSBSStep_Join_Config, "eSBSStep_Join_Config", true},
    {eSBSStep_ReplaceChoice, "eSBSStep_ReplaceChoice", false},
    {eSBSStep_ReplaceNetworkChoice, "eSBSStep_ReplaceNetworkChoice", false},
    {eSBSStep_ReplaceConfiguration_Config, "eSBSStep_ReplaceConfiguration_Config", true},
    {eSBSStep_ReplaceOther_Connections, "eSBSStep_ReplaceOther_Connections", false},
    {eSBSStep_ReplaceOther_Config, "eSBSStep_ReplaceOther_Config", true},
    {eSBSStep_ReplaceBaseStation_Config, "eSBSStep_ReplaceBaseStation_Config", true},
    {eSBSStep_Restore_Config, "eSBSStep_Restore_Config", true},
};

const StepRow* FindStep(int32_t step) {
  if (step < kSBSStep_First || step > kSBSStep_Last) return nullptr;
  return &kSteps[step - kSBSStep_First];
}

}  // namespace

const char* _SBSEngine_StepName(int32_t step) {
  const StepRow* row = FindStep(step);
  return row ? row->name : nullptr;
}

bool _SBSEngine_IsConfigurationStep(int32_t step) {
  const StepRow* row = FindStep(step);
  return row && row->configuration;
}

MXPStatus _SBSEngine_PerformStep(StepByStepContextRef context, int32_t step) {
  (void)context;
  (void)step;
  return kMXPStatus_Unsupported;
}
