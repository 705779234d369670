#pragma once
// The pages of the configuration steps of the step-by-step dialogue, the
// last page of each path: the base station to extend or replace, the names
// and passwords, the configuration to apply, and the guest-network page.
// Main thread only.
#include "setup/assistant/step_by_step_ns_view_controller.h"

// Step 16: restore the configuration the recommendation found.
class StepByStepNSViewController_Restore_Config : public StepByStepNSViewController {
  Q_OBJECT
 public:
  explicit StepByStepNSViewController_Restore_Config(const char* nibName = nullptr);

 protected:
  void awakeFromNib() override;
};
