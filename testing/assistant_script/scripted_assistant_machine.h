#pragma once
// Test doubles around the assistant's state machine: engine fronts whose
// answers the test scripts and whose calls it reads back, a host Wi-Fi
// whose association the test moves, and a view controller that records
// every operation the machine sends it. Main thread only.
#include "setup/assistant/assistant_ui_controller.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class ScriptedEngineFronts : public AssistantEngineFronts {
 public:
  // Statuses the fronts answer; the test changes them before the call.
  MXPStatus runStatus = 0, cancelRecommendationStatus = 0, startStepStatus = 0, cancelStepStatus = 0,
            startSetupStatus = 0, updateSettingsStatus = 0, cancelSetupStatus = 0;
  bool canCreateSetup = true, canCreateStepByStep = true;

  // What was asked of the fronts, one word a call ("run", "cancelSetup", ...).
  std::vector<std::string> calls;
  bool lastSetupAccessory = false;
  std::vector<MXPStatus> configResults;  // setupUIConfigResult statuses
  wb::Ref<wb::Dictionary> lastSetupOptions;
  bool recommendationDetached = false, stepDetached = false, setupDetached = false;

  bool recommendation = true, stepByStep = false, setup = false;

  bool hasRecommendation() const override { return recommendation; }
  MXPStatus runRecommendation(const wb::String*, const wb::Dictionary*, const wb::Dictionary*, const wb::Array*,
                              AutoGuessUIDelegate*) override;
  MXPStatus cancelRecommendation() override { return note("cancelRecommendation", cancelRecommendationStatus); }
  void detachRecommendation() override { recommendationDetached = true; }
  void dropRecommendation() override { recommendation = false; }

  bool hasStepByStep() const override { return stepByStep; }
  bool createStepByStep(StepByStepUIDelegate*) override;
  MXPStatus startStepByStep(const wb::Dictionary*, const wb::Dictionary*, const wb::Dictionary*) override {
    return note("startStepByStep", startStepStatus);
  }
  void stepByStepNextStepResult(MXPStatus status, const wb::Dictionary*) override {
    note("stepResult:" + std::to_string(status), 0);
  }
  MXPStatus cancelStepByStep() override { return note("cancelStepByStep", cancelStepStatus); }
  MXPStatus resumeStepByStep() override { return note("resume", 0); }
  void detachStepByStep() override { stepDetached = true; }
  void dropStepByStep() override { stepByStep = false; }

  bool hasSetup() const override { return setup; }
  bool createSetup(bool accessory, SetupUIDelegate*, SetupUIConfigDelegate*) override;
  MXPStatus startSetup(const wb::Dictionary*, const wb::Dictionary* options) override;
  MXPStatus updateSettingsAsync() override { return note("updateSettings", updateSettingsStatus); }
  void setupUIConfigResult(MXPStatus status, const wb::Dictionary*) override { configResults.push_back(status); }
  MXPStatus cancelSetup() override { return note("cancelSetup", cancelSetupStatus); }
  void detachSetup(SetupUIDelegate*) override { setupDetached = true; }
  void dropSetup() override { setup = false; }

 private:
  MXPStatus note(const std::string& call, MXPStatus status) {
    calls.push_back(call);
    return status;
  }
};

class ScriptedHostNetwork : public AssistantHostNetwork {
 public:
  bool on = true;
  wb::Ref<wb::Dictionary> association;  // null: not associated
  std::map<std::string, wb::Ref<wb::Dictionary>> recordsByBSSID, recordsByName;
  std::map<std::string, std::string> passwords;  // by network name; a listed network is secure
  MXPStatus joinStatus = 0;
  std::vector<std::string> calls;  // "joinScan:<name>", "joinName:<name>", "disassociate", "cancelAsync"

  static wb::Ref<wb::Dictionary> Network(const std::string& name, const std::string& bssid);

