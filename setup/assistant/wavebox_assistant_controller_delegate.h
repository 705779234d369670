#pragma once
// What the application delegate hears of the setup assistant: the window
// controller (WaveboxAssistantController, made with its class operation
// controllerWithParameters:delegate:) tells its delegate when the assistant
// window closes, with the final status (0 success, -6723 cancelled). The
// delegate then reads the controller's removedBaseStation and releases it.
// Main thread only.
#include "host/status.h"

class WaveboxAssistantController;

class WaveboxAssistantControllerDelegate {
 public:
  virtual ~WaveboxAssistantControllerDelegate() = default;
  virtual void waveboxAssistantCompleteResult(WaveboxAssistantController* controller, MXPStatus result) = 0;
};
