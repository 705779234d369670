/*
 * Plays the parts around the assistant's state machine so that a test can steer it and see what it
 * did. The engine fronts and the host network log requests as short lines and answer from fields
 * the test sets beforehand; nothing runs behind them, so a later outcome has to come from the
 * test. The view logs the machine's calls too and, if a reaction is set, passes each line to it
 * through the main thread executor.
 */
#include "testing/assistant_script/scripted_assistant_machine.h"

#include "host/runtime/executor.h"
#include "setup/controllers/front_values.h"

using wb::Dictionary;
using wb::Ref;
using wb::String;

MXPStatus ScriptedEngineFronts::runRecommendation(const String*, const Dictionary*, const Dictionary*, const wb::Array*,
                                                  AutoGuessUIDelegate*) {
  return note("run", runStatus);
}

bool ScriptedEngineFronts::createStepByStep(StepByStepUIDelegate*) {
  calls.push_back("createStepByStep");
  // The flag follows the answer, so a refused creation also makes hasStepByStep() false if it was
  // true before.
  stepByStep = canCreateStepByStep;
  return canCreateStepByStep;
}

bool ScriptedEngineFronts::createSetup(bool accessory, SetupUIDelegate*, SetupUIConfigDelegate*) {
  calls.push_back(accessory ? "createAccessorySetup" : "createSetup");
  lastSetupAccessory = accessory;
  setup = canCreateSetup;
  return canCreateSetup;
}

MXPStatus ScriptedEngineFronts::startSetup(const Dictionary*, const Dictionary* options) {
  // A start without options resets the field, so a test never reads options left from an earlier
  // start.
  lastSetupOptions = options ? Ref<Dictionary>::retain(const_cast<Dictionary*>(options)) : nullptr;
  return note("startSetup", startSetupStatus);
}

Ref<Dictionary> ScriptedHostNetwork::Network(const std::string& name, const std::string& bssid) {
  Ref<Dictionary> record = Dictionary::create();
  record->set("SSID_STR", wb::MakeString(name));
  record->set("BSSID", wb::MakeString(bssid));
  return record;
}

void ScriptedHostNetwork::disassociateSync() {
  calls.push_back("disassociate");
  association = nullptr;
}

Ref<Dictionary> ScriptedHostNetwork::scanInfoForMACAddress(const String* bssid) {
  auto found = bssid ? recordsByBSSID.find(bssid->str()) : recordsByBSSID.end();
  return found == recordsByBSSID.end() ? nullptr : found->second;
}

Ref<Dictionary> ScriptedHostNetwork::scanInfoForName(const String* name) {
  auto found = name ? recordsByName.find(name->str()) : recordsByName.end();
  return found == recordsByName.end() ? nullptr : found->second;
}

Ref<String> ScriptedHostNetwork::passwordForNetwork(const Dictionary* record, bool* secure) {
  const std::string name = FrontValue_Text(record, "SSID_STR");
  auto found = passwords.find(name);
  *secure = found != passwords.end();
  // A listed network with an empty password is secure but gives null: with Home listed as "", the
  // caller sees *secure true and no text.
  return *secure && !found->second.empty() ? wb::MakeString(found->second) : nullptr;
}

MXPStatus ScriptedHostNetwork::joinWithScanInfo(const Dictionary* record, const String*) {
  // The BSSID is logged as well, so networks that share a name can be told apart. The association
  // is left for the test to set.
  calls.push_back("joinScan:" + FrontValue_Text(record, "SSID_STR") + "/" + FrontValue_Text(record, "BSSID"));
  return joinStatus;
}

MXPStatus ScriptedHostNetwork::joinWithName(const String* name) {
  calls.push_back("joinName:" + (name ? name->str() : std::string()));
  return joinStatus;
}

void RecordingAssistantView::note(std::string line) {
  lines.push_back(line);
  if (!react) return;
  // The block may run after the view is gone, so the weak pointer is checked before any member is
  // touched; react is tested again because the test may have cleared it meanwhile.
  MainThreadExecutor()([this, alive = std::weak_ptr<bool>(m_alive), line = std::move(line)] {
    if (alive.lock() && react) react(line);
  });
}

void RecordingAssistantView::assistantUpdateProgressForState(const std::string& text, int32_t state) {
  note("progress " + std::to_string(state) + " " + text);
}

void RecordingAssistantView::presentUIForRecommendationResultParamDict(MXPStatus status, const Dictionary* params) {
  lastRecommendationParams = params ? Ref<Dictionary>::retain(const_cast<Dictionary*>(params)) : nullptr;
  note("recommendationResult " + std::to_string(status));
}

void RecordingAssistantView::presentUIForStepByStepNextStepParamDict(int32_t step, const Dictionary* params) {
  lastStepParams = params ? Ref<Dictionary>::retain(const_cast<Dictionary*>(params)) : nullptr;
  note("step " + std::to_string(step));
}

void RecordingAssistantView::presentUIForSetupResultBaseStationInfoWithPrompt(MXPStatus status, const Dictionary*,
                                                                             const std::string& prompt) {
  lastSetupPrompt = prompt;
  note("setupResult " + std::to_string(status));
}
