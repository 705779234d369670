#include "testing/assistant_script/scripted_assistant_machine.h"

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
  return *secure && !found->second.empty() ? wb::MakeString(found->second) : nullptr;
}

MXPStatus ScriptedHostNetwork::joinWithScanInfo(const Dictionary* record, const String*) {
  calls.push_back("joinScan:" + FrontValue_Text(record, "SSID_STR") + "/" + FrontValue_Text(record, "BSSID"));
  return joinStatus;
}

MXPStatus ScriptedHostNetwork::joinWithName(const String* name) {
  calls.push_back("joinName:" + (name ? name->str() : std::string()));
  return joinStatus;
}

void RecordingAssistantView::assistantUpdateProgressForState(const std::string& text, int32_t state) {
  lines.push_back("progress " + std::to_string(state) + " " + text);
}

void RecordingAssistantView::presentUIForRecommendationResultParamDict(MXPStatus status, const Dictionary* params) {
  lines.push_back("recommendationResult " + std::to_string(status));
  lastRecommendationParams = params ? Ref<Dictionary>::retain(const_cast<Dictionary*>(params)) : nullptr;
}

void RecordingAssistantView::presentUIForSetupResultBaseStationInfoWithPrompt(MXPStatus status, const Dictionary*,
                                                                             const std::string& prompt) {
  lines.push_back("setupResult " + std::to_string(status));
  lastSetupPrompt = prompt;
}
