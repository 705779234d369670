// The completion dictionary of a guess with the shipped texts of
// "SetupRecommendations", and its readers.
#include "setup/controllers/autoguess_controller.h"

#include "core/platform/localized_strings.h"
#include "device/bsref/bs_device_services.h"
#include "engines/autoguess/autoguess_test_support.h"
#include "engines/autoguess/bs_autoguess_suggestions.h"

#include <gtest/gtest.h>

namespace {

using autoguess_test::BrowseRecord;
using autoguess_test::Dict;
using autoguess_test::List;
using autoguess_test::ScanRecord;
using wb::Dictionary;
using wb::MakeString;
using wb::Ref;

// Input dictionaries are built by hand, so no engine, scan or browse runs here. The tests pass
// them through Complete and read the outcome back with the static readers of AutoGuessController;
// no controller object is created.
class CompletionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    BSDeviceServices_Register();
    // The expected texts in the tests are the entries of this table, so it has to be current
    // before a completion is created. The setting lives outside the fixture, which is why TearDown
    // clears it again after each test.
    LocString_SetCurrentTable("SetupRecommendations");
  }
  void TearDown() override { LocString_ClearCurrentTable(); }

  // The hardware address is the one the scan record “Wavebox 81” carries in the tests, so both
  // records stand for the same device, seen once by the browse and once by the scan.
  static Ref<Dictionary> NewBase() { return BrowseRecord("New", "02:81:00:00:00:01", 0x40); }
  // An existing base station advertising the network "Home", or no network.
  static Ref<Dictionary> Source(const char* network = "Home") {
    Ref<Dictionary> source = BrowseRecord("Office", "02:80:00:00:00:01", 0);
    // The network name comes from "raNm" inside the "txt" part, not from the record's own name
    // "Office"; that is how the texts come to say “Home”. The getter hands out const values only,
    // hence the cast, and the record is changed in place. A null network leaves the field as
    // BrowseRecord made it, which the unnamed rows rely on.
    if (network) const_cast<Dictionary*>(source->get("txt")->asDictionary())->set("raNm", MakeString(network));
    return source;
  }
  static Ref<Dictionary> Suggestion(const char* recommendation,
                                    std::initializer_list<std::pair<const char*, wb::ValuePtr>> more = {}) {
    Ref<Dictionary> suggestion = Dict(more);
    // Set after `more` has been taken over, so this value wins should `more` carry a
    // recommendation too.
    suggestion->set(kBSAutoGuess_Recommendation, MakeString(recommendation));
    return suggestion;
  }
  static Ref<Dictionary> Results(int error, std::initializer_list<wb::ValuePtr> suggestions) {
    // Both keys are present whatever the error is. A result that lacks one of them has to be built
    // with Dict directly, as UnreadableResultsGiveTheEmptyDictionary does.
    return Dict({{kBSAutoGuessComplete_ErrorResult, wb::MakeNumber(error)},
                 {kBSAutoGuessComplete_Suggestions, List(suggestions)}});
  }
  static std::string TextOf(const Dictionary* completion) {
    const wb::String* text = AutoGuessController::recommendationStringFromCompletionDict(completion);
    return text ? text->str() : "<none>";
  }
  // The completion has to hold on to what it was made from: several tests pass the `.get()` of a
  // temporary and read the completion after that temporary is gone.
  static Ref<Dictionary> Complete(const Dictionary* results) {
    return AutoGuessController::createCompletionDictFromAutoGuessResults(results);
  }
  // The names of `count` base stations ("A", "B", ...) as an ask-user list.
  static Ref<wb::Array> Bases(int count, const char* key = "name") {
    auto list = wb::Array::create();
    // Index 0 gives "A" and index 2 gives "C"; a count of 0 leaves the array empty. The key has to
    // fit the entries: "name" for base stations, "SSID_STR" for networks to join.
    for (int i = 0; i < count; ++i) list->append(Dict({{key, MakeString(std::string(1, char('A' + i)))}}));
    return list;
  }
};

