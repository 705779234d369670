/*
 * Checks the suggestion builder directly on a context, without running a guess. The fixture fills
 * the settings cache for a new and an existing base station, so offers with those two find their
 * settings there. Other records stand for base stations whose read fails, and the tests compare
 * what each failure does to the suggestion. The suggestions add up on one context within a test,
 * so the helpers look at the last one and the counts cover the whole test.
 */
#include "engines/autoguess/bs_autoguess_suggestions.h"

#include "engines/autoguess/autoguess_test_support.h"
#include "engines/autoguess/bs_autoguess_facts.h"

#include <algorithm>
#include <set>

namespace {

using namespace autoguess_test;

using Keys = std::set<std::string>;

// Offers made straight on a context, as the decision states make them.
class OfferTest : public AutoGuessTest {
 protected:
  // The base fixture runs first because it provides m_context. The list and the cache are set here
  // by hand since no guess runs to create them, and an offer without a suggestions list is refused
  // with BadArgument.
  void SetUp() override {
    AutoGuessTest::SetUp();
    m_context->suggestions = Array::create();
    m_context->settingsCache = Dictionary::create();
    // Read earlier in the guess: the new base and an existing one.
    ASSERT_EQ(_SetCachedSettingsForBaseStation(
                  m_context, m_base.get(), Dict({{"raMA", wb::MakeString(kBaseMAC)}}).get(), false),
              kMXPStatus_NoError);
    ASSERT_EQ(
        _SetCachedSettingsForBaseStation(m_context, m_source.get(),
                                         Dict({{"raMA", wb::MakeString(kSourceMAC)}}).get(), false),
        kMXPStatus_NoError);
  }
  // The pointer is borrowed from the list and stays valid while the list holds that suggestion.
  // Null when nothing has been appended yet.
  const Dictionary* lastSuggestion() {
    return m_context->suggestions->empty()
               ? nullptr
               : m_context->suggestions->at(m_context->suggestions->count() - 1)->asDictionary();
  }
  // A null suggestion gives an empty set, so a comparison with the expected keys fails cleanly
  // instead of crashing.
  static Keys KeysOf(const Dictionary* suggestion) {
    Keys keys;
    if (suggestion) {
      for (const auto& entry : *suggestion) keys.insert(entry.key->asString()->str());
    }
    return keys;
  }
  // A base station whose device cannot be read (its record is one the
  // engine never reads settings from).
  static Ref<Dictionary> Unreadable(const char* name, const char* mac) {
    auto record = BrowseRecord(name, mac, 0);
    record->set("connectionTypes", wb::MakeNumber(1));
    return record;
  }

