#pragma once
// StepByStepPageTable: which page class, with which interface definition,
// shows each step of the step-by-step dialogue. Main thread only.
#include "setup/assistant/step_by_step_ns_view_controller.h"

#include <cstdint>
#include <memory>
#include <span>

struct StepByStepPageTableEntry {
  int32_t step;
  const char* pageClass;
  const char* nibName;  // null: the class's own
};

// The 16 entries in their stored order.
std::span<const StepByStepPageTableEntry> StepByStepPageTable_Entries();
// The entry of a step, or null.
const StepByStepPageTableEntry* StepByStepPageTable_Lookup(int32_t step);
// A new page of the step's class with its interface definition, not yet
// loaded; null for a step not in the table.
std::unique_ptr<StepByStepNSViewController> StepByStepPageTable_CreatePage(int32_t step);