  bool wifiIsOn() override { return on; }
  bool isAssociatedToInfrastructureNetwork() override { return association != nullptr; }
  wb::Ref<wb::Dictionary> currentAssociationInfo() override { return association; }
  wb::Ref<wb::Array> unmergedScanInfos() override { return wb::Array::create(); }
  void cancelAsync() override { calls.push_back("cancelAsync"); }
  void disassociateSync() override;
  wb::Ref<wb::Dictionary> scanInfoForMACAddress(const wb::String* bssid) override;
  wb::Ref<wb::Dictionary> scanInfoForName(const wb::String* name) override;
  wb::Ref<wb::String> passwordForNetwork(const wb::Dictionary* record, bool* secure) override;
  MXPStatus joinWithScanInfo(const wb::Dictionary* record, const wb::String* password) override;
  MXPStatus joinWithName(const wb::String* name) override;
};

// The view controller's place: records each operation as one line
// ("progress <state> <text>", "recommendationResult <status>", ...). A test
// that plays the user sets `react`: it gets each line in a later pass of
// the main loop, as a click comes after the page was shown, and answers
// through the machine.
class RecordingAssistantView : public AssistantUIDelegate {
 public:
  RecordingAssistantView() = default;
  RecordingAssistantView(const RecordingAssistantView&) = delete;
  RecordingAssistantView& operator=(const RecordingAssistantView&) = delete;

  std::vector<std::string> lines;
  wb::Ref<wb::Dictionary> lastRecommendationParams;
  wb::Ref<wb::Dictionary> lastStepParams;
  std::string lastSetupPrompt;
  std::function<void(const std::string& line)> react;

  bool implements(Operation) const override { return true; }
  void assistantUpdateProgressForState(const std::string& text, int32_t state) override;
  void presentUIForRecommendationStatus() override { note("recommendationStatus"); }
  void presentUIForRecommendationResultParamDict(MXPStatus status, const wb::Dictionary* params) override;
  void presentUIForStepByStepStart() override { note("stepByStepStart"); }
  void presentUIForStepByStepNextStepParamDict(int32_t step, const wb::Dictionary* params) override;
  void presentUIForStepByStepResult(MXPStatus status) override { note("stepResult " + std::to_string(status)); }
  void presentUIForSetupStatusWithRecommendationDict(const wb::Dictionary*) override { note("setupStatus"); }
  void presentUIForSetupResultBaseStationInfoWithPrompt(MXPStatus status, const wb::Dictionary*,
                                                        const std::string& prompt) override;
  void showTellUserToPlugInEthernetForStatusParamDict(MXPStatus, const wb::Dictionary*) override { note("ask 1"); }
  void showTellUserToResetBroadbandDeviceForStatusParamDict(MXPStatus, const wb::Dictionary*) override {
    note("ask 2/4");
  }
  void showAskUserForPPPoECredentialsForStatusParamDict(MXPStatus, const wb::Dictionary*) override { note("ask 3"); }
  void showAskUserSwapCablingForStatusParamDict(MXPStatus, const wb::Dictionary*) override { note("ask 5"); }
  void showAskUserPluginAudioCablingForStatusParamDict(MXPStatus, const wb::Dictionary*) override { note("ask 6"); }
  void connectionVerificationSucceededForSelector(int32_t selector) override {
    note("verified " + std::to_string(selector));
  }
  void showUIConfigPromptToSendDiagsUsageStatsWithParamDict(const wb::Dictionary*) override { note("prompt 7"); }
  void showUIConfigPromptForGuestNetConfigWithParamDict(const wb::Dictionary*) override { note("prompt 8"); }
  void doneWithAssistantResult(MXPStatus status) override { note("done " + std::to_string(status)); }
  void showUIConfigPromptPreHook() override { note("preHook"); }
  void showUIConfigPromptPostHook() override { note("postHook"); }

 private:
  void note(std::string line);

  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);  // posted reactions check it
};