  static constexpr char kBaseMAC[] = "02:40:00:00:00:01";
  static constexpr char kSourceMAC[] = "02:10:00:00:00:01";
  Ref<Dictionary> m_base = BrowseRecord("New", kBaseMAC, 0x40);
  Ref<Dictionary> m_source = BrowseRecord("Office", kSourceMAC, 0);
  Ref<Dictionary> m_network = ScanRecord("Home", "02:20:00:00:00:01");
  Ref<Dictionary> m_unconfiguredNetwork = ScanRecord("Wavebox 4a5b6c", "02:40:00:00:00:01", true);
  // Left empty, since these tests check that the suggestion holds this very array and not what is
  // in it.
  Ref<Array> m_trace = Array::create();
};

// Runs one offer per row and compares the full set of keys, so an extra key fails the test just as
// a missing one does.
TEST_F(OfferTest, EachOfferCarriesTheKeysOfItsRecommendation) {
  const Keys always = {kBSAutoGuess_Recommendation, kBSAutoGuess_FinalState,
                       kBSAutoGuess_StateTrace};
  const Keys base = {kBSAutoGuess_UnconfiguredBase, kBSAutoGuess_UnconfiguredBaseSettings};
  const Keys source = {kBSAutoGuess_SourceBase, kBSAutoGuess_SourceBaseSettings};
  // Joins the three keys that each offer here carries with the groups a row names. For state 1402
  // that is 3 + 2 + 2 = 7 keys.
  auto with = [&](std::initializer_list<Keys> parts) {
    Keys keys = always;
    for (const Keys& part : parts) keys.insert(part.begin(), part.end());
    return keys;
  };
  // A mode or reason of -1 means the key must be absent. The first row uses mode 0 on purpose,
  // since that value must still be stored. The five flags choose which records are passed, in the
  // order of the fields.
  struct Case {
    int32_t state;
    const char* recommendation;
    int32_t mode, reason;
    const char* restoreData;
    bool base, unconfiguredNetwork, source, network, list;
    Keys expected;
  } cases[] = {
      {603, kBSSetupRecommend_OfferRestore, 0, -1, "Old Net", true, false, false, false, false,
       with({base, {kBSAutoGuess_RestoreNetworkMode, kBSAutoGuess_RestoreData}})},
      {605, kBSSetupRecommend_OfferNoRestore, 3, 3, nullptr, true, false, false, false, false,
       with({base, {kBSAutoGuess_RestoreNetworkMode, kBSAutoGuess_NoRestoreReason}})},
      {607, kBSSetupRecommend_OfferNoRestore, 1, 2, "Old Net", true, false, false, false, false,
       with({base,
             {kBSAutoGuess_RestoreNetworkMode, kBSAutoGuess_NoRestoreReason,
              kBSAutoGuess_RestoreData}})},
      {1402, kBSSetupRecommend_OfferReplace, -1, -1, nullptr, true, false, true, false, false,
       with({base, source})},
      {1408, kBSSetupRecommend_OfferReplaceSourceIsUnconfigurable, -1, 1, nullptr, true, false,
       true, false, false, with({base, source, {kBSAutoGuessSetupOptionKey_NoConfigureReason}})},
      {1409, kBSSetupRecommend_OfferReplaceSourceIsUnconfigurable, -1, 2, nullptr, true, false,
       true, false, false, with({base, source, {kBSAutoGuessSetupOptionKey_NoConfigureReason}})},
      {1403, kBSSetupRecommend_OfferJoinNetwork, -1, -1, nullptr, true, true, false, true, true,
       with({base,
             {kBSAutoGuess_UnconfiguredNetwork, kBSAutoGuess_SourceNetwork,
              kBSAutoGuess_AskUserList}})},
      {1104, kBSSetupRecommend_DeviceIsTooNewToSetUp, -1, -1, nullptr, true, true, false, false,
       false, with({{kBSAutoGuess_UnconfiguredBase, kBSAutoGuess_UnconfiguredNetwork}})},
      {1802, kBSSetupRecommend_UseWBFor80211g, -1, -1, nullptr, false, true, false, false, false,
       with({{kBSAutoGuess_UnconfiguredNetwork}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.state) + " " + c.recommendation);
    auto list = List({m_network});
    // The temporary string made for the restore data lives until the end of this call, and the
    // suggestion must hold its own reference to outlast it.
    ASSERT_EQ(__SetupOfferToDoSomething(
                  c.state, m_trace.get(), c.mode, c.reason,
                  c.restoreData ? wb::MakeString(c.restoreData).get() : nullptr, c.recommendation,
                  c.base ? m_base.get() : nullptr,
                  c.unconfiguredNetwork ? m_unconfiguredNetwork.get() : nullptr,
                  c.source ? m_source.get() : nullptr, c.network ? m_network.get() : nullptr,
                  c.list ? list.get() : nullptr, m_context),
              kMXPStatus_NoError);
    const Dictionary* suggestion = lastSuggestion();
    EXPECT_EQ(KeysOf(suggestion), c.expected);
    EXPECT_EQ(Text(suggestion, kBSAutoGuess_Recommendation), c.recommendation);
    EXPECT_EQ(suggestion->get(kBSAutoGuess_FinalState)->asNumber()->int64Value(), c.state);
    // Shared, not copied.
    EXPECT_EQ(suggestion->get(kBSAutoGuess_StateTrace), m_trace.get());
    if (c.base) { EXPECT_EQ(suggestion->get(kBSAutoGuess_UnconfiguredBase), m_base.get()); }
    // Present for the rows of states 1408 and 1409 alone; the key comparison above already fails
    // if another row has it.
    const wb::Value* reason = suggestion->get(kBSAutoGuessSetupOptionKey_NoConfigureReason);
    if (reason) { EXPECT_EQ(reason->asNumber()->int64Value(), c.reason); }
  }
  // The offers that carry nothing else.
  ASSERT_EQ(_SetupOfferWaitForBaseStation(1201, m_trace.get(), m_context), kMXPStatus_NoError);
  EXPECT_EQ(KeysOf(lastSuggestion()), always);
  ASSERT_EQ(_SetupOfferTellUserCannotFindDevices(1801, m_trace.get(), m_context),
            kMXPStatus_NoError);
  EXPECT_EQ(KeysOf(lastSuggestion()), always);
  EXPECT_EQ(Text(lastSuggestion(), kBSAutoGuess_Recommendation),
            kBSSetupRecommend_TellUserCannotFindDevices);
  // Nine rows and the two plain offers must leave eleven suggestions, so no call appended twice or
  // replaced an earlier one.
  EXPECT_EQ(m_context->suggestions->count(), std::size(cases) + 2);
}

// Two bases absent from the cache are offered with the same arguments. They differ in why their
// settings cannot be had, and that alone decides between an error and a changed recommendation.
TEST_F(OfferTest, AnUnreadableNewBaseFailsTheOfferUnlessItOnlyLacksTheSecureLogin) {
  // Another failure: -6727, nothing appended.
  auto unreadable = Unreadable("Lost", "02:50:00:00:00:01");
  EXPECT_EQ(
      __SetupOfferToDoSomething(1701, m_trace.get(), -1, -1, nullptr, kBSSetupRecommend_OfferCreate,
                                unreadable.get(), nullptr, nullptr, nullptr, nullptr, m_context),
      kMXPStatus_NotFound);
  EXPECT_EQ(m_context->suggestions->count(), 0u);

  // A model without the secure login is refused before anything is sent:
  // the offer becomes a firmware update, with the base and without settings.
  auto old = BrowseRecord("Old", "02:60:00:00:00:01", 0x40, 102);
  // The caller asks for OfferCreate, yet the call succeeds with another recommendation. Callers
  // therefore cannot assume that the stored text is the one they passed.
  ASSERT_EQ(
      __SetupOfferToDoSomething(1701, m_trace.get(), -1, -1, nullptr, kBSSetupRecommend_OfferCreate,
                                old.get(), nullptr, nullptr, nullptr, nullptr, m_context),
      kMXPStatus_NoError);
  const Dictionary* suggestion = lastSuggestion();
  EXPECT_EQ(Text(suggestion, kBSAutoGuess_Recommendation),
            kBSSetupRecommend_FirmwareUpdateRequired);
  EXPECT_EQ(suggestion->get(kBSAutoGuess_UnconfiguredBase), old.get());
  EXPECT_FALSE(suggestion->contains(kBSAutoGuess_UnconfiguredBaseSettings));
}

// Uses a base whose read is known to fail: if either recommendation tried to read it, the offer
// would return NotFound instead of succeeding.
TEST_F(OfferTest, TooNewAndOld80211gOffersReadNoSettings) {
  auto unreadable = Unreadable("Lost", "02:50:00:00:00:01");
  for (const char* recommendation :
       {kBSSetupRecommend_UseWBFor80211g, kBSSetupRecommend_DeviceIsTooNewToSetUp}) {
    SCOPED_TRACE(recommendation);
    ASSERT_EQ(
        __SetupOfferToDoSomething(1101, m_trace.get(), -1, -1, nullptr, recommendation,
                                  unreadable.get(), nullptr, nullptr, nullptr, nullptr, m_context),
        kMXPStatus_NoError);
    EXPECT_EQ(Text(lastSuggestion(), kBSAutoGuess_Recommendation), recommendation);
    EXPECT_FALSE(lastSuggestion()->contains(kBSAutoGuess_UnconfiguredBaseSettings));
  }
  // No read was tried: nothing was cached for it, not even a blank entry.
  EXPECT_EQ(m_context->settingsCache->count(), 2u);
}

// The new base is readable here and the source is not, which keeps the two rules apart: the first
// keeps its settings, the second loses them, and the offer still goes through.
TEST_F(OfferTest, AnUnreadableSourceBaseIsGivenWithoutSettings) {
  auto lost = Unreadable("Lost", "02:50:00:00:00:01");
  ASSERT_EQ(__SetupOfferToDoSomething(1401, m_trace.get(), -1, -1, nullptr,
                                      kBSSetupRecommend_OfferExtendWirelessly, m_base.get(),
                                      nullptr, lost.get(), nullptr, nullptr, m_context),
            kMXPStatus_NoError);
  EXPECT_EQ(lastSuggestion()->get(kBSAutoGuess_SourceBase), lost.get());
  EXPECT_FALSE(lastSuggestion()->contains(kBSAutoGuess_SourceBaseSettings));
  EXPECT_TRUE(lastSuggestion()->contains(kBSAutoGuess_UnconfiguredBaseSettings));

  // The last argument is the missing context. The check comes before anything is built, so the
  // status is BadArgument.
  EXPECT_EQ(__SetupOfferToDoSomething(1201, m_trace.get(), -1, -1, nullptr,
                                      kBSSetupRecommend_WaitForBaseStation, nullptr, nullptr,
                                      nullptr, nullptr, nullptr, nullptr),
            kMXPStatus_BadArgument);
}

}  // namespace
