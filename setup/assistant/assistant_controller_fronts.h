#pragma once
// AssistantControllerFronts: the assistant machine's engine fronts over the
// real controllers (AutoGuessController, StepByStepController, and
// WBSetupController or, for certified accessories, WBPaxSetupController,
// held as its own type because it keeps its own setup delegates and setup
// operations). The view controller (`uiDelegate`) answers the controllers'
// questions directly. A dropped controller is released in a later pass of
// the main loop, since drops happen inside its own callbacks. Main thread only.
#include "setup/assistant/assistant_ui_controller.h"
#include "setup/controllers/assistant_callback_controller.h"

#include <memory>

class WBSetupController;
class WBPaxSetupController;

class AssistantControllerFronts : public AssistantEngineFronts {
 public:
  explicit AssistantControllerFronts(AssistantCallbackUIDelegate* uiDelegate);
  ~AssistantControllerFronts() override;

  bool hasRecommendation() const override { return m_autoGuess != nullptr; }
  MXPStatus runRecommendation(const wb::String* macAddress, const wb::Dictionary* scanRecord,
                              const wb::Dictionary* browseRecord, const wb::Array* scanInfos,
                              AutoGuessUIDelegate* machine) override;
  MXPStatus cancelRecommendation() override;
  void detachRecommendation() override;
  void dropRecommendation() override;

  bool hasStepByStep() const override { return m_stepByStep != nullptr; }
  bool createStepByStep(StepByStepUIDelegate* machine) override;
  MXPStatus startStepByStep(const wb::Dictionary* restoreRecommendation, const wb::Dictionary* recommendation,
                            const wb::Dictionary* options) override;
  void stepByStepNextStepResult(MXPStatus status, const wb::Dictionary* answer) override;
  MXPStatus cancelStepByStep() override;
  MXPStatus resumeStepByStep() override;
  void detachStepByStep() override;
  void dropStepByStep() override;

  bool hasSetup() const override { return m_setup != nullptr; }
  bool createSetup(bool accessory, SetupUIDelegate* machine, SetupUIConfigDelegate* configMachine) override;
  MXPStatus startSetup(const wb::Dictionary* recommendation, const wb::Dictionary* options) override;
  MXPStatus updateSettingsAsync() override;
  void setupUIConfigResult(MXPStatus status, const wb::Dictionary* options) override;
  MXPStatus cancelSetup() override;
  void detachSetup(SetupUIDelegate* machine) override;
  void dropSetup() override;

  AutoGuessController* autoGuessController() const { return m_autoGuess.get(); }
  StepByStepController* stepByStepController() const { return m_stepByStep.get(); }
  WBSetupController* setupController() const { return m_setup.get(); }

 private:
  class SetupRelay;

  AssistantCallbackUIDelegate* m_uiDelegate;  // not owned
  std::shared_ptr<AutoGuessController> m_autoGuess;
  std::shared_ptr<StepByStepController> m_stepByStep;
  std::shared_ptr<WBSetupController> m_setup;
  std::shared_ptr<WBPaxSetupController> m_paxSetup;  // the same object as m_setup for an accessory
  std::shared_ptr<SetupRelay> m_relay;               // the machine in the setup delegates (held weakly there)
};