TEST_F(CompletionTest, EachRecommendationGivesItsTextAndConfigurability) {
  // A device known from the Wi-Fi scan alone. The row "802.11g network" passes it where the others
  // pass a base station record, and the expected text then takes its name from here.
  const Ref<Dictionary> network = ScanRecord("Wavebox 81", "02:81:00:00:00:01", true);
  // `recommendation` is just a label for the failure trace; the constant that counts is inside
  // `suggestion`. An empty `text` still demands that a text is there. `configurable` does not
  // follow from the text: "no network" offers nothing to do and is still true, and so is "other"
  // with its empty text.
  struct Row {
    const char* recommendation;
    Ref<Dictionary> suggestion;
    const char* text;
    bool configurable;
  } rows[] = {
      {"create", Suggestion(kBSSetupRecommend_OfferCreate, {{kBSAutoGuess_UnconfiguredBase, NewBase()}}),
       "Set up the Wavebox Hub to create a new Wi-Fi network.", true},
      {"ethernet", Suggestion(kBSSetupRecommend_OfferExtendOverEthernet, {{kBSAutoGuess_UnconfiguredBase, NewBase()}}),
       "Set up the Wavebox Hub to extend your network over Ethernet.", true},
      {"wireless, named",
       Suggestion(kBSSetupRecommend_OfferExtendWirelessly,
                  {{kBSAutoGuess_UnconfiguredBase, NewBase()}, {kBSAutoGuess_SourceBase, Source()}}),
       "Set up the Wavebox Hub to extend the Wi-Fi network “Home” wirelessly.", true},
      {"wireless, unnamed",
       Suggestion(kBSSetupRecommend_OfferExtendWirelessly,
                  {{kBSAutoGuess_UnconfiguredBase, NewBase()}, {kBSAutoGuess_SourceBase, Source(nullptr)}}),
       "Set up the Wavebox Hub to extend your Wi-Fi network wirelessly.", true},
      {"join, named",
       Suggestion(kBSSetupRecommend_OfferJoinNetwork,
                  {{kBSAutoGuess_UnconfiguredBase, NewBase()}, {kBSAutoGuess_SourceBase, Source()}}),
       "Set up the Wavebox Hub to join the Wi-Fi network “Home”.", true},
      {"join, unnamed", Suggestion(kBSSetupRecommend_OfferJoinNetwork, {{kBSAutoGuess_UnconfiguredBase, NewBase()}}),
       "Set up the Wavebox Hub to join your Wi-Fi network.", true},
      {"replace",
       Suggestion(kBSSetupRecommend_OfferReplace,
                  {{kBSAutoGuess_UnconfiguredBase, NewBase()}, {kBSAutoGuess_SourceBase, Source()}}),
       "Set up the Wavebox Hub to replace the base station of the network “Home”.", true},
      {"nothing found", Suggestion(kBSSetupRecommend_TellUserCannotFindDevices),
       "No new device was found. Make sure it is switched on and nearby, then try again.", false},
      {"wait", Suggestion(kBSSetupRecommend_WaitForBaseStation),
       "No new device was found. Make sure it is switched on and nearby, then try again.", false},
      {"too new", Suggestion(kBSSetupRecommend_DeviceIsTooNewToSetUp, {{kBSAutoGuess_UnconfiguredBase, NewBase()}}),
       "This Wavebox Hub is newer than this program. Update the program to set it up.", false},
      {"choose wired",
       Suggestion(kBSSetupRecommend_AskUserChooseBaseWired,
                  {{kBSAutoGuess_UnconfiguredBase, NewBase()}, {kBSAutoGuess_AskUserList, Bases(2)}}),
       "The Wavebox Hub “New” can extend A or B. Choose one under Other Options.", true},
      {"choose network",
       Suggestion(kBSSetupRecommend_AskUserChooseNetworkToJoin,
                  {{kBSAutoGuess_UnconfiguredBase, NewBase()}, {kBSAutoGuess_AskUserList, Bases(3, "SSID_STR")}}),
       "The Wavebox Hub “New” can join A, B or C. Choose one under Other Options.", true},
      {"802.11g base", Suggestion(kBSSetupRecommend_UseWBFor80211g, {{kBSAutoGuess_UnconfiguredBase, NewBase()}}),
       "The Wavebox Hub “New” needs an earlier version of this program to be set up.", false},
      {"802.11g network", Suggestion(kBSSetupRecommend_UseWBFor80211g, {{kBSAutoGuess_UnconfiguredNetwork, network}}),
       "The Wavebox Hub “Wavebox 81” needs an earlier version of this program to be set up.", false},
      {"firmware", Suggestion(kBSSetupRecommend_FirmwareUpdateRequired, {{kBSAutoGuess_UnconfiguredBase, NewBase()}}),
       "The Wavebox Hub “New” needs an earlier version of this program to be set up.", false},
      {"firmware, nothing", Suggestion(kBSSetupRecommend_FirmwareUpdateRequired), "", false},
      {"no network", Suggestion(kBSSetupRecommend_NoNetworkToJoin, {{kBSAutoGuess_UnconfiguredBase, NewBase()}}),
       "No Wi-Fi network that the Wavebox Hub can join was found.", true},
      {"other",
       Suggestion(kBSSetupRecommend_OfferReplaceSourceIsUnconfigurable, {{kBSAutoGuess_UnconfiguredBase, NewBase()}}),
       "", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.recommendation);
    // Held in a variable because the completion is compared with this very object further down.
    Ref<Dictionary> results = Results(0, {row.suggestion});
    Ref<Dictionary> completion = Complete(results.get());
    EXPECT_EQ(TextOf(completion.get()), row.text);
    EXPECT_EQ(AutoGuessController::unconfiguredBaseStationCanBeConfiguredFromCompletionDict(completion.get()),
              row.configurable);
    // Pointers are compared, so the completion must give back the suggestion it received and not
    // an equal copy. A single suggestion that is no restore offer takes the primary place, and the
    // restore place stays empty.
    EXPECT_EQ(AutoGuessController::primaryRecommendationDictionaryFromCompletionDict(completion.get()),
              row.suggestion.get());
    EXPECT_EQ(AutoGuessController::fullAutoGuessDictionaryFromCompletionDict(completion.get()), results.get());
    EXPECT_FALSE(AutoGuessController::restoreRecommendationDictionaryFromCompletionDict(completion.get()));
  }
}

