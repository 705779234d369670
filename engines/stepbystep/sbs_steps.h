#pragma once
// The step machine of the step-by-step engine: the numbered steps of the
// manual setup and one handler per step. A handler fills the parameters of
// its page (the live last entry of the history), asks the interface to show
// the page, reads the answer and then either moves on (pushes the next step,
// or pops itself to go back) or, for a configuration step, stores the result
// dictionary in the context; the worker then ends the dialogue.
//
// Threads: the handlers run on the engine's worker only.
#include "engines/stepbystep/sbs_engine.h"
#include "host/status.h"

#include <cstdint>

enum eSBSStep : int32_t {
  eSBSStep_CreateExtendOrReplace = 1,
  eSBSStep_Create_Config = 2,
  eSBSStep_Guest_Config = 3,            // page only: the assistant's guest-network prompt
  eSBSStep_ExtendWiredOrWireless = 4,   // page only
  eSBSStep_ExtendWired_Connections = 5,
  eSBSStep_ExtendWired_Config = 6,
  eSBSStep_ExtendNetworkChoice = 7,
  eSBSStep_ExtendWireless_Config = 8,
  eSBSStep_Join_Config = 9,
  eSBSStep_ReplaceChoice = 10,
  eSBSStep_ReplaceNetworkChoice = 11,
  eSBSStep_ReplaceConfiguration_Config = 12,
  eSBSStep_ReplaceOther_Connections = 13,
  eSBSStep_ReplaceOther_Config = 14,
  eSBSStep_ReplaceBaseStation_Config = 15,
  eSBSStep_Restore_Config = 16,
};

inline constexpr int32_t kSBSStep_First = eSBSStep_CreateExtendOrReplace;
inline constexpr int32_t kSBSStep_Last = eSBSStep_Restore_Config;

// The name a step is logged with ("eSBSStep_Create_Config"); null outside 1 to 16.
const char* _SBSEngine_StepName(int32_t step);

// Whether the step ends the dialogue with a result dictionary once answered
// (2, 6, 8, 9, 12, 14, 15 and 16).
bool _SBSEngine_IsConfigurationStep(int32_t step);

// Runs the handler of `step` once on the worker. -6705 for a null context;
// -6709 for a step without a handler (outside 1 to 16, and the page-only
// steps 3 and 4, which no transition reaches); else the handler's status:
// 0 when it moved on, went back or stored its result; -6769 when the user
// pressed Back on step 1; any other status ends the run with it.
MXPStatus _SBSEngine_PerformStep(StepByStepContextRef context, int32_t step);
