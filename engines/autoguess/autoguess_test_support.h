#pragma once
// Fixtures of the recommendation engine's tests: a context answered by a
// scripted interface, inputs and records, and the guess's reports.
#include "core/wifi/wifi_test_support.h"
#include "engines/assistant/assistant_test_support.h"
#include "engines/assistant/bs_assistant_progress.h"
#include "engines/autoguess/bs_autoguess.h"
#include "engines/autoguess/bs_autoguess_input.h"
#include "engines/autoguess/bs_autoguess_internal.h"
#include "engines/autoguess/bs_autoguess_states.h"
#include "host/byte_order.h"
#include "testing/assistant_script/scripted_assistant.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace autoguess_test {

using wb::Array;
using wb::Dictionary;
using wb::Ref;

inline Ref<Dictionary> Dict(std::initializer_list<std::pair<const char*, wb::ValuePtr>> entries) {
  auto dictionary = Dictionary::create();
  for (const auto& [key, value] : entries) dictionary->set(key, value);
  return dictionary;
}

inline Ref<Array> List(std::initializer_list<wb::ValuePtr> items) {
  auto array = Array::create();
  for (const auto& item : items) array->append(item);
  return array;
}

// A browse record: "name", "raMA", product and firmware, and the TXT values
// syFl, syWV and raMA.
inline Ref<Dictionary> BrowseRecord(const std::string& name, const std::string& radioMAC,
                                    uint32_t flags, int product = 120) {
  auto txt = Dict({{"syFl", wb::MakeString(std::to_string(flags))},
                   {"syWV", wb::MakeString(std::to_string(product))},
                   {"raMA", wb::MakeString(radioMAC)}});
  return Dict({{"name", wb::MakeString(name)},
               {"raMA", wb::MakeString(radioMAC)},
               {"syWV", wb::MakeNumber(product)},
               {"syVs", wb::MakeString("7.9.1")},
               {"txt", txt}});
}

// A scan record; an unconfigured device's carries the maker's element.
inline Ref<Dictionary> ScanRecord(const std::string& ssid, const std::string& bssid,
                                  bool unconfigured = false) {
  ScanRecordFields fields;
  fields.ssid = ssid;
  fields.bssid = bssid;
  fields.ie = unconfigured ? DeviceInfoIE(120, 0x0002) : Bytes{};
  return MakeRecord(fields);
}

// Settings as the cache holds them: the MAC address, the feature list and
// the first radio of "WiFi".
inline Ref<wb::Data> CodeList(const std::vector<const char*>& codes) {
  std::vector<uint8_t> bytes;
  for (const char* code : codes) bytes.insert(bytes.end(), code, code + 4);
  return wb::Data::create(std::move(bytes));
}

inline Ref<wb::Data> Words(const std::vector<uint32_t>& words) {
  std::vector<uint8_t> bytes(words.size() * 4);
  for (size_t i = 0; i < words.size(); ++i) ByteOrder_WriteBig32(bytes.data() + 4 * i, words[i]);
  return wb::Data::create(std::move(bytes));
}

// The first radio of a settings "WiFi".
struct Radio {
  int32_t state = 0;  // raSt: 0 creates a network, 1 joins one
  const char* name = "Home";
  std::optional<int32_t> wirelessMode;
  std::optional<bool> turbo;  // rTSN
  bool guest = false;
};

inline Ref<Dictionary> Settings(const char* mac, const std::vector<const char*>& features,
                         Radio radio = {}) {
  auto first = Dictionary::create();
  first->set("raSt", wb::MakeNumber(radio.state));
  first->set("raNm", wb::MakeString(radio.name));
  if (radio.wirelessMode) first->set("raWM", wb::MakeNumber(*radio.wirelessMode));
  if (radio.turbo) first->set("rTSN", wb::MakeBoolean(*radio.turbo));
  auto guest = Dictionary::create();
  guest->set("Mode", wb::MakeNumber(6));
  guest->set("Enabled", wb::MakeBoolean(radio.guest));
  auto vaps = Array::create();
  vaps->append(guest);
  first->set("vaps", vaps);
  auto radios = Array::create();
  radios->append(first);
  auto wifi = Dictionary::create();
  wifi->set("radios", radios);
  auto settings = Dictionary::create();
  settings->set("raMA", wb::MakeString(mac));
  settings->set("WiFi", wifi);
  settings->set("feat", CodeList(features));
  return settings;
}

// A context whose assistant is answered by the script; its reports are the
// script's.
class AutoGuessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(BSAutoGuess_Create(&m_context), kMXPStatus_NoError);
    ASSERT_EQ(m_script.attach(m_context->assistant), kMXPStatus_NoError);
  }
  void TearDown() override {
    // A guess still running is cancelled and waited for before the release.
    if (m_started > completions()) {
      BSAutoGuess_Cancel(m_context);
      EXPECT_TRUE(waitForCompletions(m_started));
    }
    EXPECT_EQ(BSAutoGuess_Release(m_context), kMXPStatus_NoError);
    DrainMainLoop();
    _AutoGuessSetStatesForTesting(nullptr, 0);
  }

  MXPStatus perform(const Dictionary* input) {
    const MXPStatus err = BSAutoGuess_PerformGuess(m_context, input);
    if (err == kMXPStatus_NoError) ++m_started;
    return err;
  }
  size_t completions() { return reports(kBSAutoGuessProgress_Complete).size(); }
  bool waitForCompletions(size_t count) {
    return SpinMainLoopPollingUntil([&] { return completions() >= count; });
  }
  // Runs a guess to its report 16; the completion dictionary (null when the
  // report has none) and its status.
  Ref<Dictionary> guess(const Dictionary* input, MXPStatus* outStatus = nullptr) {
    EXPECT_EQ(perform(input), kMXPStatus_NoError);
    EXPECT_TRUE(waitForCompletions(m_started));
    return lastCompletion(outStatus);
  }
  // The completion dictionary of the last report 16 and its status.
  Ref<Dictionary> lastCompletion(MXPStatus* outStatus = nullptr) {
    const auto done = reports(kBSAutoGuessProgress_Complete);
    if (done.empty()) return nullptr;
    if (outStatus) *outStatus = done.back().status;
    const Dictionary* params = done.back().params.get();
    const wb::Value* completion =
        params ? params->get(kBSAssistantProgressKey_DictionaryParameter) : nullptr;
    return completion ? Ref<Dictionary>::retain(const_cast<Dictionary*>(completion->asDictionary()))
                      : nullptr;
  }
  std::vector<ScriptedAssistant::Report> reports(uint32_t selector) {
    std::vector<ScriptedAssistant::Report> found;
    for (auto& report : m_script.reports()) {
      if (report.selector == selector) found.push_back(report);
    }
    return found;
  }

  AutoGuessContextRef m_context = nullptr;
  ScriptedAssistant m_script;
  size_t m_started = 0;
};

// The values of a completion dictionary.
inline int64_t ErrorResult(const Dictionary* completion) {
  const wb::Value* value = completion ? completion->get(kBSAutoGuessComplete_ErrorResult) : nullptr;
  return value && value->asNumber() ? value->asNumber()->int64Value() : 1;
}
inline const Array* Suggestions(const Dictionary* completion) {
  const wb::Value* value = completion ? completion->get(kBSAutoGuessComplete_Suggestions) : nullptr;
  return value ? value->asArray() : nullptr;
}
inline std::string Text(const Dictionary* dictionary, const char* key) {
  const wb::Value* value = dictionary ? dictionary->get(key) : nullptr;
  return value && value->asString() ? value->asString()->str() : std::string("<none>");
}

}  // namespace autoguess_test