// Names are arguments of the format: a name holding a placeholder stays as it stands.
TEST_F(CompletionTest, ANameIsNeverReadAsAFormat) {
  // If the name were pasted into the format before the arguments are filled in, its “%d” and
  // “%2$@” would ask for arguments that were not passed. It has to come out unchanged between the
  // quotes.
  Ref<Dictionary> completion = Complete(Results(
      0, {Suggestion(kBSSetupRecommend_OfferExtendWirelessly,
                     {{kBSAutoGuess_UnconfiguredBase, NewBase()}, {kBSAutoGuess_SourceBase, Source("%@ %d %2$@")}})}).get());
  EXPECT_EQ(TextOf(completion.get()), "Set up the Wavebox Hub to extend the Wi-Fi network “%@ %d %2$@” wirelessly.");
}

TEST_F(CompletionTest, ChooseABaseListsZeroToFourCandidates) {
  // Indexed by the number of candidates, so the loop bound below has to change together with these
  // entries. Two names are joined by “or”, three by a comma and “or”. Four are no longer listed:
  // another sentence without their names takes over.
  const char* texts[] = {
      "The Wavebox Hub “New” can extend . Choose one under Other Options.",
      "The Wavebox Hub “New” can extend . Choose one under Other Options.",
      "The Wavebox Hub “New” can extend A or B. Choose one under Other Options.",
      "The Wavebox Hub “New” can extend A, B or C. Choose one under Other Options.",
      "Several base stations could be extended by the Wavebox Hub “New”. Choose one under Other Options.",
  };
  for (int count = 0; count <= 4; ++count) {
    SCOPED_TRACE(count);
    Ref<Dictionary> completion = Complete(Results(
        0, {Suggestion(kBSSetupRecommend_AskUserChooseBaseWireless,
                       {{kBSAutoGuess_UnconfiguredBase, NewBase()}, {kBSAutoGuess_AskUserList, Bases(count)}})}).get());
    EXPECT_EQ(TextOf(completion.get()), texts[count]);
  }
}

