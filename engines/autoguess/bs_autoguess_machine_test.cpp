// The decision machine state by state: each case prepares the working values
// of a run, starts the machine at one state and follows it to its end over
// settings put straight into the guess's cache and a scripted interface.
#include "engines/autoguess/autoguess_test_support.h"
#include "engines/autoguess/bs_autoguess_suggestions.h"
#include "engines/autoguess/bs_autoguess_trace.h"

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace autoguess_test;


// The working values a case starts from.
std::function<void(AutoGuessRun&)> gPrepare;
int32_t gStart = 0;

MXPStatus _PrepareAndGo(AutoGuessRun& run, int32_t* outNext) {
  if (gPrepare) gPrepare(run);
  *outNext = gStart;
  return kMXPStatus_NoError;
}

// What a guess left: its status, the signatures of its trace in order and
// its suggestions as "recommendation@state".
struct Outcome {
  MXPStatus status = 1;
  std::vector<std::string> path;
  std::vector<std::string> offers;
  Ref<Dictionary> completion;
};

class MachineTest : public AutoGuessTest {
 protected:
  void SetUp() override {
    AutoGuessTest::SetUp();
    // The engine's own rows, with state 1 replaced by the case's preparation.
    _AutoGuessSetStatesForTesting(nullptr, 0);
    m_states.push_back({1, "prepare", _PrepareAndGo});
    for (int32_t number = 2; number < 2000; ++number) {
      if (const AutoGuessState* state = _AutoGuessFindState(number)) m_states.push_back(*state);
    }
  }
  void TearDown() override {
    AutoGuessTest::TearDown();
    gPrepare = nullptr;
  }

  // Runs the machine from `start` (0: from state 1 of the engine's own table).
  Outcome run(const Dictionary* input, int32_t start,
              std::function<void(AutoGuessRun&)> prepare = nullptr) {
    if (start != 0) {
      gStart = start;
      gPrepare = std::move(prepare);
      _AutoGuessSetStatesForTesting(m_states.data(), m_states.size());
    }
    Outcome outcome;
    outcome.completion = guess(input, &outcome.status);
    _AutoGuessSetStatesForTesting(nullptr, 0);
    const Array* suggestions = Suggestions(outcome.completion.get());
    if (!suggestions) return outcome;
    for (const auto& item : *suggestions) {
      const Dictionary* suggestion = item->asDictionary();
      outcome.offers.push_back(
          Text(suggestion, kBSAutoGuess_Recommendation) + "@" +
          std::to_string(suggestion->get(kBSAutoGuess_FinalState)->asNumber()->int64Value()));
    }
    const Dictionary* last = suggestions->count() ? suggestions->at(suggestions->count() - 1)->asDictionary() : nullptr;
    const wb::Value* trace = last ? last->get(kBSAutoGuess_StateTrace) : nullptr;
    if (trace && trace->asArray()) {
      for (const auto& entry : *trace->asArray())
        outcome.path.push_back(Text(entry->asDictionary(), kAutoGuessTraceKey_Signature));
    }
    return outcome;
  }

  std::vector<AutoGuessState> m_states;
};

// An input whose cache holds the settings of every base station given.
Ref<Dictionary> Input(std::initializer_list<std::pair<const Dictionary*, Ref<Dictionary>>> bases,
                      Ref<Array> browsed = nullptr, Ref<Array> scanned = nullptr) {
  auto cache = Dictionary::create();
  for (const auto& [record, settings] : bases) cache->set(Text(record, "raMA"), settings);
  auto input = Dict({{kBSAutoGuessContext_CachedBaseStationSettings, cache}});
  input->set(kBSAutoGuessContext_HostBrowsedBaseStations, browsed ? browsed : List({}));
  input->set(kBSAutoGuessContext_HostScannedNetworks, scanned ? scanned : List({}));
  return input;
}

Ref<Dictionary> UnconfiguredNetwork(const char* ssid, const char* bssid, uint8_t product) {
  ScanRecordFields fields;
  fields.ssid = ssid;
  fields.bssid = bssid;
  fields.ie = DeviceInfoIE(product, 0x0002);
  return MakeRecord(fields);
}

using Path = std::vector<std::string>;

TEST_F(MachineTest, AChosenScanRecordOfAn80211gDeviceIsSentToTheOlderUtility) {
  auto old = UnconfiguredNetwork("Wavebox 0a0b0c", "02:60:00:00:00:01", 3);
  auto input = Input({});
  input->set(kBSAutoGuessContext_ChosenUnconfiguredScanRecord, old);
  const Outcome outcome = run(input.get(), 0);
  EXPECT_EQ(outcome.status, kMXPStatus_NoError);
  EXPECT_EQ(outcome.path, (Path{"SIG_UNCONFIGURED_BASE_IN_IOCONTEXT_DICTIONARY_TRUE",
                                "SIG_UNCONFIGURED_BASE_SPECIFIED_BY_WIRELESS_SCAN_RECORD_TRUE",
                                "CHOSEN_NETWORK_IS_80211G_TRUE", "TELL_USER_USE_WB_FOR_80211G"}));
  EXPECT_EQ(outcome.offers, (Path{"BSSetupRecommend_UseWBFor80211g@1802"}));
  const Dictionary* suggestion = Suggestions(outcome.completion.get())->at(0)->asDictionary();
  EXPECT_TRUE(wb::ValueEquals(suggestion->get(kBSAutoGuess_UnconfiguredNetwork), old.get()));
  EXPECT_EQ(suggestion->get(kBSAutoGuess_UnconfiguredBase), nullptr);
}

}  // namespace
