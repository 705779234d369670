#pragma once
// What the summary tests share: the scripted controller with a task state,
// the client rows of the settings protocol by "subPropID" (or a client's
// "macAddr") and a log of the settings keys read; and small value builders.
// Test code only; main thread only.
#include "settings/settings_presentation.h"
#include "testing/document_setup/fake_setup_controller.h"

#include <algorithm>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace summary_test {

inline wb::Ref<wb::Dictionary> Dict(std::initializer_list<std::pair<const char*, wb::ValuePtr>> entries) {
  wb::Ref<wb::Dictionary> dict = wb::Dictionary::create();
  for (const auto& [key, value] : entries) dict->set(key, value);
  return dict;
}

inline wb::Ref<wb::Array> List(std::initializer_list<wb::ValuePtr> items) {
  wb::Ref<wb::Array> list = wb::Array::create();
  for (const auto& item : items) list->append(item);
  return list;
}

inline wb::ValuePtr Text(const char* text) { return wb::MakeString(text); }
inline wb::ValuePtr Int(int64_t value) { return wb::MakeNumber(value); }

// A list of problem entries as the settings protocol gives them.
inline wb::Ref<wb::Array> Problems(std::initializer_list<const char*> codes) {
  wb::Ref<wb::Array> list = wb::Array::create();
  for (const char* code : codes) list->append(Dict({{kMetaDataKey_ProblemDesc, Text(code)}}));
  return list;
}

class SummaryController : public FakeSetupController {
 public:
  uint32_t state = 0;
  mutable std::vector<std::string> keysRead;
  std::map<std::string, wb::Ref<wb::Array>> rows;  // "connectedClientList", or a client's "macAddr"

  uint32_t taskState() const override { return state; }
  MXPStatus getValueForSettingKey(wb::ValuePtr* outValue, const char* key) override {
    keysRead.push_back(key);
    return FakeSetupController::getValueForSettingKey(outValue, key);
  }
  wb::Ref<wb::Array> possibleValuesForSubproperty(const wb::Dictionary* info, bool) override {
    const wb::Value* id = info ? info->get("macAddr") : nullptr;
    if (!id) id = info ? info->get("subPropID") : nullptr;
    auto found = id && id->asString() ? rows.find(id->asString()->str()) : rows.end();
    return found == rows.end() ? nullptr : found->second;
  }
  bool read(const std::string& key) const {
    return std::find(keysRead.begin(), keysRead.end(), key) != keysRead.end();
  }
};

}  // namespace summary_test