// Restore offers become the restore suggestion and keep the text; the last
// other suggestion is the one to offer.
TEST_F(CompletionTest, RestoreOffersStandBesideTheLastOtherSuggestion) {
  Ref<Dictionary> restore = Suggestion(kBSSetupRecommend_OfferRestore, {{kBSAutoGuess_UnconfiguredBase, NewBase()}});
  // With nothing but a restore offer there is no primary suggestion, and the text is empty rather
  // than missing. The device still counts as configurable.
  Ref<Dictionary> only = Complete(Results(0, {restore}).get());
  EXPECT_EQ(TextOf(only.get()), "");
  EXPECT_FALSE(AutoGuessController::primaryRecommendationDictionaryFromCompletionDict(only.get()));
  EXPECT_EQ(AutoGuessController::restoreRecommendationDictionaryFromCompletionDict(only.get()), restore.get());
  EXPECT_EQ(AutoGuessController::unconfiguredBaseStationCanBeConfiguredFromCompletionDict(only.get()), true);
  // This reader returns the recommendation string inside the restore suggestion, whereas the one
  // above returns the whole suggestion.
  EXPECT_EQ(AutoGuessController::restoreOfferFromCompletionDict(only.get())->str(), kBSSetupRecommend_OfferRestore);

  Ref<Dictionary> create = Suggestion(kBSSetupRecommend_OfferCreate, {{kBSAutoGuess_UnconfiguredBase, NewBase()}});
  Ref<Dictionary> noRestore = Suggestion(kBSSetupRecommend_OfferNoRestore, {{kBSAutoGuess_UnconfiguredBase, NewBase()}});
  // The order matters. Waiting comes first and alone would give its own text. Create is the last
  // suggestion that is no restore offer, so it supplies the text and the primary place. The final
  // entry fills the restore place and does not displace create, although it comes later.
  Ref<Dictionary> results = Results(0, {Suggestion(kBSSetupRecommend_WaitForBaseStation), create, noRestore});
  Ref<Dictionary> mixed = Complete(results.get());
  EXPECT_EQ(TextOf(mixed.get()), "Set up the Wavebox Hub to create a new Wi-Fi network.");
  EXPECT_EQ(AutoGuessController::primaryRecommendationDictionaryFromCompletionDict(mixed.get()), create.get());
  EXPECT_EQ(AutoGuessController::restoreRecommendationDictionaryFromCompletionDict(mixed.get()), noRestore.get());
  // An earlier suggestion that leaves the device unconfigurable holds.
  EXPECT_EQ(AutoGuessController::unconfiguredBaseStationCanBeConfiguredFromCompletionDict(mixed.get()), false);
  // Takes the engine's results, not the completion made from them. An offer of no restore fills
  // the restore place above and yet is no option to restore; the second call has a real restore
  // offer beside create.
  EXPECT_FALSE(AutoGuessController::isRestoreAnOptionForTheRecommendations(results.get()));
  EXPECT_TRUE(AutoGuessController::isRestoreAnOptionForTheRecommendations(Results(0, {create, restore}).get()));
}

TEST_F(CompletionTest, AFailedGuessGivesItsErrorTextAndNoSuggestion) {
  // The two codes show two texts: cancelling has its own, and kMXPStatus_NotFound gets a general
  // failure text.
  struct Row {
    int error;
    const char* text;
  } rows[] = {{kMXPStatus_Cancelled, "The setup was cancelled."},
              {kMXPStatus_NotFound, "The setup couldn’t be completed. Try again."}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.error);
    // The list is filled on purpose. With error 0 this same restore offer gives a restore
    // suggestion and a configurable device; with an error set, neither may come through.
    Ref<Dictionary> completion = Complete(
        Results(row.error, {Suggestion(kBSSetupRecommend_OfferRestore, {{kBSAutoGuess_UnconfiguredBase, NewBase()}})})
            .get());
    EXPECT_EQ(TextOf(completion.get()), row.text);
    EXPECT_EQ(AutoGuessController::unconfiguredBaseStationCanBeConfiguredFromCompletionDict(completion.get()), false);
    EXPECT_FALSE(AutoGuessController::primaryRecommendationDictionaryFromCompletionDict(completion.get()));
    EXPECT_FALSE(AutoGuessController::restoreRecommendationDictionaryFromCompletionDict(completion.get()));
  }
}

TEST_F(CompletionTest, UnreadableResultsGiveTheEmptyDictionary) {
  // In order: no error value, an error that is not a number, no suggestion list, and a list whose
  // second entry has no recommendation. The last one shows that a single unreadable entry discards
  // the whole result, although its first entry could be used alone.
  Ref<Dictionary> rows[] = {
      Dict({}),
      Dict({{kBSAutoGuessComplete_ErrorResult, MakeString("none")}}),
      Dict({{kBSAutoGuessComplete_ErrorResult, wb::MakeNumber(0)}}),
      Results(0, {Suggestion(kBSSetupRecommend_OfferCreate), Dict({{kBSAutoGuess_UnconfiguredBase, NewBase()}})}),
  };
  // The result is dereferenced without a check because unreadable input gives a dictionary with no
  // entries rather than null.
  for (const Ref<Dictionary>& results : rows) EXPECT_EQ(Complete(results.get())->count(), 0u);
  // The controller's progressUpdated relies on this: it hands over whatever dictionary the
  // engine's completion carries, null included.
  EXPECT_EQ(Complete(nullptr)->count(), 0u);
}

