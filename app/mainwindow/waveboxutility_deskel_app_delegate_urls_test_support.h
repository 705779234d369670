#pragma once
// What the tests of the delegate's URL and assistant steps share: steps
// that open real assistant windows over scripted engine fronts and a
// scripted host Wi-Fi, and record every start and every discovery step
// instead of reaching an engine. Test code only.
#include "app/mainwindow/waveboxutility_deskel_app_delegate.h"
#include "testing/assistant_script/scripted_assistant_machine.h"

#include <memory>
#include <string>
#include <vector>

struct RecordingURLAssistantSteps {
  std::vector<std::string> assistantsStarted;  // the "deviceMACAddr" of each
  std::vector<std::string> discoverySteps;     // "pause", "restart", "firmware", "removed <raMA>"
  int quits = 0;
  bool canQuit = true;
  ScriptedHostNetwork network;

  void installIn(WaveboxUtilityDeskelAppDelegate& delegate) {
    WaveboxUtilityDeskelAppDelegate::URLAssistantSteps steps;
    steps.makeAssistant = [this](const wb::Dictionary* parameters, WaveboxAssistantControllerDelegate* end,
                                 QWidget* host) {
      const wb::Value* mac = parameters ? parameters->get(kWaveboxAssistantParam_DeviceMACAddr) : nullptr;
      assistantsStarted.push_back(mac && mac->asString() ? mac->asString()->str() : std::string("<none>"));
      AssistantViewControllerServices services;
      services.fronts = [](AssistantCallbackUIDelegate*) { return std::make_unique<ScriptedEngineFronts>(); };
      services.network = &network;
      return WaveboxAssistantController::controllerWithParametersDelegate(parameters, end, host, std::move(services));
    };
    steps.pauseDiscovery = [this] { discoverySteps.push_back("pause"); };
    steps.restartDiscovery = [this] { discoverySteps.push_back("restart"); };
    steps.checkAllFirmware = [this] { discoverySteps.push_back("firmware"); };
    steps.deviceRemovedDuringConfiguration = [this](const wb::Dictionary* record) {
      const wb::Value* mac = record ? record->get("raMA") : nullptr;
      discoverySteps.push_back("removed " + (mac && mac->asString() ? mac->asString()->str() : std::string()));
    };
    steps.canQuit = [this] { return canQuit; };
    steps.quit = [this] { ++quits; };
    delegate.setURLAssistantSteps(std::move(steps));
  }
};