// EXPECT_FALSE accepts a null reference as well as a plain false, so one form of check serves the
// readers that return objects and those that answer yes or no.
TEST_F(CompletionTest, ReadersAnswerNoneForAMissingArgument) {
  EXPECT_FALSE(AutoGuessController::primaryRecommendationDictionaryFromCompletionDict(nullptr));
  EXPECT_FALSE(AutoGuessController::restoreRecommendationDictionaryFromCompletionDict(nullptr));
  EXPECT_FALSE(AutoGuessController::fullAutoGuessDictionaryFromCompletionDict(nullptr));
  EXPECT_FALSE(AutoGuessController::recommendationStringFromCompletionDict(nullptr));
  EXPECT_FALSE(AutoGuessController::unconfiguredBaseStationCanBeConfiguredFromCompletionDict(nullptr));
  EXPECT_FALSE(AutoGuessController::restoreOfferFromCompletionDict(nullptr));
  EXPECT_FALSE(AutoGuessController::unconfiguredBaseStationFromGuessCompleteDict(nullptr));
  EXPECT_FALSE(AutoGuessController::unconfiguredBaseStationFromRecommendation(nullptr));
  EXPECT_FALSE(AutoGuessController::sourceBaseStationFromRecommendation(nullptr));
  EXPECT_FALSE(AutoGuessController::sourceNetworkFromRecommendation(nullptr));
  EXPECT_FALSE(AutoGuessController::recommendationToActionChoice(nullptr));
  EXPECT_FALSE(AutoGuessController::isRestoreAnOptionForTheRecommendations(nullptr));
  EXPECT_FALSE(AutoGuessController::shouldShowPasswordUIForRecommendation(nullptr));
  EXPECT_FALSE(AutoGuessController::shortProductNameFromBaseStationDictionary(nullptr));
  EXPECT_FALSE(AutoGuessController::shortProductNameForUnconfiguredDeviceFromAutoGuessResults(nullptr));
}

TEST_F(CompletionTest, SuggestionReaders) {
  const Ref<Dictionary> network = ScanRecord("Wavebox 81", "02:81:00:00:00:01", true);
  // One scan record is both the device and the network to join, and there is no base station
  // record.
  Ref<Dictionary> byNetwork = Suggestion(kBSSetupRecommend_OfferJoinNetwork,
                                         {{kBSAutoGuess_UnconfiguredNetwork, network}, {kBSAutoGuess_SourceNetwork, network}});
  Ref<Dictionary> completion = Complete(Results(0, {byNetwork}).get());
  // Without an unconfigured base the reader falls back to the unconfigured network, so callers get
  // the device under either key.
  EXPECT_EQ(AutoGuessController::unconfiguredBaseStationFromGuessCompleteDict(completion.get()), network.get());
  EXPECT_EQ(AutoGuessController::sourceNetworkFromRecommendation(byNetwork.get()), network.get());
  // Takes the engine's results, and finds the product name with only a scan record to go by.
  EXPECT_EQ(AutoGuessController::shortProductNameForUnconfiguredDeviceFromAutoGuessResults(
                Results(0, {byNetwork}).get())->str(), "Wavebox Hub");
  // The recommendation alone decides the action text; no device has to be in the suggestion.
  EXPECT_EQ(AutoGuessController::recommendationToActionChoice(
                Suggestion(kBSSetupRecommend_OfferRestore).get())->str(), "Restore an earlier configuration");
  // Takes the recommendation string itself, not the suggestion around it. Creating a network calls
  // for the password fields, replacing a base station does not.
  EXPECT_TRUE(AutoGuessController::shouldShowPasswordUIForRecommendation(MakeString(kBSSetupRecommend_OfferCreate).get()));
  EXPECT_FALSE(AutoGuessController::shouldShowPasswordUIForRecommendation(MakeString(kBSSetupRecommend_OfferReplace).get()));
  // A name alone does not tell the product, so the answer is none instead of "x".
  EXPECT_FALSE(AutoGuessController::shortProductNameFromBaseStationDictionary(Dict({{"name", MakeString("x")}}).get()));
}

}  // namespace
